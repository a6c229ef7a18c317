/*
 * Serves a packed level map to the grid view with the row order turned round, so two numberings
 * run through the code: cell numbers count from row 0 upwards, positions count from the top line
 * of the grid downwards. Incoming model indexes are positions and pass through number_at before
 * the map is read; changes are made by cell number or row and turned back into positions for the
 * model signals. The icon, name and event tables are lookups beside the map, each announced with
 * just its own roles when it is replaced.
 */
#include "cell_model.h"

#include "editor/piece_names.h"
#include "format/map_row.h"
#include "table/item_table.h"

#include <algorithm>

using namespace Qt::StringLiterals;

CellModel::CellModel(QObject *parent) : QAbstractListModel(parent) {}

QHash<quint32, QString> CellModel::_icon_names(const QVariantMap &code_to_icon)
{
    QHash<quint32, QString> out;
    for (auto it = code_to_icon.cbegin(); it != code_to_icon.cend(); ++it) {
        const qint64 code = CellCode::code_value(it.key());
        // Entries that fail the test below are left out rather than reported; their codes then
        // have no icon, which floor_icon and obstacle_icon answer with an empty string.
        const QString icon = it.value().toString();
        // An icon name is a file name in one packaged folder, nothing more.
        if (code < 0 || icon.isEmpty() || icon.contains(u'/') || icon.contains(u'\\') || icon.startsWith(u'.'))
            continue;
        out.insert(quint32(code), icon + u".jpg"_s);
    }
    return out;
}

void CellModel::reset(const LevelMap &map, const QVariantMap &floor_icons, const QVariantMap &obstacle_icons)
{
    beginResetModel();
    _map = map;
    _floor_icons = _icon_names(floor_icons);
    _obstacle_icons = _icon_names(obstacle_icons);
    endResetModel();
    emit count_changed();
}

void CellModel::clear()
{
    beginResetModel();
    // Only the map goes. The icon and name tables, event rows, beat spacing and label spacing stay
    // as they were.
    _map = LevelMap();
    endResetModel();
    emit count_changed();
}

int CellModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is one of its own items, and items have no children.
    return parent.isValid() ? 0 : count();
}

QString CellModel::floor_icon(quint32 code) const
{
    return _floor_icons.value(code);
}

QString CellModel::obstacle_icon(quint32 code) const
{
    return _obstacle_icons.value(code);
}

QString CellModel::icon_url(const QString &kind, const QString &file, bool beat)
{
    if (file.isEmpty())
        return {};
    return (beat ? TINT_URL : ICON_URL) + kind + u'/' + file;
}

