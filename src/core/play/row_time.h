#pragma once

#include "format/level_event.h"
#include "format/level_settings.h"

#include <QList>

#include <vector>

/// Where the ball is when, for a level: rows to seconds of the run (and of
/// its music, which starts with it) and back, through the level's speed and
/// its "speed" events. The speeds change where the simulation changes them:
/// an event runs at the end of the first tick on which the ball counts as on
/// its row (half a row before the row's centre), so the mapping follows the
/// run tick for tick. Jumps are not part of it: a landing puts the ball back
/// by less than a tick's roll, which a level's rows do not show.
class RowTime
{
public:
    /// From `distance` (scene units rolled) on, reached `seconds` into the
    /// run, the ball rolls at `speed` units per second.
    struct Span
    {
        double distance = 0.0;
        double seconds = 0.0;
        double speed = LevelSettings::DEFAULT_SPEED;
    };

    RowTime();
    RowTime(const LevelSettings &settings, const QList<LevelEvent> &events);

    /// Seconds into the run when the ball is at the centre of `row` (a
    /// fractional row lies between); before row 0 at the first speed.
    double seconds_at_row(double row) const;
    /// The (fractional) row the ball is at `seconds` into the run.
    double row_at_seconds(double seconds) const;
    double seconds_at_distance(double distance) const;
    double distance_at_seconds(double seconds) const;
    /// Speed in force at `row`, units per second.
    double speed_at_row(double row) const;

    /// The spans in order, the first from distance 0; never empty.
    const std::vector<Span> &spans() const { return _spans; }

private:
    const Span &_span_at_distance(double distance) const;
    const Span &_span_at_seconds(double seconds) const;

    std::vector<Span> _spans;
};
