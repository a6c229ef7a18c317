#pragma once

#include "format/map_row.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>

class CellModel;

/// The picture of a whole level that the overview strip beside the grid
/// shows: the last row at the top, row 0 at the bottom as in the grid, one
/// band of pixels per lane coloured by the cell's floor kind with its
/// obstacle kind over the band's middle, a column of event marks on the
/// right and, when play sets them, a line at every checkpoint.
///
/// The picture is as tall as the strip, not as the level: a line of pixels
/// stands for as many rows as fall on it (an obstacle in any of them shows,
/// else a floor), and a short level's rows take several lines each. It
/// follows the model: a changed cell redraws the lines of its rows only;
/// rows put in or taken out, and a new level, redraw it all.
class OverviewImage : public QObject
{
    Q_OBJECT
public:
    /// Pixels per lane band, and the width of the event column.
    static constexpr int LANE_PX = 8;
    static constexpr int MARK_PX = 6;
    /// The columns: checkpoints, then the lanes, then the event marks.
    static constexpr int CHECKPOINT_PX = 3;
    static constexpr int LANES_X = CHECKPOINT_PX;
    static constexpr int MARKS_X = LANES_X + MapRow::WIDTH * LANE_PX;
    static constexpr int STRIP_WIDTH = MARKS_X + MARK_PX;
    /// The empty floor (a hole) and the event and checkpoint marks.
    static constexpr QRgb HOLE_COLOUR = 0xff0b0e1c;
    static constexpr QRgb EVENT_COLOUR = 0xffff5fa8;
    static constexpr QRgb CHECKPOINT_COLOUR = 0xff7fe0ff;

    explicit OverviewImage(const CellModel *cells, QObject *parent = nullptr);

    /// The strip's height in pixels; the picture is redrawn at it.
    void set_height(int pixels);
    /// The picture's size as image() gives it, asked for or not yet.
    int height() const { return _height; }
    int width() const { return _height > 0 ? STRIP_WIDTH : 0; }
    /// The rows holding events (any order, repeats allowed).
    void set_event_rows(const QList<int> &rows);
    /// Every `step` rows a checkpoint line; 0 draws none.
    void set_checkpoint_step(int step);

    /// The picture, with the lines that changed since it was last asked
    /// for drawn now: a stroke of many cells costs one drawing a frame.
    const QImage &image() const;
    /// The rows the picture shows: the level's.
    qsizetype row_count() const;
    /// The level row drawn at pixel line `y` (clamped); -1 with no rows.
    qsizetype row_at(double y) const;
    /// The top edge of a row's lines: where row `row + 1` ends.
    double y_of_row(qsizetype row) const;
    /// Lines painted when the picture was last brought up to date, for the
    /// tests that keep updates small.
    int last_drawn_lines() const { return _last_drawn; }

    /// The colour a floor or obstacle kind has on the strip: its palette
    /// icon's mean colour, or one made from the code when it has none.
    QRgb floor_colour(quint32 code) const;
    QRgb obstacle_colour(quint32 code) const;

signals:
    void changed();

private:
    /// Marks the whole picture, or the lines showing rows `low` .. `high`,
    /// to be drawn again.
    void _draw_all();
    void _draw_rows(qsizetype low, qsizetype high);
    void _draw_line(int y) const;
    void _flush() const;
    /// Grid positions first .. last (as the model announces them) as rows.
    void _on_positions_changed(int first, int last);
    static QRgb _icon_colour(const QString &path, quint32 code);

    const CellModel *_cells;
    int _height = 0;
    QList<int> _event_rows; ///< sorted, unique
    int _checkpoint_step = 0;
    // The picture and what of it waits to be drawn; brought up to date
    // when read, hence mutable.
    mutable QImage _image;
    mutable int _first_dirty = 0;  ///< lines first .. last wait; none when first > last
    mutable int _last_dirty = -1;
    mutable int _last_drawn = 0;
    mutable QHash<quint32, QRgb> _floor_colours;
    mutable QHash<quint32, QRgb> _obstacle_colours;
};
