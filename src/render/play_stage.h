#pragma once

#include "play/node_pose.h"
#include "play/play_controller.h"
#include "track_view.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVector3D>
#include <QtQml/qqml.h>

#include <vector>


class PieceModel;

/// Between the play simulation and the 3D view: runs the simulation's fixed
/// 60 Hz ticks from the frame clock (a few at most per frame, so a slow
/// frame drops time instead of freezing in catch-up), then hands the view
/// what changed: the map's depth, the camera and its shake, the background,
/// the track's chunks in view, the pieces moving on their own, the ghosts
/// and the ball.
class PlayStage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *controller READ controller_object WRITE set_controller_object NOTIFY controller_changed)
    Q_PROPERTY(QVariantMap table READ table WRITE set_table NOTIFY controller_changed)
    Q_PROPERTY(QObject *hud READ hud NOTIFY controller_changed)
    Q_PROPERTY(bool ball_visible READ ball_visible NOTIFY frame_changed)
    Q_PROPERTY(TrackView *track READ track CONSTANT)
    Q_PROPERTY(double map_z READ map_z NOTIFY frame_changed)
    Q_PROPERTY(QVector3D camera_position READ camera_position NOTIFY frame_changed)
    Q_PROPERTY(QPointF view_offset READ view_offset NOTIFY frame_changed)
    Q_PROPERTY(QColor background_color READ background_color NOTIFY background_color_changed)
    Q_PROPERTY(int ticks READ ticks NOTIFY frame_changed)
    Q_PROPERTY(QColor sky_top READ sky_top NOTIFY background_color_changed)
    Q_PROPERTY(QColor sky_horizon READ sky_horizon NOTIFY background_color_changed)
    Q_PROPERTY(QColor fog_color READ fog_color NOTIFY background_color_changed)
    Q_PROPERTY(bool shadow_visible READ shadow_visible NOTIFY frame_changed)
    Q_PROPERTY(QVector3D shadow_position READ shadow_position NOTIFY frame_changed)
    Q_PROPERTY(double shadow_size READ shadow_size NOTIFY frame_changed)
    Q_PROPERTY(double shadow_opacity READ shadow_opacity NOTIFY frame_changed)
    Q_PROPERTY(double camera_pitch READ camera_pitch NOTIFY frame_changed)
    Q_PROPERTY(double horizon_y READ horizon_y NOTIFY frame_changed)
    Q_PROPERTY(double flash READ flash NOTIFY frame_changed)
public:
    static constexpr double TICK = 1.0 / 60.0;
    /// Ticks one frame may run; beyond them the backlog is dropped.
    static constexpr int MAX_TICKS_PER_FRAME = 4;
    /// Where the ball's model lives among the resources.
    static inline const QString BALL_MODEL = QStringLiteral(":/assets/item/ball/ball");
    /// The colour the view clears to until a level's "bg" event says otherwise.
    static inline const QColor DEFAULT_BACKGROUND = QColor(0x1b, 0x2a, 0x41);

    explicit PlayStage(QObject *parent = nullptr);
    ~PlayStage() override;

    /// The simulation to show; the item table lays the track out (empty:
    /// the one the controller was given).
    void set_controller(PlayController *controller, const QVariantMap &table);
    PlayController *controller() const { return _controller; }
    QObject *controller_object() const;
    void set_controller_object(QObject *controller);
    QVariantMap table() const { return _table; }
    void set_table(const QVariantMap &table);
    /// The controller's HUD logic (PlayHud), what the HUD view binds to.
    QObject *hud() const;
    bool ball_visible() const;

    TrackView *track() const { return _track; }
    double map_z() const { return _map_z; }
    QVector3D camera_position() const { return _camera; }
    QPointF view_offset() const { return _view_offset; }
    QColor background_color() const;
    /// Ticks run by the last advance().
    int ticks() const { return _ticks; }

    /// The sky, from the background colour: a deeper shade overhead, a
    /// paler haze at the horizon, into which the far track fades.
    QColor sky_top() const;
    QColor sky_horizon() const;
    QColor fog_color() const { return sky_horizon(); }
    static QColor sky_top_of(const QColor &background);
    static QColor sky_horizon_of(const QColor &background);

    /// The ball's shadow on the track: under the ball while there is track
    /// under it to fall on, smaller and fainter the higher the ball flies.
    bool shadow_visible() const { return _shadow_visible; }
    QVector3D shadow_position() const { return _shadow_position; }
    double shadow_size() const { return _shadow_size; }
    double shadow_opacity() const { return _shadow_opacity; }

    /// How the end of a run shows, read from the simulation's state alone
    /// (so a replay shows it the same): a crash flashes white and shakes
    /// the camera once, dying down over CRASH_SHAKE seconds of the ball's
    /// crash; in a fall the camera dips after the ball and looks down at it.
    static constexpr double CAMERA_PITCH = -20.0;
    static constexpr double FIELD_OF_VIEW = 55.0;
    static constexpr double CRASH_SHAKE = 0.45;
    static constexpr double CRASH_FLASH = 0.22;
    static constexpr double FALL_LOOK_DOWN = 40.0;
    /// The camera's pitch in degrees (down is negative).
    double camera_pitch() const { return _pitch; }
    /// Where the horizon is in the 720-high layout at that pitch.
    double horizon_y() const { return horizon_at(_pitch); }
    static double horizon_at(double pitch);
    /// How white the crash's flash is, 0 without one.
    double flash() const { return _flash; }

    /// One frame: runs the ticks due after `frame_seconds` of wall time,
    /// then refreshes what the view shows.
    Q_INVOKABLE void advance(double frame_seconds);
    /// The pointer's x in the 1280-wide layout (the ball steers by it).
    Q_INVOKABLE void set_pointer_x(double layout_x);
    /// Refreshes the view from the simulation without running a tick.
    Q_INVOKABLE void sync();

signals:
    void controller_changed();
    void frame_changed();
    void background_color_changed();

private:
    void _on_open_play();
    void _on_piece_detached(int kind, int cell);
    void _on_piece_removed(int kind, int cell);
    void _on_jump_board_lit(int cell);
    void _on_track_restored(int first_row, int end_row);
    void _draw_ball();
    void _place_shadow();
    void _show_the_end();

    TrackView *_track;
    QPointer<PlayController> _controller;
    QVariantMap _table;
    double _accumulator = 0.0;
    int _ticks = 0;
    double _map_z = 0.0;
    QVector3D _camera;
    QPointF _view_offset;
    /// Pieces drawn on their own, by chunk of rows (cell * 2 + kind), so a
    /// frame visits only those of the chunks in view.
    QHash<int, QList<int>> _detached;
    const PieceModel *_ball_sim_model = nullptr;
    std::vector<NodePose> _ball_poses;
    bool _shadow_visible = false;
    QVector3D _shadow_position;
    double _shadow_size = 1.0;
    double _shadow_opacity = 0.0;
    double _pitch = CAMERA_PITCH;
    double _flash = 0.0;
};
