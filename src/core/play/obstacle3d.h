#pragma once

#include "format/obstacle_record.h"
#include "play/grid3d.h"

/// An obstacle piece standing on a floor: ground or mid-air blocks, two-wide
/// walls (maybe mirrored), entrance and scrubbed loop animations.
class Obstacle3D : public Grid3D
{
public:
    /// Builds the piece of `obstacle_code` for the cell from the item table's
    /// "Obstacle2DTo3D" records held by `play`; not yet placed.
    Obstacle3D(const QString &obstacle_code, PlayController *play, int row, int col, int cell);
    Obstacle3D() = default;

    const ObstacleRecord *info = nullptr;
    bool in_midair = false;
    bool follow_parent_floor_model_on_player_move = false;
    /// The loop's time held while the piece is no longer told the ball's
    /// cell; negative while the loop still follows the ball.
    float held_loop_time = -1.0f;

    void _on_player_move(int player_row, int player_col);
    void _on_leave_player_first_row();
    void _on_animation_finished(const QString &name);
    /// The loop's time for the ball at `exact_row`, or negative when the
    /// piece has no loop running.
    float loop_time(double exact_row) const;
    void _start_in_animation();
};
