#include "screens/main.h"
#include "prefs/global_data.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

/// A permission layer that holds every request until the test answers it.
class ManualPermissions : public PermissionService
{
public:
    using PermissionService::PermissionService;
    void request(const QString &permission) override { asked.append(permission); }
    void answer(const QString &permission, bool granted)
    {
        if (granted)
            _granted.insert(permission);
        emit permission_result(permission, granted);
    }
    QStringList asked;
};

struct Fixture
{
    TempDataDir dir;
    Main main;
    int quits = 0;
    Fixture(bool glass = true)
    {
        GlobalData::ui_glass = glass;
        GlobalData::save_ui_prefs();
        main.set_quit_handler([this] { ++quits; });
        main.startup();
    }
    bool menu_visible() const { return main.glass_menu() && main.glass_menu()->visible(); }
};

} // namespace

class TestMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MusicPlayer::set_backend_enabled(false); }
    void startup_glass();
    void startup_classic();
    void startup_order();
    void game_start_resets_screens();
    void open_level_and_back();
    void music_switch_off_keeps_silence();
    void glass_music_switch_leaves_classic_switch();
    void theme_switches();
    void glass_menu_settings();
    void back_request_data();
    void back_request();
    void close_request_goes_through_quit_hook();
    void permission_granted_at_once();
    void permission_second_request_wins();
    void permission_refused_and_foreign_results();
    void profile_at_most_one();
};

void TestMain::startup_glass()
{
    Fixture f(true);
    QVERIFY(f.menu_visible());
    QVERIFY(!f.main.start_intf()->visible());
    QVERIFY(!f.main.proj_list()->visible());
    QVERIFY(f.main.bg()->visible());
    QVERIFY(f.main.bgm()->is_playing());
    QVERIFY(!f.main.table_data().isEmpty());
    QVERIFY(QFileInfo::exists(f.dir.file(u"table/table.json"_s)));
}

void TestMain::startup_classic()
{
    Fixture f(false);
    QVERIFY(!f.main.glass_menu());
    QVERIFY(f.main.start_intf()->visible());
    QCOMPARE(f.main.start_intf()->title_run(), 1);
}

void TestMain::startup_order()
{
    TempDataDir dir;
    GlobalData::ui_glass = false;
    GlobalData::save_ui_prefs();
    GlobalData::ui_glass = true; // the file says classic
    Main main;
    bool table_empty_at_apply = false;
    bool prefs_read_at_apply = false;
    QSignalSpy starts(&main, &Main::game_start);
    main.startup([&] {
        table_empty_at_apply = main.table_data().isEmpty();
        prefs_read_at_apply = !GlobalData::ui_glass;
        QCOMPARE(starts.count(), 0);
    });
    QVERIFY(prefs_read_at_apply);
    QVERIFY(table_empty_at_apply); // translation comes before the table
    QCOMPARE(starts.count(), 1);
}

void TestMain::game_start_resets_screens()
{
    Fixture f(true);
    f.main.glass_menu()->start();
    QVERIFY(f.main.proj_list()->visible());
    QVERIFY(!f.menu_visible());
    f.main.proj_list()->back();
    QVERIFY(f.menu_visible());
    QVERIFY(!f.main.proj_list()->visible());
    QVERIFY(!f.main.start_intf()->visible()); // never under the glass theme
    QVERIFY(!f.main.editor()->visible());
    QVERIFY(!f.main.play()->visible());
}

void TestMain::open_level_and_back()
{
    Fixture f(true);
    f.main.glass_menu()->start();
    QVERIFY(f.main.bgm()->is_playing());
    f.main.proj_list()->set_is_open_proj(true);
    emit f.main.proj_list()->open_editor(nullptr);
    QVERIFY(f.main.editor()->visible());
    QVERIFY(!f.main.bgm()->is_playing());
    QVERIFY(!f.main.bg()->visible());
    QVERIFY(!f.main.proj_list()->visible());

    QSignalSpy back_at_list(f.main.proj_list(), &ProjList::to_proj_list);
    f.main.close_level();
    QCOMPARE(back_at_list.count(), 1);
    QVERIFY(f.main.proj_list()->visible());
    QVERIFY(f.main.bgm()->is_playing()); // music resumes
    QVERIFY(!f.main.bg()->visible());    // BG waits for the next game_start

    f.main.proj_list()->set_is_open_proj(true);
    emit f.main.proj_list()->open_play(nullptr);
    QVERIFY(f.main.play()->visible());
    QVERIFY(!f.main.bgm()->is_playing());
}

void TestMain::music_switch_off_keeps_silence()
{
    Fixture f(false);
    f.main.start_intf()->_on_music_toggled(false);
    QVERIFY(!f.main.bgm()->is_playing());
    f.main.start_intf()->_on_start_button_pressed();
    f.main.proj_list()->set_is_open_proj(true);
    f.main.close_level();
    QVERIFY(!f.main.bgm()->is_playing()); // back at the list
    f.main.proj_list()->back();
    QVERIFY(!f.main.bgm()->is_playing()); // back at the menu
    f.main.start_intf()->_on_music_toggled(true);
    QVERIFY(f.main.bgm()->is_playing());
}

void TestMain::glass_music_switch_leaves_classic_switch()
{
    Fixture f(true);
    // The glass menu's own switch drives BGM directly.
    f.main.bgm()->stop();
    QVERIFY(f.main.start_intf()->music_on());
    f.main.glass_menu()->start();
    f.main.proj_list()->back();
    QVERIFY(f.main.bgm()->is_playing()); // the classic switch is still on
}

