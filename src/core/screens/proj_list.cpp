#include "proj_list.h"

#include "look/i18n.h"
#include "format/log_text.h"
#include "prefs/folder_tools.h"
#include "screens/app_context.h"
#include "level/example_levels.h"
#include "screens/online_panel.h"
#include "screens/upload_dialog.h"
#include "screens/project.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QVariant>

using namespace Qt::StringLiterals;

ProjList::ProjList(AppContext &context, QObject *parent)
    : ScreenLayer(u"ProjList"_s, parent),
      _context(context),
      _library(context.folder().projects_dir()),
      _current_tab(u"mine"_s)
{
    // The background choice must be known before the screen is drawn.
    _context.prefs().load();
    refresh_bg();
    refresh_account_line();
    hide();
}

namespace {

// How long one turn of the event loop may spend making cards from a scan:
// short enough that the window keeps drawing while 2,000 cards arrive.
constexpr qint64 HAND_OVER_SLICE_MS = 8;

} // namespace

ProjList::~ProjList()
{
    // A scan still reading packages is told to stop and waited for: it
    // must not outlive the list, nor be cut off in the middle of a rewrite.
    if (_scan_cancel)
        _scan_cancel->store(true);
    for (QThread *worker : std::as_const(_scan_threads)) {
        worker->wait();
        delete worker;
    }
}

void ProjList::set_is_open_proj(bool open)
{
    if (_is_open_proj == open)
        return;
    _is_open_proj = open;
    emit is_open_proj_changed();
    if (open) {
        hide();
    } else {
        emit to_proj_list();
        enter_proj_list();
    }
}

void ProjList::_on_game_start()
{
    _scan();
}

void ProjList::_scan()
{
    hide();
    const QStringList names = _library.project_folder_names();
    const QString signature = names.join(u',');
    if (signature == _scan_signature && (!_proj_list.isEmpty() || _scan_running)) {
        _refresh_tabs(u"mine"_s);
        refresh_grid();
        if (!_scan_running)
            emit scan_finished();
        return;
    }
    _scan_signature = signature;
    _scan_names = names;
    _discard_cards();
    _refresh_tabs(u"mine"_s);
    _start_scan_thread();
}

void ProjList::_start_scan_thread()
{
    // Reading and rewriting 2,000 packages takes seconds: it is done off the
    // interface thread, which only turns the plain level data into cards.
    ++_scan_serial;
    if (_scan_cancel)
        _scan_cancel->store(true);
    _scan_cancel = std::make_shared<std::atomic<bool>>(false);
    _scanned.clear();
    _scanned_next = 0;
    _set_scan_running(true);

    auto result = std::make_shared<LevelLibrary::ScanResult>();
    QThread *worker = QThread::create([library = _library, dir = _library.projects_dir(), result,
                                       cancel = _scan_cancel, lang = _context.prefs().lang()] {
        // A first start has no projects/ folder yet: it gets the examples.
        const int examples = ExampleLevels::write_on_first_start(dir, lang);
        *result = library.scan(dir, cancel.get());
        result->examples_written = examples;
    });
    const int serial = _scan_serial;
    connect(worker, &QThread::finished, this, [this, worker, result, serial] {
        _scan_threads.removeOne(worker);
        worker->deleteLater();
        if (serial == _scan_serial)
            _on_scan_done(std::move(*result));
    });
    _scan_threads.append(worker);
    worker->start(QThread::LowPriority);
}

void ProjList::_on_scan_done(LevelLibrary::ScanResult result)
{
    if (result.examples_written > 0) {
        // The folder names were read before the examples were made.
        _scan_names = _library.project_folder_names();
        _scan_signature = _scan_names.join(u',');
    }
    _scanned = std::move(result.levels);
    _scanned_next = 0;
    _hand_over_scanned();
}

