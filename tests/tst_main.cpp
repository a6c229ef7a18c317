/*
 * Drives a whole Main without a window: startup, screen changes, themes, music, permissions and
 * the ways out. Except for startup_order, which needs to look into the middle of startup(), each
 * test builds a Fixture that has already started Main in its own data folder. The tests then call
 * the screens' handlers or emit their signals as a click would, and read the result back through
 * Main's accessors. Preferences are shared through the AppContext, so a change made on one screen
 * is checked on the others, and a second UiPrefs on the same folder shows what reached the disk.
 */
#include "url_catcher.h"
#include "screens/main.h"
#include "screens/app_context.h"
#include "test_support.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

/// A permission layer that holds every request until the test answers it.
class ManualPermissions : public PermissionService
{
public:
    using PermissionService::PermissionService;
    // Only notes the name and emits nothing, so a request stays open until answer() is called for
    // it.
    void request(const QString &permission) override { asked.append(permission); }
    void answer(const QString &permission, bool granted)
    {
        // The grant is recorded before the signal goes out, so a slot that asks again during the
        // signal already finds it. A refusal leaves _granted as it was.
        if (granted)
            _granted.insert(permission);
        emit permission_result(permission, granted);
    }
    QStringList asked;
};

// A started Main with everything it depends on. Members are built in the order they are declared
// and destroyed in reverse: the folder must exist before the context reads from it, and the
// context must outlive Main, which is constructed from it.
struct Fixture
{
    TempDataDir dir;
    AppContext context;
    Main main;
    int quits = 0;
    explicit Fixture(bool glass = true, const SiteAddress &site = SiteAddress())
        : context(dir.folder(), site), main(context)
    {
        // Has to come before startup(), which picks the glass or the classic start screen by this
        // preference.
        context.prefs().set_glass(glass);
        // Counts the exits instead of ending the test run. The handler captures this, so a Fixture
        // must stay where it was built.
        main.set_quit_handler([this] { ++quits; });
        main.startup();
    }
    UiPrefs &prefs() { return context.prefs(); }
    // glass_menu() is null after a classic start, so the pointer is tested first; false means
    // either no menu or a hidden one.
    bool menu_visible() const { return main.glass_menu() && main.glass_menu()->visible(); }
    /// Opens a new level in the editor, as its card's edit button does.
    void open_level_in_editor()
    {
        main.proj_list()->_create_project(u"Demo"_s);
        // Takes the last card for the new level, which relies on _create_project() putting it at
        // the end of the list.
        main.proj_list()->proj_list().constLast()->edit_pressed();
    }
};

} // namespace

class TestMain : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests. No sound is played, but is_playing() must still follow
    // starts and stops, since the music checks below rest on it.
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
    void glass_overlay_shows_prefs_in_force();
    void option_entries_follow_language();
    void overlays_open_state();
    void glass_music_switch_state();
    void start_button_hover();
    void official_website_opens();
    void account_line_follows_account();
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
    // The glass menu is not just hidden under the classic theme: it has not been made at all.
    QVERIFY(!f.main.glass_menu());
    QVERIFY(f.main.start_intf()->visible());
    QCOMPARE(f.main.start_intf()->title_run(), 1);
}

