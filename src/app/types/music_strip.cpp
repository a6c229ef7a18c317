/*
 * Draws a level's music against its rows: loudness as horizontal lines around the middle, beats as
 * lines across, and the listening position. Rows and time both grow upwards, so row_at_y turns y
 * into a row and the RowTime mapping turns that into seconds, with the way back used for beats.
 * The strip keeps no audio data: paint reads it from the EditorMusic on each call, and the setters
 * and that object's signals only ask for a repaint.
 */
#include "music_strip.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor PEAK_COLOR(90, 170, 255, 110);
const QColor RMS_COLOR(120, 200, 255, 230);
const QColor BAR_LINE(255, 214, 102, 235);
const QColor BEAT_LINE(255, 214, 102, 110);
const QColor LISTEN_LINE(255, 90, 120, 255);

} // namespace

MusicStrip::MusicStrip(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setOpaquePainting(false);
    // Painted straight into a texture on OpenGL (an image uploaded each
    // frame otherwise): the strip repaints with every scrolled frame.
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
    connect(this, &MusicStrip::view_changed, this, [this] { update(); });
}

void MusicStrip::set_music(EditorMusic *music)
{
    if (_music == music)
        return;
    // Without this the former music would go on repainting the strip, and setting it again later
    // would connect its signals twice.
    if (_music)
        disconnect(_music, nullptr, this, nullptr);
    _music = music;
    if (_music) {
        const auto redraw = [this] { update(); };
        connect(_music, &EditorMusic::analysis_changed, this, redraw);
        connect(_music, &EditorMusic::mapping_changed, this, redraw);
        connect(_music, &EditorMusic::listen_row_changed, this, redraw);
        connect(_music, &EditorMusic::listening_changed, this, redraw);
    }
    emit music_changed();
    update();
}

void MusicStrip::set_top_edge(double v)
{
    if (v == _top_edge)
        return;
    _top_edge = v;
    emit view_changed();
}

void MusicStrip::set_row_height(double v)
{
    // Clamped before the comparison, so row_at_y never divides by zero and a second value below 1
    // counts as no change.
    v = std::max(1.0, v);
    if (v == _row_height)
        return;
    _row_height = v;
    emit view_changed();
}

void MusicStrip::set_lines_only(bool v)
{
    if (v == _lines_only)
        return;
    _lines_only = v;
    emit view_changed();
}

double MusicStrip::row_at_y(double y) const
{
    // A row's centre lies half a row above its bottom edge.
    return _top_edge - y / _row_height - 0.5;
}

double MusicStrip::y_of_row(double row) const
{
    // The inverse of row_at_y: with a top edge of 10 and rows 70 high, row 9 has its centre at y
    // 35, and y 35 gives row 9.
    return (_top_edge - (row + 0.5)) * _row_height;
}

void MusicStrip::paint(QPainter *painter)
{
    if (!_music)
        return;
    const RowTime &map = _music->row_time();
    if (const MusicAnalysis *a = _music->analysis()) {
        if (!_lines_only)
            _paint_waveform(painter, *a, map);
        _paint_beats(painter, *a, map);
    }
    if (_music->listening()) {
        const double y = y_of_row(_music->listen_row());
        // The line is 3 pixels thick, so it still shows in part when its centre is just outside
        // the strip.
        if (y >= -2.0 && y <= height() + 2.0)
            painter->fillRect(QRectF(0.0, y - 1.5, width(), 3.0), LISTEN_LINE);
    }
}

void MusicStrip::_paint_waveform(QPainter *painter, const MusicAnalysis &a, const RowTime &map)
{
    // One line of pixels at a time from the top, each the loudness of the
    // seconds its rows cover.
    const int h = int(std::ceil(height()));
    const double mid = width() / 2.0;
    const double half = width() / 2.0 - 2.0;
    QVector<QLineF> peaks;
    QVector<QLineF> levels;
    peaks.reserve(h);
    levels.reserve(h);
    double later = map.seconds_at_row(row_at_y(0.0));
    for (int y = 0; y < h; ++y) {
        const double earlier = map.seconds_at_row(row_at_y(y + 1.0));
        if (later > 0.0 && earlier < a.seconds) {
            const MusicEnvelope::Level level = a.envelope.level_between(std::max(0.0, earlier), later);
            const double py = y + 0.5;
            if (level.peak > 0.0)
                peaks.append(QLineF(mid - half * level.peak, py, mid + half * level.peak, py));
            if (level.rms > 0.0)
                levels.append(QLineF(mid - half * level.rms, py, mid + half * level.rms, py));
        }
        // Each line ends where the next begins, so no stretch of time is skipped or counted twice.
        later = earlier;
    }
    painter->setPen(QPen(PEAK_COLOR, 1.0));
    painter->drawLines(peaks);
    painter->setPen(QPen(RMS_COLOR, 1.0));
    painter->drawLines(levels);
}

void MusicStrip::_paint_beats(QPainter *painter, const MusicAnalysis &a, const RowTime &map)
{
    const double from = map.seconds_at_row(row_at_y(height()));
    const double to = map.seconds_at_row(row_at_y(0.0));
    // The binary search needs the beats in ascending order, and so does the early end of the loop.
    const auto first = std::lower_bound(a.beats.begin(), a.beats.end(), from);
    for (auto b = first; b != a.beats.end() && *b <= to; ++b) {
        // A bar begins every fourth beat of the stretch of tempo the beat
        // belongs to, counted from its first.
        bool strong = false;
        for (const MusicAnalysis::TempoSpan &span : a.tempo) {
            // Rounding forgives a beat slightly off the tempo: with first_beat 2.0 and period 0.5,
            // a beat at 4.02 gives 4.04, so n is 4 and the line is strong. A beat in no span stays
            // weak.
            const double n = std::round((*b - span.first_beat) / span.period);
            if (n >= 0 && n < span.beats) {
                strong = qint64(n) % BEATS_PER_BAR == 0;
                break;
            }
        }
        const double y = y_of_row(map.row_at_seconds(*b));
        painter->fillRect(QRectF(0.0, y - (strong ? 1.0 : 0.5), width(), strong ? 2.0 : 1.0),
                          strong ? BAR_LINE : BEAT_LINE);
    }
}
