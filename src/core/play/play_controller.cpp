/*
 * Runs one level in play mode: it lays the floors and obstacles of the track, moves the map along
 * with the ball, runs level events, keeps checkpoints and reports how a run ended. Opening goes
 * through _on_open_play, which clears the last run, builds the pieces and emits open_play so that
 * the HUD and the ball reset. After that, tick steers by autopilot, advances the track in step and
 * then moves the Player. The Player holds this object as its TrackEvents and the address of
 * _pieces_by_cell, so both work on the same pieces. Snapshots of the rows that may differ from the
 * layout serve checkpoints and saved runs.
 */
#include "play_controller.h"

#include "play/event_value.h"
#include "play/row_time.h"
#include "play/piece_model.h"
#include "play/play_hud.h"
#include "play/play_log.h"
#include "play/player.h"

#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Model-space transform of a node for the given local poses.
QMatrix4x4 node_chain(const GltfModel &model, int node, const std::vector<NodePose> &poses)
{
    QMatrix4x4 world;
    const auto &nodes = model.nodes();
    // Climbs from the node to its root and multiplies each parent on the left, so a mesh under a
    // root gives root * mesh. A node past the end of poses uses its rest pose, and a negative node
    // gives the identity.
    for (int n = node; n >= 0 && n < nodes.size(); n = nodes[n].parent)
        world = (size_t(n) < poses.size() ? poses[size_t(n)].to_matrix() : nodes[n].local.to_matrix()) * world;
    return world;
}

} // namespace

// The Player gets the address of _pieces_by_cell before any piece is laid. _build therefore moves
// new contents into that same object and must not replace the object itself. Slots of one signal
// run in the order they are connected here.
PlayController::PlayController(QObject *parent)
    : QObject(parent)
    , _player(std::make_unique<Player>(static_cast<TrackEvents *>(this), &_pieces_by_cell, this))
    , _ui(std::make_unique<PlayHud>())
{
    setObjectName(u"Play"_s);
    _ui->set_pausing_source([this] { return _in_play && _pausing; });
    // The wiring of the play scene.
    connect(this, &PlayController::open_play, _ui.get(), &PlayHud::_on_open_play);
    connect(this, &PlayController::open_play, _player.get(), [this] { _reset_ball(); });
    connect(_ui.get(), &PlayHud::start, this, &PlayController::_on_hud_start);
    connect(_ui.get(), &PlayHud::pause, this, [this] {
        _on_play_pause();
        _player->_on_pause();
    });
    connect(_ui.get(), &PlayHud::restart, this, [this] {
        _on_restart();
        // The ball is reset before it is placed, because _place_at_start_row replays speed events
        // and _reset_ball would overwrite the speed they set.
        _reset_ball();
        _place_at_start_row();
    });
    connect(_ui.get(), &PlayHud::exit_play, this, &PlayController::_on_exit_play);
    // Connected ahead of the lambda that ends the run, so the HUD hears of the death before
    // run_ended goes out.
    connect(_player.get(), &Player::die, _ui.get(), &PlayHud::_on_player_die);
    // Finishing also says die (the ball stops): either way the run is over.
    connect(_player.get(), &Player::die, this, [this] { _end_run(false); });
    connect(_ui.get(), &PlayHud::steer_pressed, _player.get(), &Player::press_steer);
    // The press reaches the Player first and then switches the autopilot off, so from the next
    // tick on the lane is the user's to choose.
    connect(_ui.get(), &PlayHud::steer_pressed, this, &PlayController::take_over);
    connect(_ui.get(), &PlayHud::track_pressed, this, &PlayController::take_over);
    connect(_ui.get(), &PlayHud::steer_released, _player.get(), &Player::release_steer);
}

// Defaulted here, where the included headers make Player and PlayHud complete types, which
// deleting them through a unique_ptr needs.
PlayController::~PlayController() = default;

void PlayController::set_table(const QVariantMap &table)
{
    set_pieces(std::make_shared<const PieceTable>(PieceTable::from_table(table)));
}

// A null pointer is swapped for an empty table, so that _build has a table to hand to TrackLayout.
// Clearing _layout_current makes the next opening build a new layout; the pieces in play stay as
// they are.
void PlayController::set_pieces(std::shared_ptr<const PieceTable> pieces)
{
    // The pieces of an open level point at the records of their layout's
    // table, which goes with them at the next opening.
    _pieces = pieces ? std::move(pieces) : std::make_shared<const PieceTable>();
    _layout_current = false;
}

void PlayController::_reset_ball()
{
    // Outside play _info holds no level's settings, so the speed is left alone. _on_open_play sets
    // _in_play before it emits open_play, so an opening does pass through here.
    if (_in_play)
        _player->rolling_speed = _info.playable_speed();
    _player->_on_open_play();
    // Comes last because the camera is worked out from the ball's position.
    camera_step();
}

void PlayController::open_level(const LevelMap &map, const LevelSettings &settings, const QList<LevelEvent> &events,
                                bool has_music)
{
    _keep_level(map, settings, events, has_music);
    _layout_current = false;
    _on_open_play();
}

void PlayController::_keep_level(const LevelMap &map, const LevelSettings &settings, const QList<LevelEvent> &events,
                                 bool has_music)
{
    _map = map;
    _info = settings;
    _events = LevelEvent::read_events(events);
    _row_count = map.row_count();
    _has_music = has_music;
}

// Opens a level whose pieces were laid beforehand by lay_pieces. They must come from this
// controller, since each piece reports to the controller that laid it. Without usable pieces it
// falls back to the plain opening, which lays them itself.
void PlayController::open_level(const LevelMap &map, const LevelSettings &settings, const QList<LevelEvent> &events,
                                bool has_music, std::shared_ptr<LaidPieces> laid)
{
    if (!laid || !laid->layout) {
        open_level(map, settings, events, has_music);
        return;
    }
    _keep_level(map, settings, events, has_music);
    // The table is taken from the layout, so that _pieces and _layout agree even when set_pieces
    // was last given another table. This has to be read before laid is moved away below.
    _pieces = laid->layout->table_pointer();
    _layout = laid->layout;
    _layout_current = true;
    _laid = std::move(laid);
    _on_open_play();
}

