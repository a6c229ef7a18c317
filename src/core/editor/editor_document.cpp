#include "editor_document.h"

#include "editor/cell.h"
#include "format/log_text.h"
#include "level/level_library.h"
#include "prefs/folder_tools.h"
#include "table/item_table.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

EditorDocument::EditorDocument(const QString &projects_dir, QObject *parent)
    : QObject(parent), _projects_dir(projects_dir)
{
}

bool EditorDocument::check_header(const QJsonValue &raw_info)
{
    QJsonValue header = raw_info;
    if (header.isArray())
        header = header.toArray().first();
    if (header.isObject() && header.toObject().value(u"info"_s).isObject())
        header = header.toObject().value(u"info"_s);
    if (!header.isObject())
        return false;
    const QJsonObject info = header.toObject();
    return info.size() == 4 && info.value(u"speed"_s).isDouble() && info.value(u"has_tee_box"_s).isBool()
        && info.value(u"music_name"_s).isString();
}

std::optional<LevelMap> EditorDocument::check_map_text(QStringView text)
{
    LevelMap map;
    for (const QStringView line : text.tokenize(u'\n')) {
        if (line.isEmpty())
            continue;
        QList<CellCode> cells;
        bool dropped_empty = false;
        for (const QStringView piece : line.tokenize(u' ')) {
            if (piece.isEmpty() && !dropped_empty) {
                dropped_empty = true;
                continue;
            }
            if (cells.size() >= LevelMap::MAX_ROW_CELLS || !CellCode::is_code_text(piece))
                return std::nullopt;
            cells.append(CellCode::parse(piece));
        }
        if (map.size() >= LevelMap::MAX_ROWS || map.cell_count() + cells.size() > LevelMap::MAX_CELLS)
            return std::nullopt;
        map.append_row(MapRow(std::move(cells)));
    }
    return map;
}

bool EditorDocument::icon_loads(const QString &path)
{
    // A few dozen packaged pictures; each is decoded once per run.
    static QHash<QString, bool> loads;
    const auto known = loads.constFind(path);
    if (known != loads.cend())
        return *known;
    const bool ok = !path.isEmpty() && !QImage(path).isNull();
    loads.insert(path, ok);
    return ok;
}

QString EditorDocument::_check_icons(const LevelMap &map, const CellModel &icons) const
{
    // Every cell needs both of its pictures; a code the table lacks has no
    // picture to load and counts as one that failed. Each code is looked at
    // once, in the order the cells come, so the first failing cell is named.
    QSet<quint32> floors_seen;
    QSet<quint32> obstacles_seen;
    const qsizetype n = map.cell_count();
    quint32 last_floor = ~0u;
    quint32 last_obstacle = ~0u;
    for (qsizetype i = 0; i < n; ++i) {
        const CellCode code = map.cell_at(i);
        if (code.floor() != last_floor && !floors_seen.contains(code.floor())) {
            const QString file = icons.floor_icon(code.floor());
            if (file.isEmpty() || !icon_loads(CellModel::ICON_DIR + u"floor/"_s + file))
                return u"地板Texture加载失败: "_s + Cell::item_path(code.floor_text());
            floors_seen.insert(code.floor());
        }
        last_floor = code.floor();
        if (code.obstacle() != last_obstacle && !obstacles_seen.contains(code.obstacle())) {
            const QString file = icons.obstacle_icon(code.obstacle());
            if (file.isEmpty() || !icon_loads(CellModel::ICON_DIR + u"obstacle/"_s + file))
                return u"障碍Texture加载失败: "_s + Cell::item_path(code.obstacle_text());
            obstacles_seen.insert(code.obstacle());
        }
        last_obstacle = code.obstacle();
    }
    return {};
}

QString EditorDocument::open(LevelData *level, const QJsonValue &raw_info, const QVariantMap &table)
{
    close();
    if (!level)
        return HEADER_ERROR;
    const QJsonValue header = raw_info.isUndefined() || raw_info.isNull()
        ? QJsonValue(level->settings.to_json())
        : raw_info;
    if (!check_header(header))
        return HEADER_ERROR;
    // The map came through the level's reader, which keeps a token that is
    // no cell code as it was written: such a map is refused here.
    if (!level->map.is_all_valid())
        return CONTENT_ERROR;
    _cells.reset(level->map, ItemTable::member(table, u"Floor2DToIcon"_s),
                 ItemTable::member(table, u"Obstacle2DToIcon"_s));
    const QString icon_error = _check_icons(_cells.map(), _cells);
    if (!icon_error.isEmpty()) {
        _cells.clear();
        return icon_error;
    }
    _level = level;
    _history.clear();
    set_dirty(false);
    emit rows_changed();
    emit events_changed();
    return {};
}

void EditorDocument::close()
{
    const bool was_open = _level != nullptr;
    _level = nullptr;
    _history.clear();
    _cells.clear();
    set_dirty(false);
    if (was_open) {
        emit rows_changed();
        emit events_changed();
    }
}

void EditorDocument::set_dirty(bool dirty)
{
    if (_dirty == dirty)
        return;
    _dirty = dirty;
    emit dirty_changed();
}

bool EditorDocument::place(qsizetype number, EditorHistory::Field field, quint32 code)
{
    if (!_level || number < 0 || number >= _cells.count())
        return false;
    const CellCode cell = _cells.cell(number);
    const quint32 before = field == EditorHistory::Field::g ? cell.floor() : cell.obstacle();
    if (!_history.push(number, field, before, code))
        return false;
    set_dirty(true);
    _cells.set_cell(number, field == EditorHistory::Field::g ? cell.with_floor(code) : cell.with_obstacle(code));
    return true;
}

