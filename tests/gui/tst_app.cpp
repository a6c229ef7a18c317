#include "screens/main.h"
#include "app_setup.h"
#include "prefs/global_data.h"
#include "gui_support.h"
#include "format/level_package.h"
#include "screens/proj_list.h"
#include "screens/project.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include "look/i18n.h"
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

/// Starts the real interface with an empty data folder and uses it.
class TestApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void starts_on_the_glass_menu();
    void start_button_opens_the_list();
    void create_rename_remove_level();
    void english_interface();
    void downloaded_tab();
    void card_opens_and_returns();
    void upload_needs_login();
    void online_placeholder_closes();
    void back_to_menu();

private:
    QTemporaryDir _dir;
    std::unique_ptr<AppUi> _ui;
    QQuickWindow *w() const { return _ui->window; }
    void shot(const QString &name);
    /// Picks a language as the settings overlay does.
    void switch_lang(const QString &id)
    {
        I18n::set_lang(id);
        _ui->main->refresh_lang();
    }
};

void TestApp::initTestCase()
{
    MusicPlayer::set_backend_enabled(false);
    _ui = create_app_ui(_dir.path(), QString());
    QVERIFY(_ui->window);
    QVERIFY(QTest::qWaitForWindowExposed(w()));
}

void TestApp::cleanupTestCase()
{
    _ui.reset();
}

void TestApp::shot(const QString &name)
{
    // Screenshots for people to look at; set NIMBREL_SHOTS to a folder.
    const QString out = qEnvironmentVariable("NIMBREL_SHOTS");
    if (out.isEmpty())
        return;
    QDir().mkpath(out);
    QTest::qWait(400);
    w()->grabWindow().save(out + u'/' + name + u".png"_s);
}

void TestApp::starts_on_the_glass_menu()
{
    QTRY_VERIFY(find_item(w(), u"StartButton"_s));
    QVERIFY(find_item(w(), u"SidePanel"_s));
    QCOMPARE(_ui->main->start_intf()->visible(), false);
    QFile packaged(u":/assets/table.json"_s), copy(_dir.filePath(u"table/table.json"_s));
    QVERIFY(packaged.open(QIODevice::ReadOnly));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), packaged.readAll());
    shot(u"start_menu"_s);

    click_item(w(), find_item(w(), u"Settings"_s));
    QTRY_VERIFY(find_item(w(), u"SettingsOverlay"_s));
    QCOMPARE(find_item(w(), u"ThemeOption"_s)->property("currentIndex").toInt(), 0);
    shot(u"glass_settings"_s);
    click_item(w(), find_item(w(), u"Close"_s, find_item(w(), u"SettingsOverlay"_s)));
    QTRY_VERIFY(!find_item(w(), u"SettingsOverlay"_s));
}

void TestApp::start_button_opens_the_list()
{
    click_item(w(), find_item(w(), u"StartButton"_s));
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    QTRY_VERIFY(find_item(w(), u"EmptyState"_s));
    QCOMPARE(item_text(find_item(w(), u"EmptyTitle"_s)), u"这个分类里还没有关卡"_s);
    shot(u"list_empty_zh"_s);
}

