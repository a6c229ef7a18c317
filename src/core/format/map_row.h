#pragma once

#include "cell_code.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

/// One line of a map: the cells of a row from the leftmost lane to the
/// rightmost. A level's rows hold WIDTH cells; a line of another length is
/// kept as it is (the editor writes back what it read, and play mode counts
/// cells by running number, so such a line shifts every later cell).
class MapRow
{
public:
    static constexpr int WIDTH = 7;

    MapRow() = default;
    explicit MapRow(QList<CellCode> cells) : _cells(std::move(cells)) {}
    /// WIDTH empty cells, the row of a new level.
    static MapRow empty();
    /// A line of the map text: surrounding whitespace dropped, cut at spaces
    /// and tabs, empty pieces dropped.
    static MapRow parse(QStringView line);

    qsizetype size() const { return _cells.size(); }
    bool is_empty() const { return _cells.isEmpty(); }
    const QList<CellCode> &cells() const { return _cells; }
    CellCode cell(qsizetype index) const { return _cells.value(index); }
    /// False (and nothing changes) when the index is outside the row.
    bool set_cell(qsizetype index, const CellCode &cell);
    /// Every cell is the empty code (a row without cells counts as blank).
    bool is_blank() const;
    /// The cells' texts, one space between them.
    QString text() const;

    /// Calls `token` with each piece of `line` that the map rule makes a
    /// cell of, in order; shared with the whole-map reader. The ends lose
    /// every kind of whitespace, the inside only spaces and tabs: that is
    /// what the stored form has always been cut at.
    template <typename F>
    static void for_each_token(QStringView line, F &&token)
    {
        const QStringView trimmed = line.trimmed();
        const qsizetype n = trimmed.size();
        qsizetype i = 0;
        while (i < n) {
            while (i < n && (trimmed[i] == u' ' || trimmed[i] == u'\t'))
                ++i;
            const qsizetype start = i;
            while (i < n && trimmed[i] != u' ' && trimmed[i] != u'\t')
                ++i;
            if (i > start)
                token(trimmed.sliced(start, i - start));
        }
    }

    friend bool operator==(const MapRow &a, const MapRow &b) { return a._cells == b._cells; }
    friend bool operator!=(const MapRow &a, const MapRow &b) { return !(a == b); }

private:
    QList<CellCode> _cells;
};
