/*
 * Loads one scene with Chinese captions and checks that TranslationWalk::change_language() puts
 * them into the chosen language, both in items that exist at the time and in views created
 * afterwards. The scene is built once in initTestCase() and shared, so the language, the grown
 * lists and the picker's choice carry over from one function or data row to the next; for that
 * reason each test sets the language it needs first. Items are looked up with find(), which
 * follows the visual tree as well as QObject children, and read through text_of().
 */
#include "i18n/translation_walk.h"
#include "look/blur_baker.h"
#include "look/i18n.h"
#include "types/qml_types.h"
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
// that follows I18n.lang. Below them, views that appear only after the walk:
// a Loader switched on later, a Repeater and a list that grow, and a picker.
const QByteArray SCENE = R"(
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Nimbrel.Core
import Nimbrel.App
import "qrc:/Nimbrel/App/glass"

Item {
    width: 400
    height: 300
    property string seen_lang: I18n.lang
    property bool late_active: false
    property int late_count: 1
    property var late_list: ["下载"]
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
    Text { objectName: "bound"; y: 280; text: I18n.t_in("关卡库", I18n.lang) }

    Loader {
        active: late_active
        sourceComponent: Item {
            GlassButton { objectName: "late_loaded"; text: "关闭" }
            Loader { sourceComponent: Component { GlassLabel { objectName: "late_nested"; text: "设置" } } }
        }
    }
    Row {
        Repeater {
            model: late_count
            delegate: GlassButton { objectName: "late_repeated" + index; text: "游玩" }
        }
    }
    ListView {
        width: 100; height: 200
        model: late_list
        delegate: Text { objectName: "late_row" + index; text: modelData }
    }
    GlassComboBox { objectName: "picker"; model: ["模糊玻璃", "经典主题"] }
}
)";

// Gathers everything one step below a node: QObject children, visual children and the contentItem.
// One object can come up by more than one of these ways, so the result may hold duplicates, which
// find() filters out.
QList<QObject *> kids(QObject *node)
{
    QList<QObject *> out = node->children();
    if (auto *item = qobject_cast<QQuickItem *>(node)) {
        const QList<QQuickItem *> items = item->childItems();
        for (QQuickItem *c : items)
            out.append(c);
    }
    // A Popup is not an item itself, so its content is reached through this property. Where a node
    // has no such property the value is null and nothing is added.
    if (QObject *content = node->property("contentItem").value<QObject *>())
        out.append(content);
    return out;
}

// findChild sees QObject children only; delegates and popup content hang off
// the visual tree.
QObject *find(QObject *root, const QString &name)
{
    // Searches breadth first: nodes are taken from the front and their children added at the back,
    // so of several objects with the same name the one nearest the root wins.
    QList<QObject *> todo{root};
    QSet<QObject *> seen;
    while (!todo.isEmpty()) {
        QObject *o = todo.takeFirst();
        if (!o || seen.contains(o))
            continue;
        // Marking visited nodes keeps the search finite, as the links from kids() can lead to the
        // same object again.
        seen.insert(o);
        if (o->objectName() == name)
            return o;
        todo.append(kids(o));
    }
    return nullptr;
}

// A missing object yields a marker text instead of a null access. A plain comparison then fails
// with the name in its message, and a retrying one goes on polling until the object exists.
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
    void views_made_later_are_translated_data();
    void views_made_later_are_translated();
    void picker_follows_language_and_choice();

private:
    // Declared before the view so that it is destroyed after it.
    TempDataDir _data;
    std::unique_ptr<QQuickView> _view;
    QQuickItem *_root = nullptr;
};

void TestI18nQml::initTestCase()
{
    register_qml_types();
    // Set before the scene loads, so that what its glass items bake is cached in this test's own
    // directory.
    BlurBaker::set_cache_dir(_data.file(u"shader-cache"_s));
    QmlScene scene = show_qml_scene(SCENE, _data.file(u"i18n_scene.qml"_s), QSize(400, 300));
    QVERIFY2(scene.root, qPrintable(scene.error));
    _view = std::move(scene.view);
    _root = scene.root;
    // Makes sure the Repeater's delegates and the closed popup's content can be found at all;
    // otherwise a later failure could be mistaken for a caption the walk missed.
    QVERIFY(find(_root, u"delegate1"_s));
    QVERIFY(find(_root, u"in_popup"_s));

}

void TestI18nQml::cleanupTestCase()
{
    // Done while the application still runs. _root points into this view and must not be used
    // afterwards.
    _view.reset();
}

void TestI18nQml::walk_reaches_every_caption_data()
{
    QTest::addColumn<QString>("name");
    // A byte array, because QObject::property() takes the name as a plain C string.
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
    // The row above reads the property the scene sets, this one the property the text field
    // displays; both must be translated.
    QTest::newRow("placeholder shown") << u"field"_s << QByteArray("placeholderText") << u"Search levels or authors"_s;
    QTest::newRow("loaded item") << u"loaded"_s << QByteArray("text") << u"Refresh"_s;
    // This text is a binding that calls I18n.t_in() with I18n.lang, so it changes by being
    // evaluated again when the language does.
    QTest::newRow("binding on the language") << u"bound"_s << QByteArray("text") << u"Levels"_s;
}

