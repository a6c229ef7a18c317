#pragma once

#include "format/floor_record.h"
#include "format/level_event.h"
#include "format/level_map.h"
#include "format/level_settings.h"
#include "format/obstacle_record.h"
#include "play/floor3d.h"
#include "play/ghost.h"
#include "play/node_pose.h"
#include "play/obstacle3d.h"
#include "format/piece_table.h"
#include "play/run_settings.h"
#include "play/run_snapshot.h"
#include "play/track_events.h"
#include "play/track_layout.h"
#include "play/track_pieces.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QMatrix4x4>
#include <QObject>
#include <QPointF>
#include <QRandomGenerator>
#include <QVariantMap>
#include <QVector3D>

#include <memory>
#include <vector>

class Player;
class PlayHud;
class QEvent;

/// The root of the play scene: lays a level out as floor and obstacle
/// pieces (its TrackLayout), moves the map toward the ball while it rolls,
/// tells the pieces where the ball is, runs the level's events and
/// checkpoints and follows the ball with the camera. Deterministic: every
/// rule runs in `tick()`, 60 times per second of play (`step` of the
/// controller, then the ball's), with the RunSettings handed to the run.
/// The pieces and the ball report to it through TrackEvents.
///
/// For the view: the track is `layout()`; pieces are plain state in arrays
/// by cell number (`floor(cell)`, `obstacle(cell)`), posed by
/// `model_transform` and `node_poses`; a piece that starts to move on its
/// own raises `piece_detached` (draw it by itself from then on), one that
/// goes raises `piece_removed`, and an obstacle whose kind follows the ball
/// (TrackLayout::ObstacleKind::follows_ball) is posed by the ball's progress
/// all along. Everything else is read each frame: `map_z`,
/// `camera_position`, `view_offset`, `ghosts`, the ball's state.
class PlayController : public QObject, private TrackEvents
{
    Q_OBJECT
    Q_PROPERTY(bool in_play READ in_play NOTIFY in_play_changed)
    Q_PROPERTY(bool pausing READ pausing NOTIFY pausing_changed)
    Q_PROPERTY(QColor background_color READ background_color NOTIFY background_color_changed)
    Q_PROPERTY(int progress READ progress NOTIFY progress_changed)
    /// The ball is steered by a recorded run (set_autopilot), not the user.
    Q_PROPERTY(bool autopilot READ autopilot NOTIFY autopilot_changed)
public:
    static constexpr int CHECKPOINT_STEP = 40;
    static constexpr double TICK = 1.0 / 60.0;
    /// Size of the camera's view offsets while it shakes.
    static constexpr double SHAKE_OFFSET = 0.18;
    static constexpr double MIN_SHAKE = 0.05;
    /// Rows ahead of an obstacle at which its entrance animation starts.
    static constexpr int IN_ANIMATION_ROWS = Obstacle3D::IN_ANIMATION_ROWS;
    /// Angular speed of a collapsing link group's swing, radians per second.
    static constexpr double LINK_SWING_SPEED = 0.35 * 3.14159265358979323846;

    explicit PlayController(QObject *parent = nullptr);
    ~PlayController() override;

    /// The item table (its "Floor2DTo3D" and "Obstacle2DTo3D" members), in
    /// force from the next opening of a level.
    void set_table(const QVariantMap &table);
    /// The same, already read.
    void set_pieces(std::shared_ptr<const PieceTable> pieces);
    /// The track of the open level, laid out at its last opening; the view
    /// draws from the same one.
    const std::shared_ptr<const TrackLayout> &layout() const { return _layout; }
    /// The settings the next run starts with (at the next opening or
    /// restart); the run in force keeps its own.
    void set_run_settings(const RunSettings &settings) { _next_run = settings; }
    /// The settings of the run in force.
    const RunSettings &run_settings() const { return _run; }
    /// Sends the ball-cell notice to every connected piece on every tick, as
    /// the rules state it, instead of to the rows that can react: slow, and
    /// there to check that both give the same game.
    void set_notice_every_piece(bool on) { _notice_every_piece = on; }

    /// Seeds the camera shake's random source.
    void set_random_seed(quint32 seed) { _random.seed(seed); }

    Player *player() const { return _player.get(); }
    PlayHud *ui() const { return _ui.get(); }