void ProjList::_hand_over_scanned()
{
    // A level made or imported while the scan ran may be in its results too.
    QSet<QString> held;
    for (Project *p : std::as_const(_proj_list))
        held.insert(p->path());
    QElapsedTimer slice;
    slice.start();
    // One grid refresh at the end, not one per card: the view rebuilds its
    // delegates on every refresh.
    _scanning = true;
    while (_scanned_next < _scanned.size() && slice.elapsed() < HAND_OVER_SLICE_MS) {
        LevelData level = std::move(_scanned[_scanned_next++]);
        if (held.contains(level.path) || !QFileInfo::exists(level.package_path()))
            continue;
        const QString name = level.settings.name;
        auto *p = new Project(std::move(level), this);
        p->drop_content(); // the scan kept none: read when the level opens
        p->set_level_name(name);
        p->update_level_name();
        add_project(p);
    }
    _scanning = false;
    if (_scanned_next < _scanned.size()) {
        QTimer::singleShot(0, this, [this, serial = _scan_serial] {
            if (serial == _scan_serial)
                _hand_over_scanned();
        });
        return;
    }
    _scanned.clear();
    _scanned_next = 0;
    refresh_grid();
    _set_scan_running(false);
    emit scan_finished();
}

void ProjList::_set_scan_running(bool running)
{
    if (_scan_running == running)
        return;
    _scan_running = running;
    emit scanning_changed();
}

void ProjList::_note_folder_added(const QString &folder_path)
{
    // The list changed by one level it made itself: the signature follows,
    // so the next return to the start menu keeps every card.
    LevelLibrary::add_folder_name(_scan_names, QFileInfo(folder_path).fileName());
    _scan_signature = _scan_names.join(u',');
}

void ProjList::_note_folder_removed(const QString &folder_path)
{
    LevelLibrary::remove_folder_name(_scan_names, QFileInfo(folder_path).fileName());
    _scan_signature = _scan_names.join(u',');
}

void ProjList::_discard_cards()
{
    const QList<Project *> cards = _proj_list;
    _proj_list.clear();
    _cards.set_cards({});
    emit grid_changed();
    for (Project *p : cards)
        p->deleteLater();
}

Project *ProjList::path_to_project(const QString &zip_path)
{
    std::optional<LevelData> level = _library.read_level(zip_path);
    if (!level)
        return nullptr;
    const QString name = level->settings.name;
    auto *p = new Project(std::move(*level), this);
    p->set_level_name(name);
    p->update_file();
    return p;
}

void ProjList::add_project(Project *project)
{
    if (!project)
        return;
    project->setParent(this);
    _proj_list.append(project);
    connect(project, &Project::enter_editor, this, &ProjList::_on_enter_editor);
    connect(project, &Project::enter_play, this, &ProjList::_on_enter_play);
    connect(project, &Project::remove, this, &ProjList::_on_remove);
    connect(project, &Project::set_name, this, &ProjList::_on_set_name);
    connect(project, &Project::upload_requested, this, &ProjList::_on_upload_requested);
    project->hide_menu();
    project->set_origin(LevelPackage::read_origin(project->path()));
    _show_card(project);
    refresh_grid();
    qCInfo(lc_level).noquote() << u"Created a project: "_s + LogText::escaped(project->level_name());
}

void ProjList::_show_card(Project *project)
{
    project->update_level_name();
    project->update_meta();
}

void ProjList::enter_proj_list()
{
    show();
    refresh_bg();
    if (_proj_list.isEmpty() && !_scan_running) {
        _scan();
        show();
        refresh_grid();
    }
    for (Project *p : std::as_const(_proj_list)) {
        // A card not yet opened holds no map by design; it is read on opening.
        if (p->content_loaded() && p->level().map.is_empty()) {
            LevelData again = p->level();
            again.reload_from_package();
            p->set_level_map(again.map);
            p->set_settings(again.settings);
        }
        p->set_origin(LevelPackage::read_origin(p->path()));
        p->hide_menu();
        _show_card(p);
    }
    refresh_grid();
}

void ProjList::refresh_grid()
{
    if (_scanning)
        return;
    QList<QObject *> cards;
    const bool down = _current_tab == u"down"_s;
    for (Project *p : std::as_const(_proj_list)) {
        if ((p->origin() == LevelData::ORIGIN_DOWN) == down)
            cards.append(p);
    }
    _cards.set_cards(cards);
    emit grid_changed();
}

