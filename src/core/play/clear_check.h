#pragma once

#include "format/level_event.h"
#include "format/level_map.h"
#include "format/level_settings.h"
#include "format/piece_table.h"

#include <QList>

#include <functional>
#include <memory>
#include <vector>

/// Whether a level can be finished, found by playing it: a search over the
/// steering of the ball through the real simulation (headless, with
/// checkpoints off), advancing every candidate run a few ticks at a time
/// from saved states and keeping one run per distinct ball state. Its cost
/// grows with the rows, not with the ways through them. A run it finds is
/// a solution, and it is replayed from the start before it is returned.
class ClearCheck
{
public:
    /// Lanes run from +3 (the leftmost) to -3, as TrackLayout counts them.
    /// From `tick` on (counted from the start, the first tick being 0) the
    /// ball is steered onto `lane`.
    struct Steer
    {
        int tick = 0;
        int lane = 0;
        friend bool operator==(const Steer &, const Steer &) = default;
    };
    using Solution = std::vector<Steer>;

    /// What keeps every run from getting further.
    enum class Stop {
        None,      ///< a solution was found
        Gap,       ///< a row without floor that no jump clears
        Blocked,   ///< obstacles across every lane the ball can be on
        FloorGone, ///< floor that fell or vanished before the ball got there
        TooLong,   ///< the run outlasted the time any finish can take
        Cancelled, ///< stopped on request
        /// A run finished in the search but not in its replay from the
        /// start: the simulation went back to a state it did not restore
        /// exactly. Never claimed as a solution.
        Unconfirmed,
    };

    struct Result
    {
        bool ok = false; ///< a solution was found and its replay finished
        Solution solution;
        int ticks = 0;        ///< ticks the solution takes to finish
        int furthest_row = 0; ///< the furthest row any run counted as on
        Stop stop = Stop::None;
        /// The row of what stops the ball (the wall, the first row of the
        /// gap, the floor gone); -1 with a solution.
        int stop_row = -1;
        qint64 states = 0; ///< runs advanced by one step
    };

    struct Replay
    {
        bool finished = false;
        int ticks = 0;
        int row = 0; ///< the row the ball counted as on when the run ended
        int jumps = 0; ///< jumps the ball took
    };

    /// Where a replay's ball was on one row: its lane (a fraction between
    /// two lanes while it moves across) and whether it was in the air.
    struct PathPoint
    {
        float lane = 0.0f;
        bool air = false;
    };

    struct Options
    {
        /// Ticks a run goes with one steering before it may change.
        int ticks_per_step = 3;
        /// Most runs kept from one step to the next.
        int beam = 48;
    };

    ClearCheck(const LevelMap &map, const LevelSettings &settings, const QList<LevelEvent> &events,
               std::shared_ptr<const PieceTable> table);

    /// Searches for a solution. `progress(row, rows)` is called now and
    /// then with the furthest row reached; false stops the search.
    Result run(const Options &options, const std::function<bool(int, int)> &progress = {}) const;
    Result run() const { return run(Options()); }
    /// Plays `solution` from the start with checkpoints off, for at most
    /// `max_ticks` ticks (and never past tick_limit).
    Replay replay(const Solution &solution, int max_ticks) const;
    Replay replay(const Solution &solution) const { return replay(solution, tick_limit()); }
    /// The ball's way along the rows as `solution` plays, row 0 first: one
    /// point for each row the ball reached, taken as it first counted as on
    /// the row.
    std::vector<PathPoint> path(const Solution &solution) const;

    /// The pointer x (1280-wide layout) that puts the ball on `lane`.
    static double pointer_for_lane(int lane);
    /// The ticks after which no run can still be going: the level's rows
    /// rolled at its slowest speed, and some.
    int tick_limit() const;

private:
    LevelMap _map;
    LevelSettings _settings;
    QList<LevelEvent> _events;
    std::shared_ptr<const PieceTable> _table;
};
