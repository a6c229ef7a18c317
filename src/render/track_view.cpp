#include "track_view.h"

#include "format/floor_record.h"
#include "format/obstacle_record.h"
#include "table/item_table.h"

#include <QFileInfo>
#include <QJsonValue>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int WIDTH = 7;

QString model_base(const QString &asset)
{
    QString path = u":/assets/item/3D"_s;
    for (int i = 0; i + 1 < asset.size() && i < 8; i += 2)
        path += u'/' + asset.mid(i, 2);
    return path;
}

QString fired_picture(const QString &asset)
{
    QString path = u":/assets/item/2D"_s;
    for (int i = 0; i + 1 < asset.size() && i < 8; i += 2)
        path += u'/' + asset.mid(i, 2);
    return path + u"/1.png"_s;
}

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

int TrackView::_kind_for(const QString &asset, bool use_reset)
{
    const QString key = asset + (use_reset ? u"+reset"_s : u""_s);
    const auto it = _kind_by_key.constFind(key);
    if (it != _kind_by_key.cend())
        return *it;
    Kind kind;
    kind.model = DrawModel::load(model_base(asset));
    if (!kind.model) {
        _kind_by_key.insert(key, -1);
        return -1;
    }
    kind.at_rest = use_reset ? kind.model->reset_matrix() : kind.model->rest_matrix();
    // The same model with and without its rest clip draws the same parts.
    const QString other = asset + (use_reset ? u""_s : u"+reset"_s);
    const int twin = _kind_by_key.value(other, -1);
    if (twin >= 0) {
        kind.parts = _kinds[twin].parts;
        kind.fired_parts = _kinds[twin].fired_parts;
    } else {
        const QImage fired(fired_picture(asset));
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
                kind.fired_parts.append(kind.parts[i]);
            }
        }
    }
    _kinds.append(kind);
    _kind_by_key.insert(key, int(_kinds.size() - 1));
    return int(_kinds.size() - 1);
}

void TrackView::set_level(const LevelMap &map, const QVariantMap &table)
{
    const QVariantMap floors = ItemTable::member(table, u"Floor2DTo3D"_s);
    const QVariantMap obstacles = ItemTable::member(table, u"Obstacle2DTo3D"_s);
    const qsizetype parts_before = _parts.size();
    _make_ball_parts();
    if (table != _table) {
        // Every model of the table is prepared at once, so the list of parts
        // (and the scene's models for them) stays the same from level to
        // level: Quick 3D does not take well to resources that leave the
        // scene and come back.
        _table = table;
        for (auto it = floors.cbegin(); it != floors.cend(); ++it) {
            const FloorRecord r = FloorRecord::from_json(QJsonValue::fromVariant(it.value()));
            if (r.collision && r.has_asset())
                _kind_for(r.asset, r.animation);
        }
        for (auto it = obstacles.cbegin(); it != obstacles.cend(); ++it) {
            const ObstacleRecord r = ObstacleRecord::from_json(QJsonValue::fromVariant(it.value()));
            if (r.collision && r.has_asset())
                _kind_for(r.asset, r.animation);
        }
    }
    const qsizetype cells = map.cell_count();
    _floor_kind.fill(-1, cells);
    _obstacle_kind.fill(-1, cells);
    _floor_flags.fill(0, cells);
    _obstacle_flags.fill(0, cells);
    _slot_chunk.fill(-1, SLOTS);
    _dirty_chunks.clear();

    // Codes repeat all over a level: decide each distinct pair once.
    QHash<quint32, int> floor_kind;
    struct ObstacleLook
    {
        int kind = -1;
        quint8 flags = 0;
    };
    QHash<quint32, ObstacleLook> obstacle_look;
    const auto floor_of = [&](quint32 code) {
        const auto it = floor_kind.constFind(code);
        if (it != floor_kind.cend())
            return *it;
        QVariant entry = floors.value(CellCode::code_text(code));
        if (!entry.isValid())
            entry = floors.value(u"00000000"_s);
        const FloorRecord r = FloorRecord::from_json(QJsonValue::fromVariant(entry));
        const int kind = r.collision ? _kind_for(r.asset, r.animation) : -2;
        floor_kind.insert(code, kind);
        return kind;
    };
    const auto obstacle_of = [&](qint64 code) {
        if (code < 0)
            return ObstacleLook();
        const auto it = obstacle_look.constFind(quint32(code));
        if (it != obstacle_look.cend())
            return *it;
        ObstacleLook look;
        const QVariant entry = obstacles.value(CellCode::code_text(quint32(code)));
        ObstacleRecord r = ObstacleRecord::from_json(QJsonValue::fromVariant(entry));
        if (entry.typeId() == QMetaType::QVariantMap && r.collision) {
            if (r.has_mirror()) {
                look.flags |= MIRROR;
                if (obstacles.contains(r.mirror))
                    r = ObstacleRecord::from_json(QJsonValue::fromVariant(obstacles.value(r.mirror)));
            }
            if (r.collision) {
                if (r.collision_shape > 0 && r.in_midair)
                    look.flags |= MIDAIR;
                look.kind = _kind_for(r.asset, r.animation);
            }
        }
        obstacle_look.insert(quint32(code), look);
        return look;
    };

    for (qsizetype n = 0; n < cells; ++n) {
        const CellCode c = map.cell_at(n);
        // As the simulation reads a cell: a token that is no cell code is
        // cut at its "+" (none: a floor and no obstacle), and a half that is
        // no 8-digit code is the empty floor or no obstacle.
        qint64 floor_code = c.is_valid() ? qint64(c.floor()) : 0;
        qint64 obstacle_code = c.is_valid() ? qint64(c.obstacle()) : -1;
        if (!c.is_valid()) {
            const QString text = c.text();
            const qsizetype plus = text.indexOf(u'+');
            floor_code = qMax<qint64>(0, CellCode::code_value(plus >= 0 ? QStringView(text).left(plus) : QStringView(text)));
            obstacle_code = plus >= 0 ? CellCode::code_value(QStringView(text).mid(plus + 1)) : -1;
        }
        const int f = floor_of(quint32(floor_code));
        if (f == -2)
            continue; // no floor piece, and so no obstacle either
        _floor_kind[n] = qint16(f);
        // A floor without a model still carries its obstacle.
        const ObstacleLook o = obstacle_of(obstacle_code);
        _obstacle_kind[n] = qint16(o.kind);
        _obstacle_flags[n] = o.flags;
    }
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
    if (_ball_path.isEmpty() || _ball)
        return;
    _ball = DrawModel::load(_ball_path);
    if (!_ball)
        return;
    for (const DrawModel::Part &p : _ball->parts()) {
        _ball_parts.append(int(_parts.size()));
        _parts.append(new TrackPart(p, p.texture, _ball->ghost_color(), 0));
    }
}