    /// Opens a level for play (the level list's open_play): keeps its rows,
    /// settings and events and lays it out. `has_music` says whether start
    /// and pause ask for music at all.
    void open_level(const LevelMap &map, const LevelSettings &settings, const QList<LevelEvent> &events,
                    bool has_music = false);
    /// The pieces of a layout as a run starts with them, with the rows that
    /// have floor and the link groups.
    struct LaidPieces
    {
        std::shared_ptr<const TrackLayout> layout;
        bool effects = true;
        TrackPieces pieces;
        std::vector<char> rows_with_floor;
        std::vector<quint8> row_boxes;
        QMap<int, QList<QList<int>>> link_groups;
    };
    /// Lays the pieces of `layout` out for a run with `effects`, for this
    /// controller's next opening. Reads nothing of the controller but its
    /// address, so it may run on another thread while the controller goes on.
    std::shared_ptr<LaidPieces> lay_pieces(std::shared_ptr<const TrackLayout> layout, bool effects) const;
    /// The same as open_level with the track already laid out from `map`
    /// (lay_pieces, on another thread, say); the layout's table becomes the
    /// one in force. Pieces laid for other run settings are laid again.
    void open_level(const LevelMap &map, const LevelSettings &settings, const QList<LevelEvent> &events,
                    bool has_music, std::shared_ptr<LaidPieces> laid);
    /// Every opening and restart of the level puts the ball on `row` (0, the
    /// default, is the level's start), as if the run had reached it: the
    /// events before it have run (apart from shakes long over), the
    /// checkpoint is the last one before it and the music is at the time
    /// the ball takes to get there. A row without floor gives way to the
    /// nearest row below it that has some. For trying a section of a level.
    void set_start_row(int row) { _start_row = std::max(0, row); }
    int start_row() const { return _start_row; }

    /// From `tick` on (counted over the ticks the ball rolls, from the
    /// start of a run) the ball is steered onto `lane` (+3, the leftmost, to
    /// -3), as the clear check's solutions record it.
    struct AutoSteer
    {
        int tick = 0;
        int lane = 0;
    };
    /// Every run from now on is steered by `steers` (empty: by the user),
    /// until the user takes over with a press on the track or a steering
    /// key.
    void set_autopilot(std::vector<AutoSteer> steers);
    bool autopilot() const { return !_autopilot.empty() && !_taken_over; }
    /// The user steers from here on.
    void take_over();
    /// Lays the open level out again from its rows (restart).
    void _on_open_play();
    void _on_restart() { _on_open_play(); }
    /// Puts the ball on the start row (set_start_row); nothing for row 0.
    /// Runs again after the ball's own reset, which puts its speed back.
    void _place_at_start_row();
    void _on_exit_play();
    void _on_game_start();
    void _on_play_start();
    void _on_play_pause();

    /// The input re-raise: while a level is open, an input event (positions
    /// in the 1280×720 layout) goes to the HUD; otherwise it is ignored.
    /// True when the HUD acted on it.
    bool input(const QEvent *event);

    /// Saves what the run can still change (the ball, the clocks, the rows
    /// near the ball), and goes back to such a state of the same opening:
    /// cheap whatever the level's length, for a search over many runs.
    void save_run(RunSnapshot &out) const;
    void restore_run(const RunSnapshot &in);
    /// The ball got past the last row: the run ended as a whole.
    bool finished() const { return _finished; }

    /// One physics tick of the controller (map, notices, floor step, camera,
    /// and the pieces' own clocks).
    void step(double dt);
    /// One whole tick: the controller's step, then the ball's.
    void tick(double dt = TICK);

    // State of the open level.
    bool in_play() const { return _in_play; }
    bool pausing() const { return _pausing; }
    const LevelSettings &info() const { return _info; }
    const LevelMap &map() const { return _map; }
    int row_count() const { return _row_count; }
    int floor_count() const { return _floor_count; }
    bool row_has_floor(int row) const override;
    /// Every non-zero link value present → its groups, each ascending.
    const QMap<int, QList<QList<int>>> &link_groups() const { return _link_groups; }
    const QList<LevelEvent> &events() const { return _events; }
    int event_cursor() const { return _event_cursor; }
    double shake_time() const { return _shake_time; }
    int checkpoint_row() const { return _checkpoint_row; }
    int progress() const { return _progress; }
    double music_progress() const { return _music_progress; }
    bool music_playing() const { return _music_playing; }

