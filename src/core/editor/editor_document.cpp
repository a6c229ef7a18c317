/*
 * Opens a level for editing, changes its cells, rows, speed and events, and writes it back. Cells
 * are edited in the grid model, while speed and events are changed in the LevelData itself, so
 * saving gathers from both. Cell, row and speed edits are recorded in the history, and undo and
 * redo replay the recorded parts through _apply. The area operations build a block of rows and
 * hand it to paste, which ends in replace_rows. Adding or removing a single event is not recorded,
 * so replaying a step has to cope with an event list that differs from the recorded one.
 */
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
    // Three shapes are accepted: the info object itself, an object holding it under "info", or an
    // array whose first element is either of these.
    QJsonValue header = raw_info;
    if (header.isArray())
        header = header.toArray().first();
    if (header.isObject() && header.toObject().value(u"info"_s).isObject())
        header = header.toObject().value(u"info"_s);
    if (!header.isObject())
        return false;
    const QJsonObject info = header.toObject();
    // The count must be exactly four, so an object with an extra member is refused even when the
    // three tested here are right.
    return info.size() == 4 && info.value(u"speed"_s).isDouble() && info.value(u"has_tee_box"_s).isBool()
        && info.value(u"music_name"_s).isString();
}

std::optional<LevelMap> EditorDocument::check_map_text(QStringView text)
{
    LevelMap map;
    for (const QStringView line : text.tokenize(u'\n')) {
        // Blank lines add no row, so a final newline is harmless.
        if (line.isEmpty())
            continue;
        QList<CellCode> cells;
        bool dropped_empty = false;
        for (const QStringView piece : line.tokenize(u' ')) {
            // One empty piece per line is tolerated, which lets a line end in a space. A second
            // one, as from two doubled spaces, falls through to the test below and refuses the
            // whole text.
            if (piece.isEmpty() && !dropped_empty) {
                dropped_empty = true;
                continue;
            }
            if (cells.size() >= LevelMap::MAX_ROW_CELLS || !CellCode::is_code_text(piece))
                return std::nullopt;
            cells.append(CellCode::parse(piece));
        }
        // Tested before the row is added, so reading stops at the first row that would break a
        // limit.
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
    // Failures are remembered as well as successes; a file that exists but cannot be decoded
    // counts as a failure.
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
    // The previous cell's two codes are kept so that a run of the same piece skips the set lookup,
    // which matters when every cell of a long level is walked.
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
    // The previous level is closed before the new one is examined, so a refused open leaves no
    // level open.
    close();
    if (!level)
        return HEADER_ERROR;
    // Without a header from the caller, the level's own settings are checked in its place.
    const QJsonValue header = raw_info.isUndefined() || raw_info.isNull()
        ? QJsonValue(level->settings.to_json())
        : raw_info;
    if (!check_header(header))
        return HEADER_ERROR;
    // The map came through the level's reader, which keeps a token that is
    // no cell code as it was written: such a map is refused here.
    if (!level->map.is_all_valid())
        return CONTENT_ERROR;
    // The model is filled before the pictures are checked because the check looks icon names up
    // through it. On failure only the model has to be emptied again, as _level is still null at
    // that point.
    _cells.reset(level->map, ItemTable::member(table, u"Floor2DToIcon"_s),
                 ItemTable::member(table, u"Obstacle2DToIcon"_s));
    _cells.set_piece_names(table);
    const QString icon_error = _check_icons(_cells.map(), _cells);
    if (!icon_error.isEmpty()) {
        _cells.clear();
        return icon_error;
    }
    // Set after the last refusal, so a non-null _level means a level that passed the checks above.
    // It is the caller's object, and later speed and event edits are made directly in it.
    _level = level;
    set_dirty(false);
    emit rows_changed();
    emit events_changed();
    return {};
}

void EditorDocument::close()
{
    // The old state is read first: the signals below depend on what was open and what could be
    // undone before the clearing.
    const bool was_open = _level != nullptr;
    const bool could_undo = can_undo();
    const bool could_redo = can_redo();
    _level = nullptr;
    _history.clear();
    _history_moved(could_undo, could_redo);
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

void EditorDocument::_history_moved(bool could_undo, bool could_redo)
{
    // Callers pass what can_undo and can_redo said before their change, so the signal is raised
    // only when one of them flips and not on every step.
    if (could_undo != _history.can_undo() || could_redo != _history.can_redo())
        emit history_changed();
}

void EditorDocument::begin_step()
{
    _history.begin_step();
}

void EditorDocument::end_step()
{
    _history.end_step();
}

bool EditorDocument::place(qsizetype number, EditorHistory::Field field, quint32 code)
{
    if (!_level || number < 0 || number >= _cells.count())
        return false;
    const CellCode cell = _cells.cell(number);
    const quint32 before = field == EditorHistory::Field::g ? cell.floor() : cell.obstacle();
    const bool could_undo = can_undo();
    const bool could_redo = can_redo();
    // The history is asked first. If it turns the change down, the cell is not touched and the
    // level is not marked as edited.
    if (!_history.push(number, field, before, code))
        return false;
    set_dirty(true);
    _cells.set_cell(number, field == EditorHistory::Field::g ? cell.with_floor(code) : cell.with_obstacle(code));
    _history_moved(could_undo, could_redo);
    return true;
}

void EditorDocument::_apply_cells(const QList<EditorHistory::CellChange> &cells, bool forward)
{
    // A stroke announces its cells one by one, as painting did; a large
    // step (a paste, a fill) announces the rows it spans once, which a
    // view answers by refreshing the few cells it shows.
    constexpr qsizetype ONE_BY_ONE = 64;
    const bool one_by_one = cells.size() <= ONE_BY_ONE;
    const qsizetype count = _cells.count();
    // The range starts inside out, low at the count and high at -1, so the first cell written sets
    // both ends. High is still -1 when nothing was written in bulk, and then nothing is announced.
    qsizetype low = count;
    qsizetype high = -1;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // Undo walks the list from its end, so a cell changed twice in one step gets its first
        // value back: after 3 to 5 and 5 to 7, undoing gives 5 and then 3.
        const EditorHistory::CellChange &c = cells.at(forward ? i : cells.size() - 1 - i);
        if (c.cell < 0 || c.cell >= count)
            continue;
        const quint32 code = forward ? c.a : c.b;
        const CellCode cell = _cells.cell(c.cell);
        const CellCode now = c.field == EditorHistory::Field::g ? cell.with_floor(code) : cell.with_obstacle(code);
        if (one_by_one) {
            _cells.set_cell(c.cell, now);
            continue;
        }
        // Written without a signal; the call after the loop announces the whole span.
        _cells.write_cell(c.cell, now);
        low = std::min<qsizetype>(low, c.cell);
        high = std::max<qsizetype>(high, c.cell);
    }
    if (high >= 0)
        _cells.announce_cells(low, high);
}

void EditorDocument::_apply_rows(const EditorHistory::RowChange &change, bool forward)
{
    // Undo swaps the two roles: the rows the step inserted are now the ones to take out, and the
    // removed ones come back at the same place.
    const KeptRows &gone = forward ? change.removed : change.inserted;
    const LevelMap come = (forward ? change.inserted : change.removed).rows();
    _cells.replace_rows(change.at, gone.size(), come);
    emit rows_changed();
    // The null pointer marks a replay: the events taken were recorded by the original edit and are
    // not collected again.
    _move_events(change, gone.size(), come.size(), forward, nullptr);
}

void EditorDocument::_move_events(const EditorHistory::RowChange &change, qsizetype gone_rows, qsizetype come_rows,
                                  bool forward, QList<std::pair<qsizetype, LevelEvent>> *taken)
{
    if (!change.events_follow)
        return;
    QList<LevelEvent> &events = _level->events;
    // Unless the event list changed since (its edits are not steps), the
    // list goes back to what it was, record for record.
    const QList<LevelEvent> &expected = forward ? change.events_before : change.events_after;
    // `taken` is set only during the original edit in replace_rows, when no list from after the
    // change exists yet to compare with or restore.
    if (!taken && events == expected) {
        events = forward ? change.events_after : change.events_before;
        emit events_changed();
        return;
    }
    // Events after the replaced rows keep their distance to the rows
    // around them; those on removed rows leave with them and come back to
    // the places in the list they left.
    const qsizetype end = change.at + gone_rows;
    // Removing 3 rows at 10 gives end 13 and delta -3: an event on row 15 moves to 12 and one on
    // row 11 is taken. Inserting 2 rows at 10 gives end 10 and delta 2, so an event on row 10
    // moves to 12.
    const int delta = int(come_rows - gone_rows);
    QList<LevelEvent> kept;
    kept.reserve(events.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        const LevelEvent &e = events.at(i);
        // Events leave with their rows only in the forward direction; when undoing, an event on an
        // inserted row stays in the list with its row number unchanged.
        if (forward && e.is_usable() && e.row() >= change.at && e.row() < end) {
            if (taken)
                taken->append({i, e});
            continue;
        }
        // Records that are not usable pass through as they are, in their place in the list.
        kept.append(e.is_usable() && e.row() >= end ? e.moved_by(delta) : e);
    }
    if (!forward) {
        // The indexes were noted in rising order against the full list, so inserting in the same
        // order rebuilds it: B and C taken from A B C D leave A D, then index 1 gives A B D and
        // index 2 gives A B C D. The min keeps the insertion in range if the list has become
        // shorter.
        for (const auto &[index, e] : change.events_taken)
            kept.insert(std::min(index, kept.size()), e);
    }
    events = std::move(kept);
    emit events_changed();
}

void EditorDocument::_apply_speeds(const EditorHistory::SpeedChange &change, bool forward)
{
    // The speed is set outright, whatever has happened to the event list since.
    _level->settings.speed = forward ? change.speed_after : change.speed_before;
    const QList<LevelEvent> &from = forward ? change.events_before : change.events_after;
    const QList<LevelEvent> &to = forward ? change.events_after : change.events_before;
    QList<LevelEvent> &events = _level->events;
    if (events == from) {
        events = to;
    } else {
        // The list was edited since (its edits are not steps): only the
        // records the change took out or put in go back, the others stay.
        const auto minus = [](QList<LevelEvent> list, const QList<LevelEvent> &taken) {
            // One match is removed per entry, so repeats are counted: a list holding a record
            // twice, less a list holding it once, still has it once.
            for (const LevelEvent &e : taken) {
                const qsizetype i = list.indexOf(e);
                if (i >= 0)
                    list.removeAt(i);
            }
            return list;
        };
        // First the records found only on the side being left go out. One that has been deleted
        // meanwhile is not found and is skipped.
        for (const LevelEvent &e : minus(from, to)) {
            const qsizetype i = events.indexOf(e);
            if (i >= 0)
                events.removeAt(i);
        }
        for (const LevelEvent &e : minus(to, from)) {
            // Puts the record behind those already on its row. The binary search relies on the
            // list being in row order, which add_event keeps up by sorting.
            const auto at = std::upper_bound(events.begin(), events.end(), e.row(),
                                             [](int row, const LevelEvent &x) { return row < x.row(); });
            events.insert(at, e);
        }
    }
    emit speeds_changed();
    emit events_changed();
}

bool EditorDocument::set_speeds(double speed, const QList<LevelEvent> &events)
{
    // Setting what is already there is refused, so it leaves no empty step in the history.
    if (!_level || (speed == _level->settings.speed && events == _level->events))
        return false;
    const bool could_undo = can_undo();
    const bool could_redo = can_redo();
    // Recorded before the assignments below, while the level still holds the old speed and events.
    _history.push_speeds({_level->settings.speed, speed, _level->events, events});
    _level->settings.speed = speed;
    _level->events = events;
    set_dirty(true);
    emit speeds_changed();
    emit events_changed();
    _history_moved(could_undo, could_redo);
    return true;
}

void EditorDocument::_apply(const EditorHistory::Step &step, bool forward)
{
    const qsizetype n = step.parts.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Later parts count cells and rows in the grid as earlier parts left it, so undo must take
        // them in reverse: a cell painted on a freshly inserted row is restored before that row is
        // removed.
        const EditorHistory::Part &part = step.parts.at(forward ? i : n - 1 - i);
        if (part.rows)
            _apply_rows(*part.rows, forward);
        else if (part.speeds)
            _apply_speeds(*part.speeds, forward);
        else
            _apply_cells(part.cells, forward);
    }
}

