#pragma once

#include "play/floor3d.h"
#include "play/ghost.h"
#include "play/obstacle3d.h"
#include "play/player_die_way.h"

#include <QColor>
#include <QPointF>
#include <QRandomGenerator>
#include <QString>
#include <QVector3D>

#include <vector>

/// What a run can change, saved so the run can go back to it: the ball,
/// the run's clocks and cursors, and the pieces of the rows that may still
/// differ from how the level was laid out. Only the rows near the ball react
/// to it, so a snapshot holds a few rows whatever the level's length. It
/// goes back into the run it was taken of, at the same opening.
struct RunSnapshot
{
    /// The ball's own state.
    struct Ball
    {
        double rolling_speed = 14.0;
        bool is_rolling = false;
        bool is_jumping = false;
        double jump_start_z = 0.0;
        double jump_target_z = 0.0;
        double z = 0.0;
        bool is_dying = false;
        PlayerDieWay::Value die_way = PlayerDieWay::None;
        QVector3D position;
        QVector3D velocity;
        bool visible = true;
        QString animation;
        double animation_time = 0.0;
        double speed_scale = 1.0;
        bool animation_playing = false;
        double trail_clock = 0.0;
        QVector3D last_trail_position;
        double pointer_x = 640.0;
        std::vector<int> floor_contacts;
        std::vector<int> obstacle_contacts;
    };
    /// A piece that runs a clock, or leaves the map when its time is up.
    struct Clock
    {
        int kind = 0;
        int cell = 0;
        double time_left = 0.0;
    };
    /// The track: rows [first_row, end_row) as they stand; the rows from
    /// end_row on are as laid out, the rows before first_row are behind the
    /// ball for good.
    struct Track
    {
        int first_row = 0;
        int end_row = 0;
        std::vector<Floor3D> floors;
        std::vector<Obstacle3D> obstacles;
        std::vector<quint8> row_boxes;
        int leave_cursor = 0;
        int in_cursor = 0;
        std::vector<Clock> active;
        std::vector<Clock> removals;
    };

    Ball ball;
    Track track;
    double map_z = 0.0;
    int event_cursor = 0;
    double shake_time = 0.0;
    int checkpoint_row = 0;
    double music_progress = 0.0;
    int progress = 0;
    bool finished = false;
    QVector3D camera_position;
    QPointF view_offset;
    QColor background_color;
    QRandomGenerator random;
    bool noticed = false;
    double notice_exact_row = 0.0;
    std::vector<Ghost> ghosts;
};
