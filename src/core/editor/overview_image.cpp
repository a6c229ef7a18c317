/*
 * Paints the whole level as a narrow strip, row 0 at the bottom and the lanes side by side, with
 * checkpoints marked on the left and events on the right. Model signals and setters paint nothing
 * themselves: they widen a range of dirty pixel lines and emit `changed`. The painting happens
 * when `image` is called, which has `_flush` redraw just that range. Rows are scaled to the
 * strip's height, so one line may stand for many rows or one row may fill several lines. Colours
 * are worked out once per code and then cached.
 */
#include "overview_image.h"

#include "editor/cell_model.h"
#include "format/map_row.h"

#include <QColor>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Fills the strip of an empty level, the line between lanes and the margins where nothing is
// marked.
constexpr QRgb GAP_COLOUR = 0xff05060d;

} // namespace

OverviewImage::OverviewImage(const CellModel *cells, QObject *parent) : QObject(parent), _cells(cells)
{
    connect(cells, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                // Labels, tints and names change nothing drawn here.
                if (roles.isEmpty() || roles.contains(CellModel::CodeRole))
                    _on_positions_changed(from.row(), to.row());
            });
    connect(cells, &QAbstractItemModel::modelReset, this, [this] { _draw_all(); });
    connect(cells, &QAbstractItemModel::layoutChanged, this, [this] { _draw_all(); });
    // A paste announces the rows that went and those that came: the
    // picture is drawn once, after both.
    connect(cells, &QAbstractItemModel::rowsRemoved, this, [this] { _draw_all(); });
    connect(cells, &QAbstractItemModel::rowsInserted, this, [this] { _draw_all(); });
}

void OverviewImage::set_height(int pixels)
{
    pixels = std::clamp(pixels, 0, 16384);
    if (pixels == _height)
        return;
    _height = pixels;
    _draw_all();
}

void OverviewImage::set_event_rows(const QList<int> &rows)
{
    // `_draw_line` searches this list by bisection, so it must be sorted. Dropping duplicates also
    // lets the same rows in another order compare equal: {7, 3, 7} becomes {3, 7}.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted == _event_rows)
        return;
    _event_rows = sorted;
    _draw_all();
}

void OverviewImage::set_checkpoint_step(int step)
{
    // Zero or less turns the checkpoint marks off.
    step = std::max(0, step);
    if (step == _checkpoint_step)
        return;
    _checkpoint_step = step;
    _draw_all();
}

qsizetype OverviewImage::row_count() const
{
    return _cells->map().size();
}

// Gives -1 for an empty level and 0 when the strip has no height; a y outside the strip gives the
// nearest end row. With 100 rows on 200 pixels, y 0 is row 99 and y 199 is row 0.
qsizetype OverviewImage::row_at(double y) const
{
    const qsizetype rows = _cells->map().size();
    if (rows == 0 || _height <= 0)
        return rows == 0 ? -1 : 0;
    const auto from_top = qsizetype(std::floor(y * double(rows) / _height));
    return rows - 1 - std::clamp<qsizetype>(from_top, 0, rows - 1);
}

// The upper edge of the row, the inverse of `row_at`: with 100 rows on 200 pixels, row 0 starts at
// 198.
double OverviewImage::y_of_row(qsizetype row) const
{
    const qsizetype rows = _cells->map().size();
    if (rows == 0)
        return 0;
    return double(rows - 1 - std::clamp<qsizetype>(row, 0, rows - 1)) * _height / double(rows);
}

QRgb OverviewImage::_icon_colour(const QString &path, quint32 code)
{
    // An empty or unreadable path yields a null image that stays null through both conversions, so
    // one test afterwards is enough.
    const QImage icon = QImage(path).scaled(24, 24).convertToFormat(QImage::Format_RGB32);
    if (!icon.isNull()) {
        // The piece's own colour: the mean of the picture's lit pixels, so
        // the dark ground the icons are drawn on does not dull it.
        qint64 sum[3] = {};
        qint64 lit = 0;
        for (int y = 0; y < icon.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(icon.constScanLine(y));
            for (int x = 0; x < icon.width(); ++x) {
                if (qGray(line[x]) < 70)
                    continue;
                sum[0] += qRed(line[x]);
                sum[1] += qGreen(line[x]);
                sum[2] += qBlue(line[x]);
                ++lit;
            }
        }
        // A picture with no lit pixel has no mean to divide out and falls through to the computed
        // colour.
        if (lit > 0)
            return qRgb(int(sum[0] / lit), int(sum[1] / lit), int(sum[2] / lit));
    }
    // No picture: a colour of its own, the same every time.
    const int hue = int((code * 2654435761u) >> 16) % 360;
    // The product wraps at 32 bits and its upper half picks the hue, which sets neighbouring codes
    // apart: code 1 gives hue 183, code 2 gives 350.
    return QColor::fromHsv(hue, 170, 220).rgb();
}

