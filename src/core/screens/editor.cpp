/*
 * Runs the level editor's screen: it opens a project's level into `_doc`, turns pointer and key
 * input into edits, and saves on request, by timer, on exit and after errors. Edits go through
 * `_doc`, whose signals are passed on to the view, the overview marks and the music. A cursor and
 * an anchor span the area that the copy, paste, fill, mirror and row tools work on, and
 * _set_area() pulls both back inside the level when its size changes. Problems sent through
 * error() close the screen with a message, while refused input only shows a message and leaves the
 * editor open.
 */
#include "editor.h"

#include "editor/beat_fit.h"
#include "editor/bg_swatches.h"
#include "editor/cell.h"
#include "editor/event_check.h"
#include "editor/piece_names.h"
#include "format/level_package.h"
#include "format/log_text.h"
#include "look/i18n.h"
#include "format/track_geometry.h"
#include "screens/clear_check_panel.h"
#include "play/event_value.h"
#include "play/play_controller.h"
#include "screens/app_context.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "table/item_table.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Editor::Editor(AppContext &context, ProjList *proj_list, const QVariantMap *table, QObject *parent)
    : ScreenLayer(u"Editor"_s, parent),
      _prefs(context.prefs()),
      _messages(context.messages()),
      _proj_list(proj_list),
      _table(table),
      _doc(context.folder().projects_dir()),
      _music(_doc, context.folder().user_path(u"cache/music"_s)),
      _floor_dir(CellModel::ICON_DIR + u"floor"_s),
      _obstacle_dir(CellModel::ICON_DIR + u"obstacle"_s)
{
    // The editor listens to its own signal: a method that emits error() thereby hides the screen
    // and shows the message, and should return soon after.
    connect(this, &Editor::error, this, &Editor::_on_error);
    // The panel makes itself a child of the editor, so Qt's parent ownership deletes it.
    _clear_check = new ClearCheckPanel(*this, table);
    _wire_music();
    // A press that ends while the screen is away is never seen released.
    connect(this, &ScreenLayer::visible_changed, this, [this] { pointer_button(false); });
    connect(&_doc, &EditorDocument::dirty_changed, this, &Editor::dirty_changed);
    connect(&_doc, &EditorDocument::rows_changed, this, &Editor::rows_changed);
    connect(&_doc, &EditorDocument::events_changed, this, &Editor::events_changed);
    connect(&_doc, &EditorDocument::history_changed, this, &Editor::history_changed);
    connect(&_doc, &EditorDocument::events_changed, this, &Editor::_update_overview_marks);
    // The timer ticks for the whole run, shown or not.
    _autosave_timer.setInterval(AUTOSAVE_MS);
    connect(&_autosave_timer, &QTimer::timeout, this, &Editor::_autosave);
    _autosave_timer.start();
}

void Editor::set_icon_folders(const QString &floor_dir, const QString &obstacle_dir)
{
    _floor_dir = floor_dir;
    _obstacle_dir = obstacle_dir;
}

void Editor::_build_screen()
{
    // Runs its body once, however often the screen is shown or asked to build itself.
    if (_built)
        return;
    _built = true;
    if (_prefs.experimental_new_editor())
        _build_glass_layout();
    prepare_option();
    emit prefs_changed();
}

QString Editor::level_name() const
{
    return _doc.is_open() ? _doc.level()->settings.name : QString();
}

// ---- Opening -------------------------------------------------------------

void Editor::_on_open_editor(QObject *project_object)
{
    auto *project = qobject_cast<Project *>(project_object);
    if (_prefs.experimental_new_editor())
        _build_glass_layout();
    // Changes that an error left unsaved (the editor closed without its
    // exit's save) go to their own level before another one is opened,
    // rather than being let go with the cells.
    if (_doc.dirty() && _current_project)
        _on_save_pressed(true);
    // Comes after the save above, because it closes the document and forgets the project which
    // that save writes.
    _clean();
    const QString problem = checking_project(project);
    if (!problem.isEmpty()) {
        emit error(problem);
        return;
    }
    display_map();
    _refresh_event_list();
    _update_overview_marks();
    emit level_changed();
    // The clear check listens to this and drops a running search or a verdict made on the level
    // before.
    emit opened();
    emit speed_changed();
    // Last on purpose: a palette icon that fails to load emits error(), which hides the screen.
    // Run before display_map(), that hide would be undone by its show().
    prepare_option();
}

void Editor::_clean()
{
    // The palette choice does not carry over to the next level; -1 means nothing is chosen, and
    // then pressing a cell places nothing.
    _selected_option_type = -1;
    _selected_option_info.clear();
    _selected_key.clear();
    emit selection_changed();
    // A failed opening leaves no level open, so no later save can write
    // part of it into the level opened before.
    if (_current_project)
        disconnect(_current_project, nullptr, this, nullptr);
    // The old project's signals are disconnected first, so its deletion later cannot close the
    // level opened after it.
    _current_project = nullptr;
    _doc.close();
    emit level_changed();
}

// Opens the project's level into the document and returns an empty string, or the untranslated
// text of the problem. `_current_project` is set only after `_doc.open()` succeeds, so a refused
// level leaves the editor without a project.
QString Editor::checking_project(Project *project)
{
    if (!project)
        return EditorDocument::HEADER_ERROR;
    // Cards of a long list hold only their summary; an opening needs the
    // cells, and a level whose package no longer reads has none to show.
    if (!project->load_content())
        return EditorDocument::CONTENT_ERROR;
    LevelData &level = project->level();
    // The header rule is about the settings as stored: the held record is
    // already normalised to four keys of the right kinds.
    QJsonValue raw;
    // `raw` stays a null value when there is no package or its info entry cannot be read, and is
    // handed to open() as such.
    if (QFileInfo::exists(level.package_path())) {
        if (const auto stored = LevelPackage::read_json(level.package_path(), LevelPackage::info_entry))
            raw = *stored;
    }
    const QString problem = _doc.open(&level, raw, _table ? *_table : QVariantMap());
    if (!problem.isEmpty())
        return problem;
    _current_project = project;
    // The card can go (removed from the list) while its changes wait for
    // the autosave; its level data goes with it.
    connect(project, &QObject::destroyed, this, [this] { _doc.close(); });
    // Set through the method even though the name is the level's own, because that also tells the
    // view and `_music` about the new level.
    set_music_name(level.settings.music_name);
    return {};
}