    // The scene.
    /// z of the map node: minus the distance travelled.
    double map_z() const override { return _map_z; }
    void set_map_z(double z) { _map_z = z; }
    QVector3D camera_position() const { return _camera_position; }
    double camera_tracking_rate = 0.9;
    /// The camera's horizontal and vertical view offsets (shake).
    QPointF view_offset() const { return _view_offset; }
    /// The colour the 3D view is cleared to; invalid until a "bg" event.
    QColor background_color() const { return _background_color; }

    // Pieces, by cell number (row × lanes + index in the line).
    int cell_count() const { return _pieces_by_cell.cell_count(); }
    /// The live floor piece of a cell, or nullptr.
    const Floor3D *floor(int cell) const { return _pieces_by_cell.floor(cell); }
    /// The live obstacle piece standing on a cell's floor, or nullptr.
    const Obstacle3D *obstacle(int cell) const { return _pieces_by_cell.obstacle(cell); }
    /// Map-space transform of a piece's model ("Model") at this moment:
    /// placement, swing, mirror turn and floor following included.
    QMatrix4x4 model_transform(Grid3D::Kind kind, int cell) const;
    /// Local poses of all the model's nodes at this moment (rest, "RESET"
    /// or the animation in force; a mid-air obstacle's "Mesh" raised).
    /// False when the piece is gone or has no model.
    bool node_poses(Grid3D::Kind kind, int cell, std::vector<NodePose> &poses) const;
    /// Map-space transform of the piece's "Mesh" node at this moment.
    QMatrix4x4 mesh_transform(Grid3D::Kind kind, int cell) const;
    /// The ghosts alive (floor blur and ball trail).
    const std::vector<Ghost> &ghosts() const { return _ghosts; }

    /// The groups of touching cells among `cells` (ascending cell numbers),
    /// as the link step uses them: neighbours ±1 in a row (never across a
    /// row's ends) and ± a row's cells between rows.
    static QList<QList<int>> split_into_adjacent_groups(const QList<int> &cells);

signals:
    void open_play();
    void in_play_changed();
    void pausing_changed();
    void background_color_changed();
    void progress_changed();
    void autopilot_changed();
    /// The piece now moves by itself (animation, swing, floor following):
    /// the view draws it on its own from here on.
    void piece_detached(int kind, int cell);
    /// The piece has left the map.
    void piece_removed(int kind, int cell);
    /// A jump board fired: it alone now shows `picture`.
    void jump_board_lit(int cell, const QString &picture);
    /// The rows [first_row, end_row) stand again as they stood when the ball
    /// first reached its checkpoint (a respawn): draw them afresh.
    void track_restored(int first_row, int end_row);
    /// The level's music should play from `from_seconds` / stop.
    void music_play_requested(double from_seconds);
    void music_stop_requested();
    /// Play mode was left; the level list comes back.
    void left_play();
    /// A run has ended, once per run: the level was finished, the ball was
    /// lost with no respawn left, or play was restarted or left after some
    /// progress. `progress` is the run's last (0–100); `steered` is
    /// true when the autopilot drove any tick of it.
    void run_ended(int progress, bool steered);

private:
    struct Active
    {
        Grid3D::Kind kind;
        int cell;
    };
    struct Removal
    {
        Grid3D::Kind kind;
        int cell;
        double time_left;
    };

    // What the pieces and the ball report.
    void piece_clock_started(Grid3D::Kind kind, int cell) override { _activate(kind, cell); }
    void piece_moves_alone(Grid3D::Kind kind, int cell) override { emit piece_detached(int(kind), cell); }
    void piece_left(Grid3D::Kind kind, int cell) override;
    void floor_box_removed(int row) override;
    void jump_board_fired(int cell, const QString &picture) override { emit jump_board_lit(cell, picture); }
    void ball_on_row(int row, double dt) override;
    void ball_touched_floor(int cell) override;
    bool ball_fell() override;
    void ball_landed(double z) override { _map_z = -z; }
    void ball_trail(const QVector3D &position) override;
    float obstacle_height(int cell) const override;

    // The steps the ball's reports run.
    void event_step(int current_row, double dt);
    void checkpoint_step(int current_row);
    /// Puts the ball back at the last checkpoint; false (nothing done) when
    /// no row from the checkpoint back to the one before has floor left.
    bool respawn_at_checkpoint();
    /// The ball's floor area touched the floor of `cell`.
    void link_step(int cell);
    void camera_step();