QRgb OverviewImage::floor_colour(quint32 code) const
{
    if (code == CellCode::EMPTY_FLOOR)
        return HOLE_COLOUR;
    // Painting asks for a colour per lane and line, so the icon is loaded only the first time its
    // code turns up.
    auto it = _floor_colours.constFind(code);
    if (it == _floor_colours.cend()) {
        const QString file = _cells->floor_icon(code);
        const QString path = file.isEmpty() ? QString() : CellModel::ICON_DIR + u"floor/"_s + file;
        it = _floor_colours.insert(code, _icon_colour(path, code));
    }
    return *it;
}

QRgb OverviewImage::obstacle_colour(quint32 code) const
{
    auto it = _obstacle_colours.constFind(code);
    if (it == _obstacle_colours.cend()) {
        const QString file = _cells->obstacle_icon(code);
        const QString path = file.isEmpty() ? QString() : CellModel::ICON_DIR + u"obstacle/"_s + file;
        // Obstacles are drawn bright and warm over the floors' colours,
        // so the two never read as one another.
        QColor c = QColor::fromRgb(_icon_colour(path, code ^ 0x5a5a5a5au));
        // A grey has no hue and reports -1, which becomes 20. A mean of (120, 120, 120) thus turns
        // into hue 20, saturation 150, value 230.
        c = QColor::fromHsv(c.hsvHue() < 0 ? 20 : c.hsvHue(), std::max(c.hsvSaturation(), 150),
                            std::max(c.value(), 230));
        it = _obstacle_colours.insert(code, c.rgb());
    }
    return *it;
}

void OverviewImage::_draw_all()
{
    // Without a height this gives 0 to -1, the empty range.
    _first_dirty = 0;
    _last_dirty = _height - 1;
    emit changed();
}

void OverviewImage::_draw_rows(qsizetype low, qsizetype high)
{
    const qsizetype rows = _cells->map().size();
    if (_height <= 0 || rows == 0)
        return;
    low = std::clamp<qsizetype>(low, 0, rows - 1);
    high = std::clamp<qsizetype>(high, low, rows - 1);
    // Rows counted from the top: a line y shows those from y·rows/height on.
    const qint64 top = rows - 1 - high;
    const qint64 bottom = rows - 1 - low;
    const int first = int(std::clamp<qint64>(top * _height / rows, 0, _height - 1));
    const int last = int(std::clamp<qint64>((bottom + 1) * _height / rows, 0, _height - 1));
    // An empty range is replaced, not widened, because its resting start of 0 would pull the range
    // up to the top. Two changes far apart also redraw what lies between them.
    if (_first_dirty > _last_dirty) {
        _first_dirty = first;
        _last_dirty = last;
    } else {
        _first_dirty = std::min(_first_dirty, first);
        _last_dirty = std::max(_last_dirty, last);
    }
    emit changed();
}

const QImage &OverviewImage::image() const
{
    _flush();
    return _image;
}

void OverviewImage::_flush() const
{
    if (_height <= 0) {
        _image = QImage();
        _first_dirty = 0;
        _last_dirty = -1;
        return;
    }
    // A new image starts with undefined pixels, so each line has to be drawn.
    if (_image.width() != STRIP_WIDTH || _image.height() != _height) {
        _image = QImage(STRIP_WIDTH, _height, QImage::Format_RGB32);
        _first_dirty = 0;
        _last_dirty = _height - 1;
    }
    if (_first_dirty > _last_dirty)
        return;
    const int first = std::max(0, _first_dirty);
    const int last = std::min(_height - 1, _last_dirty);
    // `_draw_line` needs at least one row, so an empty level is filled here instead.
    if (_cells->map().is_empty()) {
        _image.fill(GAP_COLOUR);
    } else {
        for (int y = first; y <= last; ++y)
            _draw_line(y);
    }
    _last_drawn = last - first + 1;
    _first_dirty = 0;
    _last_dirty = -1;
}

