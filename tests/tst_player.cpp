/*
 * Runs the ball through small levels, tick by tick, and checks steering, jumps, falls,
 * checkpoints, its trail and obstacle hits. Time passes only through tick(), 1/60 s a call, so
 * distances and tick counts can be worked out exactly. The track moves and the ball's z follows:
 * map_z() runs from 0 downwards and the ball's z is its negative. Rows are 2 units deep; the seven
 * lanes are 2 units wide, from index 0 at x = 6 to index 6 at x = -6. A test sets its level, then
 * starts with a press or a key, since nothing moves before that.
 */
#include "tst_play_fixture.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace play_fixture;

class TestPlayer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void level_speed_data();
    void level_speed();
    void pointer_steers_data();
    void pointer_steers();
    void keys_steer_lane_by_lane();
    void held_key_steers_at_a_steady_pace();
    void gravity_over_a_missing_lane();
    void jump_parabola();
    void fall_and_checkpoints_data();
    void fall_and_checkpoints();
    void map_speed_while_dying();
    void pause_mid_jump_continues();
    void trail_only_for_moves();
    void obstacle_contacts_data();
    void obstacle_contacts();

private:
    // Owned here and made anew for each test and data row. The Player that tests take from it
    // belongs to the controller, so it is not deleted separately.
    PlayController *_c = nullptr;
};

// Table and run settings go in before any level is opened. The settings are the suite's usual
// ones, without checkpoints; a test that needs others sets them again before open_level().
void TestPlayer::init()
{
    _c = new PlayController;
    _c->set_table(packaged_table());
    _c->set_run_settings(run_settings());
}

void TestPlayer::cleanup()
{
    delete _c;
    _c = nullptr;
}

// The rows stand at the edges of the accepted range: 1000 is kept, while 0, negative values and
// 1001 become 14. NaN has a row of its own because its comparisons are false, so a test for "too
// small or too large" alone would let it through.
void TestPlayer::level_speed_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("rolling");
    QTest::newRow("21") << 21.0 << 21.0;
    QTest::newRow("1000") << 1000.0 << 1000.0;
    QTest::newRow("0") << 0.0 << 14.0;
    QTest::newRow("-3") << -3.0 << 14.0;
    QTest::newRow("1001") << 1001.0 << 14.0;
    QTest::newRow("NaN") << qQNaN() << 14.0;
}

void TestPlayer::level_speed()
{
    QFETCH(double, stored);
    QFETCH(double, rolling);
    _c->open_level(level(10), speed(stored), {});
    QCOMPARE(_c->player()->rolling_speed, rolling);
    start(*_c);
    QCOMPARE(_c->player()->speed_scale, rolling);
    _c->tick();
    // One tick moves the track by speed / 60: 0.35 units for 21, and 16.7 for 1000, which still
    // lies within the 20 units of the ten rows.
    QVERIFY(qFuzzyCompare(-_c->map_z(), rolling / 60.0));
}

// x is the pointer's distance left of the middle times 0.037: 586 gives 54 * 0.037 = 1.998, almost
// the next lane's centre, and 0 gives 640 * 0.037 = 23.68, far beyond the last lane at 6. The
// pointer is not held to the track, so it can steer the ball off it.
void TestPlayer::pointer_steers_data()
{
    QTest::addColumn<double>("pointer");
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("falls");
    QTest::newRow("640: middle lane") << 640.0 << 0.0 << false;
    QTest::newRow("586: lane column 1") << 586.0 << 1.998 << false;
    QTest::newRow("0: far off the track") << 0.0 << 23.68 << true;
}

