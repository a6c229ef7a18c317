// Rows to seconds and back through a level's speed and its speed events,
// checked by hand-worked tables and against the simulation itself.
#include "tst_play_fixture.h"

#include "play/clear_check.h"
#include "play/row_time.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace play_fixture;

namespace {

/// Events written "row:type:value" and separated by blanks.
QList<LevelEvent> events_of(const QString &text)
{
    QList<LevelEvent> events;
    for (const QString &item : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u':');
        events.append(LevelEvent(parts.at(0).toInt(), parts.at(1), parts.value(2)));
    }
    return events;
}

constexpr double TICK = PlayController::TICK;

} // namespace

class TestMusicRowTime : public QObject
{
    Q_OBJECT

private slots:
    void rows_to_seconds_data();
    void rows_to_seconds();
    void follows_a_run_tick_for_tick_data();
    void follows_a_run_tick_for_tick();
    void play_from_here_starts_the_music_where_a_run_has_it();
    void clear_check_allows_the_run_its_time();
};

void TestMusicRowTime::rows_to_seconds_data()
{
    // Speeds of 15 and 30 units per second roll a quarter and a half unit a
    // tick, which doubles hold exactly: the switch ticks can be worked out
    // by hand. An event runs once the ball counts as on its row, half a row
    // (one unit) before the row's centre, at the end of a tick.
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("events");
    QTest::addColumn<double>("row");
    QTest::addColumn<double>("seconds");

    QTest::newRow("no events, row 0") << 15.0 << u""_s << 0.0 << 0.0;
    QTest::newRow("no events, row 100") << 15.0 << u""_s << 100.0 << 200.0 / 15.0;
    QTest::newRow("no events, half a row") << 15.0 << u""_s << 0.5 << 1.0 / 15.0;
    QTest::newRow("before row 0") << 15.0 << u""_s << -3.0 << -6.0 / 15.0;
    // Row 10's event runs at z = 19 (tick 76); row 20 is 21 units on at 30.
    QTest::newRow("after a faster one") << 15.0 << u"10:speed:30"_s << 20.0 << 76 * TICK + 21.0 / 30.0;
    QTest::newRow("on the event's row") << 15.0 << u"10:speed:30"_s << 10.0 << 76 * TICK + 1.0 / 30.0;
    QTest::newRow("before the event") << 15.0 << u"10:speed:30"_s << 5.0 << 10.0 / 15.0;
    // At 30 a tick is 0.5 units: row 6's threshold z = 11 falls on tick 22;
    // then 15 up to row 10's z = 19, 32 ticks more.
    QTest::newRow("faster then slower") << 30.0 << u"6:speed:15 10:speed:30"_s << 12.0
                                        << 54 * TICK + 5.0 / 30.0;
    // The first check comes after the first tick: an event on row 0 runs
    // after a quarter unit at the level's own speed.
    QTest::newRow("event on row 0") << 15.0 << u"0:speed:30"_s << 1.0 << TICK + 1.75 / 30.0;
    // Two events met in one tick: the later one holds from there.
    QTest::newRow("two in one tick") << 15.0 << u"10:speed:60 10:speed:30"_s << 20.0 << 76 * TICK + 21.0 / 30.0;
    // Values play mode ignores change nothing; other events neither.
    QTest::newRow("ignored values") << 15.0 << u"4:speed:0 5:speed:-3 6:speed:1001 7:speed:fast 8:bg:#fff 9:shake:2"_s
                                    << 50.0 << 100.0 / 15.0;
    // A stored speed play mode does not use: it rolls at the default.
    QTest::newRow("unplayable level speed") << -1.0 << u""_s << 7.0 << 14.0 / LevelSettings::DEFAULT_SPEED;
    // Events are met in row order whatever the file's order.
    QTest::newRow("unsorted") << 30.0 << u"10:speed:30 6:speed:15"_s << 12.0 << 54 * TICK + 5.0 / 30.0;
}

void TestMusicRowTime::rows_to_seconds()
{
    QFETCH(double, speed);
    QFETCH(QString, events);
    QFETCH(double, row);
    QFETCH(double, seconds);
    const RowTime map(play_fixture::speed(speed), events_of(events));
    QVERIFY2(qAbs(map.seconds_at_row(row) - seconds) < 1e-9,
             qPrintable(u"%1 s, expected %2 s"_s.arg(map.seconds_at_row(row), 0, 'f', 9).arg(seconds, 0, 'f', 9)));
    // And back.
    QVERIFY(qAbs(map.row_at_seconds(seconds) - row) < 1e-9);
}

