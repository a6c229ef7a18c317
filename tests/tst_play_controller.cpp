/*
 * Drives a PlayController tick by tick, without a window, and checks how rolling, jumping,
 * falling, level events, checkpoints, music requests and linked floors play out. A test opens a
 * small map with a speed, an event list and at times a music flag, starts the run, then ticks
 * until a condition holds. The table and the run settings are set before the level is opened. Rows
 * lie two units apart, so row r is centred on z = 2r, map_z is the negative of the ball's z, and a
 * cell's number is row * 7 + index. One tick is a sixtieth of a second.
 */
#include "tst_play_fixture.h"

#include "format/level_event.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace play_fixture;

namespace {

// Keeps the order it is given and does not sort, so a test can hand the controller rows out of
// order and see what it makes of them.
QList<LevelEvent> events(const QList<std::tuple<int, QString, QString>> &list)
{
    QList<LevelEvent> out;
    for (const auto &[row, type, value] : list)
        out.append(LevelEvent(row, type, value));
    return out;
}

} // namespace

// QtTest calls init() before and cleanup() after each test function, and again for each data row,
// so no run sees the controller or the log of another.
class TestPlayController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void row_zero_without_floor();
    void jump_board_lands_mid_row_14();
    void jump_board_needs_the_ball_on_track_data();
    void jump_board_needs_the_ball_on_track();
    void events_run_by_row();
    void bg_values_data();
    void bg_values();
    void bg_survives_restart_and_leaving();
    void speed_values_data();
    void speed_values();
    void shake_values_data();
    void shake_values();
    void shake_is_seeded();
    void checkpoints_respawn();
    void checkpoint_without_floor_goes_back_to_floor();
    void checkpoint_without_any_floor_ends_run();
    void checkpoints_off_or_early_fall_end_run_data();
    void checkpoints_off_or_early_fall_end_run();
    void crash_never_respawns();
    void progress_on_99_rows_data();
    void progress_on_99_rows();
    void progress_on_row_count_zero();
    void restart_resets();
    void a_run_ends_once_data();
    void a_run_ends_once();
    void link_groups_split_data();
    void link_groups_split();
    void link_one_collapses_group();
    void link_two_logs_and_stays();
    void music_follows_start_and_pause();
    void leaving_stops_input();
    void building_counts_cells_not_lines();
    void start_row_as_if_reached_data();
    void start_row_as_if_reached();
    void windowed_notice_matches_every_piece_data();
    void windowed_notice_matches_every_piece();

private:
    // Owned by the fixture from init() to cleanup(); signal spies on it or on its player are
    // locals of a test and are gone before it is deleted.
    PlayController *_c = nullptr;
    // The message handler that was active before init(), kept so that cleanup() can put it back.
    QtMessageHandler _old = nullptr;
};

// The handler goes in before the controller is made, so messages logged while it is built and
// given its table also reach s_log.
void TestPlayController::init()
{
    s_log.clear();
    _old = qInstallMessageHandler(capture);
    _c = new PlayController;
    _c->set_table(packaged_table());
    _c->set_run_settings(run_settings());
}

// The controller is deleted while the capturing handler is still installed; the previous handler
// comes back last.
void TestPlayController::cleanup()
{
    delete _c;
    _c = nullptr;
    qInstallMessageHandler(_old);
}

// Starting alone does not check the floor: the ball still counts as rolling after start(), and it
// is the first tick that finds row 0 empty and begins the fall.
void TestPlayController::row_zero_without_floor()
{
    _c->open_level(level(20, rows_of({0}, EMPTY)), speed(14), {});
    QVERIFY(!_c->row_has_floor(0));
    QVERIFY(_c->row_has_floor(1));
    start(*_c);
    QVERIFY(_c->player()->is_rolling);
    _c->tick();
    QVERIFY(_c->player()->is_dying);
    QCOMPARE(_c->player()->die_way, PlayerDieWay::Fall);
}

void TestPlayController::jump_board_lands_mid_row_14()
{
    // A board in the middle lane of row 10 and no floor at all in rows
    // 11 to 13: a jump passes rows that would kill a rolling ball.
    auto cells = rows_of({11, 12, 13}, EMPTY);
    cells.insert({10, 3}, u"00020000+01000000"_s);
    _c->open_level(level(30, cells), speed(14), {});
    start(*_c);
    Player *p = _c->player();
    roll_until(*_c, [&] { return p->is_jumping || p->is_dying; });
    QVERIFY(p->is_jumping);
    // Row 10 is centred on z = 20 and reaches from 19 up to 21, so the jump may begin anywhere on
    // the board's row.
    QVERIFY2(p->jump_start_z >= 19.0 && p->jump_start_z < 21.0, qPrintable(QString::number(p->jump_start_z)));
    // The target is the centre of row 14, four rows past the board (2 * 14 = 28), wherever on the
    // board the ball took off.
    QCOMPARE(p->jump_target_z, 28.0);
    double peak = 0.0;
    roll_until(*_c, [&] {
        peak = std::max(peak, double(p->position.y()));
        return !p->is_jumping || p->is_dying;
    });
    QVERIFY(!p->is_dying);
    QCOMPARE(_c->map_z(), -28.0);
    QCOMPARE(double(p->position.y()), p->radius);
    // The height is sampled once per tick, so the value found can be at or below the true top of
    // the arc but not above it.
    QVERIFY(peak > p->radius + 4.4);
    // It rolls on from the landing.
    _c->tick();
    _c->tick();
    QVERIFY(!p->is_dying);
    QVERIFY(p->is_rolling);
}

void TestPlayController::jump_board_needs_the_ball_on_track_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("jumps");
    // The expected results fit a column of floor((x + 1) / 2), with the track running from column
    // -3 to 3: 7 gives 4 and -7.5 gives -4, both off the track, while -7 gives exactly -3 and
    // still touches the board.
    QTest::newRow("middle lane") << 0.0 << true;
    QTest::newRow("x 7, lane column 4") << 7.0 << false;
    QTest::newRow("x -7.5") << -7.5 << false;
    QTest::newRow("x -7, still lane column -3") << -7.0 << true;
}