void TestPlayer::pointer_steers()
{
    QFETCH(double, pointer);
    QFETCH(double, x);
    QFETCH(bool, falls);
    _c->open_level(level(40), speed(14), {});
    Player *p = _c->player();
    // Set before the start and still in force at the first tick: the press in start() does not
    // steer.
    p->set_pointer_x(pointer);
    start(*_c);
    _c->tick();
    // The position is stored as float, so it is compared with a margin.
    QVERIFY(std::abs(p->position.x() - x) < 1e-4);
    for (int i = 0; i < 30; ++i)
        _c->tick();
    QCOMPARE(p->is_dying, falls);
    if (falls)
        QCOMPARE(p->die_way, PlayerDieWay::Fall);
    else
        QCOMPARE(double(p->position.y()), p->radius);
}

// The lane the ball is in: +3 leftmost to -3.
static int lane_of(const Player *p)
{
    // Lane centres lie at even x, so half of x is rounded: 1.998 gives 0.999 and lane 1, and 2.6
    // gives 1.3 and lane 1 too.
    return int(std::lround(p->position.x() / 2.0));
}

// Goes through the controller's input(), the way real keys come. A failed QVERIFY leaves only this
// helper; the test is marked as failed but its caller carries on.
static void key(PlayController &c, QEvent::Type type, int k)
{
    QKeyEvent event(type, k, Qt::NoModifier);
    QVERIFY(c.input(&event));
}

void TestPlayer::keys_steer_lane_by_lane()
{
    _c->open_level(level(200), speed(14), {});
    Player *p = _c->player();
    // A press before the run starts moves nothing.
    key(*_c, QEvent::KeyPress, Qt::Key_Left);
    key(*_c, QEvent::KeyRelease, Qt::Key_Left);
    // The run is started by key here, and the earlier left press must not be remembered and
    // carried out now.
    key(*_c, QEvent::KeyPress, Qt::Key_Return);
    _c->tick();
    QCOMPARE(lane_of(p), 0);
    QVERIFY(std::abs(p->position.x()) < 1e-4);

    // Each press is one lane at the next tick, exactly on the lane.
    const std::pair<int, int> presses[] = {{Qt::Key_Left, 1}, {Qt::Key_A, 2}, {Qt::Key_Right, 1},
                                           {Qt::Key_D, 0},    {Qt::Key_D, -1}};
    for (const auto &[k, lane] : presses) {
        // Pressed and released before the tick: a tap shorter than a tick must still move the ball
        // one lane.
        key(*_c, QEvent::KeyPress, k);
        key(*_c, QEvent::KeyRelease, k);
        _c->tick();
        QCOMPARE(lane_of(p), lane);
        QVERIFY(std::abs(p->position.x() - 2.0 * lane) < 1e-3);
        for (int i = 0; i < 20; ++i)
            _c->tick();
        QCOMPARE(lane_of(p), lane); // released: it stays
    }
    // Two presses between ticks are two lanes; the edge lane holds.
    for (int i = 0; i < 5; ++i) {
        key(*_c, QEvent::KeyPress, Qt::Key_Right);
        key(*_c, QEvent::KeyRelease, Qt::Key_Right);
    }
    _c->tick();
    // From lane -1, five presses would lead to -6; they stop at -3, the last lane with floor, so
    // the keys can't drop the ball over the side.
    QCOMPARE(lane_of(p), -3);
    QVERIFY(!p->is_dying);

    // From wherever the pointer left the ball, the nearest lane on.
    p->set_pointer_x(pointer_for(2.6));
    key(*_c, QEvent::KeyPress, Qt::Key_Left);
    key(*_c, QEvent::KeyRelease, Qt::Key_Left);
    _c->tick();
    QCOMPARE(lane_of(p), 2);
}

