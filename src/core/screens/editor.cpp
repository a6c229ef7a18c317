#include "editor.h"

#include "editor/cell.h"
#include "format/log_text.h"
#include "look/i18n.h"
#include "format/track_geometry.h"
#include "screens/app_context.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "table/item_table.h"

#include <QFileInfo>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

Editor::Editor(AppContext &context, ProjList *proj_list, const QVariantMap *table, QObject *parent)
    : ScreenLayer(u"Editor"_s, parent),
      _prefs(context.prefs()),
      _messages(context.messages()),
      _proj_list(proj_list),
      _table(table),
      _doc(context.folder().projects_dir()),
      _floor_dir(CellModel::ICON_DIR + u"floor"_s),
      _obstacle_dir(CellModel::ICON_DIR + u"obstacle"_s)
{
    connect(this, &Editor::error, this, &Editor::_on_error);
    // A press that ends while the screen is away is never seen released.
    connect(this, &ScreenLayer::visible_changed, this, [this] { pointer_button(false); });
    connect(&_doc, &EditorDocument::dirty_changed, this, &Editor::dirty_changed);
    connect(&_doc, &EditorDocument::rows_changed, this, &Editor::rows_changed);
    connect(&_doc, &EditorDocument::events_changed, this, &Editor::events_changed);
    connect(&_doc, &EditorDocument::history_changed, this, &Editor::history_changed);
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
    _clean();
    const QString problem = checking_project(project);
    if (!problem.isEmpty()) {
        emit error(problem);
        return;
    }
    display_map();
    _refresh_event_list();
    emit level_changed();
    emit opened();
    emit speed_changed();
    prepare_option();
}

void Editor::_clean()
{
    _selected_option_type = -1;
    _selected_option_info.clear();
    _selected_key.clear();
    emit selection_changed();
    // A failed opening leaves no level open, so no later save can write
    // part of it into the level opened before.
    if (_current_project)
        disconnect(_current_project, nullptr, this, nullptr);
    _current_project = nullptr;
    _doc.close();
    emit level_changed();
}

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
    set_music_name(level.settings.music_name);
    return {};
}

void Editor::display_map()
{
    _doc.cells()->set_beat_rows(_prefs.editor_beat_rows());
    show();
}

void Editor::prepare_option()
{
    const auto as_url = [](const QString &dir) {
        return dir.startsWith(u":/"_s) ? u"qrc"_s + dir : QUrl::fromLocalFile(dir).toString();
    };
    const QString problem = _doc.prepare_option(_floor_dir, _obstacle_dir, as_url(_floor_dir), as_url(_obstacle_dir));
    emit options_changed();
    if (!problem.isEmpty())
        emit error(problem);
}

void Editor::_on_error(const QString &text)
{
    // An error while editing closes the editor; what was changed until then
    // is written now rather than left to the next autosave, which would
    // never come if the card went first.
    if (_doc.is_open() && _doc.dirty() && visible())
        _on_save_pressed(true);
    if (_proj_list)
        _proj_list->set_is_open_proj(false);
    qCCritical(lc_editor).noquote() << u"Editor: "_s + LogText::escaped(text);
    hide();
    _set_popups(false, false);
    _messages.show_message(I18n::t(u"无法打开关卡编辑器"_s), _translated_error(text), 22);
}

QString Editor::_translated_error(const QString &text)
{
    // The texts that name a path or a key after their fixed part.
    static const QStringList prefixes = {u"地板Texture加载失败: "_s, u"障碍Texture加载失败: "_s,
                                         u"Texture加载失败: "_s, u"找不到图标对应的映射数据: "_s};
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

QVariantList Editor::floor_options() const
{
    QVariantList out;
    for (const Option &o : _doc.floor_options())
        out.append(QVariantMap{{u"key"_s, o.icon_file_name}, {u"source"_s, o.source}});
    return out;
}

QVariantList Editor::obstacle_options() const
{
    QVariantList out;
    for (const Option &o : _doc.obstacle_options())
        out.append(QVariantMap{{u"key"_s, o.icon_file_name}, {u"source"_s, o.source}});
    return out;
}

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
    _selected_option_info = code;
    _selected_option_type = is_floor ? 0 : 1;
    _selected_key = option.icon_file_name;
    emit selection_changed();
}

bool Editor::_icon_of_code_loads(bool floor, quint32 code) const
{
    const QString file = floor ? cells()->floor_icon(code) : cells()->obstacle_icon(code);
    return !file.isEmpty()
        && EditorDocument::icon_loads(CellModel::ICON_DIR + (floor ? u"floor/"_s : u"obstacle/"_s) + file);
}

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
    if (_map_up_moving)
        return -SCROLL_STEP;
    return _map_down_moving ? SCROLL_STEP : 0;
}

