/*
 * Creates the screens and the menu music and routes control between them, mostly through signals
 * connected in the constructor. startup loads the stored state, builds the item table and raises
 * game_start, which is raised again at each return to the start menu so the screens can reset.
 * Opening a project from the list silences the menu music and hides the backdrop before the editor
 * or the play scene takes over. The glass menu and the profile panel are made on demand, so their
 * pointers may be null. Quitting announces itself first and then runs a handler.
 */
#include "main.h"

#include "screens/clear_check_panel.h"
#include "screens/profile_panel.h"
#include "format/log_text.h"
#include "format/app_version.h"
#include "prefs/system_language.h"
#include "table/item_table.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_main, "nimbrel.main")

Main::Main(AppContext &context, QObject *parent)
    : QObject(parent),
      _context(context),
      _start_intf(new StartIntf(context.prefs(), this)),
      _proj_list(new ProjList(context, this)),
      _bgm(new MusicPlayer(u"BGM"_s, this)),
      _bg(new ScreenLayer(u"BG"_s, this)),
      _editor(new Editor(context, _proj_list, &_table_data, this)),
      _play(new PlayScene(context.prefs(), _proj_list, &_table_data, this)),
      _run_reports(new RunReports(_play, context.api(), context.account(), this)),
      _permissions(new PermissionService(this))
{
    setObjectName(u"Main"_s);
    _bgm->set_source(QUrl(u"qrc:/assets/audio/menu.mp3"_s));
    _bgm->set_looping(true);
    _bg->show();

    // Wiring between the fixed children, in the order of their answers.
    connect(this, &Main::game_start, this, &Main::_on_game_start_menu_reset);
    // Direct connections are called in the order they were made, so moving one of these lines
    // changes which screen answers first.
    connect(this, &Main::game_start, _proj_list, &ProjList::_on_game_start);
    connect(this, &Main::game_start, _editor, &Editor::_on_game_start);
    // Closing the window or the phone's back request while a level is open
    // saves it as leaving the editor does.
    connect(this, &Main::about_to_quit, _editor, &Editor::_on_about_to_quit);
    connect(this, &Main::game_start, _play, &PlayScene::_on_game_start);
    connect(this, &Main::game_start, _start_intf, &StartIntf::_on_game_start);

    // The editor shows itself once the level has passed its checks.
    connect(_proj_list, &ProjList::open_editor, this, [this](QObject *project) {
        _on_open_level();
        _editor->_on_open_editor(project);
    });
    connect(_proj_list, &ProjList::open_play, this, [this](QObject *project) {
        _on_open_level();
        // A level that no longer reads stays in the list.
        if (!_play->_on_open_play(qobject_cast<Project *>(project)))
            _proj_list->set_is_open_proj(false);
    });
    // Trying the edited level from a row, and back to the editor after.
    connect(_editor, &Editor::play_from_row, this, [this](int row) {
        const LevelData *level = _editor->edited_level();
        if (!level || !_play->open_from_editor(_editor->current_project(), _editor->edited_map(), level->settings,
                                               level->events, row)) {
            // Reached when there is no edited level or play refuses it. The autopilot is emptied
            // so that a solution set for this try does not steer a later one, and the editor comes
            // back.
            _play->controller()->set_autopilot({});
            _editor->show();
        }
    });
    connect(_play, &PlayScene::returned_to_editor, _editor, &ScreenLayer::show);
    // The clear check's solution, played: steered by it until the user takes over.
    connect(_editor->clear_check(), &ClearCheckPanel::play_requested, this,
            [this] { _play->controller()->set_autopilot(_editor->clear_check()->solution_steers()); });
    connect(_proj_list, &ProjList::to_proj_list, this, &Main::_on_to_proj_list);
    connect(_proj_list, &ProjList::return_to_start_intf, this, &Main::return_to_start_intf);
    connect(_start_intf, &StartIntf::enter_proj_list, _proj_list, &ProjList::enter_proj_list);
    connect(_start_intf, &StartIntf::music_toggled, this, &Main::_on_menu_music_toggled);
    connect(_start_intf, &StartIntf::switch_to_glass_requested, this, &Main::_switch_to_glass);
    // A sign-in or sign-out made in any panel shows on the level list at once.
    connect(&_context.account(), &Account::changed, _proj_list, &ProjList::refresh_account_line);

    _quit_handler = [] { QCoreApplication::quit(); };
}

Main::~Main() = default;