void TestPlayController::jump_board_needs_the_ball_on_track()
{
    QFETCH(double, x);
    QFETCH(bool, jumps);
    // All seven lanes of row 0 are boards, so a missing jump can come only from the ball being
    // beside the track, not from a lane without a board.
    _c->open_level(level(20, rows_of({0}, u"00020000+01000000"_s)), speed(14), {});
    // The controller's step runs first in a tick: place the ball as the
    // pointer will, before the first one.
    _c->player()->set_pointer_x(pointer_for(x));
    _c->player()->position.setX(float(x));
    start(*_c);
    bool jumped = false;
    // Eight ticks at speed 14 cover 8 * 14 / 60 = 1.87 units, which takes the ball past z = 1,
    // where row 0 ends. The flag is kept once set, so a jump seen in any of the ticks counts.
    for (int i = 0; i < 8; ++i) {
        _c->tick();
        jumped = jumped || _c->player()->is_jumping;
    }
    QCOMPARE(jumped, jumps);
}

void TestPlayController::events_run_by_row()
{
    // A board on row 1 jumps the ball from row 1 to row 5, over row 3.
    auto cells = rows_of({2, 3, 4}, EMPTY);
    cells.insert({1, 3}, u"00020000+01000000"_s);
    _c->open_level(level(30, cells), speed(14),
                   events({{5, u"speed"_s, u"21"_s}, {0, u"bg"_s, u"#ff0000"_s}, {3, u"shake"_s, u"1"_s},
                           {5, u"bg"_s, u"00ff00"_s}}));
    QCOMPARE(_c->events().size(), 4);
    // The list went in as rows 5, 0, 3, 5. Row 0 at the front shows that the controller sorts by
    // row, and the cursor checks below rely on it, since the cursor counts the events already run.
    QCOMPARE(_c->events().first().row(), 0);
    start(*_c);
    _c->tick();
    QCOMPARE(_c->event_cursor(), 1);
    QCOMPARE(_c->background_color(), QColor(255, 0, 0));

    Player *p = _c->player();
    bool shook_in_air = false;
    // The condition is first met on the tick that runs the row 3 shake, so the flag tells whether
    // the ball was in the air at that moment. Events go by the row passed, not by the floor
    // touched.
    roll_until(*_c, [&] {
        if (_c->event_cursor() == 2 && !shook_in_air) {
            shook_in_air = p->is_jumping && _c->shake_time() > 0.0;
        }
        return _c->event_cursor() >= 2;
    });
    QVERIFY(shook_in_air);
    roll_until(*_c, [&] { return _c->event_cursor() > 2; });
    // Both row-5 events in one tick, in list order.
    QCOMPARE(_c->event_cursor(), 4);
    QCOMPARE(p->rolling_speed, 21.0);
    QCOMPARE(_c->background_color(), QColor(0, 255, 0));
}

void TestPlayController::bg_values_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QColor>("expected");
    // Has to match the #010203 that bg_values() sets on row 0, because a rejected value is
    // recognised by that colour staying.
    const QColor unchanged(1, 2, 3);
    // Eight digits are read with alpha last, so this is red with alpha 0 and is ignored. QColor's
    // own reading puts alpha first and would make it opaque black.
    QTest::newRow("alpha 0 hex") << u"#ff000000"_s << unchanged;
    // The four-digit form follows the same order: f, 0, 0 for the colour and a last 0 for alpha,
    // so it is ignored too.
    QTest::newRow("alpha 0 short") << u"f000"_s << unchanged;
    QTest::newRow("transparent") << u"transparent"_s << unchanged;
    QTest::newRow("no colour") << u"sunset-ish"_s << unchanged;
    QTest::newRow("empty") << QString() << unchanged;
    QTest::newRow("RRGGBB") << u"#336699"_s << QColor(0x33, 0x66, 0x99);
    QTest::newRow("no hash") << u"336699"_s << QColor(0x33, 0x66, 0x99);
    // Each short digit is doubled, so a becomes 0xaa, b becomes 0xbb and c becomes 0xcc.
    QTest::newRow("RGB") << u"#abc"_s << QColor(0xaa, 0xbb, 0xcc);
    QTest::newRow("RRGGBBAA, alpha last") << u"11223380"_s << QColor(0x11, 0x22, 0x33, 0x80);
    QTest::newRow("name") << u"Red"_s << QColor(255, 0, 0);
}

void TestPlayController::bg_values()
{
    QFETCH(QString, value);
    QFETCH(QColor, expected);
    _c->open_level(level(10), speed(14), events({{0, u"bg"_s, u"#010203"_s}, {1, u"bg"_s, value}}));
    start(*_c);
    _c->tick();
    QCOMPARE(_c->background_color(), QColor(1, 2, 3));
    // The cursor moves past an event even when its value is rejected. Waiting for 2 therefore
    // works for good and bad colours alike.
    roll_until(*_c, [&] { return _c->event_cursor() == 2; });
    QCOMPARE(_c->background_color(), expected);
}

void TestPlayController::bg_survives_restart_and_leaving()
{
    _c->open_level(level(10), speed(14), events({{0, u"bg"_s, u"navy"_s}}));
    start(*_c);
    _c->tick();
    QCOMPARE(_c->background_color(), QColor(0, 0, 128));
    // A restart rewinds the events but leaves the colour, so until the first tick runs the row 0
    // event again the old background stays in view.
    _c->ui()->_on_restart_pressed();
    QCOMPARE(_c->event_cursor(), 0);
    QCOMPARE(_c->background_color(), QColor(0, 0, 128));
    _c->_on_exit_play();
    QCOMPARE(_c->background_color(), QColor(0, 0, 128));
}

void TestPlayController::speed_values_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("0") << u"0"_s << 14.0;
    QTest::newRow("-3") << u"-3"_s << 14.0;
    QTest::newRow("text") << u"fast"_s << 14.0;
    QTest::newRow("21") << u"21"_s << 21.0;
    // The leading number is enough and the text after it is dropped; a value with no number at
    // all, such as "fast", leaves the speed at 14.
    QTest::newRow("21 with unit") << u"21 u/s"_s << 21.0;
    // A number above the playable range is ignored rather than cut down to the limit, so the
    // level's own speed stays.
    QTest::newRow("beyond playable") << u"5000"_s << 14.0;
}

