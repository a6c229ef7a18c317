#include "clear_check.h"

#include "format/track_geometry.h"
#include "play/row_time.h"
#include "play/play_controller.h"
#include "play/player.h"
#include "play/run_snapshot.h"
#include "play/track_layout.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

constexpr int HALF_LANES = TrackLayout::LANES / 2;
// A run that reports progress does so about this often, in steps.
constexpr int PROGRESS_STEPS = 256;
// Rows ahead of the ball whose floors tell runs apart: as far as a touch
// of the ball makes floors fall (a collapsing group can reach further; two
// runs told apart by it alone are rare and only cost a missed search).
constexpr int KEY_ROWS_AHEAD = 12;

// A run of the level as the player would start it, but with checkpoints
// off and no effects (they change nothing the ball meets).
void open_run(PlayController &c, const LevelMap &map, const LevelSettings &settings,
              const QList<LevelEvent> &events, const std::shared_ptr<const PieceTable> &table)
{
    c.set_pieces(table);
    RunSettings run;
    run.checkpoints = false;
    run.effects = false;
    c.set_run_settings(run);
    c.open_level(map, settings, events, false);
    c.player()->set_pointer_x(ClearCheck::pointer_for_lane(0));
    c._on_play_start();
    c.player()->_on_start();
}

// One search node: where its run stands and how it got there.
struct Node
{
    RunSnapshot run;
    int tree = -1; ///< its entry in the tree of steps
};

// A step taken: the lane steered onto and the step before it.
struct TreeStep
{
    int parent = -1;
    qint8 lane = 0;
};

// What makes two runs the same for what follows: the ball's state,
// quantised, and what has happened to the floors near it. Read off the
// live run, so a run found twice is never saved.
quint64 run_key(const PlayController &c, int lane)
{
    const Player &b = *c.player();
    quint64 h = 1469598103934665603ull;
    const auto mix = [&h](qint64 v) {
        h ^= quint64(v);
        h *= 1099511628211ull;
    };
    mix(lane);
    mix(std::llround(b.z * 16.0));
    mix(std::llround(b.position.y() * 16.0));
    mix(std::llround(b.velocity.y() * 2.0));
    mix(b.is_jumping ? 1 : 0);
    mix(b.is_jumping ? std::llround(b.jump_target_z) : 0);
    mix(std::llround(b.rolling_speed * 64.0));
    // The rows the ball can still meet, as far as anything has changed.
    const int row = b.current_row();
    const int first = std::max(0, row - 1) * TrackLayout::LANES;
    const int end = std::min(c.cell_count(), (row + KEY_ROWS_AHEAD) * TrackLayout::LANES);
    for (int n = first; n < end; ++n) {
        const Floor3D *f = c.floor(n);
        if (!f) {
            mix(n);
            continue;
        }
        if (f->hited || !f->has_collision || f->swung)
            mix(qint64(n) * 8 + (f->hited ? 1 : 0) + (f->has_collision ? 2 : 0) + (f->swung ? 4 : 0));
    }
    return h;
}

// A run whose ball stands on the track or is in a jump comes first when
// the beam is full; one already sinking is most likely lost.
bool is_steady(const RunSnapshot &s)
{
    return s.ball.is_jumping || s.ball.position.y() >= float(Player::DEFAULT_RADIUS * 0.5);
}

} // namespace

ClearCheck::ClearCheck(const LevelMap &map, const LevelSettings &settings, const QList<LevelEvent> &events,
                       std::shared_ptr<const PieceTable> table)
    : _map(map)
    , _settings(settings)
    , _events(events)
    , _table(table ? std::move(table) : std::make_shared<const PieceTable>())
{
}

double ClearCheck::pointer_for_lane(int lane)
{
    return Player::LAYOUT_WIDTH / 2.0 - TrackGeometry::CELL_SIZE * lane / Player::POINTER_SCALE;
}

int ClearCheck::tick_limit() const
{
    // The time to roll past the last row at the level's speeds, plus a tick
    // for each jump a run can make (a landing holds the ball back by less
    // than a tick's roll; a jump spans four rows), and some.
    const double rows = double(_map.row_count());
    const double seconds = RowTime(_settings, _events).seconds_at_row(rows + 3.0);
    const double jumps = rows * TrackGeometry::CELL_SIZE / TrackGeometry::JUMP_LENGTH + 1.0;
    const double ticks = seconds / PlayController::TICK + jumps + 600.0;
    return int(std::min(ticks, 2.0e9));
}

ClearCheck::Replay ClearCheck::replay(const Solution &solution) const
{
    PlayController c;
    open_run(c, _map, _settings, _events, _table);
    Player &ball = *c.player();
    Replay out;
    const int limit = tick_limit();
    size_t next = 0;
    int tick = 0;
    while (tick < limit && ball.is_rolling && !c.finished()) {
        while (next < solution.size() && solution[next].tick <= tick)
            ball.set_pointer_x(pointer_for_lane(solution[next++].lane));
        c.tick();
        ++tick;
    }
    out.finished = c.finished();
    out.ticks = tick;
    out.row = ball.current_row();
    return out;
}

