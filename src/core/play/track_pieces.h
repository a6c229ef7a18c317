#pragma once

#include "play/floor3d.h"
#include "play/obstacle3d.h"

#include <algorithm>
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
    /// Room for this many pieces of each kind, so placing them copies none.
    void reserve(size_t floors, size_t obstacles)
    {
        _floors.reserve(floors);
        _obstacles.reserve(obstacles);
    }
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

    /// The pieces of cells [first, end), gone or not, as they stand; and
    /// putting such a copy back (of the same cells of the same opening).
    void copy_cells(int first, int end, std::vector<Floor3D> &floors, std::vector<Obstacle3D> &obstacles) const
    {
        const auto [f0, f1] = _range(_floors, first, end);
        floors.assign(_floors.begin() + f0, _floors.begin() + f1);
        const auto [o0, o1] = _range(_obstacles, first, end);
        obstacles.assign(_obstacles.begin() + o0, _obstacles.begin() + o1);
    }
    void put_cells(int first, int end, const std::vector<Floor3D> &floors, const std::vector<Obstacle3D> &obstacles)
    {
        const auto [f0, f1] = _range(_floors, first, end);
        if (f1 - f0 == floors.size())
            std::copy(floors.begin(), floors.end(), _floors.begin() + f0);
        const auto [o0, o1] = _range(_obstacles, first, end);
        if (o1 - o0 == obstacles.size())
            std::copy(obstacles.begin(), obstacles.end(), _obstacles.begin() + o0);
    }
    /// The same from another set of the same opening (the pieces as laid out).
    void put_cells(int first, int end, const TrackPieces &from)
    {
        const auto [f0, f1] = _range(_floors, first, end);
        std::copy(from._floors.begin() + f0, from._floors.begin() + f1, _floors.begin() + f0);
        const auto [o0, o1] = _range(_obstacles, first, end);
        std::copy(from._obstacles.begin() + o0, from._obstacles.begin() + o1, _obstacles.begin() + o0);
    }

private:
    /// Indices [begin, end) of the pieces of cells [first, end): pieces are
    /// placed in cell order.
    template<typename Piece>
    static std::pair<size_t, size_t> _range(const std::vector<Piece> &pieces, int first, int end)
    {
        const auto by_cell = [](const Piece &p, int cell) { return p.cell < cell; };
        const auto b = std::lower_bound(pieces.begin(), pieces.end(), first, by_cell);
        const auto e = std::lower_bound(b, pieces.end(), std::max(first, end), by_cell);
        return {size_t(b - pieces.begin()), size_t(e - pieces.begin())};
    }

    std::vector<int> _floor_index;    ///< cell → index in _floors, -1 for none
    std::vector<int> _obstacle_index; ///< cell → index in _obstacles, -1 for none
    std::vector<Floor3D> _floors;
    std::vector<Obstacle3D> _obstacles;
};
