// The clear check on small levels whose answer is known, on the shipped
// examples, and the respawn that must not trap a run.
#include "tst_play_fixture.h"

#include "level/example_levels.h"
#include "play/clear_check.h"
#include "play/clear_proof.h"

#include <QTest>

using namespace play_fixture;

namespace {

const QString JUMP = u"00020000+01000000"_s;
const QString LINK = u"00040000+01000000"_s;
const QString VANISH = u"00050000+01000000"_s;
const QString WALL = u"00010000+01010000"_s;

std::shared_ptr<const PieceTable> table()
{
    static const auto t = std::make_shared<const PieceTable>(PieceTable::from_table(packaged_table()));
    return t;
}

// Cells of `lanes` (lanes +3 … -3) in `rows` set to `code`.
void put(QMap<QPair<int, int>, QString> &cells, const QList<int> &rows, const QList<int> &lanes, const QString &code)
{
    for (const int r : rows) {
        for (const int lane : lanes)
            cells.insert({r, 3 - lane}, code);
    }
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int r = from; r <= to; ++r)
        out.append(r);
    return out;
}

const QList<int> ALL_LANES{3, 2, 1, 0, -1, -2, -3};

} // namespace

class TestClearCheck : public QObject
{
    Q_OBJECT
private slots:
    void known_answers_data();
    void known_answers();
    void examples_have_solutions();
    void forged_solution_does_not_finish();
    void progress_and_cancel();
    void snapshot_goes_back();
    void respawn_restores_the_track();
    void every_piece_respawn_finishes();
    void past_the_end_finishes();
    void falling_ball_crashes();
    void proof_round_trip();
    void proof_refusals_data();
    void proof_refusals();
    void path_follows_the_solution();
    void autopilot_plays_the_solution_data();
    void autopilot_plays_the_solution();
};

void TestClearCheck::known_answers_data()
{
    QTest::addColumn<LevelMap>("map");
    QTest::addColumn<bool>("finishable");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("stop_row");
    QTest::addColumn<bool>("straight_finishes");

    QTest::newRow("plain") << level(20) << true << int(ClearCheck::Stop::None) << 0 << true;
    {
        // Only the middle lane up to a board at row 5, only lane 2 from the
        // landing at row 9: the switch happens in the air.
        QMap<QPair<int, int>, QString> cells;
        put(cells, range(0, 30), ALL_LANES, EMPTY);
        put(cells, range(0, 4), {0}, FLOOR);
        put(cells, {5}, {0}, JUMP);
        put(cells, range(9, 30), {2}, FLOOR);
        QTest::newRow("lane switch on a jump") << level(31, cells) << true << int(ClearCheck::Stop::None) << 0 << false;
    }
    {
        QMap<QPair<int, int>, QString> cells;
        put(cells, {10}, ALL_LANES, WALL);
        QTest::newRow("wall across every lane") << level(20, cells) << false << int(ClearCheck::Stop::Blocked) << 10 << false;
    }
    {
        // Steering round a wall with one gap in it.
        QMap<QPair<int, int>, QString> cells;
        put(cells, {10}, {3, 2, 1, 0, -1, -3}, WALL);
        QTest::newRow("one lane open") << level(20, cells) << true << int(ClearCheck::Stop::None) << 0 << false;
    }
    {
        // A board at row 5 lands on row 9: three empty rows are cleared.
        QMap<QPair<int, int>, QString> cells;
        put(cells, {5}, ALL_LANES, JUMP);
        put(cells, range(6, 8), ALL_LANES, EMPTY);
        QTest::newRow("gap a jump clears") << level(20, cells) << true << int(ClearCheck::Stop::None) << 0 << true;
        put(cells, {9}, ALL_LANES, EMPTY);
        QTest::newRow("gap one row too wide") << level(20, cells) << false << int(ClearCheck::Stop::Gap) << 9 << false;
    }
    {
        // Rows 10 and 11 collapse together once touched: only the board on
        // lane -2 at row 8 carries the ball over them.
        QMap<QPair<int, int>, QString> cells;
        put(cells, {10, 11}, ALL_LANES, LINK);
        QTest::newRow("collapse with no way over")
            << level(20, cells) << false << int(ClearCheck::Stop::FloorGone) << 11 << false;
        put(cells, {8}, {-2}, JUMP);
        QTest::newRow("collapse jumped over") << level(20, cells) << true << int(ClearCheck::Stop::None) << 0 << false;
    }
    QTest::newRow("nothing to stand on") << level(300, {}, EMPTY) << false << int(ClearCheck::Stop::Gap) << 0 << false;
}