void ProjList::_refresh_tabs(const QString &tab)
{
    _current_tab = tab;
    emit grid_changed();
}

void ProjList::select_tab(const QString &tab)
{
    if (tab != u"mine"_s && tab != u"down"_s)
        return;
    _refresh_tabs(tab);
    refresh_grid();
}

void ProjList::refresh_bg()
{
    // The pictures are packaged and never change while the program runs, so
    // the one already shown needs no second decoding (about 20 ms each time
    // the list is entered); only a new choice is test-loaded.
    const QString source = u"qrc"_s + _context.prefs().bg_path();
    if (source == _bg_source || _context.prefs().bg_texture().isNull())
        return;
    _bg_source = source;
    emit bg_source_changed();
}

void ProjList::refresh_account_line()
{
    Account &account = _context.account();
    account.load();
    const QString line = account.signed_in() ? I18n::t(u"账号："_s) + account.name() : I18n::t(u"未登录"_s);
    if (line == _account_line)
        return;
    _account_line = line;
    emit account_line_changed();
}

void ProjList::refresh_lang()
{
    refresh_account_line();
    for (Project *p : std::as_const(_proj_list))
        _show_card(p);
    if (_name_dialog_open) {
        _name_dialog_title = I18n::t(_name_dialog_project ? u"修改名称"_s : u"新建关卡"_s);
        emit name_dialog_changed();
    }
}

void ProjList::open_online_panel()
{
    if (_online_panel) {
        QMetaObject::invokeMethod(_online_panel, "show");
        return;
    }
    auto *panel = new OnlinePanel(_context, this);
    _online_panel = panel;
    connect(panel, &OnlinePanel::closed, this, &ProjList::_on_online_panel_closed);
    connect(panel, &OnlinePanel::import_requested, this, &ProjList::_on_online_import);
    emit online_panel_changed();
}

void ProjList::_on_upload_requested(Project *project)
{
    if (_upload_dialog || !project)
        return;
    if (!_context.account().signed_in()) {
        _context.messages().show_message(u"需要登录"_s, u"请先在设置里登录账号，才能把关卡上线到网站。"_s);
        return;
    }
    // The card owns its dialog; the list only shows the one that is open.
    auto *dialog = new UploadDialog(_context, project);
    _upload_dialog = dialog;
    connect(dialog, &UploadDialog::finished, dialog, &QObject::deleteLater);
    // Also when the card goes first (removed while its upload runs).
    connect(dialog, &QObject::destroyed, this, &ProjList::upload_dialog_changed);
    emit upload_dialog_changed();
}

void ProjList::_on_online_panel_closed()
{
    if (_online_panel) {
        _online_panel->deleteLater();
        _online_panel = nullptr;
        emit online_panel_changed();
    }
    refresh_account_line();
    refresh_grid();
}

void ProjList::_on_enter_editor(Project *project)
{
    project->load_content();
    set_is_open_proj(true);
    qCInfo(lc_level).noquote() << u"Open Project(editor): "_s + LogText::escaped(project->level_name());
    emit open_editor(project);
}

void ProjList::_on_enter_play(Project *project)
{
    project->load_content();
    if (project->level().map.is_empty())
        return;
    set_is_open_proj(true);
    qCInfo(lc_level).noquote() << u"Open Project(play): "_s + LogText::escaped(project->level_name());
    emit open_play(project);
}

void ProjList::_on_remove(Project *project)
{
    if (!_proj_list.removeOne(project))
        return;
    FolderTools::delete_folder_recursive(project->path());
    // A folder that could not be deleted still counts: the next scan shows it again.
    if (!QFileInfo::exists(project->path()))
        _note_folder_removed(project->path());
    if (_name_dialog_project == project)
        _close_name_dialog();
    refresh_grid();
    project->deleteLater();
    emit _has_project_remove();
}

void ProjList::_on_set_name(Project *project)
{
    _open_name_dialog(project);
}

// Name dialog --------------------------------------------------------------

void ProjList::_set_hint(const QString &hint)
{
    _name_hint = hint;
    emit name_dialog_changed();
}