void Editor::display_map()
{
    _apply_beat_tint();
    show();
}

void Editor::prepare_option()
{
    const auto as_url = [](const QString &dir) {
        return dir.startsWith(u":/"_s) ? u"qrc"_s + dir : QUrl::fromLocalFile(dir).toString();
    };
    const QStringList problems = _doc.prepare_option(_floor_dir, _obstacle_dir, as_url(_floor_dir), as_url(_obstacle_dir));
    emit options_changed();
    // Each is told, one after the other.
    for (const QString &problem : problems)
        emit error(problem);
}

void Editor::_on_error(const QString &text)
{
    // An error while editing closes the editor; what was changed until then
    // is written now rather than left to the next autosave, which would
    // never come if the card went first.
    const bool unsaved = _doc.is_open() && _doc.dirty() && visible() && !_on_save_pressed(true);
    if (_proj_list)
        _proj_list->set_is_open_proj(false);
    qCCritical(lc_editor).noquote() << u"Editor: "_s + LogText::escaped(text);
    // Hidden only after the save has been tried, since the condition for that save asks whether
    // the screen is visible.
    hide();
    _set_popups(false, false);
    _messages.show_message(I18n::t(u"无法打开关卡编辑器"_s),
                           unsaved ? _translated_error(text) + u"\n\n"_s + I18n::t(u"修改未能保存"_s)
                                   : _translated_error(text),
                           22);
}

QString Editor::_translated_error(const QString &text)
{
    // The texts that name a path or a key after their fixed part.
    static const QStringList prefixes = {u"地板Texture加载失败: "_s, u"障碍Texture加载失败: "_s,
                                         u"Texture加载失败: "_s, u"找不到图标对应的映射数据: "_s};
    // Only the fixed part has a translation. It is translated by itself and the path or key behind
    // it is put back unchanged, as the whole text would not be found in the table.
    for (const QString &prefix : prefixes) {
        if (text.startsWith(prefix))
            return I18n::t(prefix) + text.sliced(prefix.size());
    }
    return I18n::t(text);
}

void Editor::_on_game_start()
{
    hide();
    _set_popups(false, false);
}

// ---- Palette, cells, pointer ----------------------------------------------

QVariantList Editor::_options(bool floor) const
{
    // Each entry with its piece's name and what it does (untranslated:
    // the view shows them in the language in force).
    const QVariantMap empty;
    const QVariantMap &table = _table ? *_table : empty;
    const QVariantMap codes = ItemTable::member(table, floor ? u"FloorIconTo2D"_s : u"ObstacleIconTo2D"_s);
    QVariantList out;
    for (const Option &o : floor ? _doc.floor_options() : _doc.obstacle_options()) {
        // A negative value marks a text that is no cell code. The clamp below only keeps the cast
        // to unsigned in range; name and hint stay empty for such an entry, which is still listed.
        const qint64 code = CellCode::code_value(codes.value(o.icon_file_name).toString());
        const auto c = quint32(std::max<qint64>(code, 0));
        const QString name = code < 0 ? QString()
                                      : floor ? PieceNames::floor_name(table, c) : PieceNames::obstacle_name(table, c);
        const QString hint = code < 0 ? QString()
                                      : floor ? PieceNames::floor_hint(table, c) : PieceNames::obstacle_hint(table, c);
        out.append(QVariantMap{{u"key"_s, o.icon_file_name}, {u"source"_s, o.source}, {u"name"_s, name},
                               {u"hint"_s, hint}});
    }
    return out;
}

QVariantList Editor::floor_options() const
{
    return _options(true);
}

QVariantList Editor::obstacle_options() const
{
    return _options(false);
}

// Makes a palette entry the current choice by looking up the code its icon stands for. The old
// choice stays when the index is out of range or the icon has no usable code.
void Editor::_on_option_pressed(bool is_floor, int index)
{
    const QList<Option> &options = is_floor ? _doc.floor_options() : _doc.obstacle_options();
    if (index < 0 || index >= options.size())
        return;
    const Option &option = options.at(index);
    const QVariantMap lookup = ItemTable::member(_table ? *_table : QVariantMap(),
                                                 is_floor ? u"FloorIconTo2D"_s : u"ObstacleIconTo2D"_s);
    const QString code = lookup.value(option.icon_file_name).toString();
    // A mapping that is no 8-digit code could not be placed: as good as none.
    if (!lookup.contains(option.icon_file_name) || CellCode::code_value(code) < 0) {
        emit error(u"找不到图标对应的映射数据: "_s + option.icon_file_name);
        return;
    }
    // Only codes that code_value() accepts get here, so later readers cast the stored text to
    // unsigned without checking again. The type is 0 for floor and 1 for obstacle.
    _selected_option_info = code;
    _selected_option_type = is_floor ? 0 : 1;
    _selected_key = option.icon_file_name;
    emit selection_changed();
}

bool Editor::_icon_of_code_loads(bool floor, quint32 code) const
{
    // Looks in the grid's own icon folder, not in the folders of set_icon_folders(), which supply
    // the palette.
    const QString file = floor ? cells()->floor_icon(code) : cells()->obstacle_icon(code);
    return !file.isEmpty()
        && EditorDocument::icon_loads(CellModel::ICON_DIR + (floor ? u"floor/"_s : u"obstacle/"_s) + file);
}