void TestI18nQml::walk_reaches_every_caption()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, prop);
    QFETCH(QString, expected);
    // The real path: every open window is walked, no root named.
    TranslationWalk::change_language(u"en"_s, nullptr);
    QCOMPARE(text_of(_root, name, prop.constData()), expected);
    // The scene binds seen_lang to I18n.lang, so this shows that QML was notified of the change.
    QCOMPARE(_root->property("seen_lang").toString(), u"en"_s);
}

void TestI18nQml::back_to_chinese()
{
    // In a full run the captions are English at this point, so the walk has to get from one
    // translation to another, and below from Traditional Chinese back to the exact texts written
    // in SCENE.
    TranslationWalk::change_language(u"zh_hant"_s, nullptr);
    QCOMPARE(text_of(_root, u"delegate1"_s), u"編輯"_s);
    QCOMPARE(text_of(_root, u"bound"_s), u"關卡庫"_s);
    TranslationWalk::change_language(u"zh"_s, nullptr);
    QCOMPARE(text_of(_root, u"in_layout"_s), u"保存"_s);
    QCOMPARE(text_of(_root, u"in_popup"_s), u"取消"_s);
    QCOMPARE(text_of(_root, u"field"_s, "placeholderText"), u"搜索关卡名或作者"_s);
    QCOMPARE(text_of(_root, u"bound"_s), u"关卡库"_s);
    QCOMPARE(_root->property("seen_lang").toString(), u"zh"_s);
    // The C++ side must report the same language as the QML binding checked above.
    QCOMPARE(I18n::lang(), u"zh"_s);
}

void TestI18nQml::views_made_later_are_translated_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("expected"); // loaded, nested, repeated, list row
    QTest::newRow("en") << u"en"_s << QStringList{u"Close"_s, u"Settings"_s, u"Play"_s, u"Downloaded"_s};
    QTest::newRow("zh_hant") << u"zh_hant"_s << QStringList{u"關閉"_s, u"設定"_s, u"遊玩"_s, u"下載"_s};
    QTest::newRow("zh") << u"zh"_s << QStringList{u"关闭"_s, u"设置"_s, u"游玩"_s, u"下载"_s};
}

void TestI18nQml::views_made_later_are_translated()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, expected);
    // Each view appears after the walk of the language change.
    TranslationWalk::change_language(lang, nullptr);
    // The count before growing is also the index of the new delegate: with 1 delegate at first,
    // the first row adds late_repeated1, the next row late_repeated2.
    const int rows = _root->property("late_count").toInt();
    // Each row leaves this on, so in a full run only the first row creates the loaded items here;
    // the switch off and on at the end makes a new item in every row.
    _root->setProperty("late_active", true);
    _root->setProperty("late_count", rows + 1);
    QStringList list = _root->property("late_list").toStringList();
    list.append(u"下载"_s);
    // The list read above is a copy, so it has to be written back for the ListView to get a longer
    // model. It grows from 1 entry to 4 over the three rows, short enough for the new row to be
    // created within the view's height.
    _root->setProperty("late_list", list);
    const QString repeated = u"late_repeated%1"_s.arg(rows);
    const QString row = u"late_row%1"_s.arg(list.size() - 1);
    // These checks retry because a new view may be created, or get its translation, only after the
    // event loop has run.
    QTRY_COMPARE(text_of(_root, u"late_loaded"_s), expected.at(0));
    QTRY_COMPARE(text_of(_root, u"late_nested"_s), expected.at(1));
    QTRY_COMPARE(text_of(_root, repeated), expected.at(2));
    QTRY_COMPARE(text_of(_root, row), expected.at(3));
    // Made afresh: a Loader switched off and on again makes a new item.
    _root->setProperty("late_active", false);
    _root->setProperty("late_active", true);
    // The new item starts from the Chinese text in the scene, so it matches only if it was
    // translated after its creation.
    QTRY_COMPARE(text_of(_root, u"late_loaded"_s), expected.at(0));
}

void TestI18nQml::picker_follows_language_and_choice()
{
    QObject *picker = find(_root, u"picker"_s);
    QVERIFY(picker);
    // The item in which the combo box displays its current choice.
    auto *shown = picker->property("contentItem").value<QObject *>();
    QVERIFY(shown);
    TranslationWalk::change_language(u"en"_s, nullptr);
    QCOMPARE(shown->property("text").toString(), u"Glass"_s);
    // The walk left the picker's binding alone: it follows the choice.
    picker->setProperty("currentIndex", 1);
    QCOMPARE(shown->property("text").toString(), u"Classic"_s);
    TranslationWalk::change_language(u"zh_hant"_s, nullptr);
    // The second choice is still selected, so here the language alone changes the text.
    QCOMPARE(shown->property("text").toString(), u"經典主題"_s);
    picker->setProperty("currentIndex", 0);
    // This caption is spelled the same in Traditional and Simplified Chinese, so the comparison
    // tests the choice; the one above tests the language.
    QCOMPARE(shown->property("text").toString(), u"模糊玻璃"_s);
    TranslationWalk::change_language(u"zh"_s, nullptr);
    QCOMPARE(shown->property("text").toString(), u"模糊玻璃"_s);
}

QTEST_MAIN(TestI18nQml)
#include "tst_i18n_qml.moc"