void TestClearCheck::known_answers()
{
    QFETCH(LevelMap, map);
    QFETCH(bool, finishable);
    QFETCH(int, stop);
    QFETCH(int, stop_row);
    QFETCH(bool, straight_finishes);

    const ClearCheck check(map, speed(14.0), {}, table());
    const ClearCheck::Result result = check.run();
    QCOMPARE(result.ok, finishable);
    QCOMPARE(int(result.stop), stop);
    if (finishable) {
        QVERIFY(!result.solution.empty());
        const ClearCheck::Replay replay = check.replay(result.solution);
        QVERIFY(replay.finished);
        QCOMPARE(replay.ticks, result.ticks);
        QVERIFY(replay.row > map.row_count());
    } else {
        QVERIFY(result.solution.empty());
        QCOMPARE(result.stop_row, stop_row);
        QVERIFY(result.furthest_row <= stop_row);
    }
    // Rolling straight down the middle: where the level needs steering, it fails.
    QCOMPARE(check.replay({{0, 0}}).finished, straight_finishes);
}

void TestClearCheck::examples_have_solutions()
{
    for (const QString &lang : {u"zh_hans"_s, u"en"_s}) {
        const QList<ExampleLevels::Example> examples = ExampleLevels::make(lang);
        QVERIFY(!examples.isEmpty());
        for (const ExampleLevels::Example &e : examples) {
            LevelSettings settings = speed(e.speed);
            const ClearCheck check(e.map, settings, e.events, table());
            const ClearCheck::Result result = check.run();
            QVERIFY2(result.ok, qPrintable(e.name + u" stops at row "_s + QString::number(result.furthest_row)));
            QVERIFY2(check.replay(result.solution).finished, qPrintable(e.name));
        }
    }
}

void TestClearCheck::forged_solution_does_not_finish()
{
    QMap<QPair<int, int>, QString> cells;
    put(cells, range(0, 20), ALL_LANES, EMPTY);
    put(cells, range(0, 9), {0}, FLOOR);
    put(cells, range(10, 20), {1}, FLOOR);
    const ClearCheck check(level(21, cells), speed(14.0), {}, table());
    const ClearCheck::Result result = check.run();
    QVERIFY(result.ok);
    QVERIFY(check.replay(result.solution).finished);
    // The same steering, switched too late.
    ClearCheck::Solution late = result.solution;
    for (ClearCheck::Steer &s : late)
        s.tick += 30;
    QVERIFY(!check.replay(late).finished);
    QVERIFY(!check.replay({}).finished);
}

void TestClearCheck::progress_and_cancel()
{
    const ClearCheck check(level(400), speed(14.0), {}, table());
    QList<int> rows;
    const ClearCheck::Result done = check.run({}, [&](int row, int total) {
        rows.append(row);
        return total == 399;
    });
    QVERIFY(done.ok);
    QVERIFY(rows.size() > 2);
    QVERIFY(std::is_sorted(rows.cbegin(), rows.cend()));
    QVERIFY(rows.last() > 0);
    // Asked to stop half way, it stops there with nothing claimed.
    const ClearCheck::Result stopped = check.run({}, [](int row, int) { return row < 200; });
    QVERIFY(!stopped.ok);
    QCOMPARE(stopped.stop, ClearCheck::Stop::Cancelled);
    QVERIFY(stopped.solution.empty());
    QVERIFY(stopped.furthest_row >= 200 && stopped.furthest_row < 399);
}

void TestClearCheck::snapshot_goes_back()
{
    // A run taken back to a saved state plays on exactly as from there,
    // even after another run in between touched the same floors.
    QMap<QPair<int, int>, QString> cells;
    put(cells, {12, 13}, ALL_LANES, LINK);
    put(cells, range(20, 25), ALL_LANES, VANISH);
    put(cells, {10}, {1}, JUMP);
    PlayController c;
    c.set_pieces(table());
    c.set_run_settings(run_settings(false, false));
    c.open_level(level(40, cells), speed(14.0), {});
    c._on_play_start();
    c.player()->_on_start();
    roll_until(c, [&] { return c.player()->current_row() >= 8; });
    RunSnapshot saved;
    c.save_run(saved);
    const auto follow = [&](int lane) {
        c.restore_run(saved);
        c.player()->set_pointer_x(ClearCheck::pointer_for_lane(lane));
        QList<double> trace;
        for (int t = 0; t < 200 && c.player()->is_rolling; ++t) {
            c.tick();
            trace.append(c.player()->z + 100.0 * c.player()->position.y() + 1000.0 * c.player()->position.x());
        }
        return trace;
    };
    const QList<double> over = follow(1);
    const QList<double> into = follow(0);
    QVERIFY(over != into);
    QCOMPARE(follow(1), over);
    QCOMPARE(follow(0), into);
}

