#pragma once

#include "play/floor3d.h"
#include "play/obstacle3d.h"

#include <vector>

/// The live pieces of an open level by cell number: what the run moves and
/// the ball touches. Looked up many times a tick, so every lookup is inline.
class TrackPieces
{
public:
    /// Room for `cells` cells, none with a piece.
    void reset(qsizetype cells)
    {
        _floor_index.assign(size_t(cells), -1);
        _obstacle_index.assign(size_t(cells), -1);
        _floors.clear();
        _obstacles.clear();
    }
    void clear() { reset(0); }
    void add(Floor3D &&floor)
    {
        _floor_index[size_t(floor.cell)] = int(_floors.size());
        _floors.push_back(std::move(floor));
    }
    void add(Obstacle3D &&obstacle)
    {
        _obstacle_index[size_t(obstacle.cell)] = int(_obstacles.size());
        _obstacles.push_back(std::move(obstacle));
    }

    int cell_count() const { return int(_floor_index.size()); }
    /// Every floor piece placed, gone or not, in placement order.
    const std::vector<Floor3D> &floors() const { return _floors; }

    /// The piece of a cell while it is still on the map, or nullptr.
    const Floor3D *floor(int cell) const { return const_cast<TrackPieces *>(this)->floor(cell); }
    const Obstacle3D *obstacle(int cell) const { return const_cast<TrackPieces *>(this)->obstacle(cell); }
    Floor3D *floor(int cell)
    {
        if (cell < 0 || size_t(cell) >= _floor_index.size() || _floor_index[size_t(cell)] < 0)
            return nullptr;
        Floor3D &f = _floors[size_t(_floor_index[size_t(cell)])];
        return f.exists ? &f : nullptr;
    }
    Obstacle3D *obstacle(int cell)
    {
        if (cell < 0 || size_t(cell) >= _obstacle_index.size() || _obstacle_index[size_t(cell)] < 0)
            return nullptr;
        Obstacle3D &o = _obstacles[size_t(_obstacle_index[size_t(cell)])];
        return o.exists ? &o : nullptr;
    }

private:
    std::vector<int> _floor_index;    ///< cell → index in _floors, -1 for none
    std::vector<int> _obstacle_index; ///< cell → index in _obstacles, -1 for none
    std::vector<Floor3D> _floors;
    std::vector<Obstacle3D> _obstacles;
};