// The order matters: the old run is reported while _progress still holds its value, since _clean
// sets it back to 0. The pieces must be built before open_play is emitted, and the start row is
// applied last, on top of the reset ball.
void PlayController::_on_open_play()
{
    // A run that is cut short by starting again ends here, with its progress.
    _end_run(true);
    // A run starts: with the settings handed for it, fixed until the next.
    _run = _next_run;
    _autopilot_next = 0;
    _autopilot_tick = 0;
    _autopilot_lane = 0;
    _player->trail = _run.effects;
    // An opened level waits in pause until the HUD's start signal reaches _on_hud_start.
    _set_pausing(true);
    _music_progress = 0.0;
    _map_z = 0.0;
    if (!_in_play) {
        _in_play = true;
        emit in_play_changed();
    }
    _event_cursor = 0;
    _shake_time = 0.0;
    _checkpoint_row = 0;
    _clean();
    _build();
    // The stop is requested for a level with music even when none is marked as playing. The flag
    // is cleared before the signal, so a slot that asks finds the new state.
    if (_music_playing || _has_music) {
        _music_playing = false;
        emit music_stop_requested();
    }
    emit open_play();
    // Needs the ball already reset by open_play: the events replayed here may change the rolling
    // speed, which that reset sets from the level's settings.
    _place_at_start_row();
}

// Starts a run part way down the track by bringing the map, events, music, checkpoint and cursors
// to the state that belongs to the chosen row. A start row of 0 or less, or an empty track, leaves
// the normal start.
void PlayController::_place_at_start_row()
{
    const int rows = int(_row_boxes.size());
    if (_start_row <= 0 || rows == 0)
        return;
    // The target is held to the last row and then walked back to a row that has a floor with
    // collision. With 40 rows and a start row of 50 it begins at 39; if rows 39 and 38 have no
    // box, it ends at 37.
    int target = std::min(_start_row, rows - 1);
    while (target > 0 && _row_boxes[size_t(target)] == 0)
        --target;
    if (target <= 0)
        return;
    const double side = TrackGeometry::CELL_SIZE;
    _map_z = -side * target;
    // The events before the row, in order, as the run would have met them;
    // the music is where a run from the start would have it there.
    _event_cursor = 0;
    _shake_time = 0.0;
    _view_offset = QPointF();
    while (_event_cursor < _events.size() && _events[_event_cursor].row() < target) {
        // Shakes are passed over, since they would have died away on the road here; colours and
        // speeds last, so they are applied. The cursor moves past both kinds, so event_step does
        // not run them again.
        const LevelEvent &event = _events[_event_cursor];
        if (event.type() != LevelEvent::TYPE_SHAKE)
            _run_event(event);
        ++_event_cursor;
    }
    _music_progress = RowTime(_info, _events).seconds_at_row(target);
    // Integer division rounds down to a multiple of the step: were the step 10, row 37 would give
    // checkpoint 30. A result of 0 stands for no checkpoint.
    _checkpoint_row = _run.checkpoints ? (target / CHECKPOINT_STEP) * CHECKPOINT_STEP : 0;
    if (_checkpoint_row > 0) {
        // Nothing has reacted yet: a respawn finds the track as laid out.
        _save_track(_checkpoint_track);
        _has_checkpoint_track = true;
    }
    // The rows behind were never rolled over: nothing there reacts now.
    _leave_cursor = std::max(0, target - 1);
    // Entrance animations begin from this row, while the leaving cursor stands one row behind it.
    // When the ball enters row target + 1, that earlier row is the first one told that the ball
    // has left.
    _in_cursor = target;
    _set_progress(_row_count > 0 ? int(std::clamp<qint64>(qint64(100) * target / _row_count, 0, 100)) : 0);
    camera_step();
}

// Empties everything that belongs to one run. The layout survives while _layout_current is set, so
// that another run of the same opening need not work it out again.
void PlayController::_clean()
{
    _floor_count = 0;
    _link_groups.clear();
    _rows_with_floor.clear();
    _row_boxes.clear();
    _event_cursor = 0;
    _shake_time = 0.0;
    _view_offset = QPointF();
    _checkpoint_row = 0;
    _pieces_by_cell.clear();
    if (!_layout_current)
        _layout = std::make_shared<const TrackLayout>();
    _active.clear();
    _removals.clear();
    _ghosts.clear();
    _leave_cursor = 0;
    _in_cursor = 0;
    _noticed = false;
    _notice_exact_row = 0.0;
    _touched_end = 0;
    _laid_out.clear();
    _laid_out_boxes.clear();
    _has_laid_out = false;
    _checkpoint_track = RunSnapshot::Track();
    _has_checkpoint_track = false;
    _finished = false;
    // Goes through the setter so that the HUD and listeners see the fall to 0. _end_run must have
    // read the old value by now.
    _set_progress(0);
}

void PlayController::_build()
{
    // The track is the same from one run of an opening to the next.
    if (!_layout_current)
        _layout = std::make_shared<const TrackLayout>(_map, _pieces);
    _layout_current = true;
    // Pieces laid beforehand serve one run only, because play changes them. Taking them out of
    // _laid makes the next run lay fresh ones.
    std::shared_ptr<LaidPieces> laid = std::exchange(_laid, nullptr);
    // They fit only if they were made from this very layout object and with the same effects
    // setting, which is built into the floors. Otherwise new ones are laid.
    if (!laid || laid->layout != _layout || laid->effects != _run.effects)
        laid = lay_pieces(_layout, _run.effects);
    _pieces_by_cell = std::move(laid->pieces);
    _rows_with_floor = std::move(laid->rows_with_floor);
    _row_boxes = std::move(laid->row_boxes);
    _link_groups = std::move(laid->link_groups);
    // This counts cells, gaps included, and not just floors; loops over cell numbers use it as
    // their end.
    _floor_count = int(_layout->cell_count());
}

