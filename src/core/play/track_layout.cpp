/*
 * Decides a level's pieces once, at construction: each cell's token becomes a floor code and an
 * obstacle code, each distinct code becomes at most one entry in a list of kinds, and the cell
 * keeps only the indices of its entries, with -1 for no piece. The lookups further down just
 * follow those indices. Kinds point at records inside the shared piece table, which the layout
 * holds on to so that the pointers stay good.
 */
#include "track_layout.h"

#include "format/cell_code.h"
#include "play/grid3d.h"
#include "play/piece_model.h"
#include "play/play_log.h"

#include <QSet>

#include <unordered_map>

using namespace Qt::StringLiterals;

namespace {

// Tokens that are no cell code are warned about once each, up to this many.
constexpr qsizetype MAX_ODD_TOKENS = 1000;

// Lives until the program ends, so a kind may keep its address like that of a record in the table.
const FloorRecord &no_floor_record()
{
    static const FloorRecord record;
    return record;
}

} // namespace

TrackLayout::TrackLayout(const LevelMap &map, std::shared_ptr<const PieceTable> table)
{
    // With a null table the empty one from the member's initializer stays, so _table can be
    // dereferenced everywhere.
    if (table)
        _table = std::move(table);
    const qsizetype cells = map.cell_count();
    // New cells start at -1 for both pieces, which is what a cell skipped in the loop below keeps.
    _cells.resize(size_t(cells));
    // Codes repeat all over a level: each distinct one is decided once.
    std::unordered_map<quint32, int> floor_kinds;
    // The key is signed and wider than a code because -1, no obstacle, is cached like the rest.
    std::unordered_map<qint64, int> obstacle_kinds;
    QSet<QString> odd_tokens;
    for (qsizetype n = 0; n < cells; ++n) {
        const CellCode code = map.cell_at(n);
        qint64 floor_code = 0;
        qint64 obstacle_code = -1;
        if (code.is_valid()) {
            floor_code = code.floor();
            obstacle_code = code.obstacle();
        } else {
            const QString text = code.text();
            const qsizetype plus = text.indexOf(u'+');
            // For "ab+cd" the plus is at 2, giving the halves "ab" and "cd"; "ab" alone is all
            // floor, and its obstacle code is -1.
            const QStringView floor_text = plus >= 0 ? QStringView(text).left(plus) : QStringView(text);
            floor_code = CellCode::code_value(floor_text);
            obstacle_code = plus >= 0 ? CellCode::code_value(QStringView(text).mid(plus + 1)) : -1;
            if (floor_code < 0) {
                // Past the cap a new odd token still becomes the empty floor, only without a
                // warning, and the set stops growing.
                if (!odd_tokens.contains(floor_text.toString()) && odd_tokens.size() < MAX_ODD_TOKENS) {
                    odd_tokens.insert(floor_text.toString());
                    qCWarning(lc_play).noquote() << u"未知的地板编号，已按空格处理: "_s + floor_text.toString();
                }
                floor_code = CellCode::EMPTY_FLOOR;
            }
        }
        // A result of -1 is cached too, so an unknown code reaches the warning in _floor_kind
        // once, however many cells use it.
        auto f = floor_kinds.find(quint32(floor_code));
        if (f == floor_kinds.end())
            f = floor_kinds.emplace(quint32(floor_code), _floor_kind(quint32(floor_code))).first;
        if (f->second < 0)
            continue; // no floor piece, and so no obstacle either
        Cell &cell = _cells[size_t(n)];
        cell.floor = f->second;
        auto o = obstacle_kinds.find(obstacle_code);
        if (o == obstacle_kinds.end())
            o = obstacle_kinds.emplace(obstacle_code, _obstacle_kind(obstacle_code)).first;
        cell.obstacle = o->second;
        // Cells are visited in rising order, which keeps this list sorted without a sort.
        if (o->second >= 0 && _obstacle_kinds[size_t(o->second)].follows_ball)
            _follows_ball.push_back(int(n));
    }
}