void TestPlayController::speed_values()
{
    QFETCH(QString, value);
    QFETCH(double, expected);
    _c->open_level(level(20), speed(14), events({{0, u"speed"_s, value}}));
    start(*_c);
    _c->tick();
    Player *p = _c->player();
    QCOMPARE(p->rolling_speed, expected);
    QCOMPARE(p->speed_scale, expected);
    // Measured after the tick that ran the event, so the next step is taken wholly at the new
    // speed: 21 / 60 = 0.35 units, or 14 / 60 = 0.233 when the value was rejected.
    const double before = _c->map_z();
    _c->tick();
    QVERIFY(qFuzzyCompare(before - _c->map_z(), expected / 60.0));
}

void TestPlayController::shake_values_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("seconds");
    // Shakes have a floor of 0.05 seconds: shorter values are raised to it, and text that holds no
    // number ends up there as well.
    QTest::newRow("0.01 → 0.05") << u"0.01"_s << 0.05;
    QTest::newRow("text → 0.05") << u"hard"_s << 0.05;
    QTest::newRow("2") << u"2"_s << 2.0;
}

void TestPlayController::shake_values()
{
    QFETCH(QString, value);
    QFETCH(double, seconds);
    _c->open_level(level(100), speed(14), events({{0, u"shake"_s, value}}));
    start(*_c);
    _c->tick();
    // The first tick already counted down once.
    QVERIFY(qFuzzyCompare(_c->shake_time() + 1.0 / 60.0, seconds));
    int ticks = 0;
    bool moved = false;
    // The tick limit keeps a shake that never runs out from hanging the test; the count check at
    // the end would then fail.
    while (_c->shake_time() > 0.0 && ticks < 1000) {
        const QPointF o = _c->view_offset();
        QVERIFY(std::abs(o.x()) <= 0.18 && std::abs(o.y()) <= 0.18);
        moved = moved || !o.isNull();
        _c->tick();
        ++ticks;
    }
    QVERIFY(moved);
    // Once the time is used up the view has to be back at exactly zero, or the picture would stay
    // shifted for the rest of the run.
    QCOMPARE(_c->view_offset(), QPointF());
    // The first tick already took one sixtieth.
    const int expected = int(std::ceil(seconds * 60.0 - 1e-6)) - 1;
    // For 0.05 seconds the sum is ceil(3 - 0.000001) - 1 = 2 ticks, for 2 seconds 120 - 1 = 119.
    // The small term keeps a product that lands a hair above 3 from counting as 4, and one tick of
    // slack covers rounding in the repeated subtraction.
    QVERIFY2(std::abs(ticks - expected) <= 1, qPrintable(QString::number(ticks)));
}

void TestPlayController::shake_is_seeded()
{
    QList<QPointF> runs[2];
    for (int k = 0; k < 2; ++k) {
        PlayController c;
        c.set_table(packaged_table());
        c.set_run_settings(run_settings());
        // The seed is set before the level is opened and is the same for both controllers, which
        // share nothing else; the fixture's own controller is not used here.
        c.set_random_seed(77);
        c.open_level(level(40), speed(14), events({{0, u"shake"_s, u"1"_s}}));
        start(c);
        // Thirty ticks are half a second, so the one-second shake is still running at every
        // sample.
        for (int i = 0; i < 30; ++i) {
            c.tick();
            runs[k].append(c.view_offset());
        }
    }
    QCOMPARE(runs[0], runs[1]);
    // Without this, an offset that never changed would make the two runs equal and the comparison
    // above would prove nothing.
    QVERIFY(runs[0].at(3) != runs[0].at(4));
}

void TestPlayController::checkpoints_respawn()
{
    _c->set_run_settings(run_settings(true));
    _c->open_level(level(120, rows_of({95}, EMPTY)), speed(14), {}, true);
    start(*_c);
    QVERIFY(_c->music_playing());
    Player *p = _c->player();
    roll_until(*_c, [&] { return p->current_row() >= 85; });
    QCOMPARE(_c->checkpoint_row(), 80);
    QSignalSpy died(p, &Player::die);
    double last = p->z;
    // During a run z grows, so the first tick on which it is smaller than before is the respawn.
    // The same test is used in the checkpoint tests below.
    roll_until(*_c, [&] {
        const bool back = p->z < last;
        last = p->z;
        return back;
    }, 2000);
    // Row 80 is centred on z = 160. The fall at row 95 costs the run nothing else: the music plays
    // on and die is not emitted.
    QCOMPARE(_c->map_z(), -160.0);
    QCOMPARE(p->z, 160.0);
    QVERIFY(p->is_rolling);
    QVERIFY(!p->is_dying);
    QCOMPARE(double(p->position.y()), p->radius);
    QVERIFY(_c->music_playing());
    QCOMPARE(died.count(), 0);
}

void TestPlayController::checkpoint_without_floor_goes_back_to_floor()
{
    _c->set_run_settings(run_settings(true));
    // Row 80 is passed in mid-air (a board at row 78 lands on row 82);
    // rows 79 to 81 have no floor. A fall later goes back to row 78.
    auto cells = rows_of({79, 80, 81, 95}, EMPTY);
    // All seven lanes of row 78 are boards, so the ball jumps the gap whatever lane it is in.
    for (int i = 0; i < 7; ++i)
        cells.insert({78, i}, u"00020000+01000000"_s);
    _c->open_level(level(120, cells), speed(14), {});
    start(*_c);
    Player *p = _c->player();
    roll_until(*_c, [&] { return p->current_row() >= 90; });
    // Passing row 80 in the air still makes it the checkpoint; whether it has floor matters only
    // when the ball is put back.
    QCOMPARE(_c->checkpoint_row(), 80);
    double last = p->z;
    roll_until(*_c, [&] {
        const bool back = p->z < last;
        last = p->z;
        return back || p->is_dying;
    }, 2000);
    QVERIFY(!p->is_dying);
    // 2 * 78 = 156. The search goes back from row 80 to the nearest row with floor, past the empty
    // rows 80 and 79.
    QCOMPARE(p->z, 156.0);
    QVERIFY(p->is_rolling);
}

