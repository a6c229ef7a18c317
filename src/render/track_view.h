#pragma once

#include "format/level_map.h"
#include "format/track_geometry.h"
#include "play/track_layout.h"
#include "draw_model.h"
#include "track_part.h"

#include <QHash>
#include <QList>
#include <QMatrix4x4>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include <memory>

/// The track of a level as the renderer draws it, from the level's
/// TrackLayout (the one the simulation plays). Per cell it keeps small
/// numbers (drawn model kind, state flags); the rows near the
/// ball are laid into instanced tables, one per chunk of rows and model part,
/// and only the chunks in view (and a margin) hold anything, so drawing a
/// 20,000-row level costs what a 300-row one does. Pieces the simulation is
/// moving, has removed or shows fired are taken out of their chunk and drawn
/// from a per-frame table instead, and so are the obstacles whose pose
/// follows the ball; ghosts and the ball are per-frame too.
class TrackView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the play view")
    Q_PROPERTY(QList<QObject *> parts READ parts NOTIFY parts_changed)
    Q_PROPERTY(int slot_count READ slot_count CONSTANT)
public:
    static constexpr int CHUNK_ROWS = 8;
    /// Enough chunks to cover the camera's reach (60 rows ahead of it) from
    /// the few rows it sees behind the ball.
    static constexpr int SLOTS = 9;
    static constexpr int ROWS_BEHIND = 6;
    /// The height a mid-air obstacle's mesh is raised by (the jump height).
    static constexpr float MIDAIR_LIFT = float(TrackGeometry::JUMP_HEIGHT);

    explicit TrackView(QObject *parent = nullptr);
    ~TrackView() override;

    /// Shows a level's track: which model every cell shows and where. Chunks
    /// fill on the next set_view_row(). With `simulated`, a simulation poses
    /// the obstacles that follow the ball, and they are drawn from it
    /// (add_moving) rather than from their chunks.
    void set_level(std::shared_ptr<const TrackLayout> layout, bool simulated = false);
    /// The same for `map` laid out with the item table `table` (with
    /// "Floor2DTo3D" and "Obstacle2DTo3D"), for a view without a simulation:
    /// every piece stands at rest.
    void set_level(const LevelMap &map, const QVariantMap &table);
    const std::shared_ptr<const TrackLayout> &layout() const { return _layout; }
    /// Sets the ball's model (a resource base without extension); the ball's
    /// parts are drawn from the moving tables only.
    void set_ball_model(const QString &resource_base);

    QList<QObject *> parts() const;
    int slot_count() const { return SLOTS; }
    qsizetype cell_count() const { return _floor_kind.size(); }

    /// Moves the window of filled chunks to the ball's row; refills the
    /// slots whose chunk changed and the chunks whose pieces changed state.
    void set_view_row(double row);
    /// The first chunk of the window around a ball on `row`.
    static int first_chunk(double row);

    /// Whether a piece is drawn from its chunk (false: it moves or is gone,
    /// and the simulation draws it through add_moving when it shows), and
    /// whether it shows its fired picture. In a simulated level an obstacle
    /// that follows the ball is never drawn from its chunk.
    void set_piece_static(int cell, bool obstacle, bool in_chunk);
    void set_piece_fired(int cell, bool obstacle, bool fired);
    /// Every piece back in its chunk, nothing fired (a restart).
    void reset_pieces();

    /// The map-space transform of a piece's mesh at rest in its cell.
    QMatrix4x4 static_matrix(int cell, bool obstacle) const;
    /// The model (mesh) of a piece, null when the cell shows none.
    const DrawModel *piece_model(int cell, bool obstacle) const;
    bool has_piece(int cell, bool obstacle) const;
    /// The parts that draw a piece (for a scene that draws it on its own).
    QList<QObject *> part_objects_of(int cell, bool obstacle) const;

    /// Per-frame content: between begin_frame() and end_frame() the
    /// simulation adds what moves (scene-space transforms of the mesh).
    void begin_frame();
    void add_moving(int cell, bool obstacle, const QMatrix4x4 &mesh_to_scene);
    void add_ghost(int cell, bool obstacle, const QMatrix4x4 &mesh_to_scene, float alpha);
    void add_ball(const QMatrix4x4 &mesh_to_scene);
    void add_ball_ghost(const QMatrix4x4 &mesh_to_scene, float alpha);
    void end_frame();

    /// What the chunk tables hold now, for tests and benches.
    int static_instance_count() const;
    int chunk_of_slot(int slot) const { return _slot_chunk.value(slot, -1); }

signals:
    void parts_changed();

private:
    struct Kind
    {
        std::shared_ptr<const DrawModel> model;
        QList<int> parts;       ///< indices into _parts
        QList<int> fired_parts; ///< the same parts with the fired picture
        QMatrix4x4 at_rest;     ///< mesh in model space as it stands
    };
    enum Flag : quint8 { OFF_CHUNK = 1, FIRED = 2, MIDAIR = 4, SIMULATED = 8 };

    int _kind_for(const PieceModel *model, const QString &asset, bool use_reset);
    void _prepare_table(const PieceTable &table);
    void _fill_slot(int slot, int chunk);
    void _mark_dirty(int cell);
    QMatrix4x4 _placement(int cell, bool obstacle) const;
    void _clear_parts();
    void _make_ball_parts();

    QList<TrackPart *> _parts;
    QList<Kind> _kinds;
    QHash<QPair<const PieceModel *, bool>, int> _kind_by_key;
    std::shared_ptr<const TrackLayout> _layout = std::make_shared<const TrackLayout>();
    /// The table whose models are prepared.
    const PieceTable *_prepared = nullptr;
    /// The item table last given to set_level(map, table), read.
    QVariantMap _table;
    std::shared_ptr<const PieceTable> _table_pieces;
    QList<qint16> _floor_kind;
    QList<qint16> _obstacle_kind;
    QList<quint8> _floor_flags;
    QList<quint8> _obstacle_flags;
    QList<int> _slot_chunk;
    QList<int> _dirty_chunks;
    std::shared_ptr<const DrawModel> _ball;
    QString _ball_path;
    QList<int> _ball_parts;
    QList<int> _moving_touched;
};
