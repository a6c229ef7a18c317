#pragma once

#include "play/player_die_way.h"
#include "play/run_snapshot.h"

#include <QObject>
#include <QQuaternion>
#include <QVector3D>

#include <vector>

class PieceModel;
class TrackEvents;
class TrackPieces;

/// The ball. It keeps its depth while the map moves under it: it follows
/// the pointer sideways, falls by gravity, jumps at boards, and ends the
/// run by falling or by crashing into an obstacle. Its step runs after the
/// play controller's in every tick; what it meets it reads of the track and
/// reports through TrackEvents.
class Player : public QObject
{
    Q_OBJECT
public:
    /// Width of the layout the pointer is measured in, and the lane per pixel.
    static constexpr double LAYOUT_WIDTH = 1280.0;
    static constexpr double POINTER_SCALE = 0.037;
    /// Velocity lost per tick while nothing holds the ball up.
    static constexpr double GRAVITY_PER_TICK = 10.0;
    static constexpr double FALL_SINK_SPEED = 40.0;
    static constexpr double FALL_DEATH_HEIGHT = -20.0;
    static constexpr double FALL_HEIGHT = -1.0;
    static constexpr double TRAIL_STEP = 0.045;
    static constexpr double TRAIL_MIN_MOVE = 0.08;
    static constexpr float TRAIL_ALPHA = 0.22f;
    static constexpr float TRAIL_LIFE = 0.18f;
    /// Length of the crash when the ball's model has no "crash" animation.
    static constexpr double CRASH_FALLBACK = 0.5;
    static constexpr double DEFAULT_RADIUS = 0.5;
    static constexpr double FAR = 99999.0;

    /// A ball on the track of `pieces`, telling `track` what it meets.
    Player(TrackEvents *track, const TrackPieces *pieces, QObject *parent = nullptr);

    // The ball's state, named as the rules name it.
    double rolling_speed = 14.0;
    bool is_rolling = false;
    bool is_jumping = false;
    double jump_start_z = 0.0;
    double jump_target_z = 0.0;
    /// Distance travelled: the negated z of the map.
    double z = 0.0;
    bool is_dying = false;
    PlayerDieWay::Value die_way = PlayerDieWay::None;
    double radius = DEFAULT_RADIUS;
    /// Position in the scene; z stays 0.
    QVector3D position;
    QVector3D velocity;
    bool visible = true;
    /// The ball leaves a trail (the run's effects setting).
    bool trail = true;

    /// The ball's animation player: "roll" or "crash", its time and speed.
    QString animation;
    double animation_time = 0.0;
    double speed_scale = 1.0;
    bool animation_playing = false;

    double trail_clock = 0.0;
    QVector3D last_trail_position{float(FAR), float(FAR), float(FAR)};

    /// The ball's look; its "roll" and "crash" clips time the animations,
    /// and the height of its "Mesh" gives `radius`.
    void set_model(const PieceModel *model);
    const PieceModel *model() const { return _model; }

    /// The pointer's x in the 1280-wide layout.
    void set_pointer_x(double layout_x) { _pointer_x = layout_x; }
    /// The pointer x that puts the ball on `lane` (+3, the leftmost, to -3).
    static double pointer_for_lane(int lane);
    double pointer_x() const { return _pointer_x; }

    /// Lane-by-lane steering from keys: `direction` +1 is a lane to the
    /// left (as seen from behind the ball), -1 one to the right. A press
    /// moves one lane at the next tick; held, the ball moves on one lane
    /// every STEER_REPEAT seconds of play. Read per tick, so it plays the
    /// same at any frame rate.
    void press_steer(int direction);
    void release_steer(int direction);
    static constexpr double STEER_REPEAT = 0.15;

    /// Back to the start at rest; the run sets the level's speed.
    void _on_open_play();
    void _on_restart() { _on_open_play(); }
    void _on_start();
    void _on_pause();
    void jump_to(int target_row);
    void dying(PlayerDieWay::Value way);
    void _on_die();
    void _on_animation_finished(const QString &anim_name);
    void _on_floor_collision_area_body_entered(int cell);
    void _on_obstacle_collision_area_body_entered(int cell);

    /// After the ball was put elsewhere: what it touched no longer counts.
    void _forget_contacts()
    {
        _floor_contacts.clear();
        _obstacle_contacts.clear();
    }

    /// The ball's state, for a run that goes back to it.
    void save_state(RunSnapshot::Ball &out) const;
    void restore_state(const RunSnapshot::Ball &in);

    /// One physics tick.
    void step(double dt);
    /// The row the ball counts as on: z / 2 rounded, halves away from zero.
    int current_row() const;
    /// A death has played out or is under way since the last reset.
    bool has_died() const { return die_way != PlayerDieWay::None; }

signals:
    void die();

private:
    void _advance_animation(double dt);
    void _move(double dt);
    void _contacts();
    void _trail(double dt);
    double _animation_length(const QString &name) const;
    void _steer(double dt);
    void _steer_one_lane(int direction);

    TrackEvents *_track;
    const TrackPieces *_pieces;
    const PieceModel *_model = nullptr;
    double _pointer_x = LAYOUT_WIDTH / 2.0;
    int _steer_held = 0;     ///< direction of the key held last, 0 for none
    int _steer_pending = 0;  ///< presses not yet played, signed by direction
    double _steer_clock = 0.0;
    std::vector<int> _floor_contacts;
    std::vector<int> _obstacle_contacts;
    std::vector<int> _scratch[4]; ///< reused each tick, so a tick allocates nothing
};