void TestClearCheck::respawn_restores_the_track()
{
    // Vanishing floors on every lane around checkpoint 120 and a hole in the
    // middle lane at row 130: the ball falls there, comes back at 120 and,
    // steered round the hole, must be able to finish.
    QMap<QPair<int, int>, QString> cells;
    put(cells, range(110, 121), ALL_LANES, VANISH);
    put(cells, {130}, {0}, EMPTY);
    PlayController c;
    c.set_pieces(table());
    c.set_run_settings(run_settings(true, false));
    c.open_level(level(141, cells), speed(14.0), {});
    c._on_play_start();
    c.player()->_on_start();
    int respawn_row = -1;
    for (int t = 0; t < 5000 && c.player()->is_rolling && !c.finished(); ++t) {
        const double before = c.player()->z;
        c.tick();
        if (c.player()->z < before - 1.0 && respawn_row < 0) {
            respawn_row = c.player()->current_row();
            c.player()->set_pointer_x(ClearCheck::pointer_for_lane(1));
        }
    }
    QCOMPARE(respawn_row, 120);
    QVERIFY(c.finished());
    QCOMPARE(c.progress(), 100);
}

void TestClearCheck::every_piece_respawn_finishes()
{
    // The shipped level with every piece: vanishing floors on every lane
    // from row 110 to 121 hold checkpoint 120. Played by its solution with
    // checkpoints on, thrown off the track at row 130 and, once back,
    // steered where the solution steered at the same place, the run
    // finishes.
    const ExampleLevels::Example every = ExampleLevels::make(u"zh_hans"_s).value(1);
    QCOMPARE(every.name, u"全部机关"_s);
    const LevelSettings settings = speed(every.speed);
    const ClearCheck check(every.map, settings, every.events, table());
    const ClearCheck::Result result = check.run();
    QVERIFY(result.ok);

    // The solution's lane by the distance the ball has come.
    QList<QPair<double, int>> lane_by_z;
    {
        PlayController c;
        c.set_pieces(table());
        c.set_run_settings(run_settings(false, false));
        c.open_level(every.map, settings, every.events);
        c._on_play_start();
        c.player()->_on_start();
        size_t next = 0;
        int lane = 0;
        for (int t = 0; t < 20000 && c.player()->is_rolling && !c.finished(); ++t) {
            while (next < result.solution.size() && result.solution[next].tick <= t)
                lane = result.solution[next++].lane;
            lane_by_z.append({c.player()->z, lane});
            c.player()->set_pointer_x(ClearCheck::pointer_for_lane(lane));
            c.tick();
        }
        QVERIFY(c.finished());
    }

    PlayController c;
    c.set_pieces(table());
    c.set_run_settings(run_settings(true, false));
    c.open_level(every.map, settings, every.events);
    c._on_play_start();
    Player &p = *c.player();
    p._on_start();
    bool thrown = false;
    int respawns = 0;
    for (int t = 0; t < 20000 && p.is_rolling && !c.finished(); ++t) {
        const auto at = std::lower_bound(lane_by_z.cbegin(), lane_by_z.cend(), QPair<double, int>(p.z, -99));
        const int lane = at == lane_by_z.cend() ? lane_by_z.last().second : at->second;
        if (!thrown && p.current_row() >= 130) {
            thrown = true;
            p.set_pointer_x(ClearCheck::pointer_for_lane(0) + 2000.0); // far off the track
        } else if (!thrown || respawns > 0) {
            p.set_pointer_x(ClearCheck::pointer_for_lane(lane));
        }
        const double before = p.z;
        c.tick();
        if (p.z < before - 1.0) {
            ++respawns;
            QCOMPARE(p.current_row(), 120);
        }
    }
    QVERIFY(thrown);
    QCOMPARE(respawns, 1);
    QVERIFY2(c.finished(), qPrintable(u"ended on row "_s + QString::number(p.current_row())));
    QCOMPARE(c.progress(), 100);
}