// Reads nothing of the controller but its address, so the pieces can be prepared before the level
// is opened. The result names its layout and effects setting, which _build compares before using
// it.
std::shared_ptr<PlayController::LaidPieces> PlayController::lay_pieces(std::shared_ptr<const TrackLayout> laid_out,
                                                                       bool effects) const
{
    auto out = std::make_shared<LaidPieces>();
    out->layout = laid_out ? std::move(laid_out) : std::make_shared<const TrackLayout>();
    out->effects = effects;
    const TrackLayout &layout = *out->layout;
    const qsizetype cells = layout.cell_count();
    const int rows = layout.row_count();
    TrackPieces &pieces = out->pieces;
    pieces.reset(cells);
    out->rows_with_floor.assign(size_t(rows), 0);
    out->row_boxes.assign(size_t(rows), 0);
    // A first pass counts floors and obstacles so that storage is reserved once and need not grow
    // while pieces are added. An obstacle counts only where its cell has a floor.
    size_t floor_total = 0;
    size_t obstacle_total = 0;
    for (int n = 0; n < int(cells); ++n) {
        if (layout.floor_kind_index(n) < 0)
            continue;
        ++floor_total;
        if (layout.obstacle_kind_index(n) >= 0)
            ++obstacle_total;
    }
    pieces.reserve(floor_total, obstacle_total);

    // One built piece per kind, copied into each cell of that kind. The
    // pieces report to this controller; building them only keeps its address.
    TrackEvents *events = const_cast<PlayController *>(this);
    std::vector<Floor3D> floor_protos;
    floor_protos.reserve(layout.floor_kinds().size());
    for (const TrackLayout::FloorKind &kind : layout.floor_kinds())
        floor_protos.emplace_back(kind, events, effects);
    std::vector<Obstacle3D> obstacle_protos;
    obstacle_protos.reserve(layout.obstacle_kinds().size());
    for (const TrackLayout::ObstacleKind &kind : layout.obstacle_kinds())
        obstacle_protos.emplace_back(kind, events);

    for (int n = 0; n < int(cells); ++n) {
        const int floor_kind = layout.floor_kind_index(n);
        if (floor_kind < 0)
            continue;
        const int row = TrackLayout::row_of(n);
        // Copying the built piece saves setting up the same kind again for each cell; only the
        // fields that depend on the place are filled in afterwards.
        Floor3D floor = floor_protos[size_t(floor_kind)];
        floor.row = row;
        floor.col = TrackLayout::lane_of(n);
        floor.cell = n;
        floor.position = TrackLayout::cell_position(n);
        out->rows_with_floor[size_t(row)] = 1;
        // rows_with_floor notes that a row has a floor at all, while row_boxes counts the floors
        // that can carry the ball. The count stops at 255 because it is kept in one byte.
        if (floor.has_collision)
            out->row_boxes[size_t(row)] = quint8(std::min(255, out->row_boxes[size_t(row)] + 1));
        pieces.add(std::move(floor));

        const int obstacle_kind = layout.obstacle_kind_index(n);
        if (obstacle_kind < 0)
            continue;
        // No position is set here: model_transform takes it from the floor in the same cell.
        Obstacle3D obstacle = obstacle_protos[size_t(obstacle_kind)];
        obstacle.row = row;
        obstacle.col = TrackLayout::lane_of(n);
        obstacle.cell = n;
        pieces.add(std::move(obstacle));
    }

    // Link groups: cells of each non-zero link value, in placement order.
    QMap<int, QList<int>> by_value;
    for (const Floor3D &f : pieces.floors()) {
        // A link of 0 means the floor belongs to no group, so it never gets an entry in
        // link_groups.
        if (f.link != 0)
            by_value[f.link].append(f.cell);
    }
    for (auto it = by_value.cbegin(); it != by_value.cend(); ++it)
        out->link_groups.insert(it.key(), split_into_adjacent_groups(it.value()));
    return out;
}

// Splits cells of one link value into groups that touch side by side or front to back, by flood
// fill. Were LANES 5, the cells 2, 3, 7 and 20 would give [2, 3, 7] and [20]: 3 is beside 2, 7 is
// one row after 2, and 20 touches none of them.
QList<QList<int>> PlayController::split_into_adjacent_groups(const QList<int> &cells)
{
    QSet<int> members(cells.cbegin(), cells.cend());
    QSet<int> visited;
    QList<QList<int>> groups;
    std::vector<int> stack;
    for (const int start : cells) {
        if (visited.contains(start))
            continue;
        QList<int> group;
        stack.assign(1, start);
        visited.insert(start);
        while (!stack.empty()) {
            const int x = stack.back();
            stack.pop_back();
            group.append(x);
            const int index = x % TrackLayout::LANES;
            int neighbours[4];
            int count = 0;
            // The lane checks keep the search from wrapping round the track's edge: the last cell
            // of one row and the first of the next have consecutive numbers but do not touch.
            if (index != 0)
                neighbours[count++] = x - 1;
            if (index != TrackLayout::LANES - 1)
                neighbours[count++] = x + 1;
            // Rows need no such check. A number before the first row or past the last is not in
            // members and is dropped below.
            neighbours[count++] = x - TrackLayout::LANES;
            neighbours[count++] = x + TrackLayout::LANES;
            for (int k = 0; k < count; ++k) {
                const int y = neighbours[k];
                if (members.contains(y) && !visited.contains(y)) {
                    // Marked when pushed and not when popped, so a cell reached from two
                    // neighbours enters the stack, and the group, only once.
                    visited.insert(y);
                    stack.push_back(y);
                }
            }
        }
        // link_step looks cells up by binary search, and _collapse_link_group takes the first and
        // last cell as the nearest and farthest row. Both rely on this sorting.
        std::sort(group.begin(), group.end());
        groups.append(group);
    }
    return groups;
}

// The run is reported first, while its progress is still there. Clearing _layout_current before
// _clean makes _clean drop the layout too, so nothing of the level is left behind.
void PlayController::_on_exit_play()
{
    _end_run(true);
    if (_in_play) {
        _in_play = false;
        emit in_play_changed();
    }
    _player->_on_pause();
    if (_music_playing) {
        _music_playing = false;
        emit music_stop_requested();
    }
    _info = LevelSettings();
    _map = LevelMap();
    _events.clear();
    _row_count = 0;
    _has_music = false;
    _layout_current = false;
    _laid.reset();
    _clean();
    _set_pausing(true);
    emit left_play();
}

void PlayController::_on_game_start()
{
    // The scene is hidden by its owner; nothing of a level stays in play.
    if (_in_play)
        _on_exit_play();
}

void PlayController::_on_hud_start()
{
    // A run that has ended would resume a hidden ball: a press starts the
    // level afresh instead.
    if (_player->has_died() || _finished) {
        _on_restart();
        _reset_ball();
        _place_at_start_row();
    }
    _on_play_start();
    _player->_on_start();
}