QVariant CellModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, which number_at turns into -1, so it ends here like a position
    // past the end.
    const qsizetype number = number_at(index.row());
    if (number < 0)
        return {};
    const CellCode code = _map.cell_at(number);
    switch (role) {
    case FloorSourceRole:
        return icon_url(u"floor"_s, floor_icon(code.floor()), is_beat_row(row_of(number)));
    case ObstacleSourceRole:
        return icon_url(u"obstacle"_s, obstacle_icon(code.obstacle()), is_beat_row(row_of(number)));
    case HasObstacleRole:
        return code.obstacle() != CellCode::EMPTY_OBSTACLE;
    case BeatRole:
        return is_beat_row(row_of(number));
    case RowRole:
        return int(row_of(number));
    case LaneRole:
        return int(number - _map.row_start(row_of(number)));
    case CodeRole:
        return code.text();
    case FloorNameRole:
        return _floor_names.value(code.floor());
    case ObstacleNameRole:
        return _obstacle_names.value(code.obstacle());
    case FloorKeyRole:
        // Takes the first four characters, so "0003.jpg" gives "0003". The min keeps first() in
        // range when the code has no icon and the name is empty.
        return floor_icon(code.floor()).first(std::min<qsizetype>(4, floor_icon(code.floor()).size()));
    case ObstacleKeyRole:
        return code.obstacle() == CellCode::EMPTY_OBSTACLE
            ? QString()
            : obstacle_icon(code.obstacle()).first(std::min<qsizetype>(4, obstacle_icon(code.obstacle()).size()));
    case EventRole:
        return _event_rows.contains(int(row_of(number)));
    case RowLabelRole: {
        const qsizetype row = row_of(number);
        // Only a row's first cell carries the label. The modulus is sound because set_label_every
        // keeps _label_every at 1 or more.
        if (number != _map.row_start(row) || row % _label_every != 0)
            return QString();
        return QString::number(row);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> CellModel::roleNames() const
{
    return {
        {FloorSourceRole, "floor_source"}, {ObstacleSourceRole, "obstacle_source"},
        {HasObstacleRole, "has_obstacle"}, {BeatRole, "beat"},
        {RowRole, "row"},                  {LaneRole, "lane"},
        {CodeRole, "code"},                {RowLabelRole, "row_label"},
        {FloorNameRole, "floor_name"},     {ObstacleNameRole, "obstacle_name"},
        {FloorKeyRole, "floor_key"},       {ObstacleKeyRole, "obstacle_key"},
        {EventRole, "has_event"},
    };
}

qsizetype CellModel::row_of(qsizetype number) const
{
    if (number < 0 || number >= _map.cell_count())
        return -1;
    // The last row whose first cell is at or before `number`.
    qsizetype lo = 0;
    qsizetype hi = _map.size() - 1;
    while (lo < hi) {
        // Rounding up puts mid above lo, so `lo = mid` always advances: with lo 3 and hi 4, mid is
        // 4, where rounding down would give 3 for ever. A row without cells shares its start with
        // the next one, and taking the last match passes over it.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (_map.row_start(mid) <= number)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

qsizetype CellModel::number_at(qsizetype position) const
{
    const qsizetype n = _map.cell_count();
    if (position < 0 || position >= n)
        return -1;
    // The grid runs the rows backwards but each row forwards: position p
    // lies in the row r with row_start(r) < n - p <= row_start(r + 1).
    const qsizetype row = row_of(n - position - 1);
    // With two rows of 7 cells, n is 14. Position 0 looks up cell 13, which is in row 1; that row
    // is shown from 14 - 14 = 0, so the result is cell 7, the first of the upper row.
    const qsizetype shown_start = n - _map.row_start(row + 1);
    return _map.row_start(row) + (position - shown_start);
}

qsizetype CellModel::position_of(qsizetype number) const
{
    const qsizetype row = row_of(number);
    if (row < 0)
        return -1;
    // The inverse of number_at: with two rows of 7, cell 7 gives 14 - 14 + 0 = 0 and cell 0 gives
    // 14 - 7 + 0 = 7.
    return _map.cell_count() - _map.row_start(row + 1) + (number - _map.row_start(row));
}

bool CellModel::set_cell(qsizetype number, const CellCode &code)
{
    if (!write_cell(number, code))
        return false;
    const QModelIndex at = index(int(position_of(number)));
    emit dataChanged(at, at, {FloorSourceRole, ObstacleSourceRole, HasObstacleRole, CodeRole, FloorNameRole, ObstacleNameRole, FloorKeyRole, ObstacleKeyRole});
    return true;
}

void CellModel::announce_cells(qsizetype first, qsizetype last)
{
    const qsizetype low_row = row_of(first);
    const qsizetype high_row = row_of(last);
    // Also catches a `last` outside the map, whose row is -1.
    if (low_row < 0 || high_row < low_row)
        return;
    // The grid shows the rows backwards, each row forwards: rows low..high
    // fill the positions from the start of the highest to the end of the lowest.
    const qsizetype n = _map.cell_count();
    // For row 0 alone in a map of two 7-cell rows this runs from 14 - 7 = 7 to 14 - 0 - 1 = 13,
    // the bottom line.
    const QModelIndex from = index(int(n - _map.row_start(high_row + 1)));
    const QModelIndex to = index(int(n - _map.row_start(low_row) - 1));
    emit dataChanged(from, to, {FloorSourceRole, ObstacleSourceRole, HasObstacleRole, CodeRole, FloorNameRole, ObstacleNameRole, FloorKeyRole, ObstacleKeyRole});
}

void CellModel::set_beat_rows(int rows)
{
    rows = std::clamp(rows, 0, 64);
    if (rows == _beat_rows)
        return;
    _beat_rows = rows;
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {FloorSourceRole, ObstacleSourceRole, BeatRole});
}

bool CellModel::replace_rows(qsizetype at, qsizetype count, const LevelMap &with)
{
    if (at < 0 || at > _map.size())
        return false;
    // A count reaching past the end is cut to the rows that are there, and a negative one becomes
    // 0, which makes this a plain insertion.
    count = std::clamp<qsizetype>(count, 0, _map.size() - at);
    // Row r covers the positions n - row_start(r + 1) .. n - row_start(r) - 1.
    const qsizetype n = _map.cell_count();
    const qsizetype gone = _map.row_start(at + count) - _map.row_start(at);
    // The removal and the insertion are two separate changes, because Qt wants the row count to
    // move between each begin and end pair by just the range announced. Rows without cells give no
    // range, so they change the map without a signal.
    if (gone > 0)
        beginRemoveRows(QModelIndex(), int(n - _map.row_start(at + count)), int(n - _map.row_start(at) - 1));
    _map.replace_rows(at, count, LevelMap());
    if (gone > 0)
        endRemoveRows();
    if (with.cell_count() > 0) {
        // Measured after the removal: the rows still above `at` fill the positions before `first`.
        // Appending at the row count gives 0, the top of the grid.
        const qsizetype first = _map.cell_count() - _map.row_start(at);
        beginInsertRows(QModelIndex(), int(first), int(first + with.cell_count() - 1));
        _map.replace_rows(at, 0, with);
        endInsertRows();
    }
    if (gone > 0 || with.cell_count() > 0)
        emit count_changed();
    return true;
}

void CellModel::set_label_every(int every)
{
    // At least 1, since data() takes a remainder by it.
    every = std::max(1, every);
    if (every == _label_every)
        return;
    _label_every = every;
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {RowLabelRole});
}

int CellModel::position_of_row(int row, int lane) const
{
    if (_map.is_empty())
        return -1;
    const qsizetype r = std::clamp<qsizetype>(row, 0, _map.size() - 1);
    const qsizetype size = _map.row_size(r);
    // A row without cells has no position of its own; its start number belongs to the next row
    // that has cells, or gives -1 when none follows.
    if (size == 0)
        return int(position_of(_map.row_start(r)));
    return int(position_of(_map.row_start(r) + std::clamp<qsizetype>(lane, 0, size - 1)));
}

void CellModel::set_piece_names(const QVariantMap &table)
{
    const auto names = [&table](const QString &list, bool floor) {
        QHash<quint32, QString> out;
        const QVariantMap icons = ItemTable::member(table, list);
        for (auto it = icons.cbegin(); it != icons.cend(); ++it) {
            const qint64 code = CellCode::code_value(it.key());
            if (code < 0)
                continue;
            const QString name = floor ? PieceNames::floor_name(table, quint32(code))
                                       : PieceNames::obstacle_name(table, quint32(code));
            if (!name.isEmpty())
                out.insert(quint32(code), name);
        }
        return out;
    };
    _floor_names = names(u"Floor2DToIcon"_s, true);
    _obstacle_names = names(u"Obstacle2DToIcon"_s, false);
    // Inserted after the table's names, so it replaces a name the table may give this code.
    _obstacle_names.insert(CellCode::EMPTY_OBSTACLE, u"无障碍"_s);
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {FloorNameRole, ObstacleNameRole});
}

void CellModel::set_event_rows(const QList<int> &rows)
{
    // Compared as sets, so a list that differs only in order or repeats causes no signal.
    QSet<int> now(rows.cbegin(), rows.cend());
    if (now == _event_rows)
        return;
    _event_rows = now;
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {EventRole});
}
