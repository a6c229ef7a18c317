/*
 * Moves the ball through each tick and decides when it lands, falls, crashes or dies. step()
 * advances the animation, takes x from the pointer and z from the track's map, so the map must
 * have moved before it runs. It then reports the row, settles falls and deaths, moves the ball by
 * jump arc or gravity, and last compares its contacts with those of the tick before. A crash found
 * there is acted on at the next step. The pieces are only read; events go out through the track,
 * and reporting a row can stop the ball in return.
 */
#include "player.h"

#include "format/track_geometry.h"
#include "play/floor3d.h"
#include "play/floor_collision.h"
#include "play/obstacle3d.h"
#include "play/obstacle_collision.h"
#include "play/piece_model.h"
#include "play/track_events.h"
#include "play/track_layout.h"
#include "play/track_pieces.h"


#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The ball's two areas, as half sizes: the floor area reaches just below
// the ball, the obstacle area is most of the ball itself.
constexpr float FLOOR_AREA_HALF_XZ = 0.4f;
constexpr float FLOOR_AREA_HALF_Y = 0.25f;
constexpr float OBSTACLE_AREA_SHARE = 0.9f;
// How far below a floor's top the ball may already be and still land on it
// (a tick's fall at moderate speed).
constexpr float LANDING_TOLERANCE = 0.25f;

bool overlaps(const QVector3D &a_center, const QVector3D &a_half, const QVector3D &b_center,
              const QVector3D &b_half)
{
    // The boxes must overlap on all three axes. The test is strict, so boxes that merely touch do
    // not count: half sizes 0.5 and 1.0 at distance 1.5 are apart.
    return std::abs(a_center.x() - b_center.x()) < a_half.x() + b_half.x()
        && std::abs(a_center.y() - b_center.y()) < a_half.y() + b_half.y()
        && std::abs(a_center.z() - b_center.z()) < a_half.z() + b_half.z();
}

} // namespace

// Both pointers are used without a null test, so they must be valid whenever the ball steps.
Player::Player(TrackEvents *track, const TrackPieces *pieces, QObject *parent)
    : QObject(parent)
    , _track(track)
    , _pieces(pieces)
{
    setObjectName(u"Player"_s);
    position = QVector3D(0.0f, float(radius), 0.0f);
}

void Player::set_model(const PieceModel *model)
{
    _model = model;
    // Without a mesh, or with a height outside 0 to 100, the radius stays as it was; it does not
    // return to the default.
    if (!model || model->mesh() < 0)
        return;
    const auto &mesh = model->model().meshes()[model->mesh()];
    const float height = mesh.bounds_max.y() - mesh.bounds_min.y();
    if (height > 0.0f && height < 100.0f)
        radius = height / 2.0;
}

void Player::_on_open_play()
{
    visible = true;
    is_rolling = false;
    is_jumping = false;
    is_dying = false;
    die_way = PlayerDieWay::None;
    // So far off that the first trail check after a reset passes TRAIL_MIN_MOVE.
    last_trail_position = QVector3D(float(FAR), float(FAR), float(FAR));
    trail_clock = 0.0;
    _steer_pending = 0;
    _steer_clock = 0.0;
    position = QVector3D(0.0f, float(radius), 0.0f);
    velocity = QVector3D();
    z = 0.0;
    jump_start_z = 0.0;
    jump_target_z = 0.0;
    animation_time = 0.0;
    animation_playing = false;
    _forget_contacts();
}

void Player::_on_start()
{
    // The roll clip keeps pace with the ball: at 14 units per second a tick of 1/60 s advances it
    // by about 0.233 s.
    speed_scale = rolling_speed;
    animation = u"roll"_s;
    animation_playing = true;
    is_rolling = true;
    z = -_track->map_z();
}

// Leaves die_way alone, so has_died() still answers true once a death has ended in this pause.
void Player::_on_pause()
{
    is_rolling = false;
    velocity = QVector3D();
    animation_playing = false;
    is_dying = false;
}

void Player::jump_to(int target_row)
{
    if (!is_rolling || is_jumping || is_dying)
        return;
    is_jumping = true;
    // The arc starts at the ball's exact z, not at its row's centre, but ends on a centre: row 10
    // gives z 20.
    jump_start_z = z;
    jump_target_z = target_row * 2.0;
}

void Player::dying(PlayerDieWay::Value way)
{
    // The track is asked first; if it answers true, the death flags are not set here.
    if (way == PlayerDieWay::Fall && _track->ball_fell())
        return;
    is_dying = true;
    die_way = way;
}

void Player::_on_die()
{
    visible = false;
}