// Serves both the first start and the return from a pause. Only the first opens a run; after a
// pause the run is still open, so its steered mark is kept.
void PlayController::_on_play_start()
{
    if (!_run_open) {
        _run_open = true;
        _run_steered = false;
    }
    if (_has_music) {
        _music_playing = true;
        // The music is asked to begin at the seconds counted so far, so after a pause it goes on
        // from where it stopped.
        emit music_play_requested(_music_progress);
    }
    _set_pausing(false);
}

// Reports a run at most once: later calls find _run_open cleared. A run cut short before any
// progress is dropped without a report, whereas one that ended by dying is reported even at 0.
void PlayController::_end_run(bool cut_short)
{
    if (!_run_open)
        return;
    // Cleared before the signal goes out, so a slot that leads back here cannot report the same
    // run twice.
    _run_open = false;
    if (cut_short && _progress <= 0)
        return;
    emit run_ended(_progress, _run_steered);
}

void PlayController::_on_play_pause()
{
    if (_music_playing) {
        _music_playing = false;
        emit music_stop_requested();
    }
    _set_pausing(true);
}

void PlayController::_set_pausing(bool on)
{
    if (_pausing == on)
        return;
    _pausing = on;
    emit pausing_changed();
}

// The HUD is handed the value every time, but progress_changed is emitted only when the value
// differs.
void PlayController::_set_progress(int value)
{
    if (_ui)
        _ui->set_progress(value);
    if (value == _progress)
        return;
    _progress = value;
    emit progress_changed();
}

// Answers for the track as it was laid. Floors that vanish during play do not change it;
// _row_boxes follows those.
bool PlayController::row_has_floor(int row) const
{
    return row >= 0 && size_t(row) < _rows_with_floor.size() && _rows_with_floor[size_t(row)];
}

bool PlayController::input(const QEvent *event)
{
    return _in_play && _ui->handle_event(event);
}

// Steering comes first so that it counts in this very tick. step then works with the ball's
// position from the end of the last tick, and the Player moves after the track has been brought up
// to date.
void PlayController::tick(double dt)
{
    const bool steered = _autopilot_steer();
    if (steered)
        _run_steered = true;
    step(dt);
    _player->step(dt);
    // Only ticks that were steered count, so pauses do not shift the list of steers against the
    // rolling ball.
    if (steered)
        ++_autopilot_tick;
}

// Starts the list from its beginning and undoes an earlier take_over. The steers must be in rising
// tick order, since _autopilot_steer reads them with a cursor that does not go back.
void PlayController::set_autopilot(std::vector<AutoSteer> steers)
{
    _autopilot = std::move(steers);
    _taken_over = false;
    _autopilot_next = 0;
    _autopilot_tick = 0;
    _autopilot_lane = 0;
    _ui->set_autopilot(autopilot());
    emit autopilot_changed();
}

// Sets a flag and keeps the list. _on_open_play rewinds the list but leaves the flag set, so the
// user stays in control until set_autopilot is called again.
void PlayController::take_over()
{
    if (!autopilot())
        return;
    _taken_over = true;
    _ui->set_autopilot(false);
    emit autopilot_changed();
}

bool PlayController::_autopilot_steer()
{
    if (!autopilot() || !_player->is_rolling)
        return false;
    // Takes the last steer that is due and holds its lane until the next one. With steers at tick
    // 0 to lane 2 and at tick 30 to lane 3, ticks 0 to 29 keep lane 2. Before the first steer the
    // lane is 0.
    while (_autopilot_next < _autopilot.size() && _autopilot[_autopilot_next].tick <= _autopilot_tick)
        _autopilot_lane = _autopilot[_autopilot_next++].lane;
    // Every tick, so a pointer moved over the view does not steer meanwhile.
    _player->set_pointer_x(Player::pointer_for_lane(_autopilot_lane));
    return true;
}

// Music time and the pieces' clocks advance even when the ball is not rolling, so animations,
// ghosts and removals run on. All that follows the rolling check needs a moving ball.
void PlayController::step(double dt)
{
    if (_music_playing)
        _music_progress += dt;
    _advance_pieces(dt);
    if (!_player->is_rolling)
        return;

    // The map slides back as the ball goes forward, at a fifth of the speed while the ball is
    // dying. At speed 10 and a dt of 0.1 it moves 1.0, or 0.2 when dying.
    _map_z -= _player->rolling_speed * dt * (_player->is_dying ? 0.2 : 1.0);

    // Floor step.
    const double x = _player->position.x();
    const double z = _player->z;
    // Cells are 2 units wide and centred on even coordinates. A z of 6.9 is still row 3 and 7.0 is
    // row 4; an x of -1.1 gives column -1, which is off the lanes.
    const int col = int(std::floor((x + 1.0) / 2.0));
    const int row = int(std::floor((z + 1.0) / 2.0));
    _notice(row, col);
    int progress = 0;
    // The product is worked out in 64 bits so that a large row cannot overflow, and it is held
    // between 0 and 100.
    if (_row_count > 0)
        progress = int(std::clamp<qint64>(qint64(100) * row / _row_count, 0, 100));
    else
        progress = row >= 1 ? 100 : 0; // past the end of row 0
    _set_progress(progress);
    // The lane check must come before cell_at, because a column off the track would give the
    // number of a cell in another row. A ball already in the air does not start a second jump.
    if (!_player->is_jumping && TrackLayout::is_lane(col)) {
        const Floor3D *floor = this->floor(TrackLayout::cell_at(row, col));
        if (floor && floor->info && floor->info->jump)
            _player->jump_to(row + TrackGeometry::JUMP_LENGTH / TrackGeometry::CELL_SIZE);
    }
    camera_step();
}

double PlayController::_exact_row() const
{
    return _player->z / TrackGeometry::CELL_SIZE;
}