void TestPlayer::held_key_steers_at_a_steady_pace()
{
    _c->open_level(level(400), speed(14), {});
    Player *p = _c->player();
    start(*_c);
    _c->tick();
    key(*_c, QEvent::KeyPress, Qt::Key_Right);
    // Held: one lane now, then one every 0.15 s (9 ticks), repeats of the
    // key's own auto-repeat ignored.
    QList<int> moves_at;
    int lane = lane_of(p);
    for (int t = 1; t <= 30; ++t) {
        // Ten repeats come in during the 30 ticks. If they counted as presses, the moves would
        // come sooner than every ninth tick.
        if (t % 3 == 0) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
            QVERIFY(_c->input(&repeat));
        }
        _c->tick();
        if (lane_of(p) != lane) {
            // Compared with the lane before, so a jump over two lanes in one tick fails too.
            QCOMPARE(lane_of(p), lane - 1);
            lane = lane_of(p);
            moves_at.append(t);
        }
    }
    // The press acts at tick 1, then 9 ticks pass between moves: 10 and 19. The next would be due
    // at 28, but the ball is at the edge by then.
    QCOMPARE(moves_at, (QList<int>{1, 10, 19}));
    QCOMPARE(lane, -3); // then it stops at the edge
    key(*_c, QEvent::KeyRelease, Qt::Key_Right);

    // Released, it stays; the other way, the same pace.
    key(*_c, QEvent::KeyPress, Qt::Key_Left);
    for (int t = 0; t < 10; ++t)
        _c->tick();
    // Ten ticks hold two moves, at ticks 1 and 10, so the ball goes from -3 to -1.
    QCOMPARE(lane_of(p), -1);
    key(*_c, QEvent::KeyRelease, Qt::Key_Left);
    for (int t = 0; t < 30; ++t)
        _c->tick();
    QCOMPARE(lane_of(p), -1);
}

void TestPlayer::gravity_over_a_missing_lane()
{
    // Rows 5 to 15 have floor, but not in the lane at index 0 (x = 6).
    QMap<QPair<int, int>, QString> cells;
    for (int r = 5; r <= 15; ++r)
        cells.insert({r, 0}, EMPTY);
    _c->open_level(level(40, cells), speed(14), {});
    Player *p = _c->player();
    start(*_c);
    // z = 6 is row 3, ahead of the hole, so the ball reaches the outer lane while that still has
    // floor.
    roll_until(*_c, [&] { return p->z >= 6.0; });
    QVERIFY(!p->is_dying);
    p->set_pointer_x(pointer_for(6.0));
    QList<float> heights;
    // The condition is checked before each tick, so it also records the heights: the first is
    // taken before any falling and the last once the ball is dying. The limit of 120 ticks is 28
    // units, enough to roll from row 3 past the hole's end.
    roll_until(*_c, [&] {
        heights.append(p->position.y());
        return p->is_dying;
    }, 120);
    QVERIFY(p->is_dying);
    QCOMPARE(p->die_way, PlayerDieWay::Fall);
    // It dropped by gravity, through heights between its resting one and -1,
    // and died once it was at -1 or lower (the row itself has floor).
    QVERIFY(heights.size() >= 3);
    // The last height before the dying began, as the final entry already belongs to it. Needs at
    // least two entries, which the check above ensures.
    const float before_death = heights.at(heights.size() - 2);
    QVERIFY(before_death <= -1.0f);
    QVERIFY(std::any_of(heights.cbegin(), heights.cend(), [&](float y) { return y > -1.0f && y < p->radius - 0.01; }));
}

void TestPlayer::jump_parabola()
{
    _c->open_level(level(40), speed(14), {});
    Player *p = _c->player();
    start(*_c);
    // The ball at z = 20 (row 10) jumps to row 14.
    _c->set_map_z(-20.0);
    // Set along with the track, since no step runs in between to bring the two together before the
    // jump takes its starting point.
    p->z = 20.0;
    p->jump_to(14);
    QVERIFY(p->is_jumping);
    QCOMPARE(p->jump_target_z, 28.0);
    _c->set_map_z(-24.0);
    // A step of no time works out the height anew from the track's position. Height depends on the
    // distance covered, not on time, so the track can be set to any point of the jump, even
    // backwards.
    p->step(0.0);
    // The jump goes from z = 20 to 28, and 24 is halfway, where the ball is 4.5 above its resting
    // height.
    QCOMPARE(double(p->position.y()), p->radius + 4.5);
    _c->set_map_z(-22.0);
    p->step(0.0);
    // At 22 a quarter of the way is done: 4 * 0.25 * 0.75 = 0.75 of the full height.
    QVERIFY(std::abs(p->position.y() - (p->radius + 4.5 * 0.75)) < 1e-5);
    // A second jump does not start while one is under way.
    p->jump_to(20);
    QCOMPARE(p->jump_target_z, 28.0);
    // Past the target by 0.3: the ball lands and the track is set back to exactly 28, so an
    // overshoot does not shift the run.
    _c->set_map_z(-28.3);
    p->step(0.0);
    QVERIFY(!p->is_jumping);
    QCOMPARE(double(p->position.y()), p->radius);
    QCOMPARE(_c->map_z(), -28.0);
}

