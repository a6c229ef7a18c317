#include "proj_list.h"

#include "look/i18n.h"
#include "format/log_text.h"
#include "screens/app_context.h"
#include "level/example_levels.h"
#include "screens/online_panel.h"
#include "screens/upload_dialog.h"
#include "screens/project.h"
#include "screens/message_box.h"

#include <QDateTime>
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
    _undo_timer.setSingleShot(true);
    _undo_timer.setInterval(UNDO_MS);
    connect(&_undo_timer, &QTimer::timeout, this, &ProjList::_forget_removed);
    // A program left running empties what has been in the trash for a day.
    _trash_timer.setInterval(60 * 60 * 1000);
    connect(&_trash_timer, &QTimer::timeout, this,
            [this] { trash().empty(QDateTime::currentMSecsSinceEpoch(), LevelTrash::KEEP_MS); });
    _trash_timer.start();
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
    if (_removed)
        delete _removed->project;
}

LevelTrash ProjList::trash() const
{
    return LevelTrash(_context.folder().user_path(u"trash"_s));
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
    _folded_names = LevelLibrary::folded_names(names);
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
    _scan_read_all = false;
    _made_while_scanning.clear();
    _set_scan_running(true);

    auto result = std::make_shared<LevelLibrary::ScanResult>();
    const int serial = _scan_serial;
    // The cards come over in batches as the scan reads them, in their final
    // order, so the first ones show while the rest are still being read.
    LevelLibrary::ScanBatch batch = [this, serial](QList<LevelData> levels) {
        QMetaObject::invokeMethod(
            this, [this, serial, levels = std::move(levels)]() mutable { _take_scanned(serial, std::move(levels)); },
            Qt::QueuedConnection);
    };
    // Only the first scan of a run empties the trash: a later one (folders
    // changed while the list was away) must not take a removal the undo
    // notice still offers.
    const bool empty_trash = !std::exchange(_trash_emptied, true);
    QThread *worker = QThread::create([library = _library, dir = _library.projects_dir(), result,
                                       cancel = _scan_cancel, lang = _context.prefs().lang(), trash = trash(), batch,
                                       empty_trash] {
        // Whatever was removed before this start is gone for good now.
        if (empty_trash)
            trash.empty(QDateTime::currentMSecsSinceEpoch());
        // A first start has no projects/ folder yet: it gets the examples.
        const int examples = ExampleLevels::write_on_first_start(dir, lang);
        *result = library.scan(dir, cancel.get(), batch);
        result->examples_written = examples;
    });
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
        _folded_names = LevelLibrary::folded_names(_scan_names);
    }
    // Every batch was posted before the thread ended, so all are in; a
    // hand-over under way finishes the list by itself.
    _scan_read_all = true;
    if (_scanned_next >= _scanned.size())
        _hand_over_scanned();
}

void ProjList::_take_scanned(int serial, QList<LevelData> levels)
{
    if (serial != _scan_serial)
        return;
    const bool idle = _scanned_next >= _scanned.size();
    if (idle) {
        _scanned = std::move(levels);
        _scanned_next = 0;
    } else {
        _scanned.append(std::move(levels));
    }
    if (idle)
        _hand_over_scanned();
}

void ProjList::_hand_over_scanned()
{
    QElapsedTimer slice;
    slice.start();
    QList<Project *> made;
    while (_scanned_next < _scanned.size() && slice.elapsed() < HAND_OVER_SLICE_MS) {
        LevelData level = std::move(_scanned[_scanned_next++]);
        // A level made or imported while the scan ran may be in its results too.
        if (!_made_while_scanning.isEmpty() && _made_while_scanning.contains(level.path))
            continue;
        const QString name = level.settings.name;
        auto *p = new Project(std::move(level), this);
        p->drop_content(); // the scan kept none: read when the level opens
        p->set_level_name(name);
        _connect_card(p);
        made.append(p);
    }
    _place(made);
    if (_scanned_next < _scanned.size()) {
        QTimer::singleShot(0, this, [this, serial = _scan_serial] {
            if (serial == _scan_serial)
                _hand_over_scanned();
        });
        return;
    }
    _scanned.clear();
    _scanned_next = 0;
    if (!_scan_read_all || !_scan_running)
        return; // more to come from the scan thread, or already settled
    _made_while_scanning.clear();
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
    const QString name = QFileInfo(folder_path).fileName();
    LevelLibrary::add_folder_name(_scan_names, name);
    _folded_names.insert(LevelLibrary::folded(name));
    _scan_signature = _scan_names.join(u',');
    if (_scan_running)
        _made_while_scanning.insert(QFileInfo(folder_path).absoluteFilePath());
}