void TestPlayController::checkpoint_without_any_floor_ends_run()
{
    _c->set_run_settings(run_settings(true));
    // Rows 0 to 42 vanish once passed, row 43 is a hole. The rows from the
    // checkpoint (40) on come back at the respawn, as they were when the
    // ball first reached it, so the ball is put back on row 40 itself, not
    // sent further back or left without floor.
    QList<int> vanishing;
    for (int r = 0; r <= 42; ++r)
        vanishing.append(r);
    auto cells = rows_of(vanishing, u"00050000+01000000"_s);
    cells.insert(rows_of({43}, EMPTY));
    _c->open_level(level(60, cells), speed(14), {});
    QSignalSpy restored(_c, &PlayController::track_restored);
    start(*_c);
    Player *p = _c->player();
    QSignalSpy died(p, &Player::die);
    double last = 0.0;
    roll_until(*_c, [&] {
        const bool back = p->z < last;
        last = p->z;
        return back || died.count() > 0;
    }, 3000);
    QCOMPARE(died.count(), 0);
    QCOMPARE(_c->checkpoint_row(), 40);
    QCOMPARE(p->z, 80.0);
    QCOMPARE(restored.count(), 1);
    // The two arguments bound the rows brought back. They have to cover rows 40 to 42, the ones
    // from the checkpoint on that had vanished before the hole at row 43.
    QVERIFY(restored.first().at(0).toInt() <= 40);
    QVERIFY(restored.first().at(1).toInt() > 42);
    // Cells 280 to 286 are the seven lanes of row 40. Each needs a floor that also carries the
    // ball, since an object without collision would let it fall straight through.
    for (int i = 0; i < 7; ++i)
        QVERIFY(_c->floor(40 * 7 + i) && _c->floor(40 * 7 + i)->has_collision);
    // Rolled on, it meets the hole again: a level with no way on goes on
    // being retried from the checkpoint.
    roll_until(*_c, [&] { return p->current_row() >= 41; }, 200);
    QVERIFY(p->is_rolling);
}

void TestPlayController::checkpoints_off_or_early_fall_end_run_data()
{
    QTest::addColumn<bool>("checkpoints");
    QTest::addColumn<int>("hole");
    // Row 30 lies before the first checkpoint at row 40, so there is nothing to go back to even
    // with checkpoints on.
    QTest::newRow("on, fall at row 30") << true << 30;
    QTest::newRow("off, fall at row 95") << false << 95;
}

void TestPlayController::checkpoints_off_or_early_fall_end_run()
{
    QFETCH(bool, checkpoints);
    QFETCH(int, hole);
    _c->set_run_settings(run_settings(checkpoints));
    _c->open_level(level(120, rows_of({hole}, EMPTY)), speed(14), {});
    start(*_c);
    Player *p = _c->player();
    QSignalSpy died(p, &Player::die);
    QSignalSpy settled(_c->ui(), &PlayHud::changed);
    roll_until(*_c, [&] { return died.count() > 0; });
    QCOMPARE(died.count(), 1);
    // The row stays that of the hole, because the map stops moving when the run ends.
    QCOMPARE(p->current_row(), hole);
    QVERIFY(!p->visible);
    QVERIFY(!p->is_rolling);
    QVERIFY(_c->ui()->settlement_visible());
    // The map no longer moves.
    const double z = _c->map_z();
    _c->tick();
    QCOMPARE(_c->map_z(), z);
}

void TestPlayController::crash_never_respawns()
{
    _c->set_run_settings(run_settings(true));
    _c->open_level(level(120, {{{50, 3}, u"00010000+01010000"_s}}), speed(14), {});
    start(*_c);
    Player *p = _c->player();
    QSignalSpy died(p, &Player::die);
    roll_until(*_c, [&] { return p->is_dying; });
    QCOMPARE(p->die_way, PlayerDieWay::Crash);
    // A checkpoint had been reached, so the missing respawn is due to the way of dying and not to
    // an early end as in the test above.
    QCOMPARE(_c->checkpoint_row(), 40);
    _c->tick();
    QVERIFY(!p->is_rolling);
    const double z = _c->map_z();
    QCOMPARE(p->animation, u"crash"_s);
    // is_dying marks the start of the crash and die its end. The ticks between them may not move
    // the map, which is why z is taken before the wait and compared after it.
    roll_until(*_c, [&] { return died.count() > 0; }, 600);
    QCOMPARE(died.count(), 1);
    QCOMPARE(_c->map_z(), z); // the map stopped at the crash
    QVERIFY(!p->visible);
}

// Progress is cut down, not rounded: row 50 of 99 is 50.5 percent and shows 50, and row 98 is
// 98.99 and shows 98, so 100 appears only on the last row itself.
void TestPlayController::progress_on_99_rows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("progress");
    QTest::newRow("49") << 49 << 49;
    QTest::newRow("50") << 50 << 50;
    QTest::newRow("98") << 98 << 98;
    QTest::newRow("99") << 99 << 100;
}

void TestPlayController::progress_on_99_rows()
{
    QFETCH(int, row);
    QFETCH(int, progress);
    // Rows 0 to 99 hold floor: row_count 99.
    LevelMap exact = level(100);
    // row_count is the index of the last row that holds something, not the number of rows: a
    // hundred rows give 99.
    QCOMPARE(exact.row_count(), 99);
    _c->open_level(exact, speed(14), {});
    QCOMPARE(_c->row_count(), 99);
    start(*_c);
    QSignalSpy changes(_c, &PlayController::progress_changed);
    // The floor step's row is ⌊(z + 1) / 2⌋.
    roll_until(*_c, [&] { return std::floor((_c->player()->z + 1.0) / 2.0) >= row || _c->player()->is_dying; });
    // The controller's step comes first in a tick, so one more tick lets it work from the position
    // the condition has just seen. That moves the ball 0.23 units, too little to leave a row that
    // is two units long.
    _c->tick();
    QCOMPARE(_c->progress(), progress);
    QCOMPARE(_c->ui()->progress_text(), QString::number(progress) + u'%');
    // Rolled on past the last row, the run ends finished at 100 and never
    // beyond it.
    roll_until(*_c, [&] { return !_c->player()->is_rolling; });
    QVERIFY(_c->finished());
    QCOMPARE(_c->player()->die_way, PlayerDieWay::None);
    QVERIFY(_c->player()->current_row() > 99);
    QCOMPARE(_c->progress(), 100);
}

