#pragma once

#include "cell_code.h"
#include "map_row.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

/// The map of a level: its rows, row 0 being where the ball starts. Read
/// from the stored text (any line ends, tabs, runs of spaces, blank lines)
/// and written back in the canonical form, byte for byte what the
/// normalising rule makes of the text; codes are not checked on reading,
/// and a token that is no cell code goes back to disk as it came.
///
/// Cells are packed into one number each, so a 20,000-row map is one array
/// of 140,000 numbers rather than as many strings; the rare tokens that are
/// no code sit in a side list.
class LevelMap
{
public:
    LevelMap() = default;

    // Sizes no level reaches (the largest real ones have about 100,000 rows
    // of seven cells); a map text past them is not read at all, so a small
    // hostile package cannot make us hold millions of rows.
    static constexpr qsizetype MAX_ROWS = 1'000'000;
    static constexpr qsizetype MAX_ROW_CELLS = 64;
    static constexpr qsizetype MAX_CELLS = 2'000'000;

    /// The rows of a map text.
    static LevelMap parse(QStringView text);
    /// The same for a text from a package: nothing when it holds more rows,
    /// cells in one row or cells in all than the limits above.
    static std::optional<LevelMap> parse_bounded(QStringView text);
    /// `rows` rows of MapRow::WIDTH empty cells: the map of a new level.
    static LevelMap filled(qsizetype rows);
    /// The stored form of a map text: LF line ends, one space between
    /// codes, no blank lines, no line end after the last.
    static QString normalize_map(QStringView raw) { return parse(raw).text(); }
    /// Whether the UTF-8 bytes of a stored map are already its canonical
    /// text and within the limits above, so that parse_bounded would read
    /// them and text() give them back byte for byte, without building the
    /// map. Only ASCII is recognised: a text with any other byte answers
    /// false and is left to the full reading.
    static bool is_canonical_text(QByteArrayView utf8);

    /// The canonical text (see normalize_map).
    QString text() const;
    /// The form the editor saves: every code followed by a space, every
    /// line by a line feed.
    QString editor_text() const;

    /// Number of rows.
    qsizetype size() const { return _row_starts.size(); }
    bool is_empty() const { return _row_starts.isEmpty(); }
    /// Number of cells in all rows together.
    qsizetype cell_count() const { return _cells.size(); }
    qsizetype row_size(qsizetype row) const;
    MapRow row(qsizetype row) const;
    /// An invalid index gives the empty cell.
    CellCode cell(qsizetype row, qsizetype index) const;
    /// The cell of a running cell number (row by row, line by line), the
    /// way play mode numbers them.
    CellCode cell_at(qsizetype number) const;
    /// The first cell number of a row.
    qsizetype row_start(qsizetype row) const { return _row_starts.value(row, _cells.size()); }

    /// False (and nothing changes) when the cell does not exist.
    bool set_cell(qsizetype row, qsizetype index, const CellCode &cell);
    /// The same by running cell number.
    bool set_cell_at(qsizetype number, const CellCode &cell);
    void append_row(const MapRow &row);

    /// A copy of `count` rows from `from` (cut to the rows there are).
    LevelMap rows(qsizetype from, qsizetype count) const;
    /// Puts the rows of `with` in place of `count` rows from `at` (cut to
    /// the rows there are); `at` may be size() to append. False (and
    /// nothing changes) when `at` lies outside.
    bool replace_rows(qsizetype at, qsizetype count, const LevelMap &with);
    /// The rows in a compact form for keeping a copy that is seldom read
    /// (an undo step): the packed cells compressed, tokens that are no code
    /// included.
    QByteArray packed() const;
    /// The rows of `packed()`; nothing for bytes it did not write.
    static std::optional<LevelMap> from_packed(const QByteArray &packed);
    /// Roughly the bytes the cells take, for callers that keep many maps.
    qsizetype byte_size() const;

    /// The index of the last row holding anything but empty cells; 0 when
    /// there is none (the level's `row_count`).
    int row_count() const;
    /// Every cell is a valid code.
    bool is_all_valid() const;
    /// Some cell holds a floor or an obstacle: there is something to play.
    bool has_content() const;

    friend bool operator==(const LevelMap &a, const LevelMap &b);
    friend bool operator!=(const LevelMap &a, const LevelMap &b) { return !(a == b); }

private:
    static constexpr quint64 ODD_BIT = quint64(1) << 63;

    quint64 _pack(const CellCode &cell);
    quint64 _pack_token(QStringView token);
    CellCode _unpack(quint64 packed) const;
    static bool _is_empty_packed(quint64 packed);
    qsizetype _text_size(bool editor) const;
    QString _write(bool editor) const;

    QList<quint64> _cells;        ///< floor << 32 | obstacle, or ODD_BIT | index in _odd
    QList<qsizetype> _row_starts; ///< the first cell of each row
    QStringList _odd;             ///< tokens that are no code, as written
};