bool EditorDocument::undo()
{
    const bool could_redo = can_redo();
    const EditorHistory::Step *step = _history.undo();
    if (!step)
        return false;
    _apply(*step, false);
    // Undoing counts as an edit too, since the file may have been saved with the step in it.
    set_dirty(true);
    // There was a step to undo, so can_undo was true beforehand; redo() passes true for its own
    // side for the same reason.
    _history_moved(true, could_redo);
    return true;
}

bool EditorDocument::redo()
{
    const bool could_undo = can_undo();
    const EditorHistory::Step *step = _history.redo();
    if (!step)
        return false;
    _apply(*step, true);
    set_dirty(true);
    _history_moved(could_undo, true);
    return true;
}

QStringList EditorDocument::list_icons(const QString &folder)
{
    return FolderTools::filter_files_in_directory(folder, ICON_RULE);
}

QStringList EditorDocument::prepare_option(const QString &floor_dir, const QString &obstacle_dir,
                                       const QString &url_prefix_floor, const QString &url_prefix_obstacle)
{
    // Emptied first, so calling this again replaces the options instead of adding to them.
    _floor_options.clear();
    _obstacle_options.clear();
    const QStringList floors = list_icons(floor_dir);
    const QStringList obstacles = list_icons(obstacle_dir);
    QStringList errors;
    if (floors.isEmpty())
        errors.append(u"地板图标筛选失败"_s);
    if (obstacles.isEmpty())
        errors.append(u"障碍图标筛选失败"_s);
    const auto build = [](const QStringList &names, const QString &dir, const QString &url, bool floor,
                          QList<Option> &out) -> QString {
        for (const QString &name : names) {
            const QString path = dir + u'/' + name;
            // The first picture that does not load ends the list; options made before it stay.
            if (!icon_loads(path))
                return u"Texture加载失败: "_s + path;
            out.append(Option(name, floor, url + u'/' + name));
        }
        return {};
    };
    QString load_error = build(floors, floor_dir, url_prefix_floor, true, _floor_options);
    // Obstacles are built only when all the floor pictures loaded, so at most one loading error is
    // reported.
    if (load_error.isEmpty())
        load_error = build(obstacles, obstacle_dir, url_prefix_obstacle, false, _obstacle_options);
    if (!load_error.isEmpty())
        errors.append(load_error);
    return errors;
}