ClearCheck::Result ClearCheck::run(const Options &options, const std::function<bool(int, int)> &progress) const
{
    const int step_ticks = std::max(1, options.ticks_per_step);
    const size_t beam = size_t(std::max(1, options.beam));
    const int rows = _map.row_count();
    const int limit = tick_limit();

    PlayController c;
    open_run(c, _map, _settings, _events, _table);
    Player &ball = *c.player();

    Result result;
    std::vector<TreeStep> tree;
    std::vector<Node> frontier(1);
    c.save_run(frontier[0].run);
    std::vector<Node> next;
    std::vector<Node> spare; // states kept for reuse, so their buffers are
    QHash<quint64, int> seen;
    int furthest_death_row = -1;
    PlayerDieWay::Value furthest_death = PlayerDieWay::None;
    int found = -1;
    int found_tick = 0;
    int tick = 0;
    int steps = 0;

    while (!frontier.empty() && found < 0) {
        if (tick >= limit) {
            result.stop = Stop::TooLong;
            break;
        }
        if (progress && steps % PROGRESS_STEPS == 0 && !progress(result.furthest_row, rows)) {
            result.stop = Stop::Cancelled;
            break;
        }
        ++steps;
        seen.clear();
        next.clear();
        for (Node &node : frontier) {
            // The lane the run is on first, then outwards from it.
            const int here = std::clamp(
                int(std::lround((Player::LAYOUT_WIDTH / 2.0 - node.run.ball.pointer_x) * Player::POINTER_SCALE
                                / TrackGeometry::CELL_SIZE)),
                -HALF_LANES, HALF_LANES);
            for (int k = 0; k < TrackLayout::LANES && found < 0; ++k) {
                const int offset = (k + 1) / 2 * (k % 2 ? 1 : -1);
                const int lane = here + offset;
                if (!TrackLayout::is_lane(lane))
                    continue;
                c.restore_run(node.run);
                ball.set_pointer_x(pointer_for_lane(lane));
                int t = 0;
                for (; t < step_ticks && ball.is_rolling && !c.finished(); ++t)
                    c.tick();
                ++result.states;
                result.furthest_row = std::max(result.furthest_row, ball.current_row());
                tree.push_back({node.tree, qint8(lane)});
                if (c.finished()) {
                    found = int(tree.size()) - 1;
                    found_tick = tick + t;
                    break;
                }
                if (!ball.is_rolling || ball.is_dying) {
                    const int row = ball.current_row();
                    if (row > furthest_death_row
                        || (row == furthest_death_row && ball.die_way == PlayerDieWay::Crash)) {
                        furthest_death_row = row;
                        furthest_death = ball.die_way;
                    }
                    tree.pop_back();
                    continue;
                }
                const quint64 key = run_key(c, lane);
                if (seen.contains(key)) {
                    tree.pop_back();
                    continue;
                }
                seen.insert(key, 0);
                Node child;
                if (!spare.empty()) {
                    child = std::move(spare.back());
                    spare.pop_back();
                }
                c.save_run(child.run);
                child.tree = int(tree.size()) - 1;
                next.push_back(std::move(child));
            }
            if (found >= 0)
                break;
        }
        tick += step_ticks;
        if (next.size() > beam) {
            std::stable_partition(next.begin(), next.end(), [](const Node &n) { return is_steady(n.run); });
            for (size_t i = beam; i < next.size(); ++i)
                spare.push_back(std::move(next[i]));
            next.resize(beam);
        }
        for (Node &n : frontier)
            spare.push_back(std::move(n));
        frontier.swap(next);
        if (spare.size() > 4 * beam)
            spare.resize(4 * beam);
    }

    if (found >= 0) {
        // The steps back to the start, as changes of lane by tick.
        std::vector<int> lanes;
        for (int n = found; n >= 0; n = tree[size_t(n)].parent)
            lanes.push_back(tree[size_t(n)].lane);
        std::reverse(lanes.begin(), lanes.end());
        Solution solution;
        for (size_t i = 0; i < lanes.size(); ++i) {
            if (solution.empty() || solution.back().lane != lanes[i])
                solution.push_back({int(i) * step_ticks, lanes[i]});
        }
        // Only what a replay from the start finishes counts.
        const Replay check = replay(solution);
        if (check.finished && check.ticks == found_tick) {
            result.ok = true;
            result.solution = std::move(solution);
            result.ticks = check.ticks;
            result.stop = Stop::None;
            result.furthest_row = std::max(result.furthest_row, check.row);
            return result;
        }
        result.stop = Stop::Unconfirmed;
        return result;
    }
    if (result.stop != Stop::None)
        return result;

    // Every run ended: say why the furthest of them did, and where: the
    // ball meets a wall a little before its row, and counts as on the
    // first row of a gap only once past its edge.
    PlayController fresh;
    open_run(fresh, _map, _settings, _events, _table);
    const int from = std::max(0, furthest_death_row);
    const auto row_has = [&fresh](int row, bool obstacle) {
        for (int lane = -HALF_LANES; lane <= HALF_LANES; ++lane) {
            const int cell = TrackLayout::cell_at(row, lane);
            const Floor3D *f = fresh.floor(cell);
            if (obstacle ? fresh.obstacle(cell) != nullptr : (f && f->has_collision))
                return true;
        }
        return false;
    };
    if (furthest_death == PlayerDieWay::Crash) {
        result.stop = Stop::Blocked;
        result.stop_row = from;
        for (int r = from; r <= from + 1; ++r) {
            if (row_has(r, true)) {
                result.stop_row = r;
                break;
            }
        }
    } else {
        result.stop = row_has(from, false) ? Stop::FloorGone : Stop::Gap;
        result.stop_row = from;
    }
    return result;
}