void ProjList::_open_name_dialog(QObject *project)
{
    _name_dialog_project = qobject_cast<Project *>(project);
    _name_hint.clear();
    _name_dialog_open = true;
    if (_name_dialog_project) {
        _name_dialog_title = I18n::t(u"修改名称"_s);
        _name_dialog_initial = _name_dialog_project->level_name();
    } else {
        _name_dialog_title = I18n::t(u"新建关卡"_s);
        _name_dialog_initial.clear();
    }
    emit name_dialog_changed();
    ++_name_dialog_serial;
    emit name_dialog_serial_changed();
}

void ProjList::_close_name_dialog()
{
    _name_dialog_open = false;
    _name_dialog_project = nullptr;
    _name_hint.clear();
    emit name_dialog_changed();
}

void ProjList::_on_name_confirm(const QString &input)
{
    const QString name = LevelLibrary::_clean_name(input);
    if (name.isEmpty()) {
        _set_hint(I18n::t(u"名字不能为空"_s));
        return;
    }
    if (!LevelLibrary::_validate_project_name(name)) {
        _set_hint(I18n::t(u"这个名字不能用（最多 30 字，不能是系统保留名）"_s));
        return;
    }
    if (_name_dialog_project)
        _rename_project(_name_dialog_project, name);
    else
        _create_project(name);
}

void ProjList::_create_project(const QString &level_name)
{
    std::optional<LevelData> level = _library.create(level_name);
    if (!level) {
        _set_hint(I18n::t(u"已经有同名的关卡了"_s));
        return;
    }
    auto *p = new Project(std::move(*level), this);
    p->set_level_name(level_name);
    p->update_level_name();
    p->update_file();
    _library.mark_origin(p->path(), LevelData::ORIGIN_MINE);
    _note_folder_added(p->path());

    add_project(p);
    select_tab(u"mine"_s);
    _close_name_dialog();
}

void ProjList::_rename_project(Project *project, const QString &level_name)
{
    using Status = LevelLibrary::RenameResult::Status;
    // The rename checks the map and rewrites the package with it.
    project->load_content();
    const LevelLibrary::RenameResult renamed = _library.rename(project->level(), project->level_name(), level_name);
    switch (renamed.status) {
    case Status::same_name:
        _close_name_dialog();
        return;
    case Status::name_taken:
        _set_hint(I18n::t(u"已经有同名的关卡了"_s));
        return;
    case Status::invalid_name:
        _set_hint(I18n::t(u"这个名字不能用（最多 30 字，不能是系统保留名）"_s));
        return;
    case Status::parent_unreadable:
        _set_hint(I18n::t(u"打开文件夹失败"_s));
        return;
    case Status::rename_failed:
        _set_hint(I18n::t(u"改名失败: "_s) + QString::number(renamed.error_code));
        return;
    case Status::level_incomplete:
    case Status::renamed:
        break;
    }
    _note_folder_removed(project->path());
    _note_folder_added(renamed.path);
    project->set_level_name(level_name);
    project->set_path(renamed.path);
    if (renamed.status == Status::level_incomplete) {
        _close_name_dialog();
        return;
    }
    LevelSettings settings = project->level().settings;
    settings.name = level_name;
    project->set_settings(settings);
    _show_card(project);
    project->update_file();
    _close_name_dialog();
    refresh_grid();
}

void ProjList::_on_online_import(const QString &zip_path, const QString &title)
{
    const std::optional<QString> package = _library.take_download(zip_path, title);
    if (!package)
        return;
    Project *p = path_to_project(*package);
    if (!p) {
        _library.drop_import(*package);
        return;
    }
    p->update_level_name();
    _library.mark_origin(p->path(), LevelData::ORIGIN_DOWN);
    _note_folder_added(p->path());
    add_project(p);
    select_tab(u"down"_s);
    if (_online_panel)
        if (auto *panel = qobject_cast<OnlinePanel *>(_online_panel.data()))
            panel->set_status_phrase(Phrase(u"已导入：%s"_s, {p->level_name()}));
}