void EditorDocument::_restore_cell(const EditorHistory::Entry &entry, bool to_after)
{
    // An entry whose cell went with removed rows moves between the lists
    // and changes nothing.
    if (entry.cell < 0 || entry.cell >= _cells.count())
        return;
    const quint32 code = to_after ? entry.a : entry.b;
    const CellCode cell = _cells.cell(entry.cell);
    _cells.set_cell(entry.cell, entry.field == EditorHistory::Field::g ? cell.with_floor(code)
                                                                       : cell.with_obstacle(code));
}

bool EditorDocument::undo()
{
    const std::optional<EditorHistory::Entry> entry = _history.undo();
    if (!entry)
        return false;
    _restore_cell(*entry, false);
    set_dirty(true);
    return true;
}

bool EditorDocument::redo()
{
    const std::optional<EditorHistory::Entry> entry = _history.redo();
    if (!entry)
        return false;
    _restore_cell(*entry, true);
    set_dirty(true);
    return true;
}

QStringList EditorDocument::list_icons(const QString &folder)
{
    return FolderTools::filter_files_in_directory(folder, ICON_RULE);
}

QString EditorDocument::prepare_option(const QString &floor_dir, const QString &obstacle_dir,
                                       const QString &url_prefix_floor, const QString &url_prefix_obstacle)
{
    _floor_options.clear();
    _obstacle_options.clear();
    const QStringList floors = list_icons(floor_dir);
    const QStringList obstacles = list_icons(obstacle_dir);
    QString error;
    if (floors.isEmpty())
        error = u"地板图标筛选失败"_s;
    if (obstacles.isEmpty() && error.isEmpty())
        error = u"障碍图标筛选失败"_s;
    const auto build = [](const QStringList &names, const QString &dir, const QString &url, bool floor,
                          QList<Option> &out) -> QString {
        for (const QString &name : names) {
            const QString path = dir + u'/' + name;
            if (!icon_loads(path))
                return u"Texture加载失败: "_s + path;
            out.append(Option(name, floor, url + u'/' + name));
        }
        return {};
    };
    QString load_error = build(floors, floor_dir, url_prefix_floor, true, _floor_options);
    if (load_error.isEmpty())
        load_error = build(obstacles, obstacle_dir, url_prefix_obstacle, false, _obstacle_options);
    return error.isEmpty() ? load_error : error;
}

int EditorDocument::append_rows(int rows)
{
    if (!_level || rows <= 0)
        return 0;
    _cells.append_rows(rows);
    set_dirty(true);
    emit rows_changed();
    return rows;
}

int EditorDocument::remove_empty_rows(int max_rows)
{
    if (!_level)
        return 0;
    const int removed = _cells.remove_empty_rows(max_rows);
    if (removed == 0)
        return 0;
    _history.forget_cells_from(_cells.count());
    set_dirty(true);
    emit rows_changed();
    return removed;
}

bool EditorDocument::add_event(const QString &row_text, int type_index, const QString &value_text)
{
    if (!_level)
        return false;
    static const QRegularExpression whole(u"^[+-]?\\d+$"_s);
    const QString row_trimmed = row_text.trimmed();
    if (!whole.match(row_trimmed).hasMatch())
        return false;
    bool ok = false;
    const int row = row_trimmed.toInt(&ok);
    if (!ok) // beyond what a row number can be
        return false;
    if (_level->events.size() >= LevelEvent::MAX_EVENTS)
        return false;
    const QString type = type_index == 1 ? LevelEvent::TYPE_SPEED
        : type_index == 2                ? LevelEvent::TYPE_SHAKE
                                         : LevelEvent::TYPE_BG;
    _level->events.append(LevelEvent(row, type, value_text.trimmed()));
    std::stable_sort(_level->events.begin(), _level->events.end(),
                     [](const LevelEvent &a, const LevelEvent &b) { return a.row() < b.row(); });
    set_dirty(true);
    emit events_changed();
    return true;
}

bool EditorDocument::remove_event(qsizetype index)
{
    if (!_level || index < 0 || index >= _level->events.size())
        return false;
    _level->events.removeAt(index);
    set_dirty(true);
    emit events_changed();
    return true;
}

QString EditorDocument::type_name(const QString &type)
{
    if (type == LevelEvent::TYPE_BG)
        return u"背景色"_s;
    if (type == LevelEvent::TYPE_SPEED)
        return u"速度"_s;
    if (type == LevelEvent::TYPE_SHAKE)
        return u"震动"_s;
    return u"事件"_s;
}

QString EditorDocument::target_folder() const
{
    if (!_level)
        return {};
    if (!_level->path.isEmpty())
        return _level->path;
    // A level without a folder goes under projects/ by its name, when that
    // name may be a folder's at all.
    const QString name = _level->settings.name;
    if (!LevelLibrary::_validate_project_name(name))
        return {};
    return _projects_dir + u'/' + name;
}

EditorDocument::SaveOutcome EditorDocument::save()
{
    set_dirty(false);
    SaveOutcome out;
    const QString folder = target_folder();
    if (folder.isEmpty())
        return out;
    out.package_path = folder + u'/' + LevelPackage::package_name;
    if (!QDir().mkpath(folder))
        return out;
    const LevelPackage::RewriteResult written = LevelPackage::rewrite(
        folder, _level->settings.to_json(), _cells.map().editor_text(), LevelEvent::to_json_array(_level->events));
    out.status = written.status;
    out.error_code = written.error_code;
    return out;
}
