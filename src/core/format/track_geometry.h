#pragma once

#include "map_row.h"

/// The track's fixed measures, in scene units: how wide a tile is, how thick
/// its floor, how far and high the ball jumps, and the rows a new level has.
/// The lane count is MapRow::WIDTH: a lane is a column of the map.
struct TrackGeometry
{
    static constexpr int LANES = MapRow::WIDTH;
    static constexpr int CELL_SIZE = 2;
    static constexpr double FLOOR_THICKNESS = 0.4;
    static constexpr int JUMP_LENGTH = CELL_SIZE * 4;
    static constexpr double JUMP_HEIGHT = 4.5;
    static constexpr int DEFAULT_ROWS = 300;
};