void TestMain::theme_switches()
{
    Fixture f(true);
    f.main.glass_menu()->choose_theme(false);
    QVERIFY(!GlobalData::ui_glass);
    QVERIFY(!f.menu_visible());
    QVERIFY(f.main.start_intf()->visible());
    // A return from the list now shows the classic screen.
    f.main.start_intf()->_on_start_button_pressed();
    QVERIFY(f.main.proj_list()->visible());
    f.main.proj_list()->back();
    QVERIFY(f.main.start_intf()->visible());
    QVERIFY(!f.menu_visible());
    GlobalData::load_ui_prefs();
    QVERIFY(!GlobalData::ui_glass);

    // And back to glass from the classic screen's theme option.
    f.main.start_intf()->_on_theme_option(1);
    QVERIFY(f.main.start_intf()->visible());
    f.main.start_intf()->_on_theme_option(0);
    QVERIFY(GlobalData::ui_glass);
    QVERIFY(f.menu_visible());
    QVERIFY(!f.main.start_intf()->visible());
    GlobalData::ui_glass = false;
    GlobalData::load_ui_prefs();
    QVERIFY(GlobalData::ui_glass);

    Fixture c(false);
    c.main._switch_to_glass();
    QVERIFY(c.main.glass_menu());
    QVERIFY(c.menu_visible());
    QVERIFY(!c.main.start_intf()->visible());
}

void TestMain::glass_menu_settings()
{
    Fixture f(true);
    GlassMenu *menu = f.main.glass_menu();
    QVERIFY(f.main.proj_list()->bg_source().endsWith(u"bg_web.jpg"_s));
    menu->choose_bg(false);
    QCOMPARE(GlobalData::ui_bg, u"classic"_s);
    QVERIFY(f.main.proj_list()->bg_source().endsWith(u"background/bg.png"_s));

    menu->toggle_music(false);
    QVERIFY(!f.main.bgm()->is_playing());
    QVERIFY(f.main.start_intf()->music_on()); // the classic switch is untouched
    menu->toggle_music(true);
    QVERIFY(f.main.bgm()->is_playing());

    menu->set_fx_blur(false);
    GlobalData::reset_to_defaults();
    GlobalData::load_ui_prefs();
    QCOMPARE(GlobalData::fx_blur, false);
    QCOMPARE(GlobalData::ui_bg, u"classic"_s);
}

void TestMain::back_request_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("quits");
    QTest::newRow("start menu") << u"menu"_s << true;
    QTest::newRow("level list") << u"list"_s << false;
    QTest::newRow("editor") << u"editor"_s << true;
    QTest::newRow("play") << u"play"_s << true;
}

void TestMain::back_request()
{
    QFETCH(QString, where);
    QFETCH(bool, quits);
    Fixture f(true);
    if (where != u"menu"_s)
        f.main.glass_menu()->start();
    if (where == u"editor"_s || where == u"play"_s) {
        f.main.proj_list()->set_is_open_proj(true);
        emit f.main.proj_list()->open_editor(nullptr);
    }
    f.main.back_request();
    QCOMPARE(f.quits > 0, quits);
    if (!quits) {
        QVERIFY(f.menu_visible());
        QVERIFY(!f.main.proj_list()->visible());
    }
}

void TestMain::close_request_goes_through_quit_hook()
{
    Fixture f(true);
    QSignalSpy hook(&f.main, &Main::about_to_quit);
    f.main.close_request();
    QCOMPARE(hook.count(), 1);
    QCOMPARE(f.quits, 1);
    f.main.close_request(); // one way out, taken once
    QCOMPARE(hook.count(), 1);
}

void TestMain::permission_granted_at_once()
{
    Fixture f(true);
    int runs = 0;
    f.main.request_permission(u"android.permission.READ_MEDIA_AUDIO"_s, [&] { ++runs; });
    QCOMPARE(runs, 0); // the answer is asynchronous
    QTRY_COMPARE(runs, 1);
    // Now held: a second request runs at once.
    f.main.request_permission(u"android.permission.READ_MEDIA_AUDIO"_s, [&] { ++runs; });
    QCOMPARE(runs, 2);
}

void TestMain::permission_second_request_wins()
{
    Fixture f(true);
    auto *perms = new ManualPermissions(&f.main);
    f.main.set_permission_service(perms);
    int first = 0, second = 0;
    f.main.request_permission(u"a"_s, [&] { ++first; });
    f.main.request_permission(u"b"_s, [&] { ++second; });
    LogCapture log;
    perms->answer(u"a"_s, true); // the first request was replaced
    QCOMPARE(first, 0);
    perms->answer(u"b"_s, true);
    QCOMPARE(second, 1);
    QVERIFY(log.contains(u"权限请求成功"_s));
    perms->answer(u"b"_s, true); // no longer listening
    QCOMPARE(second, 1);
}

void TestMain::permission_refused_and_foreign_results()
{
    Fixture f(true);
    auto *perms = new ManualPermissions(&f.main);
    f.main.set_permission_service(perms);
    int runs = 0;
    LogCapture log;
    f.main.request_permission(u"cam"_s, [&] { ++runs; });
    perms->answer(u"mic"_s, true); // another permission: ignored, still listening
    perms->answer(u"cam"_s, false);
    QCOMPARE(runs, 0);
    QVERIFY(log.contains(u"权限请求被拒绝"_s));
}

void TestMain::profile_at_most_one()
{
    Fixture f(true);
    emit f.main.glass_menu()->profile_requested();
    QObject *panel = f.main.profile();
    QVERIFY(panel);
    f.main.open_profile();
    QCOMPARE(f.main.profile(), panel);
    QMetaObject::invokeMethod(panel, "close");
    QVERIFY(!f.main.profile());
    QVERIFY(f.menu_visible()); // the start menu stays as it was
    f.main.open_profile();
    QVERIFY(f.main.profile());
}

QTEST_GUILESS_MAIN(TestMain)
#include "tst_main.moc"
