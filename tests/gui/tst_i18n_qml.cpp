#include "prefs/global_data.h"
#include "look/blur_baker.h"
#include "look/i18n.h"
#include "look/register_look.h"
#include "gui_support.h"
#include "test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Captions in the places a real screen puts them: inside a layout, made by a
// Repeater and a Loader, inside a Popup (closed and open), and a binding
// that follows I18n.lang.
const QByteArray SCENE = R"(
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nimbrel.Core
import Nimbrel.App

Item {
    width: 400
    height: 300
    property string seen_lang: I18n.lang
    RowLayout {
        GlassButton { objectName: "in_layout"; text: "保存"; tooltip_text: "撤销" }
        GlassLabel { objectName: "label"; text: "提示" }
    }
    Column {
        y: 60
        Repeater {
            model: 2
            delegate: GlassButton { objectName: "delegate" + index; text: "编辑" }
        }
    }
    Popup {
        objectName: "popup"
        GlassToolButton { objectName: "in_popup"; text: "取消" }
    }
    Popup {
        objectName: "open_popup"
        visible: true
        Column { GlassLabel { objectName: "in_open_popup"; text: "确定" } }
    }
    GlassTextField { objectName: "field"; y: 200; placeholder_text: "搜索关卡名或作者" }
    Loader {
        y: 250
        sourceComponent: Component { Button { objectName: "loaded"; text: "刷新" } }
    }
    Text { objectName: "bound"; y: 280; text: I18n.lang, I18n.t("关卡库") }
}
)";

QList<QObject *> kids(QObject *node)
{
    QList<QObject *> out = node->children();
    if (auto *item = qobject_cast<QQuickItem *>(node)) {
        const QList<QQuickItem *> items = item->childItems();
        for (QQuickItem *c : items)
            out.append(c);
    }
    if (QObject *content = node->property("contentItem").value<QObject *>())
        out.append(content);
    return out;
}

// findChild sees QObject children only; delegates and popup content hang off
// the visual tree.
QObject *find(QObject *root, const QString &name)
{
    QList<QObject *> todo{root};
    QSet<QObject *> seen;
    while (!todo.isEmpty()) {
        QObject *o = todo.takeFirst();
        if (!o || seen.contains(o))
            continue;
        seen.insert(o);
        if (o->objectName() == name)
            return o;
        todo.append(kids(o));
    }
    return nullptr;
}

QString text_of(QObject *root, const QString &name, const char *prop = "text")
{
    QObject *o = find(root, name);
    return o ? o->property(prop).toString() : u"<missing %1>"_s.arg(name);
}

} // namespace

/// The translation walk over a real QML tree, through the I18n singleton.
class TestI18nQml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void walk_reaches_every_caption_data();
    void walk_reaches_every_caption();
    void back_to_chinese();

private:
    TempDataDir _data;
    std::unique_ptr<QQuickView> _view;
    QQuickItem *_root = nullptr;
};

void TestI18nQml::initTestCase()
{
    register_look_types();
    BlurBaker::set_cache_dir(_data.file(u"shader-cache"_s));
    QmlScene scene = show_qml_scene(SCENE, _data.file(u"i18n_scene.qml"_s), QSize(400, 300));
    QVERIFY2(scene.root, qPrintable(scene.error));
    _view = std::move(scene.view);
    _root = scene.root;
    QVERIFY(find(_root, u"delegate1"_s));
    QVERIFY(find(_root, u"in_popup"_s));

    // The real path: the open windows are walked without any root set.
    I18n::set_lang(u"en"_s);
}

void TestI18nQml::cleanupTestCase()
{
    _view.reset();
}

void TestI18nQml::walk_reaches_every_caption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("prop");
    QTest::addColumn<QString>("expected");
    QTest::newRow("button in a layout") << u"in_layout"_s << QByteArray("text") << u"Save"_s;
    QTest::newRow("its tooltip") << u"in_layout"_s << QByteArray("tooltip_text") << u"Undo"_s;
    QTest::newRow("label") << u"label"_s << QByteArray("text") << u"Notice"_s;
    QTest::newRow("first delegate") << u"delegate0"_s << QByteArray("text") << u"Edit"_s;
    QTest::newRow("second delegate") << u"delegate1"_s << QByteArray("text") << u"Edit"_s;
    QTest::newRow("closed popup") << u"in_popup"_s << QByteArray("text") << u"Cancel"_s;
    QTest::newRow("open popup") << u"in_open_popup"_s << QByteArray("text") << u"OK"_s;
    QTest::newRow("placeholder") << u"field"_s << QByteArray("placeholder_text") << u"Search levels or authors"_s;
    QTest::newRow("placeholder shown") << u"field"_s << QByteArray("placeholderText") << u"Search levels or authors"_s;
    QTest::newRow("loaded item") << u"loaded"_s << QByteArray("text") << u"Refresh"_s;
    QTest::newRow("binding on the language") << u"bound"_s << QByteArray("text") << u"Levels"_s;
}

void TestI18nQml::walk_reaches_every_caption()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, prop);
    QFETCH(QString, expected);
    QCOMPARE(text_of(_root, name, prop.constData()), expected);
    QCOMPARE(_root->property("seen_lang").toString(), u"en"_s);
}

void TestI18nQml::back_to_chinese()
{
    I18n::set_lang(u"zh_hant"_s);
    QCOMPARE(text_of(_root, u"delegate1"_s), u"編輯"_s);
    QCOMPARE(text_of(_root, u"bound"_s), u"關卡庫"_s);
    I18n::set_lang(u"zh"_s);
    QCOMPARE(text_of(_root, u"in_layout"_s), u"保存"_s);
    QCOMPARE(text_of(_root, u"in_popup"_s), u"取消"_s);
    QCOMPARE(text_of(_root, u"field"_s, "placeholderText"), u"搜索关卡名或作者"_s);
    QCOMPARE(text_of(_root, u"bound"_s), u"关卡库"_s);
    QCOMPARE(_root->property("seen_lang").toString(), u"zh"_s);
    QCOMPARE(GlobalData::lang, u"zh"_s);
}

QTEST_MAIN(TestI18nQml)
#include "tst_i18n_qml.moc"