void TestMain::startup_order()
{
    TempDataDir dir;
    // A short-lived UiPrefs writes the file before the context exists, so the choice can reach
    // Main only by being read from disk.
    UiPrefs(dir.folder()).set_glass(false); // the file says classic
    AppContext context(dir.folder());
    Main main(context);
    // The flags carry the findings out of the callback. They begin false, so a callback that never
    // runs fails the checks below; a failing QCOMPARE inside the lambda would by default return
    // from the lambda only.
    bool table_empty_at_apply = false;
    bool prefs_read_at_apply = false;
    QSignalSpy starts(&main, &Main::game_start);
    // startup() calls this part way through: the preferences have been read, but the table is not
    // loaded and game_start has not been emitted.
    main.startup([&] {
        table_empty_at_apply = main.table_data().isEmpty();
        prefs_read_at_apply = !context.prefs().glass();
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
    f.open_level_in_editor();
    QVERIFY(f.main.editor()->visible());
    QVERIFY(!f.main.bgm()->is_playing());
    QVERIFY(!f.main.bg()->visible());
    QVERIFY(!f.main.proj_list()->visible());

    // Made after the level was opened, so the count covers only the return to the list.
    QSignalSpy back_at_list(f.main.proj_list(), &ProjList::to_proj_list);
    f.main.close_level();
    QCOMPARE(back_at_list.count(), 1);
    QVERIFY(f.main.proj_list()->visible());
    QVERIFY(f.main.bgm()->is_playing()); // music resumes
    QVERIFY(!f.main.bg()->visible());    // BG waits for the next game_start

    // A level that cannot be opened for play leaves the list in front.
    f.main.proj_list()->set_is_open_proj(true);
    // The null level stands for one that cannot be opened. The signal is emitted by hand because a
    // real card would pass a real level.
    emit f.main.proj_list()->open_play(nullptr);
    QVERIFY(!f.main.play()->visible());
    QVERIFY(f.main.proj_list()->visible());

    f.main.proj_list()->proj_list().constLast()->play_pressed();
    QVERIFY(f.main.play()->visible());
    QVERIFY(!f.main.bgm()->is_playing());
    QVERIFY(!f.main.proj_list()->visible());
    // The back request leaves play mode for the list.
    f.main.close_level();
    QVERIFY(!f.main.play()->visible());
    QVERIFY(f.main.proj_list()->visible());
}

void TestMain::music_switch_off_keeps_silence()
{
    Fixture f(false);
    // The classic switch is turned off first; each later step that would start the music again has
    // to respect it.
    f.main.start_intf()->_on_music_toggled(false);
    QVERIFY(!f.main.bgm()->is_playing());
    f.main.start_intf()->_on_start_button_pressed();
    // Only the flag is set and no level is loaded, which is enough for close_level() to take the
    // way back to the list.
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
    QVERIFY(!f.prefs().glass());
    QVERIFY(!f.menu_visible());
    QVERIFY(f.main.start_intf()->visible());
    // A return from the list now shows the classic screen.
    f.main.start_intf()->_on_start_button_pressed();
    QVERIFY(f.main.proj_list()->visible());
    f.main.proj_list()->back();
    QVERIFY(f.main.start_intf()->visible());
    QVERIFY(!f.menu_visible());
    // A separate reader on the same folder: it sees the new theme only if the switch was saved,
    // not just changed in memory.
    UiPrefs saved(f.dir.folder());
    saved.load();
    QVERIFY(!saved.glass());

    // And back to glass from the classic screen's theme option.
    f.main.start_intf()->_on_theme_option(1);
    // Option 1 is classic, which is already in force, so the screen stays. Option 0 below is glass
    // and does switch.
    QVERIFY(f.main.start_intf()->visible());
    f.main.start_intf()->_on_theme_option(0);
    QVERIFY(f.prefs().glass());
    QVERIFY(f.menu_visible());
    QVERIFY(!f.main.start_intf()->visible());
    saved.load();
    QVERIFY(saved.glass());

    // This one starts classic and has no glass menu yet, so the switch has to make it as well as
    // show it.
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
    QCOMPARE(f.prefs().bg(), u"classic"_s);
    QVERIFY(f.main.proj_list()->bg_source().endsWith(u"background/bg.png"_s));

    menu->toggle_music(false);
    QVERIFY(!f.main.bgm()->is_playing());
    QVERIFY(f.main.start_intf()->music_on()); // the classic switch is untouched
    menu->toggle_music(true);
    QVERIFY(f.main.bgm()->is_playing());

    menu->set_fx_blur(false);
    // Loaded after both changes, so it also shows that saving the blur setting did not lose the
    // background chosen earlier.
    UiPrefs saved(f.dir.folder());
    saved.load();
    QCOMPARE(saved.fx_blur(), false);
    QCOMPARE(saved.bg(), u"classic"_s);
}

void TestMain::glass_overlay_shows_prefs_in_force()
{
    Fixture f(true);
    GlassMenu *menu = f.main.glass_menu();
    StartIntf *classic = f.main.start_intf();
    menu->open_settings();
    QCOMPARE(menu->theme_index(), 0);
    QCOMPARE(classic->theme_option(), 0);
    // Same path as a pick in the overlay: the overlay closes, the classic screen appears and its
    // own picker must already stand at 1.
    menu->_on_theme_option(1);
    QVERIFY(!menu->settings_visible());
    QVERIFY(classic->visible());
    QCOMPARE(classic->theme_option(), 1);

    // Back to glass from the classic screen: the kept overlay shows glass.
    QSignalSpy shown(menu, &GlassMenu::prefs_changed);
    classic->_on_theme_option(0);
    QVERIFY(f.menu_visible());
    // At least one announcement is required; the exact number is left open.
    QVERIFY(shown.count() >= 1);
    menu->open_settings();
    QCOMPARE(menu->theme_index(), 0);
    // ...so choosing classic again is a change, and takes effect.
    menu->_on_theme_option(1);
    // Had the kept overlay still stood at 1, picking 1 would have been no change and glass would
    // have stayed on.
    QVERIFY(!f.prefs().glass());
    QVERIFY(classic->visible());

    // Background and trails follow changes made elsewhere too.
    f.prefs().set_bg(u"classic"_s);
    f.prefs().set_fx_blur(false);
    QCOMPARE(menu->bg_index(), 1);
    QCOMPARE(menu->fx_blur(), false);
    menu->_on_bg_option(0);
    QCOMPARE(f.prefs().bg(), u"web"_s);
    QCOMPARE(menu->bg_index(), 0);
}

void TestMain::option_entries_follow_language()
{
    Fixture f(true);
    GlassMenu *menu = f.main.glass_menu();
    StartIntf *classic = f.main.start_intf();
    QCOMPARE(menu->theme_options(), (QStringList{u"模糊玻璃"_s, u"经典主题"_s}));
    QCOMPARE(menu->bg_options(), (QStringList{u"网站背景"_s, u"经典背景"_s}));

    // Entries are announced before the indexes: a picker given new entries
    // may move its index, which the index announced next puts right.
    QStringList order;
    // Both signals write to one list because two separate spies could count them but not show
    // which came first.
    connect(menu, &GlassMenu::options_changed, menu, [&] { order << u"options"_s; });
    connect(menu, &GlassMenu::prefs_changed, menu, [&] { order << u"index"_s; });
    QSignalSpy classic_entries(classic, &StartIntf::options_changed);
    f.prefs().set_lang(u"en"_s);
    QCOMPARE(order, (QStringList{u"options"_s, u"index"_s}));
    QCOMPARE(classic_entries.count(), 1);
    QCOMPARE(menu->theme_options(), (QStringList{u"Glass"_s, u"Classic"_s}));
    QCOMPARE(menu->bg_options(), (QStringList{u"Website"_s, u"Classic"_s}));
    QCOMPARE(classic->theme_options(), (QStringList{u"Glass"_s, u"Classic"_s}));

    // Another preference changes nothing in the entries.
    order.clear();
    menu->set_fx_blur(false);
    // Cleared just before, so the list holds this change alone: the indexes are announced, the
    // entries are not.
    QCOMPARE(order, QStringList{u"index"_s});
    QCOMPARE(classic_entries.count(), 1);

    f.prefs().set_lang(u"zh_hant"_s);
    QCOMPARE(menu->theme_options(), (QStringList{u"模糊玻璃"_s, u"經典主題"_s}));
    QCOMPARE(classic->theme_options(), (QStringList{u"模糊玻璃"_s, u"經典主題"_s}));
}

void TestMain::overlays_open_state()
{
    Fixture f(true);
    GlassMenu *menu = f.main.glass_menu();
    // The overlays are made when first opened, each by itself, so opening the notices must not
    // make the settings.
    QVERIFY(!menu->settings_made());
    QVERIFY(!menu->notices_made());
    menu->open_notices();
    QVERIFY(menu->notices_visible());
    QVERIFY(menu->notices_made());
    QVERIFY(!menu->settings_made());
    menu->open_settings();
    QVERIFY(menu->settings_visible());
    // Closing one overlay leaves the other open; they do not share one visible state.
    menu->close_notices();
    QVERIFY(!menu->notices_visible());
    QVERIFY(menu->settings_visible());

    // A return to the menu closes both and keeps them made.
    menu->open_notices();
    menu->start();
    f.main.proj_list()->back();
    QVERIFY(f.menu_visible());
    QVERIFY(!menu->settings_visible());
    QVERIFY(!menu->notices_visible());
    QVERIFY(menu->settings_made());
    QVERIFY(menu->notices_made());
}

void TestMain::glass_music_switch_state()
{
    Fixture f(true);
    GlassMenu *menu = f.main.glass_menu();
    // On when the overlay is made, whatever the music is doing.
    f.main.bgm()->stop();
    QVERIFY(menu->music_switch_on());
    menu->toggle_music(false);
    QVERIFY(!menu->music_switch_on());
    QVERIFY(!f.main.bgm()->is_playing());
    // The kept overlay keeps it as it was left; the classic switch is its own.
    menu->reset_menu();
    QVERIFY(!menu->music_switch_on());
    QVERIFY(f.main.start_intf()->music_on());
    menu->toggle_music(true);
    QVERIFY(menu->music_switch_on());
    QVERIFY(f.main.bgm()->is_playing());
}

void TestMain::start_button_hover()
{
    Fixture f(false);
    StartIntf *s = f.main.start_intf();
    QSignalSpy moves(s, &StartIntf::start_button_offset_changed);
    QCOMPARE(s->start_button_offset(), 0.0);
    s->_on_mouse_entered();
    // Negative is upwards: the button rises 20 pixels while the mouse is over it.
    QCOMPARE(s->start_button_offset(), -20.0);
    // A repeated enter has the same target, so it must not announce a second move, which would
    // start the animation afresh.
    s->_on_mouse_entered(); // already heading up
    QCOMPARE(moves.count(), 1);
    s->_on_mouse_exited();
    QCOMPARE(s->start_button_offset(), 0.0);
    QCOMPARE(moves.count(), 2);
    // 30 pixels a second, from wherever the button is.
    QCOMPARE(s->move_duration_ms(380, 360), 667);
    QCOMPARE(s->move_duration_ms(370, 380), 333);
    QCOMPARE(s->move_duration_ms(380, 380), 0);
}

void TestMain::official_website_opens()
{
    Fixture f(true, SiteAddress(u"http://levels.example.org/"_s));
    UrlCatcher catcher;
    // Handlers are registered for the whole process, so this one is taken out again right after
    // the call. The address is given with a trailing slash and must be opened without it.
    QDesktopServices::setUrlHandler(u"http"_s, &catcher, "open");
    QVERIFY(f.main.open_official_website());
    QDesktopServices::unsetUrlHandler(u"http"_s);
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(u"http://levels.example.org"_s)});

    // Nothing takes it (no handler, no desktop here): reported and logged.
    LogCapture log;
    QVERIFY(!f.main.open_official_website());
    QVERIFY(log.contains(u"无法打开网址: http://levels.example.org"_s));
}