int EditorDocument::append_rows(int rows)
{
    // Replacing no rows at the map's end is an append. The events can stay, as the rows already
    // there keep their numbers.
    if (rows <= 0 || !replace_rows(_cells.map().size(), 0, LevelMap::filled(rows), EventRule::stay))
        return 0;
    return rows;
}

int EditorDocument::remove_empty_rows(int max_rows)
{
    const LevelMap &map = _cells.map();
    qsizetype keep = map.size();
    // Stops at the first row from the end that is not blank, at max_rows, or with one row left.
    // With 20 rows, the last 5 blank and max_rows 3, keep ends at 17.
    while (keep > 1 && map.size() - keep < max_rows && map.row(keep - 1).is_blank())
        --keep;
    // Worked out before the edit, because `map` refers to the live map, which replace_rows is
    // about to shorten.
    const int removed = int(map.size() - keep);
    if (removed == 0 || !replace_rows(keep, removed, LevelMap(), EventRule::stay))
        return 0;
    return removed;
}

bool EditorDocument::replace_rows(qsizetype at, qsizetype count, const LevelMap &rows, EventRule events)
{
    if (!_level || at < 0 || at > _cells.map().size())
        return false;
    // The size of this copy, not `count`, is used from here on, so the model, the events and the
    // history agree on how many rows went.
    const LevelMap removed = _cells.map().rows(at, count);
    // Rows put back as they were change nothing, unless their events go.
    if (removed == rows && events != EventRule::follow)
        return false;
    EditorHistory::RowChange change;
    change.at = at;
    change.events_follow = events == EventRule::follow;
    const bool could_undo = can_undo();
    const bool could_redo = can_redo();
    // Copied before _move_events rewrites the list; undo compares and restores against this copy.
    if (change.events_follow)
        change.events_before = _level->events;
    _cells.replace_rows(at, removed.size(), rows);
    emit rows_changed();
    if (change.events_follow) {
        // The row counts are passed separately because change.removed and change.inserted are not
        // filled in yet. The events that leave are collected in the change itself.
        _move_events(change, removed.size(), rows.size(), true, &change.events_taken);
        change.events_after = _level->events;
    }
    change.removed = removed;
    change.inserted = rows;
    // Pushed only when the record is complete, with the event lists from both before and after the
    // edit.
    _history.push_rows(std::move(change));
    set_dirty(true);
    _history_moved(could_undo, could_redo);
    return true;
}