// Places the chosen piece on the cell at a grid position. Clicks, drags and the keyboard all come
// through here, so the checks for a choice, a real cell and a loadable picture hold for each of
// them.
void Editor::_on_cell_pressed(int position)
{
    if (_selected_option_type < 0) {
        qCInfo(lc_editor).noquote() << u"No option selected."_s;
        return;
    }
    const qsizetype number = cells()->number_at(position);
    if (number < 0)
        return;
    const bool floor = _selected_option_type == 0;
    const quint32 code = quint32(CellCode::code_value(_selected_option_info));
    const CellCode cell = cells()->cell(number);
    // A drag can report the same cell many times; leaving here keeps the repeats from becoming
    // edits.
    if ((floor ? cell.floor() : cell.obstacle()) == code)
        return;
    // A code without a picture is refused before the cell changes, so the
    // grid never shows a cell it cannot draw.
    if (!_icon_of_code_loads(floor, code)) {
        emit error((floor ? u"地板Texture加载失败: "_s : u"障碍Texture加载失败: "_s)
                   + Cell::item_path(CellCode::code_text(code)));
        return;
    }
    _doc.place(number, floor ? EditorHistory::Field::g : EditorHistory::Field::o, code);
}

// Brackets a press, so all cells painted before the release belong to one step of the history. The
// visibility handler also calls it with false when nothing is pressed, so end_step() must accept a
// call without an open step.
void Editor::pointer_button(bool pressed)
{
    _is_mouse_pressed = pressed;
    if (pressed)
        _doc.begin_step();
    else
        _doc.end_step();
}

void Editor::pointer_over(int position)
{
    // Movement paints only while the button is held on a visible screen; a negative position means
    // the pointer is over no cell.
    if (!_is_mouse_pressed || !visible() || position < 0)
        return;
    _on_cell_pressed(position);
}

void Editor::_set_scroll(bool &flag, bool on)
{
    if (flag == on)
        return;
    flag = on;
    emit scroll_changed();
}

int Editor::scroll_step() const
{
    // Up wins when both directions are held, and its step is negative.
    if (_map_up_moving)
        return -SCROLL_STEP;
    return _map_down_moving ? SCROLL_STEP : 0;
}

// ---- History and saving ---------------------------------------------------

void Editor::undo()
{
    _doc.undo();
    _set_area(has_area()); // kept inside the level, whatever it now holds
}

void Editor::redo()
{
    _doc.redo();
    _set_area(has_area());
}