void TestMain::account_line_follows_account()
{
    Fixture f(true);
    ProjList *list = f.main.proj_list();
    QCOMPARE(list->account_line(), u"未登录"_s);
    // Signed in by another panel: the list shows it without being asked.
    f.context.account().save(u"tok"_s, u"小明"_s);
    QCOMPARE(list->account_line(), u"账号：小明"_s);
    QCOMPARE(f.context.account().token(), u"tok"_s); // and the new account stays in force
    f.context.account().clear();
    QCOMPARE(list->account_line(), u"未登录"_s);
}

void TestMain::back_request_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("quits");
    // Back leaves the program from each place but the level list, where it only returns to the
    // start menu.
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
    // Main begins at the start menu, so that row needs no steps; the others go through the list
    // first.
    if (where != u"menu"_s)
        f.main.glass_menu()->start();
    if (where == u"editor"_s || where == u"play"_s) {
        f.open_level_in_editor();
    }
    f.main.back_request();
    // Compares whether the quit handler ran at all, not how many times.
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
    // Spins the event loop until the answer arrives, or fails when the wait times out.
    QTRY_COMPARE(runs, 1);
    // Now held: a second request runs at once.
    f.main.request_permission(u"android.permission.READ_MEDIA_AUDIO"_s, [&] { ++runs; });
    QCOMPARE(runs, 2);
}