EditorDocument::Area EditorDocument::clamped(const Area &area) const
{
    Area out;
    const qsizetype size = _cells.map().size();
    out.row = std::clamp<qsizetype>(area.row, 0, size);
    // What the start lost to clamping comes off the length: row -2 with 5 rows becomes row 0 with
    // 3. In a map of 10 rows, row 8 with 5 rows is cut to 2. Lanes follow the same rule.
    out.rows = std::clamp<qsizetype>(area.rows - (out.row - area.row), 0, size - out.row);
    out.lane = std::clamp(area.lane, 0, MapRow::WIDTH);
    out.lanes = std::clamp(area.lanes - (out.lane - area.lane), 0, MapRow::WIDTH - out.lane);
    // An area empty in either direction comes back as the default one, so callers need a single
    // test.
    if (out.is_empty())
        return {};
    return out;
}

LevelMap EditorDocument::area_rows(const Area &wanted) const
{
    const Area area = clamped(wanted);
    const LevelMap &map = _cells.map();
    if (area.is_empty())
        return {};
    if (area.lane == 0 && area.lanes == MapRow::WIDTH)
        return map.rows(area.row, area.rows); // whole rows, copied in one go
    LevelMap out;
    for (qsizetype r = area.row; r < area.row + area.rows; ++r) {
        const qsizetype n = map.row_size(r);
        QList<CellCode> cells;
        cells.reserve(area.lanes);
        // A row shorter than the area gives only the cells it has.
        for (qsizetype i = area.lane; i < area.lane + area.lanes && i < n; ++i)
            cells.append(map.cell(r, i));
        if (cells.isEmpty())
            cells.append(CellCode()); // a short line still counts as a row
        out.append_row(MapRow(std::move(cells)));
    }
    return out;
}