void TestMusicRowTime::follows_a_run_tick_for_tick_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("events");
    QTest::newRow("one level speed") << 14.0 << u""_s;
    QTest::newRow("speed events") << 14.0 << u"30:speed:20 31:speed:9.5 60:speed:0 80:bg:#336699 100:speed:33.3"_s;
    QTest::newRow("one row, two events") << 17.0 << u"12:speed:40 12:speed:11 50:speed:26"_s;
    QTest::newRow("row 0 and row 1") << 14.0 << u"0:speed:21 1:speed:7"_s;
    QTest::newRow("fast") << 14.0 << u"20:speed:300 140:speed:12"_s;
}

void TestMusicRowTime::follows_a_run_tick_for_tick()
{
    // A run from the start over floor without jumps: at every tick the
    // mapping puts the ball where the simulation has it, at the music's time.
    QFETCH(double, speed);
    QFETCH(QString, events);
    const QList<LevelEvent> list = events_of(events);
    const RowTime map(play_fixture::speed(speed), list);
    PlayController c;
    open_run(c, level(180), play_fixture::speed(speed), list);
    start(c);
    Player *p = c.player();
    int ticks = 0;
    while (p->is_rolling && !p->is_dying && p->current_row() < 170) {
        c.tick();
        ++ticks;
        const double t = c.music_progress();
        QVERIFY(qAbs(t - ticks * TICK) < 1e-9);
        const double z = p->z;
        if (qAbs(map.distance_at_seconds(t) - z) > 1e-6)
            QFAIL(qPrintable(u"tick %1: mapping %2, run %3"_s.arg(ticks).arg(map.distance_at_seconds(t), 0, 'f', 6)
                                 .arg(z, 0, 'f', 6)));
        // The speed the next tick rolls at is the one in force there.
        QCOMPARE(map.speed_at_row(z / 2.0 + 1e-9), p->rolling_speed);
    }
    QVERIFY(p->current_row() >= 170);
}

void TestMusicRowTime::play_from_here_starts_the_music_where_a_run_has_it()
{
    // Trying the level from row 120 starts the music at the time a run from
    // the start reaches that row's centre, within a tick.
    const QList<LevelEvent> list = events_of(u"30:speed:20 75:speed:9.5 100:speed:26"_s);
    PlayController whole;
    open_run(whole, level(200), speed(14), list);
    start(whole);
    roll_until(whole, [&] { return whole.player()->z >= 240.0; });
    const double reached = whole.music_progress();

    PlayController from;
    open_run(from, level(200), speed(14), list, 120);
    QSignalSpy music(&from, &PlayController::music_play_requested);
    start(from);
    QCOMPARE(music.count(), 1);
    const double asked = music.at(0).at(0).toDouble();
    QVERIFY2(qAbs(asked - reached) <= TICK, qPrintable(u"%1 against %2"_s.arg(asked).arg(reached)));
    QCOMPARE(asked, RowTime(speed(14), list).seconds_at_row(120));
}

void TestMusicRowTime::clear_check_allows_the_run_its_time()
{
    // The limit follows the speeds in force where they are, not the slowest
    // one over the whole track: yet it is never shorter than a run.
    const QList<LevelEvent> list = events_of(u"10:speed:2 12:speed:40"_s);
    const LevelMap map = level(400);
    const ClearCheck check(map, speed(14), list, std::make_shared<const PieceTable>(PieceTable::from_table(packaged_table())));
    const double run_seconds = RowTime(speed(14), list).seconds_at_row(403.0);
    QVERIFY(check.tick_limit() >= run_seconds / TICK);
    // The slowest speed over every row would allow 400 s.
    QVERIFY(check.tick_limit() < 100.0 / TICK);
    const ClearCheck::Result result = check.run();
    QVERIFY(result.ok);
    QVERIFY(result.ticks < check.tick_limit());
}

QTEST_GUILESS_MAIN(TestMusicRowTime)
#include "tst_music_row_time.moc"
