#pragma once

#include <QJsonValue>
#include <QString>

/// The item table's record of an obstacle piece ("Obstacle2DTo3D"), with
/// the table's default for every key a record leaves out.
class ObstacleRecord
{
public:
    QString asset;                              ///< 8-digit model code; required, "" when missing
    bool collision = false;                     ///< the cell gets an obstacle piece at all
    int collision_shape = -1;                   ///< 1 default, 2 left_two, 3 right_two, 4 midair; else none
    bool in_midair = false;                     ///< floats at jump height (only with a shape)
    bool animation = false;                     ///< the model's animations are used
    bool has_in_animation = false;              ///< "in" plays when the ball comes within 6 rows
    bool has_loop_animation = false;            ///< "loop" follows the ball's progress
    int loop_animation_grid_count = -1;         ///< rows the loop runs over; 0 or less: no loop
    QString mirror;                             ///< another obstacle code shown turned round, or ""
    bool invalid_after_leave_first_row = false; ///< removed once the ball is past it

    /// Reads a record: a missing key, or one of another JSON type, takes its
    /// default; whole numbers written as reals are cut toward zero.
    static ObstacleRecord from_json(const QJsonValue &record);

    bool has_asset() const { return !asset.isEmpty(); }
    bool has_mirror() const { return !mirror.isEmpty(); }

    friend bool operator==(const ObstacleRecord &, const ObstacleRecord &) = default;
};