QString EditorDocument::clip_text(const LevelMap &rows)
{
    return rows.text();
}

EditorDocument::ClipCheck EditorDocument::check_clip_text(QStringView text)
{
    ClipCheck out;
    // No value here means the text went past the reader's limits, which is reported apart from a
    // bad token.
    std::optional<LevelMap> rows = LevelMap::parse_bounded(text);
    if (!rows) {
        out.too_large = true;
        return out;
    }
    if (rows->is_empty()) {
        out.bad_line = 0;
        return out;
    }
    for (qsizetype r = 0; r < rows->size(); ++r) {
        for (qsizetype i = 0; i < rows->row_size(r); ++i) {
            const CellCode cell = rows->cell(r, i);
            if (cell.is_valid())
                continue;
            constexpr qsizetype SHOWN = 40;
            out.bad_line = r;
            // Cut to 40 characters, as the token comes from arbitrary text and may be very long.
            out.bad_token = cell.text().left(SHOWN);
            return out;
        }
    }
    // Set only when every cell was valid, so a caller that finds rows here can paste them.
    out.rows = std::move(rows);
    return out;
}

bool EditorDocument::paste(qsizetype row, int lane, const LevelMap &rows)
{
    const LevelMap &map = _cells.map();
    if (!_level || rows.is_empty() || row < 0 || row > map.size() || lane < 0 || lane >= MapRow::WIDTH)
        return false;
    // Rows past the end of the map are appended: 4 rows pasted at row 8 of 10 cover 2 and add 2.
    const qsizetype covered = std::min(rows.size(), map.size() - row);
    bool whole_rows = lane == 0;
    // The short way needs full-width rows on both sides. A covered row of another length goes
    // through the merge below, which starts from the existing row and so keeps the cells the paste
    // does not reach.
    for (qsizetype r = 0; whole_rows && r < rows.size(); ++r)
        whole_rows = rows.row_size(r) == MapRow::WIDTH && (r >= covered || map.row_size(row + r) == MapRow::WIDTH);
    if (whole_rows) // the pasted rows themselves, shared rather than rebuilt
        return replace_rows(row, covered, rows, EventRule::stay);
    LevelMap block;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // Rows beyond the end have nothing to merge with and start from an empty row.
        MapRow target = r < covered ? map.row(row + r) : MapRow::empty();
        const qsizetype n = rows.row_size(r);
        for (qsizetype i = 0; i < n; ++i)
            target.set_cell(lane + i, rows.cell(r, i)); // past the last lane: left out
        block.append_row(target);
    }
    return replace_rows(row, covered, block, EventRule::stay);
}