// A fall goes back to row 40 only if that row was passed. The hole in row 30 comes before it, so
// there is nothing to go back to and the run ends.
void TestPlayer::fall_and_checkpoints_data()
{
    QTest::addColumn<int>("hole");
    QTest::addColumn<bool>("ends");
    QTest::newRow("row 30 ends the run") << 30 << true;
    QTest::newRow("row 50 goes back to 40") << 50 << false;
}

void TestPlayer::fall_and_checkpoints()
{
    QFETCH(int, hole);
    QFETCH(bool, ends);
    _c->set_run_settings(run_settings(true));
    _c->open_level(level(80, rows_of({hole}, EMPTY)), speed(14), {});
    Player *p = _c->player();
    QSignalSpy died(p, &Player::die);
    start(*_c);
    double last = p->z;
    // z grows while the ball rolls, so a smaller value than at the last tick means it was put
    // back. Dying ends the loop as well; otherwise a run that ends could use up the whole tick
    // limit.
    roll_until(*_c, [&] {
        const bool back = p->z < last;
        last = p->z;
        return back || p->is_dying;
    });
    if (ends) {
        QVERIFY(p->is_dying);
        // is_dying comes first and the die signal later, so the ticks go on for a while before the
        // signal is counted.
        roll_until(*_c, [&] { return died.count() > 0; }, 200);
        QCOMPARE(died.count(), 1);
    } else {
        // Going back is no death: the ball is put on row 40, visible and still rolling, without
        // waiting for a press.
        QVERIFY(!p->is_dying);
        QCOMPARE(p->current_row(), 40);
        QVERIFY(p->is_rolling);
        QVERIFY(p->visible);
    }
}

void TestPlayer::map_speed_while_dying()
{
    _c->open_level(level(40, rows_of({10}, EMPTY)), speed(15), {});
    Player *p = _c->player();
    start(*_c);
    roll_until(*_c, [&] { return p->is_dying; });
    const double before = _c->map_z();
    _c->tick();
    // While the ball dies the track runs at a fifth of its speed: 15 / 5 / 60 = 0.05 units a tick.
    QVERIFY(qFuzzyCompare(before - _c->map_z(), 15.0 / 5.0 / 60.0));
    // The ball sinks at 40 units per second.
    const float y = p->position.y();
    _c->tick();
    QVERIFY(std::abs((y - p->position.y()) - 40.0f / 60.0f) < 1e-4f);
}

void TestPlayer::pause_mid_jump_continues()
{
    // The cell in the middle lane of row 5 is a jump board, so the jump begins by itself as the
    // ball rolls over it.
    _c->open_level(level(40, {{{5, 3}, u"00020000+01000000"_s}}), speed(14), {});
    Player *p = _c->player();
    start(*_c);
    roll_until(*_c, [&] { return p->is_jumping; });
    // Ten ticks are about 2.3 units, so the ball is still in the air over rows 6 to 8 when the
    // pause comes.
    for (int i = 0; i < 10; ++i)
        _c->tick();
    const double target = p->jump_target_z;
    const double z = _c->map_z();
    const float y = p->position.y();
    _c->ui()->key_press(Qt::Key_Space); // pause
    QVERIFY(!p->is_rolling);
    // The controller is still ticked while paused; neither the track nor the ball's height may
    // change.
    for (int i = 0; i < 30; ++i)
        _c->tick();
    QCOMPARE(_c->map_z(), z);
    QVERIFY(p->is_jumping);
    QCOMPARE(p->position.y(), y);
    start(*_c);
    QVERIFY(p->is_rolling);
    QCOMPARE(p->jump_target_z, target);
    roll_until(*_c, [&] { return !p->is_jumping; });
    // The landing sets the track exactly on the target, which is the one from before the pause.
    QCOMPARE(_c->map_z(), -target);
    QVERIFY(!p->is_dying);
}

