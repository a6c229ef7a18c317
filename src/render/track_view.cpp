/*
 * Turns a level layout into per-cell kinds and flags, then copies those into instanced tables as
 * the view moves. Layout loading fills the kind and part lists; parts are only appended until
 * destruction, so the integer indices stored in kinds stay valid. State setters change flags and
 * mark chunks dirty, and the tables follow at the next set_view_row(). Per-frame content takes a
 * separate path: begin_frame() empties the tables in use, the add calls fill them, and end_frame()
 * commits them.
 */
#include "track_view.h"

#include "play/grid3d.h"
#include "play/piece_model.h"

#include <QImage>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Rounds toward negative infinity for a positive b, where plain C++ division truncates toward
// zero. For -6 and 8 it computes -((6 + 7) / 8) = -1, while -6 / 8 would give 0 and merge the rows
// before the start into chunk 0.
int floor_div(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

TrackView::TrackView(QObject *parent) : QObject(parent)
{
    _slot_chunk.fill(-1, SLOTS);
}

TrackView::~TrackView()
{
    // The parts are created without a QObject parent, so this view owns them and must delete them
    // itself.
    _clear_parts();
}

void TrackView::_clear_parts()
{
    qDeleteAll(_parts);
    _parts.clear();
}

QList<QObject *> TrackView::parts() const
{
    QList<QObject *> out;
    out.reserve(_parts.size());
    for (TrackPart *p : _parts)
        out.append(p);
    return out;
}

// Returns an index into _kinds, or -1 when there is nothing to draw. Results are cached per model
// and pose choice, so repeated calls create no new parts.
int TrackView::_kind_for(const PieceModel *model, const QString &asset, bool use_reset)
{
    if (!model)
        return -1;
    const QPair<const PieceModel *, bool> key(model, use_reset);
    const auto it = _kind_by_key.constFind(key);
    if (it != _kind_by_key.cend())
        return *it;
    Kind kind;
    kind.model = DrawModel::of(model);
    if (!kind.model) {
        // The failure is cached too, so a model that gives no drawable is not tried again for each
        // level.
        _kind_by_key.insert(key, -1);
        return -1;
    }
    kind.at_rest = use_reset ? kind.model->reset_matrix() : kind.model->rest_matrix();
    // The same model with and without its rest clip draws the same parts.
    const int twin = _kind_by_key.value(QPair<const PieceModel *, bool>(model, !use_reset), -1);
    // Only at_rest differs between the twins, so sharing the part indices avoids a second set of
    // geometry, textures and tables.
    if (twin >= 0) {
        kind.parts = _kinds[twin].parts;
        kind.fired_parts = _kinds[twin].fired_parts;
    } else {
        const QImage fired(u":/"_s + Grid3D::grid3d_to_lit_picture(asset));
        for (const DrawModel::Part &p : kind.model->parts()) {
            kind.parts.append(int(_parts.size()));
            _parts.append(new TrackPart(p, p.texture, kind.model->ghost_color(), SLOTS));
        }
        for (qsizetype i = 0; i < kind.model->parts().size(); ++i) {
            const DrawModel::Part &p = kind.model->parts()[i];
            if (!p.texture.isNull() && !fired.isNull()) {
                kind.fired_parts.append(int(_parts.size()));
                _parts.append(new TrackPart(p, fired, kind.model->ghost_color(), SLOTS));
            } else {
                // A part without a texture, or an asset without a lit picture, reuses its plain
                // part. The two lists therefore stay the same length, and firing such a piece
                // changes nothing in its look.
                kind.fired_parts.append(kind.parts[i]);
            }
        }
    }
    _kinds.append(kind);
    _kind_by_key.insert(key, int(_kinds.size() - 1));
    return int(_kinds.size() - 1);
}

void TrackView::_prepare_table(const PieceTable &table)
{
    // Every model of the table is prepared at once, so the list of parts
    // (and the scene's models for them) stays the same from level to level:
    // Quick 3D does not take well to resources that leave the scene and
    // come back.
    if (&table == _prepared)
        return;
    _prepared = &table;
    for (const auto &[code, r] : table.floors()) {
        if (r.collision && r.has_asset())
            _kind_for(PieceModel::for_path(Grid3D::grid3d_to_model_path(r.asset)), r.asset, r.animation);
    }
    for (const auto &[code, r] : table.obstacles()) {
        if (r.collision && r.has_asset())
            _kind_for(PieceModel::for_path(Grid3D::grid3d_to_model_path(r.asset)), r.asset, r.animation);
    }
}

void TrackView::set_level(const LevelMap &map, const QVariantMap &table)
{
    // The same table again keeps its records (and its prepared models).
    if (!_table_pieces || table != _table) {
        _table = table;
        _table_pieces = std::make_shared<const PieceTable>(PieceTable::from_table(table));
    }
    set_level(std::make_shared<const TrackLayout>(map, _table_pieces));
}

void TrackView::set_level(std::shared_ptr<const TrackLayout> layout, bool simulated)
{
    // A null layout becomes an empty one, so _layout can be dereferenced everywhere without a
    // check.
    _layout = layout ? std::move(layout) : std::make_shared<const TrackLayout>();
    const TrackLayout &track = *_layout;
    // Taken before both the ball's parts and the table's parts are made, so additions from either
    // are announced by one signal at the end.
    const qsizetype parts_before = _parts.size();
    _make_ball_parts();
    _prepare_table(track.table());

    // The drawn kind of each of the layout's kinds, decided once.
    QList<qint16> floor_kinds;
    for (const TrackLayout::FloorKind &k : track.floor_kinds())
        floor_kinds.append(qint16(_kind_for(k.model, k.record->asset, k.record->animation)));
    QList<qint16> obstacle_kinds;
    QList<quint8> obstacle_flags;
    for (const TrackLayout::ObstacleKind &k : track.obstacle_kinds()) {
        obstacle_kinds.append(qint16(_kind_for(k.model, k.record->asset, k.record->animation)));
        // These two bits come from the layout and hold for the whole level; OFF_CHUNK and FIRED
        // start cleared and change during play.
        obstacle_flags.append(quint8((k.midair ? MIDAIR : 0) | (simulated && k.follows_ball ? SIMULATED : 0)));
    }

    const qsizetype cells = track.cell_count();
    _floor_kind.fill(-1, cells);
    _obstacle_kind.fill(-1, cells);
    _floor_flags.fill(0, cells);
    _obstacle_flags.fill(0, cells);
    _slot_chunk.fill(-1, SLOTS);
    _dirty_chunks.clear();
    for (qsizetype n = 0; n < cells; ++n) {
        const int f = track.floor_kind_index(int(n));
        // Skipping here also skips the obstacle lookup: a cell without a floor kind shows no
        // obstacle.
        if (f < 0)
            continue;
        _floor_kind[n] = floor_kinds[f];
        const int o = track.obstacle_kind_index(int(n));
        if (o < 0)
            continue;
        _obstacle_kind[n] = obstacle_kinds[o];
        _obstacle_flags[n] = obstacle_flags[o];
    }
    // Emitted after the cell arrays are filled, so a handler that queries pieces sees the new
    // level.
    if (_parts.size() != parts_before)
        emit parts_changed();
}

void TrackView::set_ball_model(const QString &resource_base)
{
    // Its parts join the others when the first level is laid out, so the
    // list of parts changes once.
    _ball_path = resource_base;
}

void TrackView::_make_ball_parts()
{
    // Once a ball model is loaded it is kept, and a path set later is not read. A failed load
    // leaves _ball null, so the next level tries again.
    if (_ball_path.isEmpty() || _ball)
        return;
    _ball = DrawModel::load(_ball_path);
    if (!_ball)
        return;
    for (const DrawModel::Part &p : _ball->parts()) {
        _ball_parts.append(int(_parts.size()));
        // Zero slots means slot_table() returns null for ball parts, which is why loops over all
        // the parts test the pointer.
        _parts.append(new TrackPart(p, p.texture, _ball->ghost_color(), 0));
    }
}

bool TrackView::has_piece(int cell, bool obstacle) const
{
    // The bounds test comes first, so callers may pass any cell number, including a negative one
    // or one past the level's end.
    const QList<qint16> &kinds = obstacle ? _obstacle_kind : _floor_kind;
    return cell >= 0 && cell < kinds.size() && kinds[cell] >= 0;
}

const DrawModel *TrackView::piece_model(int cell, bool obstacle) const
{
    if (!has_piece(cell, obstacle))
        return nullptr;
    return _kinds[(obstacle ? _obstacle_kind : _floor_kind)[cell]].model.get();
}

QList<QObject *> TrackView::part_objects_of(int cell, bool obstacle) const
{
    QList<QObject *> out;
    if (!has_piece(cell, obstacle))
        return out;
    const Kind &k = _kinds[(obstacle ? _obstacle_kind : _floor_kind)[cell]];
    const bool fired = (obstacle ? _obstacle_flags : _floor_flags)[cell] & FIRED;
    for (const int part : fired ? k.fired_parts : k.parts)
        out.append(_parts[part]);
    return out;
}

QMatrix4x4 TrackView::_placement(int cell, bool obstacle) const
{
    QMatrix4x4 m = _layout->placement(cell, obstacle);
    // The lift is multiplied in after the placement, so it acts along the cell's own up axis,
    // before the cell's transform is applied.
    if (obstacle && (_obstacle_flags.value(cell) & MIDAIR))
        m.translate(0.0f, MIDAIR_LIFT, 0.0f);
    return m;
}

QMatrix4x4 TrackView::static_matrix(int cell, bool obstacle) const
{
    if (!has_piece(cell, obstacle))
        return {};
    const Kind &k = _kinds[(obstacle ? _obstacle_kind : _floor_kind)[cell]];
    // Read right to left: the mesh is first put in its rest pose, then lifted if mid-air, then
    // placed in the map.
    return _placement(cell, obstacle) * k.at_rest;
}

void TrackView::_mark_dirty(int cell)
{
    // Dividing by the lanes gives the row, then by CHUNK_ROWS the chunk: a cell in row 20 belongs
    // to chunk 2, which holds rows 16 to 23.
    const int chunk = cell / TrackLayout::LANES / CHUNK_ROWS;
    if (!_dirty_chunks.contains(chunk))
        _dirty_chunks.append(chunk);
}

void TrackView::set_piece_static(int cell, bool obstacle, bool in_chunk)
{
    QList<quint8> &flags = obstacle ? _obstacle_flags : _floor_flags;
    if (cell < 0 || cell >= flags.size())
        return;
    const quint8 next = in_chunk ? quint8(flags[cell] & ~OFF_CHUNK) : quint8(flags[cell] | OFF_CHUNK);
    // Unchanged flags leave the chunk alone, so repeating the same call each frame costs no
    // refill.
    if (next == flags[cell])
        return;
    flags[cell] = next;
    _mark_dirty(cell);
}

void TrackView::set_piece_fired(int cell, bool obstacle, bool fired)
{
    QList<quint8> &flags = obstacle ? _obstacle_flags : _floor_flags;
    if (cell < 0 || cell >= flags.size())
        return;
    // Only the FIRED bit changes, so a piece that is already off its chunk stays off; add_moving()
    // reads the same bit to choose the picture.
    const quint8 next = fired ? quint8(flags[cell] | FIRED) : quint8(flags[cell] & ~FIRED);
    if (next == flags[cell])
        return;
    flags[cell] = next;
    _mark_dirty(cell);
}

void TrackView::reset_pieces()
{
    for (quint8 &f : _floor_flags)
        f &= quint8(~(OFF_CHUNK | FIRED));
    for (quint8 &f : _obstacle_flags)
        f &= quint8(~(OFF_CHUNK | FIRED));
    // Every filled slot shows the old state: fill them again.
    _slot_chunk.fill(-1, SLOTS);
    _dirty_chunks.clear();
}

void TrackView::_fill_slot(int slot, int chunk)
{
    // Every part's table is emptied, not just those the new chunk uses, or pieces of the slot's
    // former chunk would remain.
    for (TrackPart *p : std::as_const(_parts))
        if (PieceInstancing *t = p->slot_table(slot))
            t->clear_entries();
    const qsizetype first = qsizetype(chunk) * CHUNK_ROWS * TrackLayout::LANES;
    const qsizetype last = std::min<qsizetype>(first + CHUNK_ROWS * TrackLayout::LANES, _floor_kind.size());
    // Both ends are clamped, so a chunk before the first row or past the last runs no iterations
    // and leaves the slot empty.
    for (qsizetype n = std::max<qsizetype>(first, 0); n < last; ++n) {
        for (const bool obstacle : {false, true}) {
            const qint16 kind = (obstacle ? _obstacle_kind : _floor_kind)[n];
            if (kind < 0)
                continue;
            const quint8 flags = (obstacle ? _obstacle_flags : _floor_flags)[n];
            if (flags & (OFF_CHUNK | SIMULATED))
                continue;
            const Kind &k = _kinds[kind];
            const QMatrix4x4 m = _placement(int(n), obstacle) * k.at_rest;
            // No null test is needed here: kinds refer only to parts built with SLOTS tables,
            // never to the ball's.
            for (const int part : (flags & FIRED) ? k.fired_parts : k.parts)
                _parts[part]->slot_table(slot)->add(m);
        }
    }
    for (TrackPart *p : std::as_const(_parts))
        if (PieceInstancing *t = p->slot_table(slot))
            t->commit();
    _slot_chunk[slot] = chunk;
}

int TrackView::first_chunk(double row)
{
    // Row 20.7 gives 20 - 6 = 14, so chunk 1; row 0 gives -6, so chunk -1.
    return floor_div(int(std::floor(row)) - ROWS_BEHIND, CHUNK_ROWS);
}

void TrackView::set_view_row(double row)
{
    const int first = first_chunk(row);
    for (int chunk = first; chunk < first + SLOTS; ++chunk) {
        // Consecutive chunks land in different slots, so stepping one chunk forward replaces only
        // the slot of the chunk left behind. The added SLOTS keeps the index positive: chunk -1
        // maps to slot 8.
        const int slot = ((chunk % SLOTS) + SLOTS) % SLOTS;
        const bool stale = _slot_chunk[slot] != chunk || _dirty_chunks.contains(chunk);
        if (stale)
            _fill_slot(slot, chunk);
    }
    // Dirty chunks outside the window can be forgotten, since they are built from the current
    // flags when they come into view.
    _dirty_chunks.clear();
}

// Counts instances per part, so a piece drawn with three parts adds three.
int TrackView::static_instance_count() const
{
    int n = 0;
    for (TrackPart *p : _parts)
        for (int s = 0; s < SLOTS; ++s)
            if (PieceInstancing *t = p->slot_table(s))
                n += t->count();
    return n;
}

void TrackView::begin_frame()
{
    // The list still names the parts left non-empty by the last end_frame(); clearing only those
    // avoids walking every part each frame.
    for (const int i : std::as_const(_moving_touched)) {
        _parts[i]->moving()->clear_entries();
        _parts[i]->ghosts()->clear_entries();
    }
}

void TrackView::add_moving(int cell, bool obstacle, const QMatrix4x4 &mesh_to_scene)
{
    if (!has_piece(cell, obstacle))
        return;
    const Kind &k = _kinds[(obstacle ? _obstacle_kind : _floor_kind)[cell]];
    const bool fired = (obstacle ? _obstacle_flags : _floor_flags)[cell] & FIRED;
    for (const int part : fired ? k.fired_parts : k.parts) {
        _parts[part]->moving()->add(mesh_to_scene);
        // Each part is listed once, however many pieces share it, so it is committed once per
        // frame.
        if (!_moving_touched.contains(part))
            _moving_touched.append(part);
    }
}

void TrackView::add_ghost(int cell, bool obstacle, const QMatrix4x4 &mesh_to_scene, float alpha)
{
    if (!has_piece(cell, obstacle))
        return;
    const Kind &k = _kinds[(obstacle ? _obstacle_kind : _floor_kind)[cell]];
    // Ghosts use the plain parts even when the piece has fired.
    for (const int part : k.parts) {
        _parts[part]->ghosts()->add(mesh_to_scene, QVector4D(1, 1, 1, alpha));
        if (!_moving_touched.contains(part))
            _moving_touched.append(part);
    }
}

void TrackView::add_ball(const QMatrix4x4 &mesh_to_scene)
{
    // The list is empty until a level has been laid out with a ball model, and the call then adds
    // nothing.
    for (const int part : std::as_const(_ball_parts)) {
        _parts[part]->moving()->add(mesh_to_scene);
        if (!_moving_touched.contains(part))
            _moving_touched.append(part);
    }
}

void TrackView::add_ball_ghost(const QMatrix4x4 &mesh_to_scene, float alpha)
{
    for (const int part : std::as_const(_ball_parts)) {
        _parts[part]->ghosts()->add(mesh_to_scene, QVector4D(1, 1, 1, alpha));
        if (!_moving_touched.contains(part))
            _moving_touched.append(part);
    }
}

void TrackView::end_frame()
{
    QList<int> still;
    for (const int i : std::as_const(_moving_touched)) {
        // Parts that received nothing this frame are committed as well, so that their cleared
        // tables reach the scene. Such a part then drops off the list: used in frame 1 but not in
        // frame 2, it is emptied in frame 2 and untouched from frame 3.
        _parts[i]->moving()->commit();
        _parts[i]->ghosts()->commit();
        if (_parts[i]->moving()->count() > 0 || _parts[i]->ghosts()->count() > 0)
            still.append(i);
    }
    _moving_touched = still;
}
