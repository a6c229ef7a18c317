#include "cell_model.h"

#include "format/map_row.h"

#include <algorithm>

using namespace Qt::StringLiterals;

CellModel::CellModel(QObject *parent) : QAbstractListModel(parent) {}

QHash<quint32, QString> CellModel::_icon_names(const QVariantMap &code_to_icon)
{
    QHash<quint32, QString> out;
    for (auto it = code_to_icon.cbegin(); it != code_to_icon.cend(); ++it) {
        const qint64 code = CellCode::code_value(it.key());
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
    _map = LevelMap();
    endResetModel();
    emit count_changed();
}

int CellModel::rowCount(const QModelIndex &parent) const
{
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
    case RowLabelRole: {
        const qsizetype row = row_of(number);
        if (number != _map.row_start(row) || row % ROW_LABEL_EVERY != 0)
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
    const qsizetype shown_start = n - _map.row_start(row + 1);
    return _map.row_start(row) + (position - shown_start);
}

qsizetype CellModel::position_of(qsizetype number) const
{
    const qsizetype row = row_of(number);
    if (row < 0)
        return -1;
    return _map.cell_count() - _map.row_start(row + 1) + (number - _map.row_start(row));
}

bool CellModel::set_cell(qsizetype number, const CellCode &code)
{
    const qsizetype row = row_of(number);
    if (row < 0 || !_map.set_cell(row, number - _map.row_start(row), code))
        return false;
    const QModelIndex at = index(int(position_of(number)));
    emit dataChanged(at, at, {FloorSourceRole, ObstacleSourceRole, HasObstacleRole, CodeRole});
    return true;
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

void CellModel::append_rows(int rows)
{
    if (rows <= 0)
        return;
    // New rows go after the last one, which the grid shows on top.
    beginInsertRows(QModelIndex(), 0, rows * MapRow::WIDTH - 1);
    for (int i = 0; i < rows; ++i)
        _map.append_row(MapRow::empty());
    endInsertRows();
    emit count_changed();
}

int CellModel::remove_empty_rows(int max_rows)
{
    qsizetype keep = _map.size();
    while (keep > 1 && _map.size() - keep < max_rows && _map.row(keep - 1).is_blank())
        --keep;
    const int removed = int(_map.size() - keep);
    if (removed == 0)
        return 0;
    const qsizetype cells = _map.cell_count() - _map.row_start(keep);
    beginRemoveRows(QModelIndex(), 0, int(cells) - 1);
    LevelMap kept;
    for (qsizetype r = 0; r < keep; ++r)
        kept.append_row(_map.row(r));
    _map = std::move(kept);
    endRemoveRows();
    emit count_changed();
    return removed;
}