// Tells pieces where the ball is. To spare visiting the whole track each tick, it calls only rows
// just left, the ball's own cell and obstacles just coming into reach; two cursors that only move
// forward here mark how far each sweep has got.
void PlayController::_notice(int player_row, int player_col)
{
    _noticed = true;
    _notice_exact_row = _exact_row();
    const int rows = int(_rows_with_floor.size());
    const int cells = cell_count();
    const double speed = _player->rolling_speed;
    const double exact_row = _notice_exact_row;
    if (_notice_every_piece) {
        // This mode calls each connected piece every tick, so the whole track counts as touched.
        for (int n = 0; n < cells; ++n) {
            if (Floor3D *f = _floor_mut(n); f && f->connected)
                f->_on_player_move(player_row, player_col, speed);
            if (Obstacle3D *o = _obstacle_mut(n); o && o->connected)
                o->_on_player_move(player_row, player_col, exact_row);
        }
        _touch(rows);
        return;
    }

    // Leaving: only pieces that are past by more than a row can react, and
    // each only once, so the rows are visited once as the ball reaches them.
    const int leave_end = std::min(player_row - 1, rows);
    // When the ball enters row 7, leave_end is 6 and rows up to 5 are called. If a fast ball skips
    // rows in one tick, the loop catches up on them all.
    for (; _leave_cursor < leave_end; ++_leave_cursor) {
        const int first = _leave_cursor * TrackLayout::LANES;
        for (int n = first; n < std::min(first + TrackLayout::LANES, cells); ++n) {
            if (Floor3D *f = _floor_mut(n); f && f->connected)
                f->_on_player_move(player_row, player_col, speed);
            if (Obstacle3D *o = _obstacle_mut(n); o && o->connected)
                o->_on_player_move(player_row, player_col, exact_row);
        }
    }
    // The ball's own cell.
    if (TrackLayout::is_lane(player_col) && player_row >= 0) {
        const int n = TrackLayout::cell_at(player_row, player_col);
        if (Floor3D *f = _floor_mut(n); f && f->connected)
            f->_on_player_move(player_row, player_col, speed);
    }
    // Entrance animations: once for each obstacle, when the ball comes
    // within reach of its row.
    const int in_end = std::min(player_row + IN_ANIMATION_ROWS + 1, rows);
    // Takes the farthest row that any of the three sweeps can change, as an exclusive end. It has
    // to cover them all, or a restore would miss rows that have reacted.
    _touch(std::max({leave_end, player_row + 1, in_end}));
    for (; _in_cursor < in_end; ++_in_cursor) {
        const int first = _in_cursor * TrackLayout::LANES;
        for (int n = first; n < std::min(first + TrackLayout::LANES, cells); ++n) {
            if (Obstacle3D *o = _obstacle_mut(n); o && o->connected && o->has_in_animation)
                o->_on_player_move(player_row, player_col, exact_row);
        }
    }
}

// Keeps the count of floors that can still carry the ball, by which a respawn picks its row. The
// check for more than 0 stops the unsigned count from wrapping round.
void PlayController::floor_box_removed(int row)
{
    if (row >= 0 && size_t(row) < _row_boxes.size() && _row_boxes[size_t(row)] > 0)
        --_row_boxes[size_t(row)];
}

// A piece is listed once at most; a second entry would advance its animation twice in each tick.
void PlayController::_activate(Grid3D::Kind kind, int cell)
{
    for (const Active &a : _active) {
        if (a.kind == kind && a.cell == cell)
            return;
    }
    _active.push_back({kind, cell});
}

void PlayController::piece_left(Grid3D::Kind kind, int cell)
{
    // It goes in the time the ball takes to roll 4 units.
    const double speed = _player->rolling_speed;
    // At speed 8 the piece goes after 0.5 seconds. The time is fixed now, so later speed changes
    // do not alter it. With no speed it is 0 and the piece goes at the next _advance_pieces.
    _removals.push_back({kind, cell, speed > 0.0 ? 4.0 / speed : 0.0});
}

void PlayController::ball_on_row(int row, double dt)
{
    event_step(row, dt);
    checkpoint_step(row);
    // Past the last row there is nothing more to play: the run is won
    // rather than ended by the fall off the track's end.
    if (!_finished && row > _row_count && !_player->is_dying)
        _finish();
}

// Progress goes to 100 before die is emitted, because die leads to _end_run, which reports the
// progress it finds. _finished is set first and keeps ball_on_row from finishing the run again.
void PlayController::_finish()
{
    _finished = true;
    _ui->set_finished();
    _set_progress(100);
    _player->_on_pause();
    if (_music_playing) {
        _music_playing = false;
        emit music_stop_requested();
    }
    emit _player->die();
}

// Saves a window of rows and not the whole track. Rows before it are done with, and rows from its
// end on still equal the layout, of which one full copy is kept for the opening.
void PlayController::_save_track(RunSnapshot::Track &out) const
{
    if (!_has_laid_out) {
        // Taken at the first snapshot: the rows it will ever be asked for
        // (from a snapshot's end on) have not been touched yet.
        _laid_out = _pieces_by_cell;
        _laid_out_boxes = _row_boxes;
        _has_laid_out = true;
    }
    // The ball reads the rows next to it; pieces on a clock behind it may
    // still change.
    const int ball_row = int(std::floor((_player->z + 1.0) / TrackGeometry::CELL_SIZE));
    // The window starts at the earliest row that can still matter. With the leaving cursor at 8
    // and the ball on row 9 that is row 7, but a piece still moving in row 4 pulls it back to 4.
    int first = std::min(_leave_cursor - 1, ball_row - 2);
    for (const Active &a : _active)
        first = std::min(first, TrackLayout::row_of(a.cell));
    for (const Removal &r : _removals)
        first = std::min(first, TrackLayout::row_of(r.cell));
    const int rows = int(_row_boxes.size());
    first = std::clamp(first, 0, rows);
    const int end = std::clamp(_touched_end, first, rows);
    out.first_row = first;
    out.end_row = end;
    _pieces_by_cell.copy_cells(first * TrackLayout::LANES, end * TrackLayout::LANES, out.floors, out.obstacles);
    out.row_boxes.assign(_row_boxes.begin() + first, _row_boxes.begin() + end);
    out.leave_cursor = _leave_cursor;
    out.in_cursor = _in_cursor;
    out.active.clear();
    // The time is stored as 0 because an active entry has no clock of its own: the animation time
    // travels inside the copied piece. Removals do carry their remaining time.
    for (const Active &a : _active)
        out.active.push_back({int(a.kind), a.cell, 0.0});
    out.removals.clear();
    for (const Removal &r : _removals)
        out.removals.push_back({int(r.kind), r.cell, r.time_left});
}

