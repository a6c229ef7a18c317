#include "look/blur_baker.h"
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

// Every glass control once, two of them under a container whose theme turns
// label text red and the input's font to 30 px.
const QByteArray SCENE = R"(
import QtQuick
import QtQuick.Layouts
import Nimbrel.Core
import Nimbrel.App

Rectangle {
    width: 640
    height: 360
    color: "#203040"
    ColumnLayout {
        x: 20; y: 20
        spacing: 8
        RowLayout {
            GlassButton { objectName: "primary"; text: "开始游戏"; primary: true }
            GlassButton { objectName: "ordinary"; text: "设置"; enabled: false }
            GlassTab { objectName: "tab_on"; text: "自制关卡"; active: true }
            GlassTab { objectName: "tab_off"; text: "在线关卡" }
        }
        RowLayout {
            GlassToolButton { objectName: "tool"; text: "取消" }
            GlassMenuButton { objectName: "menu"; text: "菜单"; choices: ["编辑", "删除关卡"] }
            GlassComboBox { objectName: "combo"; model: ["简体中文", "English"] }
            GlassSwitch { objectName: "switch"; text: "下落拖影"; checked: true }
            GlassLinkButton { objectName: "link"; text: "前往官网" }
        }
        GlassLabel { objectName: "plain_label"; text: "提示" }
        GlassThemeScope {
            id: scope
            Layout.preferredWidth: 400
            Layout.preferredHeight: 100
            glass_theme: {
                let t = GlassTheme.build()
                t.label.text_color = "red"
                t.text_input.font_size = 30
                return t
            }
            Column {
                GlassLabel { objectName: "scoped_label"; text: "提示" }
                GlassTextField { objectName: "scoped_field"; width: 300; placeholder_text: "密码" }
            }
        }
    }
}
)";

} // namespace

/// The glass controls build from the theme records without QML errors, and
/// a container's theme reaches the controls inside it.
class TestGlassControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void faces_come_from_records_data();
    void faces_come_from_records();
    void container_theme_reaches_children();

private:
    QQuickItem *item(const QString &name) const { return _root->findChild<QQuickItem *>(name); }

    TempDataDir _data;
    std::unique_ptr<LogCapture> _log;
    std::unique_ptr<QQuickView> _view;
    QQuickItem *_root = nullptr;
};

void TestGlassControls::initTestCase()
{
    register_look_types();
    BlurBaker::set_cache_dir(_data.file(u"shader-cache"_s));
    _log = std::make_unique<LogCapture>();
    QmlScene scene = show_qml_scene(SCENE, _data.file(u"controls.qml"_s), QSize());
    QVERIFY2(scene.root, qPrintable(scene.error));
    _view = std::move(scene.view);
    _root = scene.root;
    _view->grabWindow();
    // Any binding error (undefined record keys, wrong types) lands here.
    const QStringList lines = _log->lines();
    _log.reset();
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
}

void TestGlassControls::cleanupTestCase()
{
    _view.reset();
}

void TestGlassControls::faces_come_from_records_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<qreal>("radius");
    QTest::newRow("primary button") << u"primary"_s << QColor::fromRgbF(0.36f, 0.62f, 1.0f, 0.92f) << 14.0;
    QTest::newRow("disabled button keeps its base") << u"ordinary"_s << QColor::fromRgbF(1, 1, 1, 0.14f) << 14.0;
    QTest::newRow("active tab") << u"tab_on"_s << QColor::fromRgbF(1, 1, 1, 0.22f) << 22.0;
    QTest::newRow("inactive tab") << u"tab_off"_s << QColor::fromRgbF(1, 1, 1, 0.1f) << 22.0;
    QTest::newRow("themed button") << u"tool"_s << QColor::fromRgbF(1, 1, 1, 0.12f) << 12.0;
    QTest::newRow("picker") << u"combo"_s << QColor::fromRgbF(1, 1, 1, 0.12f) << 12.0;
}

void TestGlassControls::faces_come_from_records()
{
    QFETCH(QString, name);
    QFETCH(QColor, fill);
    QFETCH(qreal, radius);
    QQuickItem *control = item(name);
    QVERIFY(control);
    auto *background = control->property("background").value<QQuickItem *>();
    QVERIFY(background);
    auto *face = background->findChild<QQuickItem *>(u"GlassFace"_s);
    QVERIFY(face);
    // 8-bit channels: QML colours and the records round differently below that.
    QTRY_COMPARE(face->property("color").value<QColor>().rgba(), fill.rgba());
    QCOMPARE(face->property("radius").toReal(), radius);
}

void TestGlassControls::container_theme_reaches_children()
{
    QCOMPARE(item(u"scoped_label"_s)->property("color").value<QColor>(), QColor(Qt::red));
    QCOMPARE(item(u"plain_label"_s)->property("color").value<QColor>().rgba(), QColor::fromRgbF(1, 1, 1, 0.94f).rgba());
    auto *field = item(u"scoped_field"_s);
    QCOMPARE(field->property("font").value<QFont>().pixelSize(), 30);
    QCOMPARE(field->property("placeholderText").toString(), u"密码"_s);
}

QTEST_MAIN(TestGlassControls)
#include "tst_glass_controls.moc"