void Player::_on_animation_finished(const QString &anim_name)
{
    if (anim_name != u"crash"_s)
        return;
    // Emitted before the ball is hidden and paused, so directly connected slots still see it as it
    // died.
    emit die();
    _on_die();
    _on_pause();
}

// Steering keys, radius, model and the trail setting are not saved. A further field to save needs
// a line here, one in restore_state() and a place in RunSnapshot::Ball.
void Player::save_state(RunSnapshot::Ball &out) const
{
    out.rolling_speed = rolling_speed;
    out.is_rolling = is_rolling;
    out.is_jumping = is_jumping;
    out.jump_start_z = jump_start_z;
    out.jump_target_z = jump_target_z;
    out.z = z;
    out.is_dying = is_dying;
    out.die_way = die_way;
    out.position = position;
    out.velocity = velocity;
    out.visible = visible;
    out.animation = animation;
    out.animation_time = animation_time;
    out.speed_scale = speed_scale;
    out.animation_playing = animation_playing;
    out.trail_clock = trail_clock;
    out.last_trail_position = last_trail_position;
    out.pointer_x = _pointer_x;
    out.floor_contacts = _floor_contacts;
    out.obstacle_contacts = _obstacle_contacts;
}

void Player::restore_state(const RunSnapshot::Ball &in)
{
    rolling_speed = in.rolling_speed;
    is_rolling = in.is_rolling;
    is_jumping = in.is_jumping;
    jump_start_z = in.jump_start_z;
    jump_target_z = in.jump_target_z;
    z = in.z;
    is_dying = in.is_dying;
    die_way = in.die_way;
    position = in.position;
    velocity = in.velocity;
    visible = in.visible;
    animation = in.animation;
    animation_time = in.animation_time;
    speed_scale = in.speed_scale;
    animation_playing = in.animation_playing;
    trail_clock = in.trail_clock;
    last_trail_position = in.last_trail_position;
    _pointer_x = in.pointer_x;
    // With the contacts restored too, pieces already touched at the save do not count as newly
    // entered.
    _floor_contacts = in.floor_contacts;
    _obstacle_contacts = in.obstacle_contacts;
}

int Player::current_row() const
{
    // Row 7 begins at z 13, since 6.5 rounds to 7.
    return int(std::round(z / 2.0)); // std::round takes halves away from zero
}

double Player::_animation_length(const QString &name) const
{
    const AnimationSampler *clip = _model ? _model->animation(name) : nullptr;
    if (clip)
        return clip->length();
    // The fallback lets a crash reach its end, and so emit die(), even without a clip.
    return name == u"crash"_s ? CRASH_FALLBACK : 0.0;
}

void Player::_advance_animation(double dt)
{
    if (!animation_playing)
        return;
    animation_time += dt * speed_scale;
    const double length = _animation_length(animation);
    if (animation == u"crash"_s) {
        if (animation_time >= length) {
            animation_time = length;
            animation_playing = false;
            _on_animation_finished(animation);
        }
    } else if (length > 0.0) {
        // Wrapping keeps the remainder, so the loop does not drift; the length test keeps zero out
        // of fmod.
        animation_time = std::fmod(animation_time, length);
    }
}

void Player::step(double dt)
{
    // Comes before the rolling test because a crash stops the rolling while its animation must
    // still play out.
    _advance_animation(dt);
    if (!is_rolling)
        return;

    _steer(dt);
    // Pointer and x run opposite ways: 640 gives 0 and 540 gives 3.7. Nothing here limits x to the
    // lanes.
    position.setX(float(-(_pointer_x - LAYOUT_WIDTH / 2.0) * POINTER_SCALE));
    z = -_track->map_z();
    _trail(dt);
    const int row = current_row();
    // Called before the floor test below, so a jump_to() made during this call already counts as
    // airborne over a gap.
    _track->ball_on_row(row, dt);
    if (!is_rolling)
        return; // past the end: the run has finished
    if (!is_jumping && !is_dying && !_track->row_has_floor(row))
        dying(PlayerDieWay::Fall);
    if (position.y() <= FALL_HEIGHT)
        dying(PlayerDieWay::Fall);
    if (is_dying) {
        if (die_way == PlayerDieWay::Fall) {
            // Sinks at a fixed speed, without gravity: from y 0.5 at 60 ticks per second it passes
            // -20 on the 31st tick.
            position.setY(float(position.y() - FALL_SINK_SPEED * dt));
            if (position.y() < FALL_DEATH_HEIGHT) {
                emit die();
                _on_die();
                _on_pause();
                return;
            }
            // A falling ball still meets what stands in its way: an
            // obstacle it runs into turns the fall into a crash.
            _contacts();
            return;
        }
        speed_scale = 1.0;
        if (animation != u"crash"_s || !animation_playing) {
            animation = u"crash"_s;
            animation_time = 0.0;
            animation_playing = true;
        }
        // From the next step on only the animation advances, until its end emits die().
        is_rolling = false;
    }
    if (is_jumping) {
        const double span = jump_target_z - jump_start_z;
        const double divisor = std::abs(span) < 0.001 ? 0.001 : span;
        // Progress follows distance, not time. From z 14 to 20, z 17 gives t 0.5 and arc 0, the
        // full jump height; t 0 and 1 both give y = radius.
        const double t = std::clamp((z - jump_start_z) / divisor, 0.0, 1.0);
        const double arc = 2.0 * t - 1.0;
        position.setY(float(radius + TrackGeometry::JUMP_HEIGHT * (1.0 - arc * arc)));
        if (t >= 1.0) {
            is_jumping = false;
            position.setY(float(radius));
            velocity.setY(0.0f);
            // Reports the target rather than z, which may have run past it within the tick. The
            // jump is already over by then.
            _track->ball_landed(jump_target_z);
        }
    } else {
        velocity.setY(float(velocity.y() - GRAVITY_PER_TICK));
        _move(dt);
    }
    _contacts();
}

