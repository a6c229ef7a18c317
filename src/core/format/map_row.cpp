/*
 * Builds a map row from text, changes single cells and writes the row back with single spaces.
 */
#include "map_row.h"

#include <QStringList>

MapRow MapRow::empty()
{
    return MapRow(QList<CellCode>(WIDTH, CellCode()));
}

MapRow MapRow::parse(QStringView line)
{
    MapRow row;
    // Repeated separators add no cell, and a blank line leaves the row without cells.
    for_each_token(line, [&row](QStringView t) { row._cells.append(CellCode::parse(t)); });
    return row;
}

bool MapRow::set_cell(qsizetype index, const CellCode &cell)
{
    // A row never grows here: index 7 of a seven-cell row is refused.
    if (index < 0 || index >= _cells.size())
        return false;
    _cells[index] = cell;
    return true;
}

bool MapRow::is_blank() const
{
    for (const CellCode &c : _cells) {
        if (!c.is_empty())
            return false;
    }
    return true;
}

QString MapRow::text() const
{
    QStringList parts;
    parts.reserve(_cells.size());
    for (const CellCode &c : _cells)
        parts.append(c.text());
    return parts.join(u' ');
}
