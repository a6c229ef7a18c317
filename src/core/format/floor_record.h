#pragma once

#include <QJsonValue>
#include <QString>

/// The item table's record of a floor piece ("Floor2DTo3D"), with the
/// table's default for every key a record leaves out.
class FloorRecord
{
public:
    QString asset;                              ///< 8-digit model code; required, "" when missing
    bool collision = false;                     ///< the cell gets a floor piece at all
    int collision_shape = -1;                   ///< 1 = the floor box; anything else none
    bool animation = false;                     ///< the model's animations are used
    bool fall_on_hide_player = false;           ///< decides a model with "jump" and "fall"
    bool jump = false;                          ///< a jump board
    int link = 0;                               ///< link group; 0 = none
    bool invalid_after_leave_first_row = false; ///< removed once the ball is past it

    /// Reads a record: a missing key, or one of another JSON type, takes its
    /// default; whole numbers written as reals are cut toward zero.
    static FloorRecord from_json(const QJsonValue &record);

    bool has_asset() const { return !asset.isEmpty(); }

    friend bool operator==(const FloorRecord &, const FloorRecord &) = default;
};