void Player::_move(double dt)
{
    const float old_y = position.y();
    float new_y = float(old_y + velocity.y() * dt);
    // The floor box under the ball's centre, if any, stops it.
    const double x = position.x();
    // Lanes are 2 wide and centred on even x, so x 2.4 gives floor(1.7) = 1.
    const int col = int(std::floor((x + 1.0) / 2.0));
    const int row = int(std::floor((z + 1.0) / 2.0));
    if (TrackLayout::is_lane(col) && row >= 0) {
        const Floor3D *f = _pieces->floor(TrackLayout::cell_at(row, col));
        if (f && f->has_collision) {
            const QVector3D c = f->position + f->shape_offset;
            const QVector3D half = f->shape_size / 2.0f;
            const float top = c.y() + half.y();
            const bool over = std::abs(float(x) - c.x()) <= half.x() && std::abs(float(z) - c.z()) <= half.z();
            const float bottom_before = old_y - float(radius);
            const float bottom_after = new_y - float(radius);
            // Testing the bottom before the move catches a fast fall that would pass the whole
            // floor in one tick. A resting ball goes through this every tick: gravity pulls it
            // down and the floor puts it back.
            if (over && bottom_after < top && bottom_before >= top - LANDING_TOLERANCE) {
                new_y = top + float(radius);
                velocity.setY(0.0f);
            }
        }
    }
    position.setY(new_y);
}

void Player::_contacts()
{
    // Depth comes from z, as position keeps its own z at 0.
    const QVector3D center(position.x(), position.y(), float(z));
    const QVector3D floor_area_center(center.x(), center.y() - float(radius), center.z());
    const QVector3D floor_area_half(FLOOR_AREA_HALF_XZ, FLOOR_AREA_HALF_Y, FLOOR_AREA_HALF_XZ);
    const float r = float(radius) * OBSTACLE_AREA_SHARE;
    const QVector3D obstacle_area_half(r, r, r);
    const int row = int(std::floor((z + 1.0) / 2.0));

    // Only the rows next to the ball can touch it.
    std::vector<int> &floors_now = _scratch[0];
    std::vector<int> &obstacles_now = _scratch[1];
    floors_now.clear();
    obstacles_now.clear();
    for (int r_ = row - 1; r_ <= row + 1; ++r_) {
        if (r_ < 0)
            continue;
        for (int n = r_ * TrackLayout::LANES; n < (r_ + 1) * TrackLayout::LANES; ++n) {
            // A cell without a floor is skipped whole, so an obstacle there is not tested either.
            const Floor3D *f = _pieces->floor(n);
            if (!f)
                continue;
            if (f->has_collision && f->layer == FloorCollision::LAYER
                && overlaps(floor_area_center, floor_area_half, f->position + f->shape_offset, f->shape_size / 2.0f))
                floors_now.push_back(n);
            const Obstacle3D *o = _pieces->obstacle(n);
            if (o && o->has_collision && o->layer == ObstacleCollision::LAYER) {
                QVector3D base = f->position;
                if (o->follow_parent_floor_model_on_player_move)
                    base.setY(_track->obstacle_height(n));
                if (overlaps(center, obstacle_area_half, base + o->shape_offset, o->shape_size / 2.0f))
                    obstacles_now.push_back(n);
            }
        }
    }
    // A contact counts when it begins.
    std::vector<int> &entered_floors = _scratch[2];
    std::vector<int> &entered_obstacles = _scratch[3];
    entered_floors.clear();
    entered_obstacles.clear();
    for (const int n : floors_now) {
        if (std::find(_floor_contacts.begin(), _floor_contacts.end(), n) == _floor_contacts.end())
            entered_floors.push_back(n);
    }
    for (const int n : obstacles_now) {
        if (std::find(_obstacle_contacts.begin(), _obstacle_contacts.end(), n) == _obstacle_contacts.end())
            entered_obstacles.push_back(n);
    }
    // Stored before the handlers run, so a _forget_contacts() made by one of them clears the new
    // lists and is not overwritten. The swap also keeps the old buffers for reuse.
    _floor_contacts.swap(floors_now);
    _obstacle_contacts.swap(obstacles_now);
    // Obstacles go first, so a jump begun by a floor cannot change their in_midair test, and a
    // crash already bars such a jump.
    for (const int n : entered_obstacles)
        _on_obstacle_collision_area_body_entered(n);
    for (const int n : entered_floors)
        _on_floor_collision_area_body_entered(n);
}