void TestPlayController::progress_on_row_count_zero()
{
    // Only row 0 holds anything: row_count 0, no denominator.
    LevelMap map = level(1);
    // Five empty rows are added behind row 0. They do not raise row_count, because rows without
    // pieces at the end are not counted.
    for (int r = 0; r < 5; ++r)
        map.append_row(level(1, {}, EMPTY).row(0));
    QCOMPARE(map.row_count(), 0);
    _c->open_level(map, speed(14), {});
    start(*_c);
    _c->tick();
    QCOMPARE(_c->progress(), 0);
    // Row 1 begins at z = 1. One tick later the ball is past the last counted row, and progress
    // goes from 0 to 100 with no value between.
    roll_until(*_c, [&] { return _c->player()->z >= 1.0; });
    _c->tick();
    QCOMPARE(_c->progress(), 100);
}

void TestPlayController::restart_resets()
{
    _c->set_run_settings(run_settings(true));
    auto cells = rows_of({}, FLOOR);
    cells.insert({10, 3}, u"00050000+01000000"_s); // vanishes once passed
    _c->open_level(level(120, cells), speed(14),
                   events({{0, u"bg"_s, u"red"_s}, {44, u"shake"_s, u"5"_s}, {45, u"speed"_s, u"20"_s}}));
    start(*_c);
    Player *p = _c->player();
    // By row 46 everything a restart has to undo has happened: the checkpoint at 40, the shake of
    // row 44, the speed of row 45 and the vanished floor in row 10. The shake lasts five seconds,
    // so it is still running.
    roll_until(*_c, [&] { return p->current_row() >= 46; });
    QCOMPARE(_c->checkpoint_row(), 40);
    QVERIFY(_c->shake_time() > 0.0);
    QVERIFY(_c->floor(10 * 7 + 3) == nullptr);
    _c->ui()->_on_restart_pressed();
    QCOMPARE(_c->checkpoint_row(), 0);
    QCOMPARE(_c->event_cursor(), 0);
    QCOMPARE(_c->shake_time(), 0.0);
    QCOMPARE(_c->view_offset(), QPointF());
    QCOMPARE(_c->map_z(), 0.0);
    QCOMPARE(_c->progress(), 0);
    QVERIFY(_c->pausing());
    QVERIFY(!p->is_rolling);
    // The speed event of row 45 is undone, back to the speed the level was opened with.
    QCOMPARE(p->rolling_speed, 14.0);
    QVERIFY(_c->floor(10 * 7 + 3) != nullptr);
    QVERIFY(_c->floor(10 * 7 + 3)->has_collision);
    // The background is the exception: it keeps the red of the first event, as
    // bg_survives_restart_and_leaving() checks on its own.
    QCOMPARE(_c->background_color(), QColor(255, 0, 0));
    QVERIFY(_c->ui()->tip_visible());
}

void TestPlayController::a_run_ends_once_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("checkpoints");
    QTest::addColumn<bool>("autopilot");
    QTest::addColumn<int>("ended");    // run_ended signals in all
    QTest::addColumn<int>("progress"); // of the first; -1: some, short of the end

    // The ball falls through the gap at row 45 of 120 rows.
    QTest::newRow("lost") << u"lost"_s << false << false << 1 << -1;
    QTest::newRow("finished") << u"finish"_s << false << false << 1 << 100;
    QTest::newRow("left on the way") << u"leave"_s << false << false << 1 << -1;
    QTest::newRow("left before the first roll") << u"leave unstarted"_s << false << false << 0 << 0;
    // One signal comes from the restart, which ends the first run, and one from leaving the second
    // run.
    QTest::newRow("started again on the way") << u"restart"_s << false << false << 2 << -1;
    QTest::newRow("a respawn goes on with the run") << u"respawn"_s << true << false << 1 << -1;
    QTest::newRow("driven by the autopilot") << u"lost"_s << false << true << 1 << -1;
}

void TestPlayController::a_run_ends_once()
{
    QFETCH(QString, how);
    QFETCH(bool, checkpoints);
    QFETCH(bool, autopilot);
    QFETCH(int, ended);
    QFETCH(int, progress);
    QSignalSpy runs(_c, &PlayController::run_ended);
    _c->set_run_settings(run_settings(checkpoints));
    if (autopilot)
        _c->set_autopilot({{0, 0}, {30, 1}, {60, 0}});
    // With the gap the floor of row 45 is missing in every lane; without it the map is plain floor
    // and the ball can reach the end.
    const bool gap = how != u"finish";
    _c->open_level(level(120, gap ? rows_of({45}, EMPTY) : rows_of({}, EMPTY)), speed(14), {});
    if (how != u"leave unstarted")
        start(*_c);
    Player *p = _c->player();
    if (how == u"lost" || how == u"finish") {
        roll_until(*_c, [&] { return !runs.isEmpty(); });
        QCOMPARE(runs.count(), 1);
        // Nothing more once it is over: not the press that starts afresh
        // and is left at once, nor leaving.
        _c->_on_exit_play();
    } else if (how == u"leave" || how == u"restart") {
        roll_until(*_c, [&] { return p->current_row() >= 20; });
        QCOMPARE(runs.count(), 0);
        if (how == u"restart") {
            _c->ui()->_on_restart_pressed();
            QCOMPARE(runs.count(), 1);
            // A restart that never rolls says nothing.
            _c->ui()->_on_restart_pressed();
            QCOMPARE(runs.count(), 1);
            start(*_c);
            roll_until(*_c, [&] { return p->current_row() >= 10; });
        }
        _c->ui()->key_press(Qt::Key_Escape); // pause
        _c->ui()->key_press(Qt::Key_Escape); // leave
    } else if (how == u"respawn") {
        // The condition never holds, so all 2000 ticks run. That is far more than the ball needs
        // to reach row 45, so it falls and comes back to row 40 again and again without the run
        // ending.
        roll_until(*_c, [&] { return false; }, 2000);
        QCOMPARE(_c->checkpoint_row(), 40);
        QCOMPARE(runs.count(), 0);
        _c->_on_exit_play();
    } else {
        _c->_on_exit_play();
    }
    QCOMPARE(runs.count(), ended);
    // There is no first signal to read in this case, and first() on an empty list is not allowed.
    if (ended == 0)
        return;
    const int reached = runs.first().at(0).toInt();
    // A progress of -1 in the data stands for a run cut short: anything above 0 and below 100
    // passes, as the exact value depends on where the ball stopped.
    if (progress >= 0)
        QCOMPARE(reached, progress);
    else
        QVERIFY2(reached > 0 && reached < 100, qPrintable(QString::number(reached)));
    for (const QList<QVariant> &run : std::as_const(runs))
        QCOMPARE(run.at(1).toBool(), autopilot);
}