// Puts the saved window back, then resets the rows touched since to the layout. For a window of
// rows 20 to 44, with rows touched up to 59, rows 45 to 59 come from the copy of the laid track.
void PlayController::_restore_track(const RunSnapshot::Track &in)
{
    const int rows = int(_row_boxes.size());
    if (!_has_laid_out || in.end_row > rows || in.first_row > in.end_row)
        return; // not a snapshot of this opening
    const int lanes = TrackLayout::LANES;
    _pieces_by_cell.put_cells(in.first_row * lanes, in.end_row * lanes, in.floors, in.obstacles);
    std::copy(in.row_boxes.begin(), in.row_boxes.end(), _row_boxes.begin() + in.first_row);
    const int touched = std::min(_touched_end, rows);
    if (touched > in.end_row) {
        _pieces_by_cell.put_cells(in.end_row * lanes, touched * lanes, _laid_out);
        std::copy(_laid_out_boxes.begin() + in.end_row, _laid_out_boxes.begin() + touched,
                  _row_boxes.begin() + in.end_row);
    }
    // Set only now, because the old value was needed above to know how far to reset.
    _touched_end = in.end_row;
    _leave_cursor = in.leave_cursor;
    _in_cursor = in.in_cursor;
    _active.clear();
    for (const RunSnapshot::Clock &a : in.active)
        _active.push_back({Grid3D::Kind(a.kind), a.cell});
    _removals.clear();
    for (const RunSnapshot::Clock &r : in.removals)
        _removals.push_back({Grid3D::Kind(r.kind), r.cell, r.time_left});
}

// Copies what a run needs to go on from this moment, including the random generator, so that a
// restored shake draws the same offsets again. The pause state and the autopilot's place are not
// stored.
void PlayController::save_run(RunSnapshot &out) const
{
    _player->save_state(out.ball);
    _save_track(out.track);
    out.map_z = _map_z;
    out.event_cursor = _event_cursor;
    out.shake_time = _shake_time;
    out.checkpoint_row = _checkpoint_row;
    out.music_progress = _music_progress;
    out.progress = _progress;
    out.finished = _finished;
    out.camera_position = _camera_position;
    out.view_offset = _view_offset;
    out.background_color = _background_color;
    out.random = _random;
    out.noticed = _noticed;
    out.notice_exact_row = _notice_exact_row;
    out.ghosts = _ghosts;
}

void PlayController::restore_run(const RunSnapshot &in)
{
    _player->restore_state(in.ball);
    _restore_track(in.track);
    _map_z = in.map_z;
    // Held to the number of events at hand, so that the cursor cannot point past the list.
    _event_cursor = int(std::min<qsizetype>(in.event_cursor, _events.size()));
    _shake_time = in.shake_time;
    _checkpoint_row = in.checkpoint_row;
    _music_progress = in.music_progress;
    // Uses the setter so that the HUD and listeners follow; the background colour likewise sends
    // its signal when it changes.
    _set_progress(in.progress);
    _finished = in.finished;
    _camera_position = in.camera_position;
    _view_offset = in.view_offset;
    if (in.background_color != _background_color) {
        _background_color = in.background_color;
        emit background_color_changed();
    }
    _random = in.random;
    _noticed = in.noticed;
    _notice_exact_row = in.notice_exact_row;
    _ghosts = in.ghosts;
}

// Linked floors react as a group through link_step and others by themselves. The row is noted as
// touched before either, so that a restore covers the change.
void PlayController::ball_touched_floor(int cell)
{
    const Floor3D *f = floor(cell);
    if (!f)
        return;
    _touch(f->row + 1);
    if (_link_groups.contains(f->link))
        link_step(cell);
    else if (Floor3D *m = _floor_mut(cell))
        m->_on_hit_player(_player->rolling_speed, true);
}

// True means that the ball was put back on the track. Without checkpoints, or before the first one
// is reached, it is false.
bool PlayController::ball_fell()
{
    return _run.checkpoints && _checkpoint_row > 0 && respawn_at_checkpoint();
}

void PlayController::ball_trail(const QVector3D &position)
{
    QMatrix4x4 world;
    world.translate(position);
    // The cell is -1 because the ball's ghost belongs to no piece.
    _make_ghost(-1, world, Player::TRAIL_LIFE, Player::TRAIL_ALPHA, Ghost::Ball);
}

float PlayController::obstacle_height(int cell) const
{
    // Column 3 holds the translation, so for an obstacle that rides on its floor the height
    // includes the floor's animated mesh.
    return model_transform(Grid3D::Obstacle, cell).column(3).y();
}

void PlayController::_make_ghost(int cell, const QMatrix4x4 &world, float life, float alpha, int source)
{
    Ghost g;
    g.source = source;
    g.cell = cell;
    g.world = world;
    g.life = life;
    g.start_alpha = alpha;
    _ghosts.push_back(g);
}

void PlayController::_advance_pieces(double dt)
{
    // Ghosts fade and go.
    for (Ghost &g : _ghosts)
        g.age += float(dt);
    _ghosts.erase(std::remove_if(_ghosts.begin(), _ghosts.end(), [](const Ghost &g) { return g.age >= g.life; }),
                  _ghosts.end());

    // Animations and blurs of the pieces that move by themselves.
    for (size_t i = 0; i < _active.size();) {
        // Copied and not held by reference: a callback below that adds to _active could move the
        // vector's storage.
        const Active a = _active[i];
        Grid3D *piece = _piece_mut(a.kind, a.cell);
        bool keep = false;
        if (piece) {
            if (piece->animation_playing && piece->animation) {
                piece->animation_time += float(dt) * piece->speed_scale;
                if (piece->animation_time >= piece->animation->length()) {
                    // The time is held at the clip's end so that the piece keeps its last pose,
                    // and playing is switched off before the callback, which may start another
                    // clip.
                    piece->animation_time = piece->animation->length();
                    piece->animation_playing = false;
                    if (piece->listening) {
                        const QString name = piece->animation->name();
                        if (a.kind == Grid3D::Floor)
                            static_cast<Floor3D *>(piece)->_on_animation_finished(name);
                        else
                            static_cast<Obstacle3D *>(piece)->_on_animation_finished(name);
                    }
                } else {
                    keep = true;
                }
            }
            bool ghost_due = false;
            if (a.kind == Grid3D::Floor && static_cast<Floor3D *>(piece)->_motion_blur_frame(dt, ghost_due))
                keep = true;
            if (ghost_due) {
                QMatrix4x4 world;
                // The map's present offset is built into the ghost's matrix, so the ghost stays
                // where the floor was while the map moves on.
                world.translate(0.0f, 0.0f, float(_map_z));
                _make_ghost(a.cell, world * mesh_transform(Grid3D::Floor, a.cell), Floor3D::GHOST_LIFE,
                            Floor3D::GHOST_ALPHA, Ghost::FloorPiece);
            }
        }
        if (keep) {
            ++i;
        } else {
            // The last entry fills the gap and i stays put, so that the moved entry is handled in
            // this same pass.
            _active[i] = _active.back();
            _active.pop_back();
        }
    }

    // Pieces past the ball leave the map once their time is up.
    for (size_t i = 0; i < _removals.size();) {
        Removal &r = _removals[i];
        r.time_left -= dt;
        // Repeated subtraction can leave a tiny rest where 0 is meant; the tolerance keeps that
        // from costing one more tick.
        if (r.time_left > 1e-9) {
            ++i;
            continue;
        }
        // A copy is needed because the next line overwrites the slot that r refers to.
        const Removal done = r;
        _removals[i] = _removals.back();
        _removals.pop_back();
        // The check on exists passes over a piece that is already gone, such as an obstacle taken
        // away with its floor, so piece_removed is not sent for it twice.
        if (Grid3D *piece = _piece_mut(done.kind, done.cell); piece && piece->exists) {
            piece->exists = false;
            piece->connected = false;
            piece->free_collision();
            emit piece_removed(int(done.kind), done.cell);
            if (done.kind == Grid3D::Floor) {
                // Its obstacle goes with it.
                if (Obstacle3D *o = _obstacle_mut(done.cell); o && o->exists) {
                    o->exists = false;
                    o->connected = false;
                    o->free_collision();
                    emit piece_removed(int(Grid3D::Obstacle), done.cell);
                }
            }
        }
    }
}