// ---- History and saving ---------------------------------------------------

void Editor::undo()
{
    _doc.undo();
}

void Editor::redo()
{
    _doc.redo();
}

bool Editor::handle_key(int key, int modifiers, bool auto_repeat)
{
    if (!visible() || auto_repeat)
        return false;
    const auto mods = Qt::KeyboardModifiers(modifiers);
    if (!(mods & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const bool shift = mods & Qt::ShiftModifier;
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
    default:
        return false;
    }
}

void Editor::_on_save_pressed(bool silent)
{
    if (!_doc.is_open()) {
        _doc.set_dirty(false);
        return;
    }
    const EditorDocument::SaveOutcome saved = _doc.save();
    const QString path = saved.package_path;
    if (saved.status == LevelPackage::RewriteStatus::write_failed) {
        qCCritical(lc_editor).noquote() << u"保存失败: "_s + LogText::escaped(path);
        _show_tip(I18n::t(u"保存失败"_s), I18n::t(u"无法写入临时文件：\n"_s) + path);
        return;
    }
    if (saved.status == LevelPackage::RewriteStatus::replace_failed) {
        const QString code = QString::number(saved.error_code);
        qCCritical(lc_editor).noquote() << u"写入存档失败: "_s + code;
        _show_tip(I18n::t(u"保存失败"_s), I18n::t(u"替换存档出错："_s) + code);
        return;
    }
    if (_current_project) {
        _current_project->set_level_map(_doc.cells()->map());
        emit _current_project->info_changed();
        _current_project->update_meta();
    }
    if (!silent) {
        _show_tip(I18n::t(u"已保存"_s),
                  I18n::t(u"关卡《%s》已保存"_s).replace(u"%s"_s, _doc.level()->settings.name));
    }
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

void Editor::play_from_here(int position)
{
    if (!_doc.is_open() || !_current_project)
        return;
    const qsizetype number = _doc.cells()->number_at(position);
    const qsizetype row = number < 0 ? 0 : _doc.cells()->row_of(number);
    _set_scroll(_map_up_moving, false);
    _set_scroll(_map_down_moving, false);
    _set_popups(false, false);
    hide();
    emit play_from_row(int(qMax<qsizetype>(0, row)));
}

void Editor::_on_about_to_quit()
{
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

double Editor::speed_value() const
{
    if (!_doc.is_open())
        return LevelSettings::DEFAULT_SPEED / TrackGeometry::CELL_SIZE;
    const double speed = _doc.level()->settings.speed;
    return std::isfinite(speed) ? speed / TrackGeometry::CELL_SIZE : 0.0;
}

void Editor::_on_speed_value_changed(double value)
{
    if (!_doc.is_open() || !std::isfinite(value))
        return;
    // The control shows hundredths: a value it shows for the stored speed
    // keeps the stored speed exactly, so opening a level never changes it.
    if (std::llround(value * 100.0) == std::llround(speed_value() * 100.0))
        return;
    _doc.level()->settings.speed = value * TrackGeometry::CELL_SIZE;
    emit speed_changed();
}

QString Editor::music_caption() const
{
    const QString name = _doc.is_open() ? _doc.level()->settings.music_name : QString();
    return name.isEmpty() ? I18n::t(u"选取音乐:  无"_s) : I18n::t(u"选取音乐:  "_s) + name;
}

void Editor::set_music_name(const QString &name)
{
    if (!_doc.is_open())
        return;
    _doc.level()->settings.music_name = name;
    if (name.isEmpty())
        _doc.level()->reset_music_dir();
    emit music_changed();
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
    const QUrl url(chosen);
    const QString path = url.isLocalFile() ? url.toLocalFile() : chosen;
    const QStringList pieces = path.split(u'/').constLast().split(u'.');
    const QString name = pieces.at(0);
    const QString suffix = pieces.size() > 1 ? pieces.at(1) : QString();
    if (suffix != u"mp3"_s) {
        set_music_name(QString());
        return;
    }
    set_music_name(name);
    _doc.level()->load_music(path);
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
    _event_side_built = true;
    _refresh_event_list();
}

void Editor::_add_event(const QString &row_text, int type_index, const QString &value_text)
{
    _doc.add_event(row_text, type_index, value_text);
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
        lines.append(QString::number(e.row()) + u" · "_s + I18n::t(EditorDocument::type_name(e.type())) + u" · "_s
                     + e.value());
    }
    return lines;
}

void Editor::refresh_lang()
{
    emit music_changed();
    emit events_changed();
    emit rows_changed();
}