void TestPlayController::link_groups_split_data()
{
    QTest::addColumn<QList<int>>("cells");
    QTest::addColumn<QList<QList<int>>>("groups");
    // Cells 6 and 7 are neighbours by number, but 6 ends row 0 and 7 begins row 1, so they do not
    // touch.
    QTest::newRow("no wrap across a row's end") << QList<int>{6, 7} << QList<QList<int>>{{6}, {7}};
    QTest::newRow("rows joined by ±7") << QList<int>{0, 7, 14} << QList<QList<int>>{{0, 7, 14}};
    // 5 and 12 are seven apart, the same lane in rows 0 and 1, and so belong together; 20 has none
    // of its neighbours 13, 19 or 27 in the list. Groups come out ordered by their smallest cell.
    QTest::newRow("two groups by smallest cell")
        << QList<int>{1, 2, 5, 12, 20} << QList<QList<int>>{{1, 2}, {5, 12}, {20}};
    // The ring runs round the absent cell 8. It is reached from both sides, and the result still
    // has to be one group with no cell listed twice.
    QTest::newRow("a ring") << QList<int>{0, 1, 2, 7, 9, 14, 15, 16}
                            << QList<QList<int>>{{0, 1, 2, 7, 9, 14, 15, 16}};
}

void TestPlayController::link_groups_split()
{
    QFETCH(QList<int>, cells);
    QFETCH(QList<QList<int>>, groups);
    QCOMPARE(PlayController::split_into_adjacent_groups(cells), groups);
}

void TestPlayController::link_one_collapses_group()
{
    // Rows 20 to 23, lanes at index 2..4, are one link-1 group; an obstacle
    // stands on one of its floors of row 22.
    QMap<QPair<int, int>, QString> cells;
    for (int r = 20; r <= 23; ++r) {
        for (int i = 2; i <= 4; ++i)
            cells.insert({r, i}, u"00040000+01000000"_s);
    }
    // Replaces the plain token that the loop stored for this cell; the floor part is the same, so
    // the cell stays in the group.
    cells.insert({22, 4}, u"00040000+01010000"_s);
    _c->open_level(level(40, cells), speed(14), {});
    QCOMPARE(_c->link_groups().keys(), QList<int>{1});
    const QList<QList<int>> groups = _c->link_groups().value(1);
    QCOMPARE(groups.size(), 1);
    // Four rows of three lanes make 12 floors, and the smallest cell is 20 * 7 + 2 = 142.
    QCOMPARE(groups.first().size(), 12);
    QCOMPARE(groups.first().first(), 20 * 7 + 2);

    start(*_c);
    Player *p = _c->player();
    // Row 20 begins at z = 39, so at 39.2 the ball has just come onto the first row of the group.
    roll_until(*_c, [&] { return p->z >= 39.2; });
    for (int r = 20; r <= 23; ++r) {
        for (int i = 2; i <= 4; ++i) {
            const Floor3D *f = _c->floor(r * 7 + i);
            QVERIFY(f);
            QVERIFY2(f->hited, qPrintable(u"row %1 index %2"_s.arg(r).arg(i)));
            QCOMPARE(f->animation ? f->animation->name() : QString(), u"fall"_s);
            // Touching one floor marks all twelve as hit and starts their fall animation, but the
            // touched row keeps its collision so that the ball is still carried. Rows 21 to 23
            // lose theirs at once.
            QCOMPARE(f->has_collision, r == 20);
        }
    }
    // Beyond the hinge the group swings down; the touched row stays.
    QCOMPARE(_c->floor(20 * 7 + 3)->position, QVector3D(0, 0, 40));
    QVERIFY(_c->floor(23 * 7 + 3)->position.y() < 0.0f);
    // The obstacle moves down with the floor it stands on instead of hanging in the air.
    QVERIFY(_c->obstacle(22 * 7 + 4)->follow_parent_floor_model_on_player_move);
    // On row 21 nothing carries the ball any more.
    roll_until(*_c, [&] { return p->is_dying || p->z > 60; });
    QVERIFY(p->is_dying);
    QCOMPARE(p->die_way, PlayerDieWay::Fall);
}

void TestPlayController::link_two_logs_and_stays()
{
    // The packaged value is replaced by link 2 for this floor. The table has to be set before the
    // level is opened, since the groups are already there right after open_level().
    _c->set_table(table_with(u"Floor2DTo3D"_s, u"00040000"_s, u"link"_s, 2));
    QMap<QPair<int, int>, QString> cells;
    cells.insert({20, 3}, u"00040000+01000000"_s);
    cells.insert({21, 3}, u"00040000+01000000"_s);
    cells.insert({21, 2}, u"00040000+01010000"_s); // beside the ball's lane
    _c->open_level(level(40, cells), speed(14), {});
    // The cells are 20 * 7 + 3 = 143, 21 * 7 + 2 = 149 and 21 * 7 + 3 = 150, one group because 143
    // and 150 share a lane and 149 lies beside 150.
    QCOMPARE(_c->link_groups().value(2), (QList<QList<int>>{{143, 149, 150}}));
    start(*_c);
    Player *p = _c->player();
    // Row 22 begins at z = 43, so at 45 the ball has left both linked rows behind and would have
    // fallen had they given way.
    roll_until(*_c, [&] { return p->z >= 45.0 || p->is_dying; });
    QVERIFY(!p->is_dying);
    // The ball's floor area touched the group twice (rows 20 and 21): each
    // touch logs once per floor of the group.
    QCOMPARE(s_log.count(u"未知的link值: 2"_s), 6);
    for (const int n : {143, 149, 150}) {
        QVERIFY(_c->floor(n)->has_collision);
        QVERIFY(!_c->floor(n)->swung);
    }
    QVERIFY(_c->obstacle(149)->follow_parent_floor_model_on_player_move);
}