void PlayController::event_step(int current_row, double dt)
{
    // Runs every event up to the ball's row, so rows skipped in one tick lose none. Events must be
    // sorted by row, because a later row at the cursor holds back all those after it.
    while (_event_cursor < _events.size() && _events[_event_cursor].row() <= current_row) {
        _run_event(_events[_event_cursor]);
        ++_event_cursor;
    }
    if (_shake_time > 0.0) {
        _shake_time -= dt;
        if (_shake_time <= 0.0) {
            _view_offset = QPointF();
        } else {
            // The generator gives 0 up to but not including 1, which becomes -1 to 1: a draw of
            // 0.75 gives half of SHAKE_OFFSET. Each tick draws twice, sideways first, and the
            // offset returns to zero when the time is up.
            const double h = (_random.generateDouble() * 2.0 - 1.0) * SHAKE_OFFSET;
            const double v = (_random.generateDouble() * 2.0 - 1.0) * SHAKE_OFFSET;
            _view_offset = QPointF(h, v);
        }
    }
}

void PlayController::_run_event(const LevelEvent &event)
{
    const QString type = event.type();
    if (type == LevelEvent::TYPE_BG) {
        const QColor color = EventValue::color(event.value());
        // A fully transparent colour is ignored, and the signal goes out only on a real change.
        if (color.alpha() > 0 && color != _background_color) {
            _background_color = color;
            emit background_color_changed();
        }
    } else if (type == LevelEvent::TYPE_SPEED) {
        const double speed = EventValue::real(event.value());
        // Beyond the fastest playable speed a ball would pass rows between
        // two ticks; such a value is ignored like a non-positive one.
        if (LevelSettings::is_playable_speed(speed)) {
            _player->rolling_speed = speed;
            // Both are set, so that the pace of the ball's animation follows its rolling speed.
            _player->speed_scale = speed;
        }
    } else if (type == LevelEvent::TYPE_SHAKE) {
        // A new shake replaces the time left of the old one and lasts at least MIN_SHAKE.
        _shake_time = std::max(EventValue::real(event.value()), MIN_SHAKE);
    }
    // "wait" and any other type do nothing.
}

void PlayController::checkpoint_step(int current_row)
{
    if (!_run.checkpoints)
        return;
    // Were the step 10, row 27 would round down to 20. Only a higher value than the last is taken,
    // so the track is saved once per checkpoint, and the rows before the first one save nothing.
    const int reached = (current_row / CHECKPOINT_STEP) * CHECKPOINT_STEP;
    if (reached > _checkpoint_row) {
        _checkpoint_row = reached;
        // A respawn puts the track from here on back as it stands now.
        _save_track(_checkpoint_track);
        _has_checkpoint_track = true;
    }
}

bool PlayController::respawn_at_checkpoint()
{
    // Vanished and fallen floors from the checkpoint on come back, so a
    // respawn never lands the ball where the run before it took the floor
    // away for good.
    if (_has_checkpoint_track) {
        // Worked out before the restore, which lowers _touched_end; listeners must hear of every
        // row that may have changed back.
        const int end = std::max(_touched_end, _checkpoint_track.end_row);
        _restore_track(_checkpoint_track);
        emit track_restored(_checkpoint_track.first_row, end);
    }
    // A checkpoint passed in mid-air may have no floor: the ball goes back
    // to the nearest row before it that still carries it, no further back
    // than the checkpoint before.
    const int lowest = std::max(0, _checkpoint_row - CHECKPOINT_STEP);
    int target = -1;
    for (int r = _checkpoint_row; r >= lowest; --r) {
        if (r >= 0 && size_t(r) < _row_boxes.size() && _row_boxes[size_t(r)] > 0) {
            target = r;
            break;
        }
    }
    if (target < 0)
        return false;
    // Map and ball get opposite offsets, so their sum is 0 as at the start of the track. The event
    // cursor, music time and rolling speed are not turned back: events already run do not run
    // again.
    _map_z = -2.0 * target;
    Player &p = *_player;
    p.z = 2.0 * target;
    p.position.setY(float(p.radius));
    p.velocity = QVector3D();
    p.is_jumping = false;
    p.is_dying = false;
    p.is_rolling = true;
    p.visible = true;
    p.speed_scale = p.rolling_speed;
    p.animation = u"roll"_s;
    p.animation_playing = true;
    // Contacts noted where the ball fell do not hold for the row it now stands on.
    p._forget_contacts();
    return true;
}

// Finds the one connected group that holds the touched cell and lets only that group react; other
// groups with the same link value stay up.
void PlayController::link_step(int cell)
{
    Floor3D *floor = _floor_mut(cell);
    if (!floor || floor->link <= 0)
        return;
    const auto groups = _link_groups.constFind(floor->link);
    if (groups == _link_groups.cend())
        return;
    for (const QList<int> &group : *groups) {
        if (std::binary_search(group.cbegin(), group.cend(), cell)) {
            _collapse_link_group(floor->link, floor->row, group);
            return;
        }
    }
}