void ProjList::_note_folder_removed(const QString &folder_path)
{
    const QString name = QFileInfo(folder_path).fileName();
    LevelLibrary::remove_folder_name(_scan_names, name);
    _folded_names.remove(LevelLibrary::folded(name));
    _scan_signature = _scan_names.join(u',');
}

void ProjList::_discard_cards()
{
    const QList<Project *> cards = _proj_list;
    _proj_list.clear();
    _mine_cards.set_cards({});
    _down_cards.set_cards({});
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

void ProjList::set_item_table(const QVariantMap &table)
{
    _library.set_pictures(std::make_shared<LevelPictures>(PieceTable::from_table(table)));
}

void ProjList::_connect_card(Project *project)
{
    project->set_pictures(_library.pictures());
    connect(project, &Project::enter_editor, this, &ProjList::_on_enter_editor);
    connect(project, &Project::enter_play, this, &ProjList::_on_enter_play);
    connect(project, &Project::remove, this, &ProjList::_on_remove);
    connect(project, &Project::set_name, this, &ProjList::_on_set_name);
    connect(project, &Project::upload_requested, this, &ProjList::_on_upload_requested);
}

void ProjList::add_project(Project *project)
{
    if (!project)
        return;
    project->setParent(this);
    _connect_card(project);
    project->hide_menu();
    project->set_origin(LevelPackage::read_origin(project->path()));
    project->level().site_id =
        project->origin() == LevelData::ORIGIN_DOWN ? LevelPackage::read_site_id(project->path()) : 0;
    project->level().note_package_stat();
    _show_card(project);
    _place({project});
}

qsizetype ProjList::_sorted_position(const Project *project) const
{
    const auto at = std::upper_bound(_proj_list.cbegin(), _proj_list.cend(), project,
                                     [](const Project *a, const Project *b) {
                                         return LevelData::shown_before(a->level(), b->level());
                                     });
    return at - _proj_list.cbegin();
}

CardListModel &ProjList::_model_of(const Project *project)
{
    return project->origin() == LevelData::ORIGIN_DOWN ? _down_cards : _mine_cards;
}

const CardListModel &ProjList::_tab_model() const
{
    return _current_tab == u"down"_s ? _down_cards : _mine_cards;
}

CardListModel &ProjList::_tab_model()
{
    return _current_tab == u"down"_s ? _down_cards : _mine_cards;
}

int ProjList::_row_in_tab(const Project *project) const
{
    // The tab's rows are in the list's order, so the row is found by the
    // same comparison, without walking the cards.
    const QList<QObject *> &rows =
        (project->origin() == LevelData::ORIGIN_DOWN ? _down_cards : _mine_cards).cards();
    const auto at = std::upper_bound(rows.cbegin(), rows.cend(), project, [](const Project *a, const QObject *b) {
        return LevelData::shown_before(a->level(), static_cast<const Project *>(b)->level());
    });
    return int(at - rows.cbegin());
}

void ProjList::_place(const QList<Project *> &cards)
{
    if (cards.isEmpty())
        return;
    // Cards of a scan come in the list's order, mostly after every card
    // held: then they are one insertion of rows at the end of the tab.
    QList<QObject *> run; // rows for one place of one tab, in order
    CardListModel *run_model = nullptr;
    int run_row = 0;
    for (Project *p : cards) {
        _proj_list.insert(_sorted_position(p), p);
        CardListModel &model = _model_of(p);
        int row = _row_in_tab(p);
        if (!run.isEmpty() && (row != run_row || &model != run_model)) {
            run_model->insert_cards(run_row, run);
            run.clear();
            row = _row_in_tab(p);
        }
        if (run.isEmpty()) {
            run_row = row;
            run_model = &model;
        }
        run.append(p);
    }
    if (run_model)
        run_model->insert_cards(run_row, run);
    emit grid_changed();
}

void ProjList::_show_card(Project *project)
{
    project->update_level_name();
    project->update_meta();
}

void ProjList::_refresh_opened()
{
    // Only the card handed to the editor or play mode can have changed
    // while the list was away; the others stay as they are.
    Project *p = _opened;
    _opened = nullptr;
    if (!p || !_proj_list.contains(p))
        return;
    // A card not yet opened holds no map by design; it is read on opening.
    if (p->content_loaded() && p->level().map.is_empty()) {
        LevelData again = p->level();
        again.reload_from_package();
        p->set_level_map(again.map);
        p->set_settings(again.settings);
    }
    p->hide_menu();
    const qint64 before = p->level().changed_ms;
    p->level().note_package_stat();
    _show_card(p);
    if (p->level().changed_ms != before)
        _move_to_place(p);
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
    _refresh_opened();
}

void ProjList::_move_to_place(Project *project)
{
    // A saved level is the newest change: it moves to where the next start
    // will show it.
    const qsizetype from = _proj_list.indexOf(project);
    if (from < 0)
        return;
    _proj_list.remove(from);
    const qsizetype to = _sorted_position(project);
    _proj_list.insert(to, project);
    CardListModel &model = _model_of(project);
    model.remove_card(project);
    model.insert_cards(_row_in_tab(project), {project});
    emit grid_changed();
}

void ProjList::refresh_grid()
{
    QList<QObject *> mine;
    QList<QObject *> down;
    for (Project *p : std::as_const(_proj_list))
        (p->origin() == LevelData::ORIGIN_DOWN ? down : mine).append(p);
    _mine_cards.set_cards(mine);
    _down_cards.set_cards(down);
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
    // Both tabs' cards are kept up to date: the switch changes no row.
    _refresh_tabs(tab);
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
    emit remove_dialog_changed();
    emit undo_notice_changed();
    emit name_note_changed();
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

void ProjList::open_online_level(qint64 level_id)
{
    open_online_panel();
    if (auto *panel = qobject_cast<OnlinePanel *>(_online_panel.data()))
        panel->show_level(level_id);
}

void ProjList::_on_upload_requested(Project *project)
{
    if (!project)
        return;
    if (_upload_dialog) {
        // One upload at a time; the press says so instead of doing nothing.
        _context.messages().show_message(u"上线到网站"_s, u"已经有一个上传在进行，等它结束再上传这个"_s);
        return;
    }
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
    _opened = project;
    set_is_open_proj(true);
    qCInfo(lc_level).noquote() << u"Open Project(editor): "_s + LogText::escaped(project->level_name());
    emit open_editor(project);
}

void ProjList::_on_enter_play(Project *project)
{
    // A card not read yet is read by play mode's opening, off the
    // interface thread, which comes back here if it holds no rows.
    if (project->content_loaded() && project->level().map.is_empty())
        return;
    _opened = project;
    set_is_open_proj(true);
    qCInfo(lc_level).noquote() << u"Open Project(play): "_s + LogText::escaped(project->level_name());
    emit open_play(project);
}

void ProjList::_on_remove(Project *project)
{
    // Asked first, naming the level; nothing is moved until "删除".
    if (!_proj_list.contains(project))
        return;
    _remove_asked = project;
    emit remove_dialog_changed();
}

QString ProjList::remove_dialog_title() const
{
    return _remove_asked ? Phrase(u"删除「%s」？"_s, {_remove_asked->level_name()}).text() : QString();
}

QString ProjList::remove_dialog_text() const
{
    return _remove_asked ? I18n::t(u"关卡会移到回收站，几秒内可以撤销。"_s) : QString();
}

QString ProjList::undo_notice() const
{
    return _removed ? Phrase(u"已删除「%s」"_s, {_removed->project->level_name()}).text() : QString();
}

void ProjList::_cancel_remove()
{
    if (!_remove_asked)
        return;
    _remove_asked = nullptr;
    emit remove_dialog_changed();
}

void ProjList::_confirm_remove()
{
    Project *project = _remove_asked;
    _cancel_remove();
    const qsizetype index = project ? _proj_list.indexOf(project) : -1;
    if (index < 0)
        return;
    // Only the last removal can be taken back: the one before is final now.
    _forget_removed();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const LevelTrash bin = trash();
    bin.empty(now, LevelTrash::KEEP_MS);
    const std::optional<LevelTrash::Entry> entry = bin.put(project->path(), now);
    if (!entry) {
        _context.messages().show_message(
            I18n::t(u"删除失败"_s), Phrase(u"关卡「%s」没能移到回收站，它还在原处。"_s, {project->level_name()}).text());
        return;
    }
    _proj_list.remove(index);
    _model_of(project).remove_card(project);
    _note_folder_removed(project->path());
    if (_name_dialog_project == project)
        _close_name_dialog();
    if (_opened == project)
        _opened = nullptr;
    // Kept as it is, out of the list, so an undo brings back this very card.
    project->hide_menu();
    _removed = Removed{project, *entry, index};
    _undo_timer.start();
    emit grid_changed();
    emit undo_notice_changed();
    emit _has_project_remove();
}

void ProjList::undo_remove()
{
    if (!_removed)
        return;
    Removed removed = *std::exchange(_removed, std::nullopt);
    _undo_timer.stop();
    emit undo_notice_changed();
    Project *project = removed.project;
    if (!trash().restore(removed.entry)) {
        _context.messages().show_message(
            I18n::t(u"恢复失败"_s),
            Phrase(u"关卡「%s」没能恢复：同名的文件夹已经存在，或者回收站无法移动。它会留在回收站里到下次启动。"_s,
                   {project->level_name()})
                .text());
        project->deleteLater();
        return;
    }
    _note_folder_added(project->path());
    // Back in its place: its time and name are what they were.
    _place({project});
}

void ProjList::_forget_removed()
{
    if (!_removed)
        return;
    Project *project = std::exchange(_removed, std::nullopt)->project;
    _undo_timer.stop();
    project->deleteLater();
    emit undo_notice_changed();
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
    _set_name_note({});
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
    _set_name_note({});
    emit name_dialog_changed();
}

void ProjList::_set_name_note(const Phrase &note)
{
    if (note == _name_note)
        return;
    _name_note = note;
    emit name_note_changed();
}

void ProjList::_on_name_edited(const QString &input)
{
    const LevelLibrary::TypedName typed = LevelLibrary::take_typed_name(input);
    const QString removed = typed.removed.join(u' ');
    if (!typed.removed.isEmpty() && typed.shortened)
        _set_name_note(Phrase(u"不能用的字符 %s 会被去掉，名字最多 %d 个字，将是「%s」"_s,
                              {removed, LevelLibrary::NAME_MAX_LEN, typed.name}));
    else if (!typed.removed.isEmpty())
        _set_name_note(Phrase(u"不能用的字符 %s 会被去掉，名字将是「%s」"_s, {removed, typed.name}));
    else if (typed.shortened)
        _set_name_note(Phrase(u"名字最多 %d 个字，将截短为「%s」"_s, {LevelLibrary::NAME_MAX_LEN, typed.name}));
    else
        _set_name_note({});
}

void ProjList::_on_name_confirm(const QString &input)
{
    const QString name = LevelLibrary::take_typed_name(input).name;
    if (name.isEmpty()) {
        _set_hint(I18n::t(u"名字不能为空"_s));
        return;
    }
    if (!LevelLibrary::validate_project_name(name)) {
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
    std::optional<LevelData> level = _library.create(level_name, &_folded_names);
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

    select_tab(u"mine"_s);
    add_project(p);
    qCInfo(lc_level).noquote() << u"Created a project: "_s + LogText::escaped(p->level_name());
    _close_name_dialog();
}

void ProjList::_rename_project(Project *project, const QString &level_name)
{
    using Status = LevelLibrary::RenameResult::Status;
    // The rename checks the map and rewrites the package with it.
    project->load_content();
    const LevelLibrary::RenameResult renamed = _library.rename(project->level(), project->level_name(), level_name, &_folded_names);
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
    project->update_file();
    _show_card(project);
    _close_name_dialog();
    _move_to_place(project);
}

void ProjList::_on_online_import(const QString &zip_path, const QString &title, qint64 site_id)
{
    // Moving, reading and rewriting the package (with its fsync) can take a
    // second on a busy disk: it is done off the interface thread, one import
    // at a time, so two downloads of one title take "_2" in turn.
    auto result = std::make_shared<LevelLibrary::ImportResult>();
    const quint64 ticket = _import_queue->next_ticket++;
    ++_imports_running;
    QThread *worker = QThread::create([library = _library, zip_path, title, taken = _folded_names,
                                       queue = _import_queue, ticket, result, site_id] {
        std::unique_lock<std::mutex> hold(queue->lock);
        queue->turn.wait(hold, [&] { return queue->serving == ticket; });
        *result = library.import_download(zip_path, title, taken, site_id);
        ++queue->serving;
        queue->turn.notify_all();
    });
    connect(worker, &QThread::finished, this, [this, worker, result, zip_path] {
        _scan_threads.removeOne(worker);
        worker->deleteLater();
        --_imports_running;
        _import_done(zip_path, std::move(*result));
    });
    _scan_threads.append(worker);
    worker->start();
}

void ProjList::_import_done(const QString &zip_path, LevelLibrary::ImportResult imported)
{
    using Status = LevelLibrary::ImportResult::Status;
    auto *panel = qobject_cast<OnlinePanel *>(_online_panel.data());
    if (imported.status != Status::imported) {
        if (panel)
            panel->import_finished(zip_path, false,
                                   imported.status == Status::no_room
                                       ? Phrase(u"导入失败：下载的关卡放不进关卡库"_s)
                                       : Phrase(u"导入失败：关卡文件格式不对"_s));
        return;
    }
    const QString name = imported.level.settings.name;
    auto *p = new Project(std::move(imported.level), this);
    p->set_level_name(name);
    _note_folder_added(p->path());
    select_tab(u"down"_s);
    add_project(p);
    qCInfo(lc_level).noquote() << u"Created a project: "_s + LogText::escaped(p->level_name());
    if (panel)
        panel->import_finished(zip_path, true, Phrase(u"已导入：%s"_s, {p->level_name()}));
}