void TestPlayer::trail_only_for_moves()
{
    _c->open_level(level(60), speed(14), {});
    Player *p = _c->player();
    start(*_c);
    // Only the ball's ghosts are counted; those of other sources would spoil the numbers.
    auto ball_ghosts = [&] {
        return std::count_if(_c->ghosts().begin(), _c->ghosts().end(),
                             [](const Ghost &g) { return g.source == Ghost::Ball; });
    };
    // Rolling straight: the first sample counts (from the far point), then
    // nothing while the ball keeps its place.
    for (int i = 0; i < 30; ++i)
        _c->tick();
    QCOMPARE(ball_ghosts(), 0);
    // Steering: a ghost at most every 0.045 s, each living 0.18 s.
    int max_alive = 0;
    for (int i = 0; i < 60; ++i) {
        // Ten pixels either way put the ball at x = 0.37 or -0.37 in turn, so it has moved at
        // every tick.
        p->set_pointer_x(640.0 + (i % 2 ? 10.0 : -10.0));
        _c->tick();
        max_alive = std::max<int>(max_alive, int(ball_ghosts()));
    }
    QVERIFY(max_alive >= 2);
    // 0.18 / 0.045 = 4 ghosts at most can be alive together.
    QVERIFY(max_alive <= 4);
}

// Row 12 is met on the ground, row 7 in the air. Index 3 is the ball's lane, index 2 lies at x = 2
// and index 4 at x = -2. A block reaching towards +x therefore hits the ball from index 4 but not
// from index 2, and a mirrored one the other way round.
void TestPlayer::obstacle_contacts_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("crash");
    // A board in the middle lane of row 5 jumps the ball over rows 6 to 8.
    QTest::newRow("ground block on the ground") << 12 << 3 << u"01010000"_s << true;
    QTest::newRow("ground block under a jump") << 7 << 3 << u"01010000"_s << false;
    QTest::newRow("mid-air block over the ground") << 12 << 3 << u"01030000"_s << false;
    QTest::newRow("mid-air block in a jump") << 7 << 3 << u"01030000"_s << true;
    QTest::newRow("block in the next lane") << 12 << 2 << u"01010000"_s << false;
    QTest::newRow("left_two reaching the lane at +x") << 12 << 4 << u"01020000"_s << true;
    QTest::newRow("left_two reaching away") << 12 << 2 << u"01020000"_s << false;
    QTest::newRow("mirrored: right_two reaching -x") << 12 << 2 << u"01020100"_s << true;
    QTest::newRow("mirrored: reaching away") << 12 << 4 << u"01020100"_s << false;
}

void TestPlayer::obstacle_contacts()
{
    QFETCH(int, row);
    QFETCH(int, index);
    QFETCH(QString, obstacle);
    QFETCH(bool, crash);
    _c->open_level(level(30, {{{5, 3}, u"00020000+01000000"_s}, {{row, index}, u"00010000+"_s + obstacle}}),
                   speed(14), {});
    Player *p = _c->player();
    start(*_c);
    // The row's centre is at 2 * row, so the loop ends one and a half rows behind it, for row 12
    // at z = 27, when a hit would have happened.
    roll_until(*_c, [&] { return p->is_dying || p->z > 2.0 * row + 3.0; });
    QCOMPARE(p->is_dying, crash);
    if (crash)
        QCOMPARE(p->die_way, PlayerDieWay::Crash);
}

QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