void TestApp::create_rename_remove_level()
{
    click_item(w(), find_item(w(), u"New"_s));
    QTRY_VERIFY(find_item(w(), u"NameInput"_s));
    QTRY_VERIFY(find_item(w(), u"NameInput"_s)->hasActiveFocus());
    type_text(w(), u"  我的/关卡 "_s);
    shot(u"name_dialog_zh"_s);
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_VERIFY(!_ui->main->proj_list()->name_dialog_open());
    QTRY_VERIFY(find_item(w(), u"LevelName"_s));
    QCOMPARE(item_text(find_item(w(), u"LevelName"_s)), u"我的关卡"_s);
    QVERIFY(QFileInfo::exists(_dir.filePath(u"projects/我的关卡/data.zip"_s)));
    QVERIFY(!find_item(w(), u"EmptyState"_s));
    shot(u"list_card_zh"_s);

    // Rename through the card's menu.
    click_item(w(), find_item(w(), u"More"_s));
    QTRY_VERIFY(find_item(w(), u"SetName"_s));
    shot(u"card_menu_zh"_s);
    click_item(w(), find_item(w(), u"SetName"_s));
    QTRY_VERIFY(_ui->main->proj_list()->name_dialog_open());
    QTRY_VERIFY(find_item(w(), u"NameInput"_s)->hasActiveFocus());
    type_text(w(), u"Sky Run"_s); // replaces the selected old name
    click_item(w(), find_item(w(), u"Confirm"_s));
    QTRY_COMPARE(item_text(find_item(w(), u"LevelName"_s)), u"Sky Run"_s);
    QVERIFY(QFileInfo::exists(_dir.filePath(u"projects/Sky Run/data.zip"_s)));
    QVERIFY(!QFileInfo::exists(_dir.filePath(u"projects/我的关卡"_s)));

    // A reserved name is refused with the hint, the dialog stays open.
    click_item(w(), find_item(w(), u"New"_s));
    QTRY_VERIFY(find_item(w(), u"NameInput"_s)->hasActiveFocus());
    type_text(w(), u"com1"_s);
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_COMPARE(item_text(find_item(w(), u"Hint"_s)), u"这个名字不能用（最多 30 字，不能是系统保留名）"_s);
    click_item(w(), find_item(w(), u"Cancel"_s));
    QTRY_VERIFY(!_ui->main->proj_list()->name_dialog_open());

    // Remove: at once, without a question.
    click_item(w(), find_item(w(), u"More"_s));
    QTRY_VERIFY(find_item(w(), u"Remove"_s));
    click_item(w(), find_item(w(), u"Remove"_s));
    QTRY_VERIFY(find_item(w(), u"EmptyState"_s));
    QVERIFY(!QFileInfo::exists(_dir.filePath(u"projects/Sky Run"_s)));
}

void TestApp::english_interface()
{
    _ui->main->proj_list()->_create_project(u"Demo"_s);
    QTRY_VERIFY(find_item(w(), u"LevelName"_s));
    switch_lang(u"en"_s);
    QTRY_COMPARE(item_text(find_item(w(), u"TabMine"_s)), u"My Levels"_s);
    QCOMPARE(item_text(find_item(w(), u"TabDown"_s)), u"Downloaded"_s);
    QCOMPARE(item_text(find_item(w(), u"New"_s)), u"New +"_s);
    QCOMPARE(item_text(find_item(w(), u"Edit"_s)), u"Edit"_s);
    QVERIFY(item_text(find_item(w(), u"Meta"_s)).startsWith(u"Speed 14.0"_s));
    shot(u"list_card_en"_s);
    switch_lang(u"zh_hant"_s);
    QTRY_COMPARE(item_text(find_item(w(), u"TabMine"_s)), u"自製關卡"_s);
    shot(u"list_card_zh_hant"_s);
    switch_lang(u"zh"_s);
    QTRY_COMPARE(item_text(find_item(w(), u"TabMine"_s)), u"自制关卡"_s);
}

void TestApp::downloaded_tab()
{
    // A downloaded package lands under its own tab.
    const QString zip = _dir.filePath(u"download/31.zip"_s);
    QDir().mkpath(_dir.filePath(u"download"_s));
    QVERIFY(LevelPackage::write_entries(
        zip, {{u"info.ovei"_s, QByteArray(R"({"info":{"name":"云端速降","speed":21.0,"music_name":"song"}})")},
              {u"map.ove"_s, QStringList(7, u"00010000+01000000"_s).join(u' ')}}));
    _ui->main->proj_list()->_on_online_import(zip, u"云端速降"_s);
    QTRY_COMPARE(_ui->main->proj_list()->current_tab(), u"down"_s);
    QTRY_COMPARE(item_text(find_item(w(), u"LevelName"_s)), u"云端速降"_s);
    QVERIFY(item_text(find_item(w(), u"Meta"_s)).contains(u"下载"_s));
    for (int i = 0; i < 4; ++i)
        _ui->main->proj_list()->_create_project(u"关卡 %1"_s.arg(i + 1));
    QTRY_COMPARE(_ui->main->proj_list()->current_tab(), u"mine"_s);
    shot(u"list_cards_zh"_s);
    click_item(w(), find_item(w(), u"TabDown"_s));
    QTRY_COMPARE(_ui->main->proj_list()->visible_cards().size(), 1);
    shot(u"list_down_zh"_s);
    switch_lang(u"en"_s);
    shot(u"list_down_en"_s);
    click_item(w(), find_item(w(), u"TabMine"_s));
    shot(u"list_cards_en"_s);
    click_item(w(), find_item(w(), u"New"_s));
    QTRY_VERIFY(_ui->main->proj_list()->name_dialog_open());
    shot(u"name_dialog_en"_s);
    switch_lang(u"zh_hant"_s);
    shot(u"name_dialog_zh_hant"_s);
    click_item(w(), find_item(w(), u"Cancel"_s));
    shot(u"list_cards_zh_hant"_s);
    switch_lang(u"zh"_s);
}