bool TrackView::has_piece(int cell, bool obstacle) const
{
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
    const int row = cell / WIDTH;
    const int col = 3 - cell % WIDTH;
    QMatrix4x4 m;
    m.translate(2.0f * float(col), 0.0f, 2.0f * float(row));
    if (obstacle) {
        const quint8 flags = _obstacle_flags.value(cell);
        if (flags & MIRROR)
            m.rotate(180.0f, 0.0f, 1.0f, 0.0f);
        if (flags & MIDAIR)
            m.translate(0.0f, MIDAIR_LIFT, 0.0f);
    }
    return m;
}

QMatrix4x4 TrackView::static_matrix(int cell, bool obstacle) const
{
    if (!has_piece(cell, obstacle))
        return {};
    const Kind &k = _kinds[(obstacle ? _obstacle_kind : _floor_kind)[cell]];
    return _placement(cell, obstacle) * k.at_rest;
}

void TrackView::_mark_dirty(int cell)
{
    const int chunk = cell / WIDTH / CHUNK_ROWS;
    if (!_dirty_chunks.contains(chunk))
        _dirty_chunks.append(chunk);
}

void TrackView::set_piece_static(int cell, bool obstacle, bool in_chunk)
{
    QList<quint8> &flags = obstacle ? _obstacle_flags : _floor_flags;
    if (cell < 0 || cell >= flags.size())
        return;
    const quint8 next = in_chunk ? quint8(flags[cell] & ~OFF_CHUNK) : quint8(flags[cell] | OFF_CHUNK);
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
    for (TrackPart *p : std::as_const(_parts))
        if (PieceInstancing *t = p->slot_table(slot))
            t->clear_entries();
    const qsizetype first = qsizetype(chunk) * CHUNK_ROWS * WIDTH;
    const qsizetype last = std::min<qsizetype>(first + CHUNK_ROWS * WIDTH, _floor_kind.size());
    for (qsizetype n = std::max<qsizetype>(first, 0); n < last; ++n) {
        for (const bool obstacle : {false, true}) {
            const qint16 kind = (obstacle ? _obstacle_kind : _floor_kind)[n];
            if (kind < 0)
                continue;
            const quint8 flags = (obstacle ? _obstacle_flags : _floor_flags)[n];
            if (flags & OFF_CHUNK)
                continue;
            const Kind &k = _kinds[kind];
            const QMatrix4x4 m = _placement(int(n), obstacle) * k.at_rest;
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
    return floor_div(int(std::floor(row)) - ROWS_BEHIND, CHUNK_ROWS);
}

void TrackView::set_view_row(double row)
{
    const int first = first_chunk(row);
    for (int chunk = first; chunk < first + SLOTS; ++chunk) {
        const int slot = ((chunk % SLOTS) + SLOTS) % SLOTS;
        const bool stale = _slot_chunk[slot] != chunk || _dirty_chunks.contains(chunk);
        if (stale)
            _fill_slot(slot, chunk);
    }
    _dirty_chunks.clear();
}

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
        if (!_moving_touched.contains(part))
            _moving_touched.append(part);
    }
}

void TrackView::add_ghost(int cell, bool obstacle, const QMatrix4x4 &mesh_to_scene, float alpha)
{
    if (!has_piece(cell, obstacle))
        return;
    const Kind &k = _kinds[(obstacle ? _obstacle_kind : _floor_kind)[cell]];
    for (const int part : k.parts) {
        _parts[part]->ghosts()->add(mesh_to_scene, QVector4D(1, 1, 1, alpha));
        if (!_moving_touched.contains(part))
            _moving_touched.append(part);
    }
}

void TrackView::add_ball(const QMatrix4x4 &mesh_to_scene)
{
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
        _parts[i]->moving()->commit();
        _parts[i]->ghosts()->commit();
        if (_parts[i]->moving()->count() > 0 || _parts[i]->ghosts()->count() > 0)
            still.append(i);
    }
    _moving_touched = still;
}