void TestPlayController::music_follows_start_and_pause()
{
    QSignalSpy play(_c, &PlayController::music_play_requested);
    QSignalSpy stop(_c, &PlayController::music_stop_requested);
    _c->open_level(level(200), speed(14), {}, true);
    start(*_c);
    QCOMPARE(play.count(), 1);
    QCOMPARE(play.last().first().toDouble(), 0.0);
    // Sixty ticks are one second of play, which is the music position expected at the pause.
    for (int i = 0; i < 60; ++i)
        _c->tick();
    _c->ui()->key_press(Qt::Key_Space); // pause
    QVERIFY(_c->pausing());
    QVERIFY(qFuzzyCompare(_c->music_progress(), 1.0));
    QVERIFY(stop.count() >= 1);
    start(*_c);
    // Going on after a pause asks for the music from where it stopped, not from the beginning.
    QCOMPARE(play.last().first().toDouble(), _c->music_progress());

    // Without music nothing is asked for.
    PlayController quiet;
    quiet.set_table(packaged_table());
    quiet.set_run_settings(run_settings());
    QSignalSpy quiet_play(&quiet, &PlayController::music_play_requested);
    quiet.open_level(level(10), speed(14), {}, false);
    start(quiet);
    QCOMPARE(quiet_play.count(), 0);
}

void TestPlayController::leaving_stops_input()
{
    QSignalSpy left(_c, &PlayController::left_play);
    _c->open_level(level(10), speed(14), {});
    QVERIFY(_c->in_play());
    _c->ui()->key_press(Qt::Key_Escape); // waiting: pause
    _c->ui()->key_press(Qt::Key_Escape); // paused: leave
    QCOMPARE(left.count(), 1);
    QVERIFY(!_c->in_play());
    QVERIFY(!_c->ui()->visible());
    // Leaving clears the grid as well, so pointers to floors or obstacles taken earlier must not
    // be used after it.
    QCOMPARE(_c->cell_count(), 0);
    QSignalSpy started(_c->ui(), &PlayHud::start);
    QSignalSpy paused(_c->ui(), &PlayHud::pause);
    start(*_c);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s);
    // Outside play the key is not taken, which leaves it to whoever else handles it, and the HUD
    // emits neither start nor pause.
    QVERIFY(!_c->input(&space));
    QCOMPARE(started.count(), 0);
    QCOMPARE(paused.count(), 0);
    // Open again, the same key reaches the HUD: the waiting run starts.
    _c->open_level(level(10), speed(14), {});
    QVERIFY(_c->input(&space));
    QCOMPARE(started.count(), 1);
    QVERIFY(!_c->pausing());
}

void TestPlayController::building_counts_cells_not_lines()
{
    // A line of 8 cells shifts every later cell by one; a token without "+"
    // is a floor without obstacle.
    const QString text = u"%1 %1 %1 %1 %1 %1 %1 00010000+01010000\n00010000 %1 %1 %1 %1 %1 %1"_s.arg(FLOOR);
    _c->open_level(LevelMap::parse(text), speed(14), {});
    // Eight cells on the first line and seven on the second make 15. Line breaks only separate
    // tokens here.
    QCOMPARE(_c->floor_count(), 15);
    QVERIFY(_c->obstacle(7)); // the 8th cell is cell 7: row 1, index 0
    QCOMPARE(_c->obstacle(7)->row, 1);
    // Columns count down from 3 to -3 as the index goes from 0 to 6, so index 0 is column 3 and
    // cell 8, at index 1, is column 2.
    QCOMPARE(_c->obstacle(7)->col, 3);
    QVERIFY(_c->floor(8));
    QVERIFY(!_c->obstacle(8));
    QCOMPARE(_c->floor(8)->row, 1);
    QCOMPARE(_c->floor(8)->col, 2);
    // Neither the overlong line nor the token without an obstacle part is worth a message.
    QVERIFY(s_log.isEmpty());
}

namespace {

// A level of every kind of piece, in blocks of ten rows.
LevelMap every_kind(int rows)
{
    QMap<QPair<int, int>, QString> cells;
    const QString obstacles[] = {u"01010000"_s, u"01040000"_s, u"01050000"_s, u"01030000"_s, u"01060000"_s};
    for (int r = 0; r < rows; ++r) {
        // The pattern repeats every ten rows. Lane 1 takes its obstacle by k % 5, so each of the
        // five appears twice in a block, while the middle lane gets floors and boards without
        // obstacles and stays open to the ball.
        const int k = r % 10;
        cells.insert({r, 3}, k == 2 ? u"00030000+01000000"_s : k == 5 ? u"00020000+01000000"_s : FLOOR);
        cells.insert({r, 2}, k <= 3 ? u"00040000+01000000"_s : u"00030100+01000000"_s);
        cells.insert({r, 4}, u"00050000+01000000"_s);
        cells.insert({r, 1}, u"00010200+"_s + obstacles[k % 5]);
        cells.insert({r, 5}, k % 3 ? u"00010300+01000000"_s : u"00010000+01020100"_s);
        cells.insert({r, 0}, k == 7 ? u"00030100+01000000"_s : FLOOR);
        cells.insert({r, 6}, k % 2 ? u"00050000+01060000"_s : FLOOR);
    }
    return level(rows, cells);
}

// What the view and the rules can see of the game at one moment.
QString state(const PlayController &c)
{
    // Numbers are written with a limited count of digits, so two states that differ by less than
    // that compare as equal.
    QString out = u"%1 %2 %3 %4 %5 %6|"_s.arg(c.map_z(), 0, 'g', 12)
                      .arg(c.player()->position.x(), 0, 'g', 8)
                      .arg(c.player()->position.y(), 0, 'g', 8)
                      .arg(int(c.player()->die_way))
                      .arg(int(c.ghosts().size()))
                      .arg(c.progress());
    for (int n = 0; n < c.cell_count(); ++n) {
        // A floor that is gone adds nothing to the text, so a piece that vanishes in one
        // controller and not in the other also makes the states differ.
        if (const Floor3D *f = c.floor(n)) {
            out += u"f%1:%2%3%4%5 %6;"_s.arg(n)
                       .arg(f->has_collision)
                       .arg(f->connected)
                       .arg(f->hited)
                       .arg(f->animation ? f->animation->name() : QString())
                       .arg(f->animation_time, 0, 'g', 6);
        }
        if (const Obstacle3D *o = c.obstacle(n)) {
            std::vector<NodePose> poses;
            c.node_poses(Grid3D::Obstacle, n, poses);
            out += u"o%1:%2%3%4 %5 %6;"_s.arg(n)
                       .arg(o->has_collision)
                       .arg(o->connected)
                       .arg(o->animation ? o->animation->name() : QString())
                       .arg(o->animation_time, 0, 'g', 6)
                       .arg(c.model_transform(Grid3D::Obstacle, n).column(3).y(), 0, 'g', 6);
        }
    }
    return out;
}

} // namespace