void Player::_on_floor_collision_area_body_entered(int cell)
{
    const Floor3D *f = _pieces->floor(cell);
    if (f && f->layer == FloorCollision::LAYER)
        _track->ball_touched_floor(cell);
}

void Player::_on_obstacle_collision_area_body_entered(int cell)
{
    const Obstacle3D *o = _pieces->obstacle(cell);
    // A rolling ball hits only ground obstacles, a jumping one only those in midair. This is
    // decided once, on entry.
    if (o && o->layer == ObstacleCollision::LAYER && o->in_midair == is_jumping)
        dying(PlayerDieWay::Crash);
}

void Player::_trail(double dt)
{
    if (!trail || is_dying)
        return;
    trail_clock += dt;
    if (trail_clock < TRAIL_STEP - 1e-9)
        return;
    trail_clock = 0.0;
    // Position holds no forward travel, so a ball rolling straight on leaves no further marks; the
    // clock restarts even so.
    if ((position - last_trail_position).length() < TRAIL_MIN_MOVE)
        return;
    last_trail_position = position;
    _track->ball_trail(position);
}

void Player::press_steer(int direction)
{
    if (direction == 0)
        return;
    direction = direction > 0 ? 1 : -1;
    // A press while the ball waits or is paused moves nothing.
    if (is_rolling)
        _steer_pending += direction;
    _steer_held = direction;
    _steer_clock = 0.0;
}

void Player::release_steer(int direction)
{
    // Releasing left after right was pressed leaves right held.
    if (direction != 0 && (direction > 0) == (_steer_held > 0))
        _steer_held = 0;
}

void Player::_steer(double dt)
{
    if (is_dying) {
        _steer_pending = 0;
        return;
    }
    if (_steer_pending != 0) {
        // Presses between two ticks all count, each one lane.
        while (_steer_pending != 0) {
            // One lane at a time, each clamped, so presses beyond the edge are lost. Opposite
            // presses have already cancelled in the sum.
            const int direction = _steer_pending > 0 ? 1 : -1;
            _steer_one_lane(direction);
            _steer_pending -= direction;
        }
        return;
    }
    if (_steer_held == 0)
        return;
    _steer_clock += dt;
    // A little slack so that nine ticks of 1/60 s make one repeat.
    if (_steer_clock + 1e-9 >= STEER_REPEAT) {
        // Subtracting keeps any excess for the next repeat.
        _steer_clock -= STEER_REPEAT;
        _steer_one_lane(_steer_held);
    }
}

void Player::_steer_one_lane(int direction)
{
    // From the lane the ball is nearest to, so steering by pointer and by
    // key mix; the pointer x of a lane is the inverse of step()'s mapping.
    const double x = -(_pointer_x - LAYOUT_WIDTH / 2.0) * POINTER_SCALE;
    const int half = TrackGeometry::LANES / 2;
    // A ball 1.6 cells to the left counts as lane 2, so a left press takes it to 3.
    const int lane = std::clamp(int(std::lround(x / TrackGeometry::CELL_SIZE)) + direction, -half, half);
    _pointer_x = pointer_for_lane(lane);
}

double Player::pointer_for_lane(int lane)
{
    // Lane 0 gives 640; higher lanes lie at smaller pointer x, about 27 pixels per unit.
    return LAYOUT_WIDTH / 2.0 - lane * TrackGeometry::CELL_SIZE / POINTER_SCALE;
}
