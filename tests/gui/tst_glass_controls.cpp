/*
 * Shows a scene of glass controls and checks that the listed ones draw the colour and radius their
 * theme records give, and that a theme changed on a container reaches the controls inside it.
 * init() builds a new scene before each test function and each data row, and fails if anything was
 * logged while the scene was built. The tests then find controls by objectName under _root, which
 * points into the view held by _view, and compare their live properties with records taken
 * straight from GlassTheme.
 */
#include "look/blur_baker.h"
#include "look/glass_theme.h"
#include "types/qml_types.h"
#include "gui_support.h"
#include "test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets GlassStyle be stored in a QVariant and so serve as a test data column; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(GlassStyle)

namespace {

// Every glass control once, two of them under a container whose theme turns
// label text red and the input's font to 30 px.
const QByteArray SCENE = R"(
import QtQuick
import QtQuick.Layouts
import Nimbrel.Core
import Nimbrel.App
import "qrc:/Nimbrel/App/glass"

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
    void init();
    void cleanup();
    void faces_come_from_records_data();
    void faces_come_from_records();
    void container_theme_reaches_children();

private:
    // Searches all QObject descendants of the root, and gives null for an unknown name, so callers
    // check the result before reading from it.
    QQuickItem *item(const QString &name) const { return _root->findChild<QQuickItem *>(name); }

    // Members are destroyed in reverse order, so even without cleanup() the view would go before
    // the directory and the isolated run it was made under.
    std::unique_ptr<IsolatedRun> _run;
    std::unique_ptr<TempDataDir> _data;
    std::unique_ptr<LogCapture> _log;
    std::unique_ptr<QQuickView> _view;
    QQuickItem *_root = nullptr;
};

void TestGlassControls::initTestCase()
{
    // Has to come before init() loads the first scene, whose imports need the registered types.
    register_qml_types();
    _run = std::make_unique<IsolatedRun>();
}

// A fresh scene per function, so a function run alone sees what it would
// see in the whole suite.
void TestGlassControls::init()
{
    _data = std::make_unique<TempDataDir>();
    // Starts before the scene is loaded, so messages from creating its items are caught.
    _log = std::make_unique<LogCapture>();
    QmlScene scene = show_qml_scene(SCENE, _data->file(u"controls.qml"_s), QSize());
    // Only messages logged up to this point count. They are checked last in this function, so a
    // scene that fails to load reports its own error first.
    const QStringList lines = _log->lines();
    _log.reset();
    QVERIFY2(scene.root, qPrintable(scene.error));
    _view = std::move(scene.view);
    _root = scene.root;
    _view->grabWindow();
    // Any binding error (undefined record keys, wrong types) lands here.
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
}

void TestGlassControls::cleanup()
{
    _log.reset();
    // Deletes the scene that _root points into, so the pointer is cleared right after; the
    // directory with the scene's path goes last.
    _view.reset();
    _root = nullptr;
    _data.reset();
}

// The expected faces come from GlassTheme itself, so a change of theme values keeps the rows
// valid; what they test is that each control picks the right record. The flags must agree with
// `primary` and `active` in SCENE.
void TestGlassControls::faces_come_from_records_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<GlassStyle>("face");
    const ThemeRecord theme = GlassTheme::build();
    QTest::newRow("primary button") << u"primary"_s << GlassTheme::style_button(true).normal;
    // This button has `enabled: false` in the scene, yet the normal face is still expected.
    QTest::newRow("disabled button keeps its base") << u"ordinary"_s << GlassTheme::style_button(false).normal;
    QTest::newRow("active tab") << u"tab_on"_s << GlassTheme::style_tab(true).normal;
    QTest::newRow("inactive tab") << u"tab_off"_s << GlassTheme::style_tab(false).normal;
    // This row and the next take their face from a freshly built theme, as neither control stands
    // inside the scope that changes it.
    QTest::newRow("themed button") << u"tool"_s << theme.button.normal;
    QTest::newRow("picker") << u"combo"_s << theme.picker.normal;
}

void TestGlassControls::faces_come_from_records()
{
    QFETCH(QString, name);
    QFETCH(GlassStyle, face);
    QQuickItem *control = item(name);
    QVERIFY2(control, qPrintable(u"no control named \"%1\" in the scene"_s.arg(name)));
    auto *background = control->property("background").value<QQuickItem *>();
    QVERIFY2(background, qPrintable(name + u" has no background"_s));
    auto *drawn = background->findChild<QQuickItem *>(u"GlassFace"_s);
    QVERIFY2(drawn, qPrintable(name + u"'s background holds no \"GlassFace\""_s));
    // 8-bit channels: QML colours and the records round differently below that.
    QTRY_COMPARE(drawn->property("color").value<QColor>().rgba(), face.bg.to_color().rgba());
    // Read once without waiting, since the colour has already matched by now.
    QCOMPARE(drawn->property("radius").toReal(), face.radius);
}

void TestGlassControls::container_theme_reaches_children()
{
    QQuickItem *scoped = item(u"scoped_label"_s), *plain = item(u"plain_label"_s), *field = item(u"scoped_field"_s);
    QVERIFY2(scoped && plain && field, "the scene lacks one of scoped_label, plain_label, scoped_field");
    QCOMPARE(scoped->property("color").value<QColor>(), QColor(Qt::red));
    // The label outside the scope must keep the default colour, which shows that the red set
    // inside does not leak out.
    QCOMPARE(plain->property("color").value<QColor>().rgba(), GlassTheme::build().label.text.to_color().rgba());
    QCOMPARE(field->property("font").value<QFont>().pixelSize(), 30);
    QVERIFY(GlassTheme::build().text_input.font_size != 30); // so the 30 can only come from the scope
    // The scene sets `placeholder_text`; reading `placeholderText` shows that the control passes
    // it on.
    QCOMPARE(field->property("placeholderText").toString(), u"密码"_s);
}

// Supplies main() with an application object. The moc output is included below it because the
// Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestGlassControls)
#include "tst_glass_controls.moc"
