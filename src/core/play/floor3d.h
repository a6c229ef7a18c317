#pragma once

#include "format/floor_record.h"
#include "play/grid3d.h"
#include "play/track_layout.h"

/// A floor piece: the tile of one cell, maybe a jump board, a falling floor
/// or part of a link group, and the motion-blur ghosts it leaves while it
/// moves.
class Floor3D : public Grid3D
{
public:
    /// Life and opacity of a motion-blur ghost.
    static constexpr float GHOST_LIFE = 0.28f;
    static constexpr float GHOST_ALPHA = 0.3f;

    /// Builds a piece of `kind` that reports through `events`, not yet
    /// placed; `effects` says whether its moves leave motion-blur ghosts.
    Floor3D(const TrackLayout::FloorKind &kind, TrackEvents *events, bool effects);
    Floor3D() = default;

    const FloorRecord *info = nullptr;
    bool effects = true;
    bool hited = false;
    bool jump_on_hide_player = false;
    bool fall_on_hide_player = false;
    int link = 0;
    /// The jump board has fired and shows its own lit picture.
    bool lit = false;
    /// That picture, or empty while the board is not lit.
    QString lit_picture() const;

    /// Where the piece stands in map space and how it is turned; the hinge
    /// swing of a link group changes both.
    QVector3D position;
    QQuaternion rotation;
    bool swung = false;

    bool _ghosting = false;
    double _ghost_clock = 0.0;
    double _ghost_left = 0.0;
    int _ghost_count = 0;

    /// The ball's cell; `rolling_speed` paces a fall it sets off.
    void _on_player_move(int player_row, int player_col, double rolling_speed);
    void _on_hit_player(double rolling_speed, bool strict = false);
    void _on_leave_player_first_row();
    /// One tick of the hinge swing about `center` (a collapsing link group).
    void orbit_around(const QVector3D &center, double angular_speed);
    void _start_motion_blur(double duration);
    /// One frame of a running blur; false once it has stopped. `ghost_due`
    /// is set when the blur leaves a ghost of the piece in this frame.
    bool _motion_blur_frame(double dt, bool &ghost_due);
    void _on_animation_finished(const QString &name);

    void _jump_reaction();
    void _fall_reaction(double rolling_speed);
};
