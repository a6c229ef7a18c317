/*
 * Turns a level map into a small image with one look per byte. draw has cell_looks find the look
 * of each cell, asks layout_for how many strips suit the row count, and fills the pixel lines from
 * the bottom up; png passes those bytes to PngWriter with the palette. A look's number is both the
 * stored pixel and its rank, because the greater one wins where rows share a line, so reordering
 * the looks changes pictures.
 */
#include "level_picture.h"

#include "map_row.h"
#include "png_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

constexpr int LANES = MapRow::WIDTH;
constexpr int INNER_W = LevelPicture::WIDTH - 2 * LevelPicture::MARGIN;
constexpr int INNER_H = LevelPicture::HEIGHT - 2 * LevelPicture::MARGIN;

// Each cell's look, LANES per row. Codes repeat all over a level, so each
// distinct pair of codes asks the table once.
QByteArray cell_looks(const LevelMap &map, const PieceTable &pieces)
{
    const qsizetype rows = map.size();
    QByteArray out(rows * LANES, char(PieceLook::NONE));
    std::unordered_map<quint64, char> known;
    quint64 last_key = ~quint64(0);
    char last_look = char(PieceLook::NONE);
    for (qsizetype r = 0; r < rows; ++r) {
        const qsizetype start = map.row_start(r);
        // A short row leaves its remaining lanes at NONE, and cells beyond LANES are ignored, so a
        // line of `out` is never overrun.
        const int lanes = int(std::min<qsizetype>(map.row_size(r), LANES));
        char *line = out.data() + r * LANES;
        for (int lane = 0; lane < lanes; ++lane) {
            const CellCode cell = map.cell_at(start + lane);
            if (!cell.is_valid())
                continue; // a token that is no code shows as empty space
            // The floor goes in the upper half: floor 1 with obstacle 2 gives 0x100000002, and the
            // swapped pair gets another key.
            const quint64 key = quint64(cell.floor()) << 32 | cell.obstacle();
            // Runs of equal cells skip even the hash lookup.
            if (key != last_key) {
                auto it = known.find(key);
                if (it == known.end()) {
                    // No floor, no obstacle: play mode builds neither.
                    const PieceLook::Look floor = PieceLook::of_floor(pieces.floor(cell.floor()));
                    const PieceLook::Look block =
                        floor == PieceLook::NONE ? PieceLook::NONE : PieceLook::of_obstacle(pieces.obstacle(cell.obstacle()));
                    it = known.emplace(key, char(block != PieceLook::NONE ? block : floor)).first;
                }
                last_key = key;
                last_look = it->second;
            }
            line[lane] = last_look;
        }
    }
    return out;
}

} // namespace

LevelPicture::LevelPicture() : _looks(qsizetype(WIDTH) * HEIGHT, char(PieceLook::NONE)) {}

LevelPicture::Layout LevelPicture::layout_for(qsizetype rows)
{
    Layout best;
    best.rows_per_strip = int(std::max<qsizetype>(rows, 0));
    best.cell_width = INNER_W / LANES;
    best.pitch = INNER_W;
    if (rows <= 0) {
        best.left = MARGIN;
        return best;
    }
    // The strip count whose cells come nearest to square.
    double best_score = HUGE_VAL;
    // Each strip needs at least one pixel per lane and one for the gap, which bounds the count.
    // With seven lanes and 1,000 rows, 15 strips win: pitch 20, cells 2 wide and 168/67, about
    // 2.5, high.
    for (int strips = 1; strips <= INNER_W / (LANES + 1) && strips <= rows; ++strips) {
        const int pitch = INNER_W / strips;
        const int cell_width = strips == 1 ? INNER_W / LANES : (pitch - 1) / LANES;
        if (cell_width < 1)
            break;
        // Rounded up so that no row is left over: 1,000 rows in 15 strips make 67 each, with 62 in
        // the last.
        const qsizetype per_strip = (rows + strips - 1) / strips;
        const double cell_height = double(INNER_H) / double(per_strip);
        // The logarithm rates twice too wide and twice too tall as equally bad. On a tie the
        // strict comparison below keeps fewer strips.
        const double score = std::abs(std::log(double(cell_width) / cell_height));
        if (score < best_score) {
            best_score = score;
            best.strips = strips;
            best.rows_per_strip = int(per_strip);
            best.cell_width = cell_width;
            best.pitch = pitch;
        }
    }
    // The slack after the last strip is taken off, so only visible pixels are centred: 15 * 20 - 6
    // = 294 of 308, which puts the left edge at 6 + 7 = 13.
    const int used = best.strips * best.pitch - (best.pitch - LANES * best.cell_width);
    best.left = MARGIN + (INNER_W - used) / 2;
    return best;
}

LevelPicture LevelPicture::draw(const LevelMap &map, const PieceTable &pieces)
{
    LevelPicture out;
    const qsizetype rows = map.size();
    if (rows == 0)
        return out;
    const QByteArray looks = cell_looks(map, pieces);
    const Layout layout = layout_for(rows);
    const qsizetype per_strip = layout.rows_per_strip;
    // Fewer rows than pixel lines: every row gets the same whole number of
    // lines, the strips centred; more: each line takes the strongest look
    // of the rows it stands for.
    const int row_lines = per_strip <= INNER_H ? int(INNER_H / per_strip) : 0;
    const int lines = row_lines > 0 ? int(row_lines * per_strip) : INNER_H;
    const int bottom = MARGIN + (INNER_H - lines) / 2 + lines; // one past the lowest line
    char *pixels = out._looks.data();
    for (int strip = 0; strip < layout.strips; ++strip) {
        const qsizetype first = qsizetype(strip) * per_strip;
        const qsizetype end = std::min(rows, first + per_strip);
        const int x0 = layout.left + strip * layout.pitch;
        for (int line = 0; line < lines; ++line) {
            qsizetype from = 0;
            qsizetype to = 0;
            if (row_lines > 0) {
                from = first + line / row_lines;
                to = from + 1;
            } else {
                from = first + qsizetype(line) * per_strip / INNER_H;
                to = first + qsizetype(line + 1) * per_strip / INNER_H;
            }
            // The last strip can be short, or empty when rounding up let the earlier ones take
            // every row; its remaining lines stay NONE.
            if (from >= end)
                break;
            to = std::min(to, end);
            char lane_looks[LANES] = {};
            for (qsizetype r = from; r < to; ++r) {
                const char *cells = looks.constData() + r * LANES;
                for (int lane = 0; lane < LANES; ++lane)
                    lane_looks[lane] = std::max(lane_looks[lane], cells[lane]);
            }
            char *row_pixels = pixels + qsizetype(bottom - 1 - line) * WIDTH + x0;
            for (int lane = 0; lane < LANES; ++lane)
                std::memset(row_pixels + lane * layout.cell_width, lane_looks[lane], size_t(layout.cell_width));
        }
    }
    return out;
}

PieceLook::Look LevelPicture::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT)
        return PieceLook::NONE;
    return PieceLook::Look(_looks.at(qsizetype(y) * WIDTH + x));
}

QByteArray LevelPicture::png() const
{
    const auto &colours = PieceLook::colours();
    return PngWriter::indexed(WIDTH, HEIGHT, _looks, QList<quint32>(colours.begin(), colours.end()));
}