void TestClearCheck::past_the_end_finishes()
{
    PlayController c;
    c.set_pieces(table());
    c.set_run_settings(run_settings(true, false));
    c.open_level(level(60), speed(14.0), {});
    c._on_play_start();
    c.player()->_on_start();
    roll_until(c, [&] { return c.finished() || !c.player()->is_rolling; }, 2000);
    QVERIFY(c.finished());
    QCOMPARE(c.progress(), 100);
    QVERIFY(!c.player()->has_died());
    QVERIFY(c.ui()->settlement_visible());
    QCOMPARE(c.player()->current_row(), c.row_count() + 1);
}

void TestClearCheck::falling_ball_crashes()
{
    // Row 10 has no floor; a wall stands on lane 2 of row 9, reaching the
    // first tick on row 10. Steered into it in the tick it starts to fall,
    // the ball crashes.
    QMap<QPair<int, int>, QString> cells;
    put(cells, {10}, ALL_LANES, EMPTY);
    put(cells, {9}, {2}, WALL);
    PlayController c;
    c.set_pieces(table());
    c.set_run_settings(run_settings(false, false));
    c.open_level(level(30, cells), speed(14.0), {});
    c._on_play_start();
    Player &p = *c.player();
    p._on_start();
    roll_until(c, [&] { return p.z + 14.0 * PlayController::TICK >= 19.0 || !p.is_rolling; }, 2000);
    QVERIFY(p.is_rolling);
    QVERIFY(!p.is_dying);
    p.set_pointer_x(ClearCheck::pointer_for_lane(2));
    c.tick();
    QVERIFY(p.is_dying);
    QCOMPARE(p.die_way, PlayerDieWay::Crash);
}

namespace {

// Only the middle lane up to a board at row 5, only lane 2 from the
// landing at row 9: finished only by a switch in the air.
LevelMap switch_on_a_jump()
{
    QMap<QPair<int, int>, QString> cells;
    put(cells, range(0, 30), ALL_LANES, EMPTY);
    put(cells, range(0, 4), {0}, FLOOR);
    put(cells, {5}, {0}, JUMP);
    put(cells, range(9, 30), {2}, FLOOR);
    return level(31, cells);
}

} // namespace

void TestClearCheck::proof_round_trip()
{
    const LevelMap map = switch_on_a_jump();
    const ClearCheck check(map, speed(14.0), {}, table());
    const ClearCheck::Result result = check.run();
    QVERIFY(result.ok);
    const ClearProof::Proof proof{ClearProof::level_digest(map), result.ticks, result.solution};
    const QByteArray text = ClearProof::write(proof);
    QVERIFY(text.startsWith("NBP1 "));
    const std::optional<ClearProof::Proof> back = ClearProof::read(text);
    QVERIFY(back);
    QCOMPARE(back->level, proof.level);
    QCOMPARE(back->ticks, proof.ticks);
    QVERIFY(back->solution == proof.solution);
    QCOMPARE(ClearProof::write(*back), text);
    // The digest tells levels apart by their map.
    QVERIFY(ClearProof::level_digest(level(31)) != proof.level);
}

void TestClearCheck::proof_refusals_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray digest(64, 'a');
    const QByteArray head = "NBP1 " + digest + " 300";
    QTest::newRow("fine, to show the others are refused for one fault") << QByteArray(head + " 0:0 30:2 5:-3");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other magic") << QByteArray("NBP2 " + digest + " 300 0:0");
    QTest::newRow("short digest") << QByteArray("NBP1 " + QByteArray(63, 'a') + " 300 0:0");
    QTest::newRow("upper-case digest") << QByteArray("NBP1 " + QByteArray(64, 'A') + " 300 0:0");
    QTest::newRow("no ticks") << QByteArray("NBP1 " + digest);
    QTest::newRow("zero ticks") << QByteArray("NBP1 " + digest + " 0 0:0");
    QTest::newRow("too many ticks")
        << QByteArray("NBP1 " + digest + " " + QByteArray::number(ClearProof::MAX_TICKS + 1) + " 0:0");
    QTest::newRow("leading zero") << QByteArray(head + " 0:0 030:2");
    QTest::newRow("minus zero") << QByteArray(head + " 0:-0");
    QTest::newRow("lane off the track") << QByteArray(head + " 0:4");
    QTest::newRow("two changes on one tick") << QByteArray(head + " 0:0 0:1");
    QTest::newRow("change at the finish") << QByteArray(head + " 0:0 300:1");
    QTest::newRow("negative gap") << QByteArray(head + " 0:0 -5:1");
    QTest::newRow("no colon") << QByteArray(head + " 0");
    QTest::newRow("trailing space") << QByteArray(head + " 0:0 ");
    QTest::newRow("double space") << QByteArray(head + "  0:0");
    QTest::newRow("plus sign") << QByteArray(head + " 0:+1");
    QTest::newRow("huge gap") << QByteArray(head + " 0:0 99999999:1");
    QByteArray many = "NBP1 " + digest + " " + QByteArray::number(ClearProof::MAX_TICKS) + " 0:0";
    for (int i = 0; i < ClearProof::MAX_STEERS; ++i)
        many += " 1:" + QByteArray::number(i % 2);
    QTest::newRow("too many changes") << many;
    QByteArray big = head + " 0:0";
    big += QByteArray(ClearProof::MAX_BYTES, ' ');
    QTest::newRow("too large") << big;
}

