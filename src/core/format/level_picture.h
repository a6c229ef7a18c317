#pragma once

#include "level_map.h"
#include "piece_look.h"
#include "piece_table.h"

#include <QByteArray>

/// A level's picture: its whole track seen from above, cut into strips laid
/// side by side (the first row at the bottom of the leftmost strip), each
/// cell in the colour of its piece (PieceLook). Where there are more rows
/// than pixels, one pixel line stands for several rows and shows the piece
/// that matters most among them, so no obstacle drops out. Drawn from the
/// map and the item table alone, without fonts or smoothing: the same level
/// gives the same bytes in the program and on the site.
class LevelPicture
{
public:
    static constexpr int WIDTH = 320;
    static constexpr int HEIGHT = 180;
    /// Space kept clear around the strips.
    static constexpr int MARGIN = 6;

    /// An empty picture: every pixel NONE.
    LevelPicture();
    /// The picture of `map` with the pieces of `pieces`.
    static LevelPicture draw(const LevelMap &map, const PieceTable &pieces);
    /// The same as a PNG (PngWriter), ready to store or send.
    static QByteArray png_of(const LevelMap &map, const PieceTable &pieces) { return draw(map, pieces).png(); }

    PieceLook::Look at(int x, int y) const;
    /// WIDTH × HEIGHT looks, top line first.
    const QByteArray &looks() const { return _looks; }
    QByteArray png() const;

    /// How the strips were laid out, for tests and for callers placing
    /// something on the picture.
    struct Layout
    {
        int strips = 1;
        int rows_per_strip = 0;
        int cell_width = 0;  ///< pixels per lane
        int pitch = 0;       ///< pixels from one strip's left edge to the next
        int left = 0;        ///< the first strip's left edge
    };
    static Layout layout_for(qsizetype rows);

private:
    QByteArray _looks;
};
