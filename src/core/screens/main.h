#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

#include "screens/app_context.h"
#include "screens/editor.h"
#include "screens/glass_menu.h"
#include "screens/play_scene.h"
#include "screens/message_box.h"
#include "media/music_player.h"
#include "screens/permission_service.h"
#include "screens/screen_layer.h"
#include "screens/start_intf.h"
#include "screens/proj_list.h"
#include "screens/run_reports.h"

Q_DECLARE_LOGGING_CATEGORY(lc_main)

/// The application controller: the root that owns every screen, runs
/// start-up, routes between screens, keeps the menu music and the theme,
/// and answers the window's close request and the phone's back button.
class Main : public QObject
{
    Q_OBJECT
    Q_PROPERTY(StartIntf *start_intf READ start_intf CONSTANT)
    Q_PROPERTY(ProjList *proj_list READ proj_list CONSTANT)
    Q_PROPERTY(MusicPlayer *bgm READ bgm CONSTANT)
    Q_PROPERTY(ScreenLayer *bg READ bg CONSTANT)
    Q_PROPERTY(Editor *editor READ editor CONSTANT)
    Q_PROPERTY(PlayScene *play READ play CONSTANT)
    Q_PROPERTY(GlassMenu *glass_menu READ glass_menu NOTIFY glass_menu_changed)
    Q_PROPERTY(QObject *profile READ profile NOTIFY profile_changed)
    Q_PROPERTY(MessageBox *message_box READ message_box CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString official_website READ official_website CONSTANT)
public:
    /// The controller of one run over `context` (kept by the caller, which
    /// outlives it); every screen gets its parts from here.
    explicit Main(AppContext &context, QObject *parent = nullptr);
    ~Main() override;

    StartIntf *start_intf() const { return _start_intf; }
    ProjList *proj_list() const { return _proj_list; }
    MusicPlayer *bgm() const { return _bgm; }
    ScreenLayer *bg() const { return _bg; }
    Editor *editor() const { return _editor; }
    PlayScene *play() const { return _play; }
    RunReports *run_reports() const { return _run_reports; }
    MessageBox *message_box() const { return &_context.messages(); }
    AppContext &context() const { return _context; }
    GlassMenu *glass_menu() const { return _glass_menu; }
    QObject *profile() const { return _profile; }
    QString version() const;
    QString official_website() const;
    const QVariantMap &table_data() const { return _table_data; }

    /// Start-up steps 1-7. `apply_language` runs the translation walk over
    /// the built interface (step 5).
    void startup(const std::function<void()> &apply_language = {});

    /// The operating system opens the site's start page ("前往官网", the
    /// classic screen's link). False when no handler took it (logged).
    Q_INVOKABLE bool open_official_website();

    /// A level's address handed to the program: the level list comes up
    /// with the online panel on that level's card. While a level is open
    /// in the editor or in play the address is ignored (logged), so no
    /// unsaved work or run is cut short.
    void open_level_link(qint64 level_id);

    Q_INVOKABLE void return_to_start_intf();
    Q_INVOKABLE void refresh_lang();
    Q_INVOKABLE void open_profile();
    Q_INVOKABLE void _switch_to_glass();
    void _on_theme_changed(bool glass);

    /// Runs `action` once the permission is granted.
    void request_permission(const QString &permission_name, const std::function<void()> &action);
    void set_permission_service(PermissionService *service);

    /// Leaves the editor or play screen for the level list.
    Q_INVOKABLE void close_level();
    Q_INVOKABLE void close_request();
    Q_INVOKABLE void back_request();

    /// The one way out of the program. Screens that must finish work first
    /// (an editor saving) connect to `about_to_quit`.
    Q_INVOKABLE void quit();
    void set_quit_handler(const std::function<void()> &handler) { _quit_handler = handler; }

signals:
    void game_start();
    void about_to_quit();
    void glass_menu_changed();
    void profile_changed();

private slots:
    void _forget_profile();

private:
    void _create_glass_menu();
    void _on_game_start_menu_reset();
    void _on_menu_music_toggled(bool on);
    void _on_open_level();
    void _on_to_proj_list();
    void _on_permission_result(const QString &permission, bool granted);
    void _resume_music_if_switch_on();

    AppContext &_context;
    StartIntf *_start_intf;
    ProjList *_proj_list;
    MusicPlayer *_bgm;
    ScreenLayer *_bg;
    Editor *_editor;
    PlayScene *_play;
    RunReports *_run_reports;
    QPointer<GlassMenu> _glass_menu;
    QPointer<QObject> _profile;
    QVariantMap _table_data;

    PermissionService *_permissions;
    QMetaObject::Connection _permission_listener;
    QString _last_permission_name;
    std::function<void()> _last_permission_action;

    std::function<void()> _quit_handler;
    bool _quitting = false;
};