void TestClearCheck::proof_refusals()
{
    QFETCH(QByteArray, text);
    const bool fine = QByteArrayView(QTest::currentDataTag()).startsWith("fine");
    QCOMPARE(ClearProof::read(text).has_value(), fine);
}

void TestClearCheck::path_follows_the_solution()
{
    const LevelMap map = switch_on_a_jump();
    const ClearCheck check(map, speed(14.0), {}, table());
    const ClearCheck::Result result = check.run();
    QVERIFY(result.ok);
    const std::vector<ClearCheck::PathPoint> path = check.path(result.solution);
    // A point for every row, each on the track's lanes.
    QCOMPARE(int(path.size()), map.row_count() + 1);
    for (const ClearCheck::PathPoint &p : path)
        QVERIFY(p.lane >= -3.0f && p.lane <= 3.0f);
    // On the middle lane up to the board, in the air over the gap, on lane
    // 2 from the landing on.
    QCOMPARE(std::lround(path[2].lane), 0L);
    QVERIFY(!path[2].air);
    QVERIFY(path[7].air);
    for (size_t r = 10; r < path.size(); ++r)
        QCOMPARE(std::lround(path[r].lane), 2L);
}

void TestClearCheck::autopilot_plays_the_solution_data()
{
    QTest::addColumn<bool>("take_over");
    QTest::newRow("played to the end") << false;
    QTest::newRow("taken over by a press") << true;
}

void TestClearCheck::autopilot_plays_the_solution()
{
    QFETCH(bool, take_over);
    const LevelMap map = switch_on_a_jump();
    const ClearCheck::Result result = ClearCheck(map, speed(14.0), {}, table()).run();
    QVERIFY(result.ok);
    std::vector<PlayController::AutoSteer> steers;
    for (const ClearCheck::Steer &s : result.solution)
        steers.push_back({s.tick, s.lane});

    // Played as play mode plays it: checkpoints and effects on, started by
    // a press, with a pointer hovering where the user left it. (Taken
    // over, the ball falls; without checkpoints it does not come back.)
    PlayController c;
    c.set_pieces(table());
    c.set_run_settings(run_settings(!take_over, true));
    c.set_autopilot(steers);
    c.open_level(map, speed(14.0), {});
    start(c);
    QVERIFY(c.autopilot());
    c.player()->set_pointer_x(ClearCheck::pointer_for_lane(-3));
    if (take_over) {
        roll_until(c, [&] { return c.player()->current_row() >= 2; });
        c.ui()->press(QPointF(640.0, 400.0));
        c.ui()->release(QPointF(640.0, 400.0));
        QVERIFY(!c.autopilot());
    }
    roll_until(c, [&] { return c.finished() || c.ui()->settlement_visible(); }, 5000);
    QCOMPARE(c.finished(), !take_over);
    QVERIFY(c.ui()->settlement_visible());
    // The settlement says which: finished, or over.
    QCOMPARE(c.ui()->finished(), !take_over);
    // A restart plays the solution again from its start.
    if (!take_over) {
        c.ui()->_on_restart_pressed();
        QVERIFY(!c.ui()->finished());
        start(c);
        roll_until(c, [&] { return c.finished() || c.ui()->settlement_visible(); }, 5000);
        QVERIFY(c.finished());
        QCOMPARE(c.progress(), 100);
    }
}

QTEST_GUILESS_MAIN(TestClearCheck)
#include "tst_clear_check.moc"