QString Main::version() const
{
    return AppVersion::TEXT;
}

QString Main::official_website() const
{
    return _context.site().url();
}

// True means the system accepted the address. On false the user has already been shown a message,
// so a caller need not add one.
bool Main::open_official_website()
{
    const QUrl url(_context.site().url());
    if (url.isValid() && QDesktopServices::openUrl(url))
        return true;
    qCWarning(lc_main).noquote() << u"无法打开网址: "_s + LogText::escaped(_context.site().url());
    // Without a word the button would seem dead: give the address to open by hand.
    _context.messages().show_copyable(u"提示"_s, u"没有能打开网页的浏览器。请复制这个网址，在浏览器里打开："_s,
                                      _context.site().url());
    return false;
}

void Main::startup(const std::function<void()> &apply_language)
{
    // Preferences come first: the language step below and the choice of menu both read them.
    _context.prefs().load();
    SystemLanguage::apply_if_unchosen(_context.prefs());
    _context.account().load();
    _context.downloads().load();
    if (_context.prefs().glass())
        _create_glass_menu();
    if (apply_language)
        apply_language();
    // The editor and the play scene were given the address of _table_data in the constructor, so
    // they see this table without being told; the list is handed it explicitly. It must be filled
    // before the editor builds its screen.
    _table_data = ItemTable::create_table(_context.folder().path());
    _proj_list->set_item_table(_table_data);
    _editor->_build_screen();
    // Raised last because the connected screens answer within this call and need the preferences
    // and the table in place.
    emit game_start();
}

void Main::_create_glass_menu()
{
    // Makes repeated calls harmless: a second menu would also double the connections below, and
    // each press would be answered twice.
    if (_glass_menu)
        return;
    _glass_menu = new GlassMenu(_context.prefs(), _context.api(), this);
    _glass_menu->show();
    connect(_glass_menu, &GlassMenu::enter_proj_list, this, [this] {
        _start_intf->hide();
        _proj_list->enter_proj_list();
    });
    connect(_glass_menu, &GlassMenu::theme_changed, this, &Main::_on_theme_changed);
    connect(_glass_menu, &GlassMenu::profile_requested, this, &Main::open_profile);
    connect(_glass_menu, &GlassMenu::bg_changed, _proj_list, &ProjList::refresh_bg);
    connect(_glass_menu, &GlassMenu::music_toggled, this, &Main::_on_menu_music_toggled);
    _start_intf->hide();
    emit glass_menu_changed();
}

void Main::_resume_music_if_switch_on()
{
    // Music that is already playing is left alone, so coming back to the list does not call play
    // on it again. The switch asked is the start screen's, under either theme.
    if (!_bgm->is_playing() && _start_intf->music_on())
        _bgm->play();
}

void Main::_on_game_start_menu_reset()
{
    _resume_music_if_switch_on();
    _bg->show();
    if (_glass_menu && _context.prefs().glass())
        _start_intf->hide();
}

void Main::open_level_link(qint64 level_id)
{
    // Ids of zero or below are dropped without a log line; a valid id refused because a level is
    // open is logged.
    if (level_id <= 0)
        return;
    if (_proj_list->is_open_proj()) {
        qCInfo(lc_main).noquote() << u"A level is open: the address of level %1 is ignored"_s.arg(level_id);
        return;
    }
    // The way the menu's start button goes, so every screen ends up as
    // after a press of it.
    if (_glass_menu && _glass_menu->visible())
        _glass_menu->start();
    else if (_start_intf->visible())
        _start_intf->_on_start_button_pressed();
    _proj_list->open_online_level(level_id);
}

void Main::return_to_start_intf()
{
    // The preference alone is not enough: with glass chosen but no glass menu made yet, the start
    // screen is shown instead.
    if (_context.prefs().glass() && _glass_menu)
        _glass_menu->reset_menu();
    else
        _start_intf->show();
    // Comes after the menu is shown. Its first slot resumes the music and brings back the backdrop
    // that _on_open_level hid.
    emit game_start();
}

void Main::refresh_lang()
{
    _proj_list->refresh_lang();
    _editor->refresh_lang();
}

void Main::_on_menu_music_toggled(bool on)
{
    if (on)
        _bgm->play();
    else
        _bgm->stop();
}

void Main::_on_open_level()
{
    _bgm->stop();
    _bg->hide();
}

void Main::_on_to_proj_list()
{
    _resume_music_if_switch_on();
}

