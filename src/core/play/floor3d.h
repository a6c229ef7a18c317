#pragma once

#include "format/floor_record.h"
#include "play/grid3d.h"

#include <QList>

/// A floor piece: the tile of one cell, maybe a jump board, a falling floor
/// or part of a link group, and the motion-blur ghosts it leaves while it
/// moves.
class Floor3D : public Grid3D
{
public:
    /// Builds the piece of `floor_code` for the cell from the item table's
    /// "Floor2DTo3D" records held by `play`; not yet placed.
    Floor3D(const QString &floor_code, PlayController *play, int row, int col, int cell);
    Floor3D() = default;

    const FloorRecord *info = nullptr;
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

    void _on_player_move(int player_row, int player_col);
    void _on_hit_player(bool strict = false);
    void _on_leave_player_first_row();
    /// The link reaction: `component` is an ascending list of cell numbers.
    void link_reaction(const QList<int> &component);
    void orbit_around(const QVector3D &center, double angular_speed);
    void _start_motion_blur(double duration);
    /// One frame of a running blur; false once it has stopped.
    bool _motion_blur_frame(double dt);
    void _on_animation_finished(const QString &name);

    void _jump_reaction();
    void _fall_reaction();
};
