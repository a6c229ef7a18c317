#include "play/row_time.h"

#include "format/track_geometry.h"
#include "play/event_value.h"
#include "play/play_controller.h"

#include <algorithm>
#include <cmath>

namespace {

/// Ticks stepped one by one between two speed changes, as the simulation
/// adds them up; beyond this (speeds far below any level's) the gap is
/// crossed in one multiplication, which may differ in the last bits.
constexpr double MAX_STEPPED_TICKS = 2.0e6;

} // namespace

RowTime::RowTime() : _spans{Span{}} {}

RowTime::RowTime(const LevelSettings &settings, const QList<LevelEvent> &events)
{
    const double dt = PlayController::TICK;
    double speed = settings.playable_speed();
    _spans.push_back({0.0, 0.0, speed});
    // The simulation's own sums: the map moves first in a tick, then the
    // ball reads its row (halves rounded away from zero) and runs the
    // events up to it. Nothing is checked before the first tick.
    double map_z = 0.0;
    qint64 tick = 0;
    const auto row_now = [&map_z] { return int(std::round(-map_z / TrackGeometry::CELL_SIZE)); };
    for (const LevelEvent &event : LevelEvent::read_events(events)) {
        if (event.type() != LevelEvent::TYPE_SPEED)
            continue;
        const double value = EventValue::real(event.value());
        if (!LevelSettings::is_playable_speed(value))
            continue; // play mode ignores it too
        if (tick == 0 || row_now() < event.row()) {
            const double step = speed * dt;
            const double ahead = (TrackGeometry::CELL_SIZE * (event.row() - 0.5) + map_z) / step;
            if (ahead > MAX_STEPPED_TICKS) {
                const double skip = std::floor(ahead) - 2.0;
                map_z -= skip * step;
                tick += qint64(skip);
            }
            do {
                map_z -= speed * dt;
                ++tick;
            } while (row_now() < event.row());
        }
        if (value == speed)
            continue;
        speed = value;
        const Span span{-map_z, double(tick) * dt, speed};
        if (_spans.back().distance == span.distance)
            _spans.back() = span; // several events in one tick: the last one holds
        else
            _spans.push_back(span);
    }
}

const RowTime::Span &RowTime::_span_at_distance(double distance) const
{
    const auto after = std::upper_bound(_spans.begin() + 1, _spans.end(), distance,
                                        [](double d, const Span &s) { return d < s.distance; });
    return *(after - 1);
}

const RowTime::Span &RowTime::_span_at_seconds(double seconds) const
{
    const auto after = std::upper_bound(_spans.begin() + 1, _spans.end(), seconds,
                                        [](double t, const Span &s) { return t < s.seconds; });
    return *(after - 1);
}

double RowTime::seconds_at_distance(double distance) const
{
    const Span &s = _span_at_distance(distance);
    return s.seconds + (distance - s.distance) / s.speed;
}

double RowTime::distance_at_seconds(double seconds) const
{
    const Span &s = _span_at_seconds(seconds);
    return s.distance + (seconds - s.seconds) * s.speed;
}

double RowTime::seconds_at_row(double row) const
{
    return seconds_at_distance(TrackGeometry::CELL_SIZE * row);
}

double RowTime::row_at_seconds(double seconds) const
{
    return distance_at_seconds(seconds) / TrackGeometry::CELL_SIZE;
}

double RowTime::speed_at_row(double row) const
{
    return _span_at_distance(TrackGeometry::CELL_SIZE * row).speed;
}
