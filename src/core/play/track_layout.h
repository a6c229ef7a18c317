#pragma once

#include "format/floor_record.h"
#include "format/level_map.h"
#include "format/obstacle_record.h"
#include "format/track_geometry.h"
#include "format/piece_table.h"

#include <QMatrix4x4>
#include <QVector3D>

#include <memory>
#include <vector>

class PieceModel;

/// A level's track as the simulation plays it and the renderer draws it,
/// decided once per opening: for every cell its floor and obstacle piece
/// kind (record, model, mirror and mid-air flags), its row and lane, and
/// where the piece stands. Cells count from the map's first cell; a row
/// holds TrackGeometry::LANES of them, its first cell in the leftmost lane.
///
/// How a cell reads: a token that is no cell code is cut at its "+" (none:
/// a floor and no obstacle); a floor half that is no 8-digit code, or a
/// code the table lacks, is the empty floor "00000000"; an obstacle half
/// the table lacks is no obstacle. A floor record without "collision" makes
/// no floor, and so no obstacle either; a floor without a model still
/// carries its obstacle. An obstacle naming a "mirror" shows that record
/// turned round.
class TrackLayout
{
public:
    static constexpr int LANES = TrackGeometry::LANES;

    struct FloorKind
    {
        quint32 code = 0;
        const FloorRecord *record = nullptr;
        const PieceModel *model = nullptr; ///< null when the model does not load
        /// The model's clips are used (the record asks and the model has some).
        bool animates = false;
    };
    struct ObstacleKind
    {
        quint32 code = 0;
        /// The record in force: the mirrored code's for a mirror.
        const ObstacleRecord *record = nullptr;
        const PieceModel *model = nullptr;
        bool mirror = false;
        bool midair = false;
        bool animates = false;
        bool has_in_animation = false;
        bool has_loop_animation = false;
        /// Its "loop" clip follows the ball over the rows before it, so its
        /// pose changes as the ball rolls without anything else happening.
        bool follows_ball = false;
    };

    /// Lays `map` out with the records of `table`; warns once per odd token
    /// and unknown floor code.
    TrackLayout(const LevelMap &map, std::shared_ptr<const PieceTable> table);
    TrackLayout() = default;

    qsizetype cell_count() const { return qsizetype(_cells.size()); }
    /// Rows the cells fill, the last one maybe in part.
    int row_count() const { return int((_cells.size() + LANES - 1) / LANES); }

    static int row_of(int cell) { return cell / LANES; }
    /// The lane of a cell, from +3 (leftmost) to -3; x = CELL_SIZE * lane.
    static int lane_of(int cell) { return LANES / 2 - cell % LANES; }
    static bool is_lane(int lane) { return lane >= -(LANES / 2) && lane <= LANES / 2; }
    /// The cell of a row and lane (is_lane(lane) assumed).
    static int cell_at(int row, int lane) { return row * LANES + (LANES / 2 - lane); }
    /// Map position of a cell's pieces: x = CELL_SIZE·lane, z = CELL_SIZE·row.
    static QVector3D cell_position(int cell);

    /// The cell's pieces, nullptr for none (and for a cell past the map).
    const FloorKind *floor(int cell) const;
    const ObstacleKind *obstacle(int cell) const;
    /// Where a piece's model stands at rest in map space: its cell, and
    /// for a mirrored obstacle the half turn about the vertical.
    QMatrix4x4 placement(int cell, bool obstacle) const;

    const std::vector<FloorKind> &floor_kinds() const { return _floor_kinds; }
    const std::vector<ObstacleKind> &obstacle_kinds() const { return _obstacle_kinds; }
    /// Index of the cell's kind in floor_kinds() / obstacle_kinds(), -1 for none.
    int floor_kind_index(int cell) const { return _in_map(cell) ? _cells[size_t(cell)].floor : -1; }
    int obstacle_kind_index(int cell) const { return _in_map(cell) ? _cells[size_t(cell)].obstacle : -1; }
    /// The cells whose obstacle follows the ball, ascending.
    const std::vector<int> &follows_ball_cells() const { return _follows_ball; }

    const PieceTable &table() const { return *_table; }
    const std::shared_ptr<const PieceTable> &table_pointer() const { return _table; }

private:
    struct Cell
    {
        qint32 floor = -1;
        qint32 obstacle = -1;
    };

    bool _in_map(int cell) const { return cell >= 0 && size_t(cell) < _cells.size(); }
    int _floor_kind(quint32 code);
    int _obstacle_kind(qint64 code);

    std::shared_ptr<const PieceTable> _table = std::make_shared<PieceTable>();
    std::vector<Cell> _cells;
    std::vector<FloorKind> _floor_kinds;
    std::vector<ObstacleKind> _obstacle_kinds;
    std::vector<int> _follows_ball;
};