// The common path of clearing, filling and mirroring: the area is copied out, `change` edits the
// cells of one row at a time, and the result is pasted back as a single replacement. If nothing
// came out different, replace_rows finds equal rows and returns false without recording a step.
template <typename F>
bool EditorDocument::_rewrite_area(const Area &wanted, F &&change)
{
    const Area area = clamped(wanted);
    if (!_level || area.is_empty())
        return false;
    const LevelMap before = area_rows(area);
    LevelMap after;
    for (qsizetype r = 0; r < before.size(); ++r) {
        QList<CellCode> cells = before.row(r).cells();
        change(cells);
        after.append_row(MapRow(std::move(cells)));
    }
    return paste(area.row, area.lane, after);
}

bool EditorDocument::clear_area(const Area &area)
{
    return _rewrite_area(area, [](QList<CellCode> &cells) { cells.fill(CellCode()); });
}

bool EditorDocument::fill_area(const Area &area, EditorHistory::Field field, quint32 code)
{
    return _rewrite_area(area, [field, code](QList<CellCode> &cells) {
        for (CellCode &c : cells)
            c = field == EditorHistory::Field::g ? c.with_floor(code) : c.with_obstacle(code);
    });
}

bool EditorDocument::mirror_area(const Area &area, const PieceTable &pieces)
{
    return _rewrite_area(area, [&pieces](QList<CellCode> &cells) {
        // Reversing moves the cells: in an area over lanes 2 to 4, lanes 2 and 4 swap and lane 3
        // stays. Each obstacle is then exchanged for its mirrored code, while floors keep theirs.
        // Cells that are not valid move but are not translated.
        std::reverse(cells.begin(), cells.end());
        for (CellCode &c : cells) {
            if (c.is_valid())
                c = c.with_obstacle(pieces.mirrored_obstacle(c.obstacle()));
        }
    });
}

bool EditorDocument::flip_area(const Area &wanted)
{
    const Area area = clamped(wanted);
    // A single row turned over is itself, so there is nothing to do.
    if (!_level || area.rows < 2)
        return false;
    const LevelMap before = area_rows(area);
    LevelMap after;
    // Only the order of the rows turns round; within a row the lanes stay where they are.
    for (qsizetype r = before.size() - 1; r >= 0; --r)
        after.append_row(before.row(r));
    return paste(area.row, area.lane, after);
}