void TestMain::permission_second_request_wins()
{
    Fixture f(true);
    // Replaces the service that answers by itself, so the test decides when and in which order the
    // answers come.
    auto *perms = new ManualPermissions(&f.main);
    f.main.set_permission_service(perms);
    int first = 0, second = 0;
    f.main.request_permission(u"a"_s, [&] { ++first; });
    f.main.request_permission(u"b"_s, [&] { ++second; });
    // Capturing starts after both requests, so the success line can come only from the answers.
    LogCapture log;
    perms->answer(u"a"_s, true); // the first request was replaced
    QCOMPARE(first, 0);
    perms->answer(u"b"_s, true);
    QCOMPARE(second, 1);
    QVERIFY(log.contains(u"权限请求成功"_s));
    // The callback is dropped once its answer has come, so a repeated result must not run it
    // twice.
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
    // The refusal in the log shows that Main was still waiting for "cam" after the foreign "mic"
    // result; runs == 0 alone would not tell that.
    QVERIFY(log.contains(u"权限请求被拒绝"_s));
}

void TestMain::profile_at_most_one()
{
    Fixture f(true);
    // Emits the menu's own signal, so the connection to open_profile() is tested along with the
    // panel.
    emit f.main.glass_menu()->profile_requested();
    QObject *panel = f.main.profile();
    QVERIFY(panel);
    f.main.open_profile();
    QCOMPARE(f.main.profile(), panel);
    // Called by name, as the test knows the panel only as a QObject. profile() must be null
    // directly afterwards, without a turn of the event loop.
    QMetaObject::invokeMethod(panel, "close");
    QVERIFY(!f.main.profile());
    QVERIFY(f.menu_visible()); // the start menu stays as it was
    f.main.open_profile();
    QVERIFY(f.main.profile());
}

// Gives a QCoreApplication, with no window system but with the event loop that the late permission
// answer needs.
QTEST_GUILESS_MAIN(TestMain)
#include "tst_main.moc"
