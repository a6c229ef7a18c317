#pragma once

#include <QMatrix4x4>

#include <algorithm>

/// A fading copy of a moving model left in world space: the motion-blur
/// ghosts of jumping and falling floors and the ball's trail.
struct Ghost
{
    enum Source { Ball = -1, FloorPiece = 0 };

    int source = FloorPiece;
    /// The floor's cell number; -1 for the ball.
    int cell = -1;
    /// World transform of the copied mesh when the ghost was made.
    QMatrix4x4 world;
    float age = 0.0f;
    float life = 0.28f;
    float start_alpha = 0.3f;

    /// Fades linearly from the start alpha to 0 over its life.
    float alpha() const { return life > 0.0f ? start_alpha * std::max(0.0f, 1.0f - age / life) : 0.0f; }
};
