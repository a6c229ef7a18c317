#pragma once

#include "floor_record.h"
#include "obstacle_record.h"

#include <QtGlobal>

#include <array>

/// What a piece looks like in a level's picture: one colour per kind of
/// piece, decided from its record in the item table, so the picture, the
/// program and the site agree on it without a table of their own. A larger
/// value wins where one pixel of a picture stands for several cells:
/// obstacles over floors, the floors that do something over plain ones.
class PieceLook
{
public:
    enum Look : quint8 {
        NONE,          ///< no piece: the empty space around the track
        FLOOR_FADING,  ///< a floor that goes once the ball has left the first row
        FLOOR,         ///< a plain floor tile
        FLOOR_LINKED,  ///< one of a link group that collapses together
        FLOOR_FALLING, ///< a floor that moves (falls away) as the ball comes
        FLOOR_JUMP,    ///< a jump board
        BLOCK_FADING,  ///< an obstacle that goes once the ball has left the first row
        BLOCK,         ///< an obstacle on one lane
        BLOCK_WIDE,    ///< an obstacle two lanes wide
        BLOCK_MIDAIR,  ///< an obstacle at jump height
        BLOCK_RISING,  ///< an obstacle that rises as the ball comes near
        BLOCK_TURNING, ///< an obstacle that turns with the ball's progress
        COUNT
    };

    /// The look of a cell's floor; NONE for a code the table does not know
    /// or a record that makes no floor.
    static Look of_floor(const FloorRecord *record);
    /// The look of a cell's obstacle; NONE likewise.
    static Look of_obstacle(const ObstacleRecord *record);
    /// Each look's colour as 0xRRGGBB, by look.
    static const std::array<quint32, COUNT> &colours();
};
