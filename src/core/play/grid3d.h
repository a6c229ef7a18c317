#pragma once

#include <QMatrix4x4>
#include <QQuaternion>
#include <QString>
#include <QVector3D>

class AnimationSampler;
class PieceModel;
class TrackEvents;

/// What floor and obstacle pieces have in common: the cell, the model, the
/// collision box and the state of the model's animation player. Pieces are
/// plain values held by the run in arrays by cell number, not scene nodes;
/// what happens to them they report through TrackEvents.
class Grid3D
{
public:
    enum Kind { Floor = 0, Obstacle = 1 };

    /// The model resource of an 8-digit "asset" code:
    /// "assets/item/3D/" and its four 2-digit pairs joined by "/".
    static QString grid3d_to_model_path(const QString &code);
    /// "assets/item/2D/<pairs>/1.png": a jump board's lit picture.
    static QString grid3d_to_lit_picture(const QString &code);

    TrackEvents *events = nullptr;
    const PieceModel *model = nullptr; ///< shared by every piece of its model
    /// The model resource of the piece; empty when no model was loaded.
    QString model_path() const;
    QVector3D shape_size;      ///< all zero without a box
    QVector3D shape_offset;
    bool has_collision = false; ///< the "Collision" child is there
    int layer = 0;
    int mask = 0;
    bool has_animation = false;
    bool has_in_animation = false;
    bool has_loop_animation = false;
    int row = 0;
    int col = 0;
    int cell = -1;
    bool is_mirror = false;

    /// Still under the map (not removed by its leaving step).
    bool exists = true;
    /// Still told the ball's cell.
    bool connected = true;

    /// The animation player: the clip in force, its time and speed. The
    /// clip and time stay after the player is gone, as the last pose.
    const AnimationSampler *animation = nullptr;
    float animation_time = 0.0f;
    float speed_scale = 1.0f;
    bool animation_playing = false;
    bool listening = false; ///< wants to hear of the animation's end

    /// Removes the box, if there is one.
    void free_collision();
    /// The ball's cell does nothing on a piece as such.
    void _on_hit_player(bool strict = false) { Q_UNUSED(strict); }
    /// The leaving step shared by both kinds; `kind` names the caller.
    void _leave(Kind kind, bool invalid_after_leave_first_row);
    /// Starts a clip of the model at time 0; false when the model lacks it.
    bool _play(const QString &name, float speed);
};