// Appends a kind and returns its index, or -1 for no floor. It does not look for an existing
// entry, so the caller's cache is what prevents duplicates.
int TrackLayout::_floor_kind(quint32 code)
{
    const FloorRecord *record = _table->floor(code);
    if (!record) {
        qCWarning(lc_play).noquote() << u"未知的地板编号，已按空格处理: "_s + CellCode::code_text(code);
        // The kind made from this still carries the unknown code; only its record is the empty
        // floor's.
        record = _table->floor(CellCode::EMPTY_FLOOR);
        if (!record)
            record = &no_floor_record();
    }
    if (!record->collision)
        return -1;
    FloorKind kind;
    kind.code = code;
    kind.record = record;
    kind.model = PieceModel::for_path(Grid3D::grid3d_to_model_path(record->asset));
    kind.animates = kind.model && record->animation && kind.model->has_animations();
    _floor_kinds.push_back(kind);
    return int(_floor_kinds.size() - 1);
}

// Works like _floor_kind, but an unknown code is dropped silently and gives -1.
int TrackLayout::_obstacle_kind(qint64 code)
{
    if (code < 0)
        return -1;
    const ObstacleRecord *record = _table->obstacle(quint32(code));
    if (!record || !record->collision)
        return -1;
    ObstacleKind kind;
    kind.code = quint32(code);
    if (record->has_mirror()) {
        kind.mirror = true;
        // If the table lacks the named record, the obstacle's own stays in force, yet it is still
        // drawn turned. The code kept in the kind is the obstacle's own either way.
        if (const ObstacleRecord *mirrored = _table->obstacle(QStringView(record->mirror)))
            record = mirrored;
        // Checked again because the record may just have been swapped for another.
        if (!record->collision)
            return -1;
    }
    kind.record = record;
    kind.midair = record->collision_shape > 0 && record->in_midair;
    const PieceModel *model = PieceModel::for_path(Grid3D::grid3d_to_model_path(record->asset));
    kind.model = model;
    kind.animates = model && record->animation && model->has_animations();
    // A clip counts only when the model has it and the record asks for it. Without animation these
    // flags all stay false, so such an obstacle never enters the list of cells that follow the
    // ball.
    if (kind.animates) {
        kind.has_in_animation = model->animation(u"in"_s) && record->has_in_animation;
        kind.has_loop_animation = model->animation(u"loop"_s) && record->has_loop_animation;
        kind.follows_ball = kind.has_loop_animation && record->loop_animation_grid_count > 0;
    }
    _obstacle_kinds.push_back(kind);
    return int(_obstacle_kinds.size() - 1);
}

// With seven lanes, cell 9 is in row 1 and lane 3 - 2 = 1, so it stands one CELL_SIZE along both x
// and z.
QVector3D TrackLayout::cell_position(int cell)
{
    return QVector3D(float(TrackGeometry::CELL_SIZE * lane_of(cell)), 0.0f,
                     float(TrackGeometry::CELL_SIZE * row_of(cell)));
}

const TrackLayout::FloorKind *TrackLayout::floor(int cell) const
{
    const int k = floor_kind_index(cell);
    return k < 0 ? nullptr : &_floor_kinds[size_t(k)];
}

const TrackLayout::ObstacleKind *TrackLayout::obstacle(int cell) const
{
    const int k = obstacle_kind_index(cell);
    return k < 0 ? nullptr : &_obstacle_kinds[size_t(k)];
}

// The translation comes first in the product, so the half turn acts on the model about its own
// origin and does not swing it round the map's.
QMatrix4x4 TrackLayout::placement(int cell, bool obstacle) const
{
    QMatrix4x4 m;
    m.translate(cell_position(cell));
    if (obstacle) {
        const ObstacleKind *kind = this->obstacle(cell);
        if (kind && kind->mirror)
            m.rotate(180.0f, 0.0f, 1.0f, 0.0f);
    }
    return m;
}