void Main::_switch_to_glass()
{
    // Stored before the menu is made, so the menu reads the glass theme as the one in force from
    // its first moment.
    _context.prefs().set_glass(true);
    _create_glass_menu();
    _on_theme_changed(true);
}

void Main::_on_theme_changed(bool glass)
{
    if (glass) {
        // Does nothing when the menu exists, as when the signal came from the glass menu itself.
        _create_glass_menu();
        _glass_menu->show();
        _start_intf->hide();
    } else {
        // Hidden and not deleted: this slot can run inside the menu's own signal, and the kept
        // menu can be shown again with its connections intact.
        if (_glass_menu)
            _glass_menu->hide();
        _start_intf->show();
    }
}

void Main::open_profile()
{
    // One panel at a time: a second request while one is open changes nothing.
    if (_profile)
        return;
    auto *panel = new ProfilePanel(_context, this);
    _profile = panel;
    // Either event removes the panel; the start menu stays as it is.
    connect(panel, &ProfilePanel::closed, this, &Main::_forget_profile);
    connect(panel, &ProfilePanel::logged_out, this, &Main::_forget_profile);
    emit profile_changed();
}

void Main::_forget_profile()
{
    // Both closing and signing out lead here, so a second signal from the same panel finds the
    // pointer already null and is ignored.
    if (!_profile)
        return;
    QObject *panel = _profile;
    // Cleared before profile_changed is raised, so whoever reads the pointer then does not get a
    // panel about to go.
    _profile = nullptr;
    // The call comes from a signal of the panel itself; deleting it at once would destroy the
    // sender while it is still emitting.
    panel->deleteLater();
    emit profile_changed();
}

void Main::request_permission(const QString &permission_name, const std::function<void()> &action)
{
    // Only the latest request is remembered. If A is asked and then B before A is answered, A's
    // action is replaced and a late answer for A no longer matches the name.
    _last_permission_name = permission_name;
    _last_permission_action = action;
    if (_permissions->is_granted(permission_name)) {
        if (action)
            action();
        return;
    }
    // Exactly one listener, whatever was left from an earlier request.
    disconnect(_permission_listener);
    // Connected before the request is made, so an answer given within the request call itself is
    // not missed.
    _permission_listener = connect(_permissions, &PermissionService::permission_result, this,
                                   &Main::_on_permission_result);
    _permissions->request(permission_name);
}

void Main::set_permission_service(PermissionService *service)
{
    // The listener belongs to the old service, so a request still open there gets no answer here.
    // The old service is not deleted by this call.
    disconnect(_permission_listener);
    _permissions = service;
}

void Main::_on_permission_result(const QString &permission, bool granted)
{
    // An answer about another permission leaves the listener in place, still waiting for the right
    // one.
    if (permission != _last_permission_name)
        return;
    // One answer ends the request: a repeated result for the same permission does not run the
    // action again.
    disconnect(_permission_listener);
    if (granted) {
        qCInfo(lc_main).noquote() << u"权限请求成功"_s;
        if (_last_permission_action)
            _last_permission_action();
    } else {
        qCInfo(lc_main).noquote() << u"权限请求被拒绝"_s;
    }
}

void Main::close_level()
{
    // The visible screen decides the way out, and the editor is asked first. Its own exit step is
    // used instead of a plain hide, so leaving from here goes the same way as leaving by its
    // button.
    if (_editor->visible()) {
        _editor->_on_exit_pressed();
        return;
    }
    if (_play->visible()) {
        // Leaving play by the back request is leaving by its own button.
        _play->controller()->_on_exit_play();
        return;
    }
    // With neither screen showing, there is no exit step to run: both are hidden and the list is
    // told that no project is open.
    _editor->hide();
    _play->hide();
    _proj_list->set_is_open_proj(false);
}

void Main::close_request()
{
    quit();
}

void Main::back_request()
{
    // Only the bare list leads back to the start menu. From the start menu or an open level the
    // request quits, and about_to_quit reaches the editor on the way.
    if (_proj_list->visible() && !_proj_list->is_open_proj())
        return_to_start_intf();
    else
        quit();
}

void Main::quit()
{
    if (_quitting)
        return;
    // Set before the signal and not taken back, so a close request arriving during the shutdown
    // returns at once and the editor is told only once.
    _quitting = true;
    // The slots finish before the handler runs, which gives the editor its chance to save while
    // the application is still up.
    emit about_to_quit();
    if (_quit_handler)
        _quit_handler();
}