void TestApp::card_opens_and_returns()
{
    click_item(w(), find_item(w(), u"Edit"_s));
    QTRY_VERIFY(_ui->main->editor()->visible());
    QVERIFY(!_ui->main->proj_list()->visible());
    QVERIFY(_ui->main->proj_list()->is_open_proj());
    click_item(w(), find_item(w(), u"Back"_s, find_item(w(), u"Editor"_s)));
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    QVERIFY(!_ui->main->editor()->visible());
    QVERIFY(!_ui->main->proj_list()->is_open_proj());

    click_item(w(), find_item(w(), u"Play"_s));
    QTRY_VERIFY(_ui->main->play()->visible());
    click_item(w(), find_item(w(), u"Back"_s, find_item(w(), u"Play"_s)));
    QTRY_VERIFY(_ui->main->proj_list()->visible());
}

void TestApp::upload_needs_login()
{
    click_item(w(), find_item(w(), u"More"_s));
    QTRY_VERIFY(find_item(w(), u"UploadOnline"_s));
    click_item(w(), find_item(w(), u"UploadOnline"_s));
    QTRY_VERIFY(find_item(w(), u"MessageBox"_s));
    QCOMPARE(item_text(find_item(w(), u"Title"_s, find_item(w(), u"MessageBox"_s))), u"需要登录"_s);
    QVERIFY(!find_item(w(), u"UploadOnline"_s)); // the menu closed first
    shot(u"message_box_zh"_s);
    click_item(w(), find_item(w(), u"Ok"_s));
    QTRY_VERIFY(!find_item(w(), u"MessageBox"_s));
}

void TestApp::online_placeholder_closes()
{
    click_item(w(), find_item(w(), u"TabOnline"_s));
    QTRY_VERIFY(_ui->main->proj_list()->online_panel());
    QTRY_VERIFY(find_item(w(), u"Close"_s));
    click_item(w(), find_item(w(), u"Close"_s));
    QTRY_VERIFY(!_ui->main->proj_list()->online_panel());
    QVERIFY(_ui->main->proj_list()->visible());
}

void TestApp::back_to_menu()
{
    // The phone's back key on the level list returns to the start menu.
    QTest::keyClick(w(), Qt::Key_Back);
    QTRY_VERIFY(!_ui->main->proj_list()->visible());
    QTRY_VERIFY(find_item(w(), u"StartButton"_s));

    // Under the classic theme the classic screen takes the menu's place.
    _ui->main->glass_menu()->choose_theme(false);
    QTRY_VERIFY(find_item(w(), u"StartIntf"_s));
    QVERIFY(!find_item(w(), u"SidePanel"_s));
    shot(u"start_classic"_s);
    click_item(w(), find_item(w(), u"StartButton"_s, find_item(w(), u"StartIntf"_s)));
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    click_item(w(), find_item(w(), u"Back"_s));
    QTRY_VERIFY(find_item(w(), u"StartIntf"_s));
    _ui->main->start_intf()->_on_theme_option(0);
    QTRY_VERIFY(find_item(w(), u"SidePanel"_s));
    QVERIFY(!find_item(w(), u"StartIntf"_s));
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestApp t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_app.moc"
