#pragma once

#include "format/obstacle_record.h"
#include "play/grid3d.h"
#include "play/track_layout.h"

/// An obstacle piece standing on a floor: ground or mid-air blocks, two-wide
/// walls (maybe mirrored), entrance and scrubbed loop animations.
class Obstacle3D : public Grid3D
{
public:
    /// Rows ahead of an obstacle at which its entrance animation starts.
    static constexpr int IN_ANIMATION_ROWS = 6;

    /// Builds a piece of `kind` that reports through `events`; not yet placed.
    Obstacle3D(const TrackLayout::ObstacleKind &kind, TrackEvents *events);
    Obstacle3D() = default;

    const ObstacleRecord *info = nullptr;
    bool in_midair = false;
    bool follow_parent_floor_model_on_player_move = false;
    /// The loop's time held while the piece is no longer told the ball's
    /// cell; negative while the loop still follows the ball.
    float held_loop_time = -1.0f;

    /// The ball's cell; `exact_row` is its distance in rows.
    void _on_player_move(int player_row, int player_col, double exact_row);
    void _on_leave_player_first_row(double exact_row);
    void _on_animation_finished(const QString &name);
    /// The loop's time for the ball at `exact_row`, or negative when the
    /// piece has no loop running.
    float loop_time(double exact_row) const;
    void _start_in_animation();
};