// Handles a key press and returns whether it was used, so the view can act on the rest. Keys
// without Ctrl or Meta move the cursor and edit at it; those with either are commands. Several
// keys swallow auto-repeat: they return true without acting, so holding Delete clears once.
bool Editor::handle_key(int key, int modifiers, bool auto_repeat)
{
    if (!visible())
        return false;
    const auto mods = Qt::KeyboardModifiers(modifiers);
    const bool shift = mods & Qt::ShiftModifier;
    // The grid's rows run upwards: Up goes to the next row.
    const auto arrow = [&](int rows, int lanes) {
        move_cursor(rows, lanes, shift);
        return true;
    };
    if (!(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
        switch (key) {
        case Qt::Key_Up:
            return arrow(1, 0);
        case Qt::Key_Down:
            return arrow(-1, 0);
        case Qt::Key_Left:
            return arrow(0, -1);
        case Qt::Key_Right:
            return arrow(0, 1);
        case Qt::Key_Escape:
            if (!has_area())
                return false; // leaving the editor is the view's business
            clear_area();
            return true;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (!auto_repeat)
                delete_area();
            return true;
        // Adds as many rows as the area spans: with three rows selected, three new ones go in
        // after them. Without an area it adds one.
        case Qt::Key_Insert:
            if (!auto_repeat)
                insert_rows(has_area() ? area_rows() : 1);
            return true;
        case Qt::Key_Space:
            // With music to hear, Space listens (Enter still places).
            if (_music.can_listen()) {
                if (!auto_repeat)
                    _music.toggle_listening(_music.view_row());
                return true;
            }
            [[fallthrough]];
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The palette's choice on the cursor's cell, as a press would.
            if (_cursor_row < 0 || auto_repeat)
                return _cursor_row >= 0;
            // A press and release around the placing make it a step of its own and leave the
            // pressed flag off afterwards.
            pointer_button(true);
            _on_cell_pressed(cells()->position_of_row(int(_cursor_row), _cursor_lane));
            pointer_button(false);
            return true;
        default:
            return false;
        }
    }
    // Commands act once per press. A repeat is reported as unused, so holding Ctrl+Z or Ctrl+V
    // does not run through the history or stack up pastes.
    if (auto_repeat)
        return false;
    switch (key) {
    case Qt::Key_Z:
        if (shift)
            redo();
        else
            undo();
        return true;
    case Qt::Key_Y:
        redo();
        return true;
    case Qt::Key_S:
        _on_save_pressed(false);
        return true;
    case Qt::Key_A:
        select_all();
        return true;
    case Qt::Key_C:
        copy_area();
        return true;
    case Qt::Key_X:
        cut_area();
        return true;
    case Qt::Key_V:
        if (shift)
            paste_at_end();
        else
            paste_area();
        return true;
    case Qt::Key_M:
        if (shift)
            flip_area();
        else
            mirror_area();
        return true;
    case Qt::Key_F:
        fill_area();
        return true;
    case Qt::Key_Delete:
        delete_rows();
        return true;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        _view.zoom_in();
        return true;
    case Qt::Key_Minus:
        _view.zoom_out();
        return true;
    case Qt::Key_G:
        emit go_to_row_asked();
        return true;
    // Picks up the piece under the cursor as the palette's choice. The key is used up even when
    // there is no cursor or no matching entry.
    case Qt::Key_K:
        if (_cursor_row >= 0)
            pick_cell(int(cells()->position_of(cells()->map().row_start(_cursor_row) + _cursor_lane)));
        return true;
    default:
        return false;
    }
}

// Writes the open level to its package and brings the project in line with it; returns false only
// when the package could not be written. `silent` drops the message of success, while a failure is
// shown in either case, so autosave and exit report theirs too.
bool Editor::_on_save_pressed(bool silent)
{
    // With no level open there is nothing to lose, so this counts as success and callers need no
    // check of their own.
    if (!_doc.is_open()) {
        _doc.set_dirty(false);
        return true;
    }
    // Read before save(), which may reset it; the site number below is dropped only for a level
    // that had changes.
    const bool edited = _doc.dirty();
    const EditorDocument::SaveOutcome saved = _doc.save();
    const QString path = saved.package_path;
    if (saved.status == LevelPackage::RewriteStatus::write_failed) {
        qCCritical(lc_editor).noquote() << u"保存失败: "_s + LogText::escaped(path);
        _show_tip(I18n::t(u"保存失败"_s), I18n::t(u"无法写入临时文件：\n"_s) + path);
        return false;
    }
    if (saved.status == LevelPackage::RewriteStatus::replace_failed) {
        const QString code = QString::number(saved.error_code);
        qCCritical(lc_editor).noquote() << u"写入存档失败: "_s + code;
        _show_tip(I18n::t(u"保存失败"_s), I18n::t(u"替换存档出错："_s) + code);
        return false;
    }
    if (_current_project) {
        // The project holds its own map, so it is given the saved cells before its listeners hear
        // of the change and its summary is renewed.
        _current_project->set_level_map(_doc.cells()->map());
        emit _current_project->info_changed();
        _current_project->update_meta();
        // A download changed here is no longer the site's level: its runs
        // are not told to the site from now on.
        if (edited && _current_project->level().site_id > 0) {
            // The number in memory is cleared only once the package has lost it. On failure both
            // keep it, and the next save with changes tries again; the save itself still counts as
            // done.
            if (LevelPackage::forget_site_id(_current_project->path()))
                _current_project->level().site_id = 0;
            else
                qCWarning(lc_editor).noquote()
                    << u"Cannot remove the site number of "_s + LogText::escaped(_current_project->path());
        }
    }
    if (!silent) {
        _show_tip(I18n::t(u"已保存"_s),
                  I18n::t(u"关卡《%s》已保存"_s).replace(u"%s"_s, _doc.level()->settings.name));
    }
    return true;
}

void Editor::_autosave()
{
    if (!_doc.dirty() || !_doc.is_open())
        return;
    _on_save_pressed(true);
    qCInfo(lc_editor).noquote() << u"[autosave] "_s + LogText::escaped(_doc.level()->settings.name);
}

void Editor::_on_exit_pressed()
{
    _on_save_pressed(true);
    hide();
    _set_popups(false, false);
    if (_proj_list)
        _proj_list->set_is_open_proj(false);
}

// Leaves for play mode at the row of a grid position. A position outside the grid, such as the -1
// of ClearCheckPanel::play_solution(), means row 0. The document stays open with its changes.
void Editor::play_from_here(int position)
{
    if (!_doc.is_open() || !_current_project)
        return;
    const qsizetype number = _doc.cells()->number_at(position);
    const qsizetype row = number < 0 ? 0 : _doc.cells()->row_of(number);
    // Scrolling is stopped here because hiding the screen only resets the pointer; a flag left on
    // would still be set on return.
    _set_scroll(_map_up_moving, false);
    _set_scroll(_map_down_moving, false);
    _set_popups(false, false);
    hide();
    emit play_from_row(int(qMax<qsizetype>(0, row)));
}

void Editor::_on_about_to_quit()
{
    // A hidden editor can still hold changes waiting for the autosave, for example during play
    // mode, so a dirty document is saved even when the screen is not visible.
    if (_doc.is_open() && (visible() || _doc.dirty()))
        _on_save_pressed(true);
}

void Editor::_show_tip(const QString &title, const QString &body)
{
    _messages.show_message(title, body);
}

// ---- Settings popup ------------------------------------------------------

void Editor::_set_popups(bool settings, bool music)
{
    // Both popups change through this one place, so switching from one to the other raises a
    // single signal and repeating a state raises none.
    if (_settings_visible == settings && _music_dialog_visible == music)
        return;
    _settings_visible = settings;
    _music_dialog_visible = music;
    emit popups_changed();
}

void Editor::_on_setting()
{
    _set_popups(true, false);
}

void Editor::_on_settings_cancel_pressed()
{
    _set_popups(false, _music_dialog_visible);
}

// Gives the speed in cells per second, the stored speed divided by the cell size. Without a level
// it is the default speed, and a stored value that is not finite shows as 0.
double Editor::speed_value() const
{
    if (!_doc.is_open())
        return LevelSettings::DEFAULT_SPEED / TrackGeometry::CELL_SIZE;
    const double speed = _doc.level()->settings.speed;
    return std::isfinite(speed) ? speed / TrackGeometry::CELL_SIZE : 0.0;
}

double Editor::max_speed_value()
{
    return LevelSettings::MAX_PLAYABLE_SPEED / TrackGeometry::CELL_SIZE;
}

void Editor::_on_speed_value_changed(double value)
{
    // The finite check has to come before llround(), which has no defined result for NaN or
    // infinity. Further down, a stored 7.4567 shows as 7.46; when the control sends 7.46 back,
    // both round to 746 and the stored value stays.
    if (!_doc.is_open() || !std::isfinite(value))
        return;
    // The control shows hundredths: a value it shows for the stored speed
    // keeps the stored speed exactly, so opening a level never changes it.
    if (std::llround(value * 100.0) == std::llround(speed_value() * 100.0))
        return;
    // Play moves at a default speed in place of one outside its range; the
    // control keeps to that range so what is set is what plays.
    value = std::clamp(value, MIN_SPEED_VALUE, max_speed_value());
    _doc.level()->settings.speed = value * TrackGeometry::CELL_SIZE;
    emit speed_changed();
}

QString Editor::music_caption() const
{
    const QString name = _doc.is_open() ? _doc.level()->settings.music_name : QString();
    return name.isEmpty() ? I18n::t(u"选取音乐:  无"_s) : I18n::t(u"选取音乐:  "_s) + name;
}

// Names the level's music and tells the view and the player. An empty name means no music and also
// resets the level's music folder.
void Editor::set_music_name(const QString &name)
{
    if (!_doc.is_open())
        return;
    _doc.level()->settings.music_name = name;
    if (name.isEmpty())
        _doc.level()->reset_music_dir();
    emit music_changed();
    // Called after the name is stored, as `_music` works on the same document and must find the
    // new name there.
    _music.level_changed();
}

void Editor::_on_music_selecter_pressed()
{
    _set_popups(false, true);
}

void Editor::_on_music_dialog_closed()
{
    _set_popups(_settings_visible, false);
}

void Editor::_on_music_dialog_file_selected(const QString &chosen)
{
    _set_popups(false, false);
    if (!_doc.is_open())
        return;
    // The dialog may hand over a file URL or a plain path; both end up as a path.
    const QUrl url(chosen);
    const QString path = url.isLocalFile() ? url.toLocalFile() : chosen;
    // split() gives at least one piece even for an empty path, so constLast() has something to
    // return.
    const QString file_name = path.split(u'/').constLast();
    static const QString suffix = u".mp3"_s;
    // Dots inside the name are allowed ("my.song.mp3"); only the last piece
    // decides, in any case. A refused file leaves the current music alone.
    if (!file_name.endsWith(suffix, Qt::CaseInsensitive) || file_name.size() == suffix.size()) {
        _show_tip(I18n::t(u"无法使用该音乐"_s), I18n::t(u"请选择 .mp3 文件"_s));
        return;
    }
    // The name follows the file only once the copy is in place.
    if (!_doc.level()->load_music(path)) {
        _show_tip(I18n::t(u"无法使用该音乐"_s), I18n::t(u"音乐文件复制失败"_s));
        return;
    }
    // Only the last suffix is cut off: "my.song.mp3" gives the name "my.song".
    set_music_name(file_name.chopped(suffix.size()));
}

bool Editor::new_editor() const
{
    return _prefs.experimental_new_editor();
}

int Editor::beat_rows() const
{
    return _prefs.editor_beat_rows();
}

void Editor::_on_new_editor_toggled(bool on)
{
    if (_prefs.experimental_new_editor() != on) {
        _prefs.set_experimental_new_editor(on);
        emit prefs_changed();
    }
    _show_tip(I18n::t(u"设置已保存"_s), I18n::t(u"重启游戏后生效"_s));
}

void Editor::_on_beat_rows_changed(int value)
{
    // The value is clamped before it is compared and stored, so the preference stays between 0 and
    // MAX_BEAT_ROWS whatever the control sends.
    value = std::clamp(value, 0, EditorDocument::MAX_BEAT_ROWS);
    if (_prefs.editor_beat_rows() != value) {
        _prefs.set_editor_beat_rows(value);
        emit prefs_changed();
    }
    if (_doc.is_open())
        display_map();
}

void Editor::append_rows()
{
    _doc.append_rows();
}

void Editor::remove_empty_rows()
{
    _doc.remove_empty_rows();
}

QString Editor::rows_caption() const
{
    return I18n::t(u"共 %d 行"_s).replace(u"%d"_s, QString::number(row_total()));
}

// ---- Glass layout and events ------------------------------------------------

void Editor::_build_glass_layout()
{
    // Both the building of the screen and each opening call this. The flag here and the one in
    // _build_event_side() make repeated calls harmless and raise the signal once.
    if (!_glass_layout) {
        _glass_layout = true;
        emit glass_layout_changed();
    }
    _build_event_side();
}

void Editor::_build_event_side()
{
    if (_event_side_built)
        return;
    // Set before the refresh, because _refresh_event_list() and event_lines() do nothing until it
    // is on.
    _event_side_built = true;
    _refresh_event_list();
}

void Editor::_add_event(const QString &row_text, int type_index, const QString &value_text)
{
    if (!_doc.is_open())
        return;
    // A row outside the level and a value play could not use are told at
    // once, and nothing is added.
    const QString problem = _event_problem(EditorDocument::event_type(type_index), row_text, value_text);
    if (!problem.isEmpty()) {
        _messages.show_message(I18n::t(u"无法添加事件"_s), problem, 20);
        return;
    }
    _doc.add_event(row_text, type_index, value_text);
}

QString Editor::_event_problem(const QString &type, const QString &row_text, const QString &value) const
{
    // The problem arrives as a key with arguments. The key is translated first and then filled one
    // argument at a time, as arg() replaces the lowest numbered place mark left: the first fills
    // %1, the next %2.
    const EventCheck::Problem problem = EventCheck::problem(type, row_text, cells()->map().size(), value);
    if (problem.ok())
        return {};
    QString text = I18n::t(problem.key);
    for (const QString &arg : problem.args)
        text = text.arg(arg);
    return text;
}

// Replaces one event with what the form holds. True lets the form close; false keeps it open, for
// an index outside the list or input that was refused with a message.
bool Editor::_edit_event(int index, const QString &row_text, int type_index, const QString &value_text)
{
    if (!_doc.is_open() || index < 0 || index >= _doc.level()->events.size())
        return false;
    const LevelEvent &old = _doc.level()->events.at(index);
    // An event of a type the picker lacks ("wait", or one from elsewhere)
    // keeps its type; the checks are those of an add.
    const QString type = type_index < 0 ? old.type() : EditorDocument::event_type(type_index);
    const QString problem = _event_problem(type, row_text, value_text);
    if (!problem.isEmpty()) {
        // The old event stays and the form keeps what was typed.
        _messages.show_message(I18n::t(u"无法修改事件"_s), problem, 20);
        return false;
    }
    // Only row, type and value change: any other keys of the record stay.
    QJsonObject record = old.to_json().toObject();
    // The optional is dereferenced without a test, which relies on _event_problem() having refused
    // a text that gives no row. The check must stay ahead of this line.
    record.insert(u"row"_s, *EventCheck::row_number(row_text));
    record.insert(u"type"_s, type);
    record.insert(u"value"_s, value_text.trimmed());
    const LevelEvent changed = LevelEvent::from_json(record);
    // A change to nothing new is done all the same: the form closes.
    if (changed != old)
        _doc.replace_event(index, changed);
    return true;
}

// Fills the form that _edit_event() later takes back; a negative `type_index` there keeps the
// event's own type. An index outside the list gives an invalid QVariant.
QVariant Editor::event_form(int index) const
{
    if (!_doc.is_open() || index < 0 || index >= _doc.level()->events.size())
        return {};
    const LevelEvent &e = _doc.level()->events.at(index);
    return QVariantMap{
        {u"row"_s, e.row()}, {u"type_index"_s, EditorDocument::event_type_index(e.type())}, {u"value"_s, e.value()}};
}

QVariantList Editor::bg_swatches() const
{
    QVariantList list;
    for (const BgSwatches::Swatch &swatch : BgSwatches::all())
        list.append(QVariantMap{{u"code"_s, swatch.code}, {u"name"_s, swatch.name}});
    return list;
}

int Editor::bg_swatch_of(const QString &value) const
{
    return BgSwatches::index_of(value);
}

void Editor::show_event(int index)
{
    if (_doc.is_open() && index >= 0 && index < _doc.level()->events.size())
        show_row(_doc.level()->events.at(index).row());
}

void Editor::_remove_event(int index)
{
    _doc.remove_event(index);
}

void Editor::_refresh_event_list()
{
    if (_event_side_built)
        emit events_changed();
}

QStringList Editor::event_lines() const
{
    if (!_event_side_built || !_doc.is_open())
        return {};
    QStringList lines;
    for (const LevelEvent &e : std::as_const(_doc.level()->events)) {
        QString value = e.value();
        // Speeds in the editor's unit, the stored number beside it.
        double speed = 0.0;
        // A value that does not read as a number is shown as it was typed. Otherwise a speed of
        // three times the cell size shows as 3.00 with the stored text in brackets.
        if (e.type() == LevelEvent::TYPE_SPEED && EventValue::number(value, &speed))
            value = I18n::t(u"%1 格/秒（%2）"_s).arg(QString::number(speed / TrackGeometry::CELL_SIZE, 'f', 2), value);
        lines.append(QString::number(e.row()) + u" · "_s + I18n::t(EditorDocument::type_name(e.type())) + u" · "_s
                     + value);
    }
    return lines;
}

// Nothing has changed in the level. These signals make the view read the captions again, and those
// are translated at each read.
void Editor::refresh_lang()
{
    emit music_changed();
    emit events_changed();
    emit rows_changed();
    emit area_changed();
}

// ---- Area tools --------------------------------------------------------------

QString Editor::area_caption() const
{
    if (!has_area())
        return {};
    return I18n::t(u"%1 行 × %2 道"_s).arg(_area.rows).arg(_area.lanes);
}

// Brings cursor and anchor back inside the level and rebuilds the area from them, or drops the
// area when `keep_area` is false. Methods that move the cursor or change the number of rows call
// it last, so `_area` does not point past the end of the map.
void Editor::_set_area(bool keep_area)
{
    // Any change of selection ends a run of pastes; paste_area() sets the row again after its own
    // call.
    _next_paste_row = -1;
    const qsizetype size = cells()->map().size();
    if (size == 0) {
        _cursor_row = -1;
        _area = {};
        emit area_changed();
        return;
    }
    // A cursor of -1 means there is none, and that is kept instead of being clamped to row 0.
    if (_cursor_row >= 0)
        _cursor_row = std::min(_cursor_row, size - 1);
    _cursor_lane = std::clamp(_cursor_lane, 0, MapRow::WIDTH - 1);
    _anchor_row = std::clamp<qsizetype>(_anchor_row, 0, size - 1);
    _anchor_lane = std::clamp(_anchor_lane, 0, MapRow::WIDTH - 1);
    if (keep_area && _cursor_row >= 0) {
        // The anchor may lie on either side of the cursor. Anchor row 5, lane 4 and cursor row 2,
        // lane 6 give row 2 with 4 rows and lane 4 with 3 lanes.
        EditorDocument::Area area;
        area.row = std::min(_anchor_row, _cursor_row);
        area.rows = std::max(_anchor_row, _cursor_row) - area.row + 1;
        area.lane = std::min(_anchor_lane, _cursor_lane);
        area.lanes = std::max(_anchor_lane, _cursor_lane) - area.lane + 1;
        _area = area;
    } else {
        _area = {};
    }
    emit area_changed();
}

void Editor::set_cursor(int position)
{
    const qsizetype number = cells()->number_at(position);
    if (number < 0)
        return;
    _cursor_row = cells()->row_of(number);
    // Cells are numbered through the whole map, so the lane is the distance from the first cell of
    // the row.
    _cursor_lane = int(number - cells()->map().row_start(_cursor_row));
    // The anchor follows a plain press, so a later extend_area() spans from this cell.
    _anchor_row = _cursor_row;
    _anchor_lane = _cursor_lane;
    _set_area(false);
}

void Editor::extend_area(int position)
{
    const qsizetype number = cells()->number_at(position);
    if (number < 0)
        return;
    // Without a cursor there is nothing to extend from, so this acts as a plain press.
    if (_cursor_row < 0) {
        set_cursor(position);
        return;
    }
    _cursor_row = cells()->row_of(number);
    _cursor_lane = int(number - cells()->map().row_start(_cursor_row));
    _set_area(true);
}

void Editor::move_cursor(int rows, int lanes, bool extend)
{
    const qsizetype size = cells()->map().size();
    if (size == 0)
        return;
    // The first key press only brings the cursor to the first cell, whatever its direction; later
    // ones move it and stop at the edges.
    if (_cursor_row < 0) {
        _cursor_row = 0;
        _cursor_lane = 0;
    } else {
        _cursor_row = std::clamp<qsizetype>(_cursor_row + rows, 0, size - 1);
        _cursor_lane = std::clamp(_cursor_lane + lanes, 0, MapRow::WIDTH - 1);
    }
    if (!extend) {
        _anchor_row = _cursor_row;
        _anchor_lane = _cursor_lane;
    }
    _set_area(extend);
    // Raised for moves by key and not by set_cursor() or extend_area(), whose cell is already
    // under the pointer.
    emit cursor_moved();
}

void Editor::select_all()
{
    const qsizetype size = cells()->map().size();
    if (size == 0)
        return;
    _anchor_row = 0;
    _anchor_lane = 0;
    _cursor_row = size - 1;
    _cursor_lane = MapRow::WIDTH - 1;
    _set_area(true);
}

void Editor::clear_area()
{
    if (!has_area())
        return;
    // The cursor row can be -1, but the anchor is kept as a valid row index.
    _anchor_row = std::max<qsizetype>(_cursor_row, 0);
    _anchor_lane = _cursor_lane;
    _set_area(false);
}

// Chooses what a tool works on: the selected area, else the single cell under the cursor, else an
// empty area. The tools share it, so each of them also works with just a cursor.
EditorDocument::Area Editor::_working_area() const
{
    if (has_area())
        return _area;
    if (_cursor_row < 0)
        return {};
    return EditorDocument::Area{_cursor_row, 1, _cursor_lane, 1};
}

bool Editor::copy_area()
{
    const EditorDocument::Area area = _working_area();
    if (!_doc.is_open() || area.is_empty())
        return false;
    // Rows and text are kept together: the text goes to the clipboard and later tells _clip_rows()
    // whether the clipboard still holds this copy.
    _copied_rows = _doc.area_rows(area);
    _copied_text = EditorDocument::clip_text(_copied_rows);
    _clipboard->set_text(_copied_text);
    return true;
}

bool Editor::cut_area()
{
    // The order protects the cells: they are cleared only once the copy has been made.
    return copy_area() && delete_area();
}

// Returns the rows on the clipboard, or nothing after telling the user why. The caller then needs
// no message of its own.
std::optional<LevelMap> Editor::_clip_rows()
{
    const QString text = _clipboard->text();
    // What this editor copied last comes back without being read again.
    if (!_copied_text.isEmpty() && text == _copied_text)
        return _copied_rows;
    const EditorDocument::ClipCheck check = EditorDocument::check_clip_text(text);
    if (check.rows)
        return check.rows;
    QString body;
    if (check.too_large)
        body = I18n::t(u"剪贴板里的格子太多，没有粘贴。"_s);
    else if (check.bad_token.isEmpty())
        body = I18n::t(u"剪贴板里没有地图的格子，没有粘贴。"_s);
    else
        body = I18n::t(u"剪贴板第 %1 行的“%2”不是格子代码，没有粘贴。"_s)
                   .arg(check.bad_line + 1)
                   .arg(check.bad_token);
    _show_tip(I18n::t(u"无法粘贴"_s), body);
    return std::nullopt;
}

bool Editor::paste_area(int view_position)
{
    if (!_doc.is_open())
        return false;
    // The corner of a selected area comes first, then the row after the last paste, then the
    // cursor. With none of these it is the row at the view's position, or row 0 outside the grid,
    // from the first lane.
    qsizetype row = _next_paste_row >= 0 ? _next_paste_row : _cursor_row;
    int lane = _cursor_lane;
    if (has_area()) {
        row = _area.row;
        lane = _area.lane;
    } else if (row < 0) {
        const qsizetype number = cells()->number_at(view_position);
        row = number < 0 ? 0 : cells()->row_of(number);
        lane = 0;
    }
    const std::optional<LevelMap> rows = _clip_rows();
    if (!rows || !_doc.paste(row, lane, *rows))
        return false;
    // The cursor goes to the row after the pasted ones, or to the last row there is. Four rows
    // pasted at row 10 of a 14-row level leave it on row 13, while the next paste starts at 14.
    _cursor_row = std::min(row + rows->size(), cells()->map().size() - 1);
    _cursor_lane = lane;
    _anchor_row = _cursor_row;
    _anchor_lane = lane;
    // Has to run before the paste row is stored below, because it resets that row to -1.
    _set_area(false);
    // The next paste continues above this one, also when it ended the level.
    _next_paste_row = row + rows->size();
    return true;
}

bool Editor::paste_at_end()
{
    if (!_doc.is_open())
        return false;
    const std::optional<LevelMap> rows = _clip_rows();
    // Starting at the row count puts the rows behind the last one, from the first lane; the cursor
    // and the area are left alone.
    return rows && _doc.paste(cells()->map().size(), 0, *rows);
}

bool Editor::delete_area()
{
    return _doc.clear_area(_working_area());
}

const PieceTable &Editor::_pieces()
{
    // Built when first needed and then kept, so the table is read once and a later change to it is
    // not seen.
    if (!_piece_table)
        _piece_table = PieceTable::from_table(_table ? *_table : QVariantMap());
    return *_piece_table;
}

bool Editor::mirror_area()
{
    return _doc.mirror_area(_working_area(), _pieces());
}

bool Editor::flip_area()
{
    return _doc.flip_area(_working_area());
}

bool Editor::insert_rows(int count)
{
    const EditorDocument::Area area = _working_area();
    // New rows go behind the working area: with rows 4 to 6 selected they start at 7. With neither
    // area nor cursor they are added at the end of the level.
    const qsizetype at = area.is_empty() ? cells()->map().size() : area.row + area.rows;
    if (!_doc.insert_rows(at, count))
        return false;
    _set_area(has_area());
    return true;
}

bool Editor::delete_rows()
{
    const EditorDocument::Area area = _working_area();
    if (area.is_empty() || !_doc.delete_rows(area.row, area.rows))
        return false;
    // The cursor lands on the row that moved into the gap. Deleting rows 8 and 9 of ten leaves
    // eight, so it is held at 7; an emptied level gives -1, which _set_area() treats as no cursor.
    _cursor_row = std::min<qsizetype>(area.row, cells()->map().size() - 1);
    _anchor_row = _cursor_row;
    _set_area(false);
    return true;
}

bool Editor::fill_area()
{
    if (_selected_option_type < 0)
        return false;
    const bool floor = _selected_option_type == 0;
    const quint32 code = quint32(CellCode::code_value(_selected_option_info));
    return _doc.fill_area(_working_area(), floor ? EditorHistory::Field::g : EditorHistory::Field::o, code);
}

bool Editor::erase_cell(int position)
{
    const qsizetype number = cells()->number_at(position);
    if (number < 0)
        return false;
    const qsizetype row = cells()->row_of(number);
    const int lane = int(number - cells()->map().row_start(row));
    // Works on the given cell alone, whatever is selected, and leaves the cursor where it is.
    return _doc.clear_area(EditorDocument::Area{row, 1, lane, 1});
}

bool Editor::pick_cell(int position)
{
    const qsizetype number = cells()->number_at(position);
    if (number < 0)
        return false;
    const CellCode cell = cells()->cell(number);
    // The obstacle is picked when the cell has one, else the floor, so only a cell without an
    // obstacle gives its floor piece.
    const bool floor = cell.obstacle() == CellCode::EMPTY_OBSTACLE;
    const QString file = floor ? cells()->floor_icon(cell.floor()) : cells()->obstacle_icon(cell.obstacle());
    const QList<Option> &options = floor ? _doc.floor_options() : _doc.obstacle_options();
    for (qsizetype i = 0; i < options.size(); ++i) {
        // The entry's name needs to match only the beginning of the cell's icon file, and the
        // first match in palette order is taken. Choosing goes through _on_option_pressed(), as a
        // press on the palette would.
        if (!file.isEmpty() && file.startsWith(options.at(i).icon_file_name)) {
            _on_option_pressed(floor, int(i));
            return true;
        }
    }
    return false;
}

// ---- The view: go to row, the overview's marks ----------------------------

bool Editor::go_to_row(const QString &text)
{
    const qsizetype rows = cells()->map().size();
    const std::optional<int> row = EditorViewState::parse_row(text, rows);
    // An input that gives no row is answered with the allowed range. The max() in the message
    // keeps an empty level from being told a last row of -1.
    if (!row) {
        _messages.show_message(I18n::t(u"没有这一行"_s),
                               I18n::t(u"请输入 0 到 %1 之间的行号。"_s).arg(std::max<qsizetype>(rows - 1, 0)), 20);
        return false;
    }
    _cursor_row = *row;
    _cursor_lane = std::clamp(_cursor_lane, 0, MapRow::WIDTH - 1);
    _anchor_row = _cursor_row;
    _anchor_lane = _cursor_lane;
    // The selection is settled before row_shown() is raised, so the view finds the cursor already
    // on the row it scrolls to.
    _set_area(false);
    emit row_shown(*row);
    return true;
}

void Editor::_update_overview_marks()
{
    // Without a level the list stays empty, which clears the marks of the one shown before.
    // Overview and grid get the same rows.
    QList<int> rows;
    if (const LevelData *level = _doc.level()) {
        rows.reserve(level->events.size());
        for (const LevelEvent &event : level->events)
            rows.append(event.row());
    }
    overview()->set_event_rows(rows);
    cells()->set_event_rows(rows);
    // A step of 0 stands for no checkpoint marks, used while the preference is off.
    overview()->set_checkpoint_step(_prefs.play_checkpoints() ? PlayController::CHECKPOINT_STEP : 0);
}

// ---- Music -------------------------------------------------------------------

void Editor::_wire_music()
{
    // The music follows both the level's own speed and its events, since speed events also change
    // how fast rows pass.
    connect(this, &Editor::speed_changed, &_music, &EditorMusic::speeds_changed);
    connect(&_doc, &EditorDocument::events_changed, &_music, &EditorMusic::speeds_changed);
    // Listening stops on leaving the editor, for play mode or the list.
    connect(this, &ScreenLayer::visible_changed, &_music, [this] {
        if (!visible())
            _music.stop_listening();
    });
    // A fit, and its undo and redo, set the level's own speed.
    connect(&_doc, &EditorDocument::speeds_changed, this, &Editor::speed_changed);
    // A fit is announced by the music itself, so the speed control and the event list are
    // refreshed here.
    connect(&_music, &EditorMusic::level_speeds_fitted, this, [this] {
        emit speed_changed();
        _refresh_event_list();
    });
    // Beat lines at the music's beats take the place of the every-n-th-row
    // tint; the tint stays for levels without a beat.
    connect(&_music, &EditorMusic::analysis_changed, this, &Editor::_apply_beat_tint);
}

void Editor::_apply_beat_tint()
{
    // 0 switches the tint off; the preference itself is untouched and applies again once the music
    // has no beats.
    _doc.cells()->set_beat_rows(_music.has_beats() ? 0 : _prefs.editor_beat_rows());
}

int Editor::fit_rows_per_beat() const
{
    // The manual beat grid's rows, when it is on, are the rows a beat gets.
    const int rows = _prefs.editor_beat_rows();
    // A preference outside the range that BeatFit accepts gives DEFAULT_FIT_ROWS, so the fit
    // always gets a usable number.
    return rows >= BeatFit::MIN_ROWS_PER_BEAT && rows <= BeatFit::MAX_ROWS_PER_BEAT ? rows : DEFAULT_FIT_ROWS;
}

void Editor::_on_fit_to_beats_pressed()
{
    if (!_doc.is_open())
        return;
    // Read once, so the closing message names the same number that the fit used.
    const int rows = fit_rows_per_beat();
    const QString problem = _music.fit_to_beats(rows);
    if (!problem.isEmpty()) {
        _show_tip(I18n::t(u"无法对齐节拍"_s), I18n::t(problem));
        return;
    }
    _show_tip(I18n::t(u"已对齐节拍"_s), I18n::t(u"每拍 %1 行"_s).arg(rows));
}