void PlayController::_collapse_link_group(int link, int touched_row, const QList<int> &component)
{
    if (component.isEmpty())
        return;
    // The cells are sorted, so the last one lies in the farthest row. The group may reach well
    // ahead of the ball, and those rows must count as touched too.
    _touch(TrackLayout::row_of(component.last()) + 1);
    // The group swings down about the near edge of its first row.
    const float hinge_z = float(TrackGeometry::CELL_SIZE * TrackLayout::row_of(component.first()));
    for (const int n : component) {
        Floor3D *other = _floor_mut(n);
        if (!other)
            continue;
        if (Obstacle3D *obstacle = _obstacle_mut(n); obstacle && !obstacle->follow_parent_floor_model_on_player_move) {
            // From here on the obstacle follows its floor's mesh in model_transform. The flag also
            // makes sure that piece_detached is sent only once for it.
            obstacle->follow_parent_floor_model_on_player_move = true;
            emit piece_detached(int(Grid3D::Obstacle), n);
        }
        switch (link) {
        case 0:
            break;
        case 1:
            if (other->fall_on_hide_player) {
                other->_fall_reaction(_player->rolling_speed);
                other->orbit_around(QVector3D(other->position.x(), 0.0f, hinge_z), LINK_SWING_SPEED);
                // Floors in the row that was touched keep their collision at this point; the rest
                // of the group loses it at once.
                if (other->row != touched_row)
                    other->free_collision();
            }
            break;
        default:
            qCCritical(lc_play).noquote() << u"未知的link值: "_s + QString::number(link);
            break;
        }
    }
}

// Sideways the camera follows the ball by a set share. Its height comes from the ball's radius and
// not from its y, so a jump does not lift the view.
void PlayController::camera_step()
{
    _camera_position = QVector3D(float(_player->position.x() * camera_tracking_rate),
                                 float(_player->radius) + _camera_offset.y(),
                                 _player->position.z() + _camera_offset.z());
}

Grid3D *PlayController::_piece_mut(Grid3D::Kind kind, int cell)
{
    // The cast gives both branches one type, since pointers to Floor3D and Obstacle3D do not
    // convert to each other.
    return kind == Grid3D::Floor ? static_cast<Grid3D *>(_floor_mut(cell)) : _obstacle_mut(cell);
}

const Grid3D *PlayController::_piece(Grid3D::Kind kind, int cell) const
{
    return const_cast<PlayController *>(this)->_piece_mut(kind, cell);
}

// Gives the place of a piece on the map, without the map's own offset. An obstacle stands on its
// floor's position and rotation. Where the floor, or the obstacle asked for, is missing, the
// result is the identity.
QMatrix4x4 PlayController::model_transform(Grid3D::Kind kind, int cell) const
{
    const Floor3D *f = floor(cell);
    QMatrix4x4 m;
    if (!f)
        return m;
    m.translate(f->position);
    m.rotate(f->rotation);
    if (kind == Grid3D::Floor)
        return m;
    const Obstacle3D *o = obstacle(cell);
    if (!o)
        return QMatrix4x4();
    if (o->follow_parent_floor_model_on_player_move && f->model && f->model->mesh_node() >= 0) {
        // It rides on its floor's mesh: that mesh's height and turn.
        if (node_poses(Grid3D::Floor, cell, _floor_pose_scratch)) {
            // Only the height and turn of the mesh node itself are used; its sideways shift and
            // its parent nodes play no part. The poses go into a scratch buffer shared by these
            // const methods, so two threads must not call them at once.
            const NodePose &mesh = _floor_pose_scratch[size_t(f->model->mesh_node())];
            m.translate(0.0f, mesh.translation.y(), 0.0f);
            m.rotate(mesh.rotation);
        }
    }
    if (o->is_mirror)
        m.rotate(180.0f, 0.0f, 1.0f, 0.0f);
    return m;
}

// Fills poses with one entry per node of the piece's model, from the clip at its present time or,
// without a clip, from the rest pose. False means there is no piece or no model, and poses is left
// as it was.
bool PlayController::node_poses(Grid3D::Kind kind, int cell, std::vector<NodePose> &poses) const
{
    const Grid3D *piece = _piece(kind, cell);
    if (!piece || !piece->model)
        return false;
    const PieceModel &model = *piece->model;
    const AnimationSampler *clip = piece->animation;
    float time = piece->animation_time;
    if (kind == Grid3D::Obstacle) {
        const auto *o = static_cast<const Obstacle3D *>(piece);
        // Until _notice has run, the stored row says nothing about the ball, so only an obstacle
        // with a held loop time is asked. A loop time of 0 or more takes the place of the piece's
        // own clip and time.
        if (_noticed || o->held_loop_time >= 0.0f) {
            const float loop = o->loop_time(_notice_exact_row);
            if (loop >= 0.0f) {
                clip = model.animation(u"loop"_s);
                time = loop;
            }
        }
    }
    if (clip) {
        clip->sample_into(time, poses);
    } else {
        const auto &nodes = model.model().nodes();
        poses.resize(size_t(nodes.size()));
        for (qsizetype i = 0; i < nodes.size(); ++i)
            poses[size_t(i)] = nodes[i].local;
    }
    // Added after sampling, so the lift comes on top of whatever height the clip gives the mesh.
    if (kind == Grid3D::Obstacle && static_cast<const Obstacle3D *>(piece)->in_midair && model.mesh_node() >= 0)
        poses[size_t(model.mesh_node())].translation += QVector3D(0.0f, float(TrackGeometry::JUMP_HEIGHT), 0.0f);
    return true;
}

// Joins the piece's place on the map with the chain of nodes down to its mesh. Without a model or
// a "Mesh" node the place alone is returned.
QMatrix4x4 PlayController::mesh_transform(Grid3D::Kind kind, int cell) const
{
    const Grid3D *piece = _piece(kind, cell);
    if (!piece || !piece->model || piece->model->mesh_node() < 0)
        return model_transform(kind, cell);
    node_poses(kind, cell, _pose_scratch);
    const QMatrix4x4 chain = node_chain(piece->model->model(), piece->model->mesh_node(), _pose_scratch);
    return model_transform(kind, cell) * chain;
}