    void _keep_level(const LevelMap &map, const LevelSettings &settings, const QList<LevelEvent> &events,
                     bool has_music);
    void _clean();
    void _build();
    /// The pieces changed by the ball reach row `end_row` (exclusive).
    void _touch(int end_row) { _touched_end = std::max(_touched_end, end_row); }
    void _save_track(RunSnapshot::Track &out) const;
    void _restore_track(const RunSnapshot::Track &in);
    void _finish();
    void _reset_ball();
    void _notice(int player_row, int player_col);
    /// The link reaction of the group `component` (ascending cells) whose
    /// floor of link value `link` the ball touched.
    void _collapse_link_group(int link, int touched_row, const QList<int> &component);
    void _run_event(const LevelEvent &event);
    void _set_pausing(bool on);
    void _set_progress(int value);
    void _on_hud_start();

    Floor3D *_floor_mut(int cell) { return _pieces_by_cell.floor(cell); }
    Obstacle3D *_obstacle_mut(int cell) { return _pieces_by_cell.obstacle(cell); }
    Grid3D *_piece_mut(Grid3D::Kind kind, int cell);
    const Grid3D *_piece(Grid3D::Kind kind, int cell) const;
    void _activate(Grid3D::Kind kind, int cell);
    void _make_ghost(int cell, const QMatrix4x4 &world, float life, float alpha, int source);
    void _advance_pieces(double dt);
    double _exact_row() const;

    /// Sets the pointer for this tick of an autopilot run; false when the
    /// user steers.
    bool _autopilot_steer();
    std::vector<AutoSteer> _autopilot;
    size_t _autopilot_next = 0;
    int _autopilot_tick = 0;
    int _autopilot_lane = 0;
    bool _taken_over = false;
    /// A run is open from the ball's first roll until run_ended.
    bool _run_open = false;
    bool _run_steered = false;
    /// Ends the open run; one `cut_short` (restart, leaving) before the
    /// ball got anywhere was no run and says nothing.
    void _end_run(bool cut_short);
    std::unique_ptr<Player> _player;
    std::unique_ptr<PlayHud> _ui;

    std::shared_ptr<const PieceTable> _pieces = std::make_shared<const PieceTable>();
    std::shared_ptr<const TrackLayout> _layout = std::make_shared<const TrackLayout>();
    /// _layout is the one of _map with _pieces: a restart keeps it.
    bool _layout_current = false;
    /// Pieces laid out ahead for the coming opening's first run.
    std::shared_ptr<LaidPieces> _laid;
    RunSettings _next_run;
    RunSettings _run;

    bool _in_play = false;
    bool _pausing = true;
    bool _has_music = false;
    LevelSettings _info;
    LevelMap _map;
    QList<LevelEvent> _events;
    int _row_count = 0;
    int _floor_count = 0;
    std::vector<char> _rows_with_floor;
    std::vector<quint8> _row_boxes; ///< floor pieces of each row that still have a box
    QMap<int, QList<QList<int>>> _link_groups;
    int _event_cursor = 0;
    double _shake_time = 0.0;
    int _start_row = 0;
    int _checkpoint_row = 0;
    double _music_progress = 0.0;
    bool _music_playing = false;
    int _progress = 0;

    double _map_z = 0.0;
    QVector3D _camera_offset{0.0f, 7.0f, -9.0f};
    QVector3D _camera_position;
    QPointF _view_offset;
    QColor _background_color;
    QRandomGenerator _random{1u};

    TrackPieces _pieces_by_cell;
    /// Rows from this one on are as laid out.
    int _touched_end = 0;
    /// The pieces as laid out, kept from the first snapshot of an opening
    /// on (the rows from _touched_end on were still as laid out then).
    mutable TrackPieces _laid_out;
    mutable std::vector<quint8> _laid_out_boxes;
    mutable bool _has_laid_out = false;
    /// The track when the ball first reached the checkpoint in force.
    RunSnapshot::Track _checkpoint_track;
    bool _has_checkpoint_track = false;
    bool _finished = false;

    // The rows the notices have reached, so a tick visits only new ones.
    int _leave_cursor = 0; ///< rows below it have had their leaving step
    int _in_cursor = 0;    ///< rows below it have had their entrance check
    bool _noticed = false; ///< a notice went out since the opening
    bool _notice_every_piece = false;
    double _notice_exact_row = 0.0;
    std::vector<Active> _active;
    std::vector<Removal> _removals;
    std::vector<Ghost> _ghosts;
    mutable std::vector<NodePose> _pose_scratch;
    mutable std::vector<NodePose> _floor_pose_scratch;
};
