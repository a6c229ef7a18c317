/*
 * Builds an obstacle piece from its layout kind, then drives its animations and its leaving from
 * the ball's position. _on_player_move() first lets a passed piece leave, then may start the
 * entrance clip. The loop clip has no clock here: loop_time() works out its time from the ball's
 * distance whenever asked. Leaving freezes that time in held_loop_time.
 */
#include "obstacle3d.h"

#include "play/obstacle_collision.h"
#include "play/piece_model.h"
#include "play/play_log.h"
#include "play/track_events.h"

#include <algorithm>

using namespace Qt::StringLiterals;

Obstacle3D::Obstacle3D(const TrackLayout::ObstacleKind &kind, TrackEvents *e)
{
    events = e;
    info = kind.record;
    is_mirror = kind.mirror;
    model = kind.model;
    has_animation = kind.animates;
    has_in_animation = kind.has_in_animation;
    has_loop_animation = kind.has_loop_animation;

    if (info->collision_shape > 0) {
        in_midair = info->in_midair;
        QString name = ObstacleCollision::shape_name(info->collision_shape);
        if (is_mirror)
            name = ObstacleCollision::shape_mirror(name);
        if (name.isEmpty()) {
            qCCritical(lc_play).noquote() << u"未知的障碍shape名称: "_s + name;
            return;
        }
        const CollisionMember *member = ObstacleCollision::member(name);
        if (!member || member->is_empty()) {
            qCCritical(lc_play).noquote() << u"未找到障碍shape: "_s + QString::number(info->collision_shape);
            return;
        }
        has_collision = true;
        shape_size = member->size();
        shape_offset = member->offset;
        layer = ObstacleCollision::LAYER;
        mask = ObstacleCollision::MASK;
    }
    // _play() starts RESET at time 0; jumping to its end and stopping shows its final pose without
    // running it.
    if (has_animation && _play(u"RESET"_s, 1.0f)) {
        animation_time = animation->length();
        animation_playing = false;
    }
}

void Obstacle3D::_on_player_move(int player_row, int player_col, double exact_row)
{
    Q_UNUSED(player_col);
    // For a piece in row 20, leaving starts at player row 22 and the entrance at row 14.
    if (player_row > row + 1)
        _on_leave_player_first_row(exact_row);
    if (has_animation && has_in_animation && player_row >= row - IN_ANIMATION_ROWS)
        _start_in_animation();
}

void Obstacle3D::_start_in_animation()
{
    if (!has_animation || !has_in_animation)
        return;
    // A scrubbed loop takes the player over in the same notice, so an
    // obstacle with both shows its loop.
    if (has_loop_animation && info->loop_animation_grid_count > 0)
        return;
    // Repeated moves within range get here, so a running entrance must not be restarted from time
    // 0.
    const bool running = animation && animation_playing && animation->name() == u"in"_s;
    if (running)
        return;
    if (_play(u"in"_s, 1.0f)) {
        listening = true;
        events->piece_clock_started(Obstacle, cell);
        events->piece_moves_alone(Obstacle, cell);
    }
}

void Obstacle3D::_on_leave_player_first_row(double exact_row)
{
    if (!info || !info->invalid_after_leave_first_row || !connected)
        return;
    // Taken before _leave() so that it is already set when piece_left goes out.
    held_loop_time = loop_time(exact_row);
    _leave(Obstacle, true);
}

float Obstacle3D::loop_time(double exact_row) const
{
    if (!has_animation || !has_loop_animation || !model)
        return -1.0f;
    const int n = info->loop_animation_grid_count;
    if (n <= 0)
        return -1.0f;
    if (held_loop_time >= 0.0f)
        return held_loop_time;
    const AnimationSampler *loop = model->animation(u"loop"_s);
    if (!loop)
        return -1.0f;
    // With row 20 and n = 8, the ball at 14 gives (14 - 12) / 8 = 0.25, a quarter of the loop; the
    // clamp holds both ends.
    const double progress = (exact_row - double(row - n)) / double(n);
    return float(std::clamp(progress, 0.0, 1.0)) * loop->length();
}

void Obstacle3D::_on_animation_finished(const QString &name)
{
    if (name != u"in"_s)
        return;
    listening = false;
    // Clearing this keeps later moves from starting the entrance again.
    has_animation = false;
    animation_playing = false;
}