void TestPlayController::windowed_notice_matches_every_piece_data()
{
    QTest::addColumn<double>("pointer");
    QTest::addColumn<bool>("checkpoints");
    QTest::newRow("middle lane") << 640.0 << false;
    // A negative pointer asks for the wandering path: 665.5 plus or minus 44.5, so from 621 to
    // 710, with one swing to and fro in about 157 ticks.
    QTest::newRow("wandering, checkpoints") << -1.0 << true;
}

// One controller is told to notify every piece and the other keeps its default way. Whatever the
// default leaves out must not show, so after each tick both have to give the same state and the
// same view offset.
void TestPlayController::windowed_notice_matches_every_piece()
{
    QFETCH(double, pointer);
    QFETCH(bool, checkpoints);
    const LevelMap map = every_kind(120);
    PlayController windowed;
    PlayController literal;
    literal.set_notice_every_piece(true);
    for (PlayController *c : {&windowed, &literal}) {
        c->set_table(packaged_table());
        c->set_run_settings(run_settings(checkpoints));
        // The shake draws on the random seed; with different seeds the view offsets would differ
        // for reasons that have nothing to do with the notices.
        c->set_random_seed(5);
        c->open_level(map, speed(14), events({{10, u"shake"_s, u"1"_s}, {30, u"speed"_s, u"18"_s}}));
        start(*c);
    }
    int ticks = 0;
    for (int tick = 0; tick < 1500; ++tick, ++ticks) {
        // Wandering: onto the vanishing lane and to the edge of the linked
        // one, and back.
        const double px = pointer >= 0.0 ? pointer : 665.5 + 44.5 * std::sin(tick / 25.0);
        for (PlayController *c : {&windowed, &literal}) {
            c->player()->set_pointer_x(px);
            c->tick();
        }
        QCOMPARE(windowed.view_offset(), literal.view_offset());
        const QString a = state(windowed);
        const QString b = state(literal);
        if (a != b)
            QFAIL(qPrintable(u"tick %1 differs"_s.arg(tick)));
        // The states have just been found equal, so looking at one controller is enough to end the
        // loop for both.
        if (!windowed.player()->is_rolling)
            break;
    }
    // Both runs went through the whole level (and the second came back
    // from falls at its end to the last checkpoint).
    QVERIFY(ticks > 800);
}

QTEST_GUILESS_MAIN(TestPlayController)
#include "tst_play_controller.moc"

void TestPlayController::start_row_as_if_reached_data()
{
    QTest::addColumn<bool>("checkpoints");
    QTest::newRow("checkpoints on") << true;
    QTest::newRow("checkpoints off") << false;
}

void TestPlayController::start_row_as_if_reached()
{
    // Trying a level from row 105: rows 103 to 105 have no floor, so the
    // ball starts on row 102 (a jump board over the gap), after the events
    // below it; the shake of row 60 is long over, the one on row 110 is
    // still to come.
    QFETCH(bool, checkpoints);
    _c->set_run_settings(run_settings(checkpoints));
    // This local list hides the file's events() helper within the function, so the events are
    // built directly.
    const QList<LevelEvent> events = {
        {40, LevelEvent::TYPE_SPEED, u"20"_s},
        {50, LevelEvent::TYPE_BG, u"#336699"_s},
        {60, LevelEvent::TYPE_SHAKE, u"2"_s},
        {110, LevelEvent::TYPE_SHAKE, u"1"_s},
    };
    auto cells = rows_of({103, 104, 105}, EMPTY);
    for (int i = 0; i < 7; ++i)
        cells.insert({102, i}, u"00020000+01000000"_s);
    // Set before the level is opened, because open_level() already places the ball and applies the
    // earlier events; the checks below run before any tick.
    _c->set_start_row(105);
    _c->open_level(level(200, cells), speed(14), events, true);
    // The second round checks the state left by the restart at the end of the first, which has to
    // equal that of a freshly opened level.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(_c->map_z(), -204.0);
        QCOMPARE(_c->background_color(), QColor(u"#336699"_s));
        QCOMPARE(_c->shake_time(), 0.0);
        // The events of rows 40, 50 and 60 count as run and the one on row 110 does not. The
        // two-second shake of row 60 leaves no time behind.
        QCOMPARE(_c->event_cursor(), 3);
        QCOMPARE(_c->checkpoint_row(), checkpoints ? 80 : 0);
        // Row 102 of row_count 199 is 51.26 percent, cut down to 51.
        QCOMPARE(_c->progress(), 51);
        // As a run from the start has it: row 40's event runs once the ball
        // counts as on it, after 339 ticks (z = 79.1), then 20 to z = 204.
        QVERIFY(qAbs(_c->music_progress() - (339.0 / 60.0 + (204.0 - 339.0 * 14.0 / 60.0) / 20.0)) < 1e-6);
        Player *p = _c->player();
        QCOMPARE(p->rolling_speed, 20.0);
        // Made anew in each round, so the count starts at zero and the request from the first
        // round is not seen in the second.
        QSignalSpy music(_c, &PlayController::music_play_requested);
        start(*_c);
        QCOMPARE(music.count(), 1);
        QVERIFY(qAbs(music.at(0).at(0).toDouble() - _c->music_progress()) < 0.05);
        QCOMPARE(p->z, 204.0);
        roll_until(*_c, [&] { return p->current_row() >= 111; });
        // The board on row 102 carries the ball to row 106. At speed 20 the way from row 110 to
        // row 111 takes about 0.1 seconds, so most of the one-second shake has to be left.
        QVERIFY(_c->shake_time() > 0.5);
        QVERIFY(p->is_rolling);
        // A restart starts from the same row again.
        _c->ui()->_on_restart_pressed();
    }
    // A new start row takes effect with the next restart; the level need not be opened again.
    _c->set_start_row(0);
    _c->_on_restart();
    QCOMPARE(_c->map_z(), 0.0);
    QCOMPARE(_c->event_cursor(), 0);
}
