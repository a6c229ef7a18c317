/*
 * Runs one floor tile's reactions to the ball: a jump with a lit picture, a fall paced by the
 * ball's speed, the leave step once the ball is past, and the swing about a hinge. The constructor
 * picks at most one of jump and fall from the clips its model has; a player move then sets it off
 * once, guarded by hited. Each reaction plays its clip, starts the blur and tells TrackEvents. The
 * blur then runs through _motion_blur_frame until its time or its ghosts run out.
 */
#include "floor3d.h"

#include "play/floor_collision.h"
#include "play/piece_model.h"
#include "play/play_log.h"
#include "play/track_events.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double MAX_BLUR = 2.5;
// One ghost per 0.05 s makes 36 last about 1.8 s, so a blur of the full 2.5 s ends on this count,
// not on time.
constexpr int MAX_GHOSTS = 36;
constexpr double GHOST_STEP = 0.05;

} // namespace

Floor3D::Floor3D(const TrackLayout::FloorKind &kind, TrackEvents *e, bool with_effects)
{
    events = e;
    effects = with_effects;
    info = kind.record;
    model = kind.model;
    if (kind.animates) {
        // At most one flag gets set: a jump clip wins unless the record sets fall_on_hide_player,
        // and then only a fall clip counts.
        has_animation = true;
        if (model->animation(u"jump"_s) && !info->fall_on_hide_player)
            jump_on_hide_player = true;
        else if (model->animation(u"fall"_s))
            fall_on_hide_player = true;
    }

    if (info->collision_shape > 0) {
        const QString name = FloorCollision::shape_name(info->collision_shape);
        if (name.isEmpty()) {
            qCCritical(lc_play).noquote() << u"未知的障碍shape名称: "_s + name;
            return;
        }
        const CollisionMember *member = FloorCollision::member(name);
        if (!member || member->is_empty()) {
            qCCritical(lc_play).noquote() << u"未找到障碍shape: "_s + QString::number(info->collision_shape);
            return;
        }
        has_collision = true;
        shape_size = member->size();
        shape_offset = member->offset;
        layer = FloorCollision::LAYER;
        mask = FloorCollision::MASK;
    }
    link = info->link;
    if (has_animation && _play(u"RESET"_s, 1.0f)) {
        // The rest pose is held, not played on.
        animation_time = animation->length();
        animation_playing = false;
    }
}

QString Floor3D::lit_picture() const
{
    return lit && info ? grid3d_to_lit_picture(info->asset) : QString();
}

void Floor3D::_on_player_move(int player_row, int player_col, double rolling_speed)
{
    // The row right after the piece's own does nothing: a piece in row 3 reacts to rows from 5 up
    // and to its own cell.
    if (player_row > row + 1)
        _on_leave_player_first_row();
    else if (player_row == row && player_col == col)
        _on_hit_player(rolling_speed);
}

void Floor3D::_on_hit_player(double rolling_speed, bool strict)
{
    if (!strict)
        _jump_reaction();
    _fall_reaction(rolling_speed);
}

void Floor3D::_on_leave_player_first_row()
{
    _leave(Floor, info && info->invalid_after_leave_first_row);
}

void Floor3D::_jump_reaction()
{
    if (!has_animation || !jump_on_hide_player || hited || !model || model->mesh_node() < 0
        || !model->mesh_has_texture())
        return;
    hited = true;
    // The board's own copy of its mesh takes the lit picture; the others
    // of the same code keep theirs.
    lit = true;
    // lit is already true here; before that lit_picture() would give an empty name.
    events->jump_board_fired(cell, lit_picture());
    const bool has_jump = _play(u"jump"_s, speed_scale);
    // A clip of 1 s at speed 2 blurs for 0.5 s; the floor of 0.05 keeps a zero speed from dividing
    // by zero.
    if (effects)
        _start_motion_blur(has_jump ? animation->length() / std::max(double(speed_scale), 0.05) : 1.5);
    listening = has_jump;
    events->piece_clock_started(Floor, cell);
    events->piece_moves_alone(Floor, cell);
}

void Floor3D::_fall_reaction(double rolling_speed)
{
    if (!has_animation || !fall_on_hide_player || hited)
        return;
    hited = true;
    // A fall plays at its own pace at the default speed of 14.
    const float scale = float(rolling_speed / 14.0);
    const bool has_fall = _play(u"fall"_s, scale);
    // Set before the blur, whose length divides by it: at rolling speed 21 the scale is 1.5, so a
    // 1.5 s clip blurs for 1 s.
    speed_scale = scale;
    if (effects)
        _start_motion_blur(has_fall ? animation->length() / std::max(double(speed_scale), 0.05) : 1.0);
    listening = has_fall;
    events->piece_clock_started(Floor, cell);
    events->piece_moves_alone(Floor, cell);
}

void Floor3D::orbit_around(const QVector3D &center, double angular_speed)
{
    // One tick of the simulation's 60 per second.
    const double angle = angular_speed * (1.0 / 60.0);
    const QVector3D rel = position - center;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The right-hand rule about +x: what lies beyond the hinge sinks.
    position = center
        + QVector3D(rel.x(), float(rel.y() * c - rel.z() * s), float(rel.y() * s + rel.z() * c));
    swung = true;
    const QVector3D to_center = center - position;
    if (to_center.lengthSquared() > 1e-10f) {
        // The piece's +z points from the hinge to the piece. Straight above or below it the cross
        // product with +y vanishes, and the last rotation is kept.
        const QVector3D z_axis = -to_center.normalized();
        QVector3D x_axis = QVector3D::crossProduct(QVector3D(0.0f, 1.0f, 0.0f), z_axis);
        if (x_axis.lengthSquared() > 1e-10f) {
            x_axis.normalize();
            const QVector3D y_axis = QVector3D::crossProduct(z_axis, x_axis);
            rotation = QQuaternion::fromAxes(x_axis, y_axis, z_axis).normalized();
        }
    }
    events->piece_moves_alone(Floor, cell);
}

void Floor3D::_start_motion_blur(double duration)
{
    if (_ghosting || !effects)
        return;
    _ghosting = true;
    _ghost_clock = 0.0;
    _ghost_count = 0;
    _ghost_left = std::min(duration, MAX_BLUR);
    events->piece_clock_started(Floor, cell);
}

bool Floor3D::_motion_blur_frame(double dt, bool &ghost_due)
{
    ghost_due = false;
    if (!_ghosting)
        return false;
    _ghost_left -= dt;
    if (_ghost_left <= 0.0 || _ghost_count >= MAX_GHOSTS) {
        _ghosting = false;
        return false;
    }
    _ghost_clock += dt;
    // Ticks of 1/60 s add up to 0.05 only within rounding.
    if (_ghost_clock >= GHOST_STEP - 1e-9) {
        // Starting again from 0 drops the overshoot, so frames of 0.03 s leave a ghost each 0.06
        // s.
        _ghost_clock = 0.0;
        if (model && model->mesh_node() >= 0 && model->mesh() >= 0) {
            ghost_due = true;
            ++_ghost_count;
        }
    }
    return true;
}

void Floor3D::_on_animation_finished(const QString &name)
{
    Q_UNUSED(name);
    // The player goes; the model keeps its last pose.
    listening = false;
    // With this false neither reaction can start again, whatever hited says.
    has_animation = false;
    animation_playing = false;
}
