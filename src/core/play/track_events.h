#pragma once

#include "play/grid3d.h"

#include <QString>
#include <QVector3D>

/// What the pieces and the ball tell the run that holds them, and the little
/// of the run the ball reads while it rolls (the pieces themselves it reads
/// from their TrackPieces). The pieces and the ball know
/// this and nothing of who runs them, so the simulation's rules can be
/// driven by a controller, a test or a replay alike.
class TrackEvents
{
public:
    virtual ~TrackEvents() = default;

    // Told by the pieces.
    /// The piece's own clock runs from now on (an animation or a blur).
    virtual void piece_clock_started(Grid3D::Kind kind, int cell) = 0;
    /// The piece moves away from its place at rest: it is drawn on its own.
    virtual void piece_moves_alone(Grid3D::Kind kind, int cell) = 0;
    /// The piece the ball has passed lets go; it leaves the map a little later.
    virtual void piece_left(Grid3D::Kind kind, int cell) = 0;
    /// A floor box of `row` is gone: that row carries the ball one piece less.
    virtual void floor_box_removed(int row) = 0;
    /// A jump board fired: it alone now shows `picture`.
    virtual void jump_board_fired(int cell, const QString &picture) = 0;

    // Told by the ball.
    /// The ball counts as on `row` in this tick of `dt` seconds.
    virtual void ball_on_row(int row, double dt) = 0;
    /// The ball's floor area touched the floor of `cell`.
    virtual void ball_touched_floor(int cell) = 0;
    /// The ball is falling off the track; true when the run took it back to
    /// a checkpoint instead (it rolls on from there).
    virtual bool ball_fell() = 0;
    /// A jump ended at the distance `z`: the map stands there exactly.
    virtual void ball_landed(double z) = 0;
    /// The ball leaves a trail ghost at `position`.
    virtual void ball_trail(const QVector3D &position) = 0;

    // Read by the ball.
    /// z of the map node: minus the distance travelled.
    virtual double map_z() const = 0;
    virtual bool row_has_floor(int row) const = 0;
    /// Height of an obstacle's model now (it may ride a swinging floor).
    virtual float obstacle_height(int cell) const = 0;
};