void OverviewImage::_draw_line(int y) const
{
    const LevelMap &map = _cells->map();
    const qint64 rows = map.size();
    // The rows this line stands for, counted from the top; at least one.
    const qint64 t0 = std::min<qint64>(qint64(y) * rows / _height, rows - 1);
    const qint64 t1 = std::max(t0, std::min<qint64>((qint64(y + 1) * rows + _height - 1) / _height - 1, rows - 1));
    const qsizetype low = rows - 1 - t1;
    const qsizetype high = rows - 1 - t0;

    quint32 floors[MapRow::WIDTH] = {};
    quint32 obstacles[MapRow::WIDTH];
    std::fill(std::begin(obstacles), std::end(obstacles), CellCode::EMPTY_OBSTACLE);
    for (qsizetype r = low; r <= high; ++r) {
        const qsizetype start = map.row_start(r);
        // Cells beyond the strip's lanes are skipped, and lanes a short row lacks keep their
        // starting values.
        const int lanes = int(std::min<qsizetype>(map.row_size(r), MapRow::WIDTH));
        for (int lane = 0; lane < lanes; ++lane) {
            const CellCode cell = map.cell_at(start + lane);
            // The first obstacle found from the lowest row up wins, so a single one among many
            // rows still shows.
            if (obstacles[lane] == CellCode::EMPTY_OBSTACLE && cell.obstacle() != CellCode::EMPTY_OBSTACLE)
                obstacles[lane] = cell.obstacle();
            if (floors[lane] == CellCode::EMPTY_FLOOR)
                floors[lane] = cell.floor();
        }
    }

    auto *line = reinterpret_cast<QRgb *>(_image.scanLine(y));
    bool checkpoint = false;
    if (_checkpoint_step > 0) {
        // Some multiple of the step above row 0 lies in low..high.
        const qsizetype next = ((std::max<qsizetype>(low, 1) + _checkpoint_step - 1) / _checkpoint_step)
            * _checkpoint_step;
        // With step 50 and rows 98 to 101, the next multiple is 100 and the line is marked.
        // Starting from at least 1 keeps row 0 from counting.
        checkpoint = next <= high;
    }
    std::fill(line, line + LANES_X, checkpoint ? CHECKPOINT_COLOUR : GAP_COLOUR);
    for (int lane = 0; lane < MapRow::WIDTH; ++lane) {
        QRgb *band = line + LANES_X + lane * LANE_PX;
        const QRgb floor = floor_colour(floors[lane]);
        std::fill(band, band + LANE_PX - 1, floor);
        band[LANE_PX - 1] = GAP_COLOUR;
        // The obstacle is inset so that two pixels of floor stay visible on either side of it.
        if (obstacles[lane] != CellCode::EMPTY_OBSTACLE && obstacles[lane] != 0)
            std::fill(band + 2, band + LANE_PX - 3, obstacle_colour(obstacles[lane]));
    }
    // Finds the first event row not below `low`; it counts only if it is also within `high`.
    // Events at 10 and 40 leave rows 12 to 20 unmarked.
    const auto mark = std::lower_bound(_event_rows.cbegin(), _event_rows.cend(), int(low));
    const bool event = mark != _event_rows.cend() && *mark <= high;
    std::fill(line + MARKS_X, line + STRIP_WIDTH, event ? EVENT_COLOUR : GAP_COLOUR);
}

void OverviewImage::_on_positions_changed(int first, int last)
{
    // Model positions run from the top of the level down, so the first one gives the highest row.
    // When either end has no row, the whole strip is marked instead.
    const qsizetype top = _cells->row_of(_cells->number_at(first));
    const qsizetype bottom = _cells->row_of(_cells->number_at(last));
    if (top < 0 || bottom < 0) {
        _draw_all();
        return;
    }
    _draw_rows(bottom, top);
}