bool EditorDocument::insert_rows(qsizetype at, qsizetype count)
{
    // Compared by subtraction, so a huge count cannot overflow as a sum with the map's size could.
    if (count <= 0 || count > LevelMap::MAX_ROWS - _cells.map().size())
        return false;
    // Events on row `at` and after it move with their rows: 2 rows inserted at 5 take an event on
    // row 5 to row 7.
    return replace_rows(at, 0, LevelMap::filled(count), EventRule::follow);
}

bool EditorDocument::delete_rows(qsizetype first, qsizetype count)
{
    const qsizetype size = _cells.map().size();
    if (first < 0 || first >= size)
        return false;
    // A count running past the end deletes up to the last row; zero or less is refused just below.
    count = std::min(count, size - first);
    if (count <= 0)
        return false;
    if (count == size) // a level keeps one row: the last one left is emptied
        return replace_rows(0, size, LevelMap::filled(1), EventRule::follow);
    return replace_rows(first, count, LevelMap(), EventRule::follow);
}

bool EditorDocument::add_event(const QString &row_text, int type_index, const QString &value_text)
{
    if (!_level)
        return false;
    // A sign is allowed, so "+5" and "-3" pass, while "3.5" and an empty text do not.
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
    const QString type = event_type(type_index);
    _level->events.append(LevelEvent(row, type, value_text.trimmed()));
    // The new event was appended last and the sort is stable, so it lands behind the others on its
    // row.
    std::stable_sort(_level->events.begin(), _level->events.end(),
                     [](const LevelEvent &a, const LevelEvent &b) { return a.row() < b.row(); });
    // Nothing is pushed to the history here or in remove_event, which is why _move_events and
    // _apply_speeds compare the list before they restore one.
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

QString EditorDocument::event_type(int type_index)
{
    // Every index other than 1 and 2 gives the background type, including one out of range.
    return type_index == 1 ? LevelEvent::TYPE_SPEED : type_index == 2 ? LevelEvent::TYPE_SHAKE : LevelEvent::TYPE_BG;
}

QString EditorDocument::type_name(const QString &type)
{
    if (type == LevelEvent::TYPE_BG)
        return u"背景色"_s;
    if (type == LevelEvent::TYPE_SPEED)
        return u"速度"_s;
    if (type == LevelEvent::TYPE_SHAKE)
        return u"震动"_s;
    // A type outside the three still gets a general name to show.
    return u"事件"_s;
}

QString EditorDocument::target_folder() const
{
    if (!_level)
        return {};
    // An existing folder wins, so renaming a level goes on saving to the place it was opened from.
    if (!_level->path.isEmpty())
        return _level->path;
    // A level without a folder goes under projects/ by its name, when that
    // name may be a folder's at all.
    const QString name = _level->settings.name;
    if (!LevelLibrary::validate_project_name(name))
        return {};
    return _projects_dir + u'/' + name;
}

EditorDocument::SaveOutcome EditorDocument::save()
{
    SaveOutcome out;
    const QString folder = target_folder();
    // With no level open, or a name that cannot be a folder's, the outcome goes back without a
    // package path.
    if (folder.isEmpty())
        return out;
    // Filled in before the folder is made, so a failure from here on can still tell the caller
    // which path was meant.
    out.package_path = folder + u'/' + LevelPackage::package_name;
    if (!QDir().mkpath(folder))
        return out;
    // The map text is taken from the grid model, where the cell and row edits were made, and not
    // from _level->map; settings and events come from the level.
    const LevelPackage::RewriteResult written = LevelPackage::rewrite(
        folder, _level->settings.to_json(), _cells.map().editor_text(), LevelEvent::to_json_array(_level->events));
    out.status = written.status;
    out.error_code = written.error_code;
    // The edits stay marked until they are on disk, so a failed write
    // leaves them to the next save rather than losing them.
    if (out.ok())
        set_dirty(false);
    return out;
}
