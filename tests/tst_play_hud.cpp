/*
 * Feeds presses, releases and keys to the play HUD and checks, by counting signals, when it asks
 * for a start, pause, restart or exit and which hints it shows. Some tests use a bare HUD and
 * stand in for the controller: the HUD reads the pausing state through a callback, so the test
 * must flip the flag itself after a start or a pause. The others open a small level in a
 * PlayController, where the same signals stop, restart or resume the ball. There the order is
 * table, run settings, level, a press to start, then ticks.
 */
#include "tst_play_fixture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace play_fixture;

namespace {

// Must lie off both the menu and the restart button, since the tests count on a press here meaning
// "start" and nothing else.
const QPointF OUTSIDE(700.0, 500.0);

// Taking the point from the button's own rectangle keeps the tests right when the layout moves a
// button.
QPointF center(const QRectF &r)
{
    return r.center();
}

} // namespace

/// The HUD's own logic against a pausing flag the test holds, and then as
/// the play controller wires it.
class TestPlayHud : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void press_outside_starts_on_press();
    void press_outside_release_on_restart();
    void menu_acts_on_release();
    void keys_start_pause_and_leave_data();
    void keys_start_pause_and_leave();
    void paused_space_goes_on_and_escape_leaves();
    void steering_keys_raise_press_and_release();
    void settlement_hides_the_start_hint();
    void restart_while_running();
    void settlement_after_death();
    void two_fingers_one_press();
    void press_after_death_restarts_level();
    void events_are_hit_tested_data();
    void events_are_hit_tested();

private:
    // Owned by the test object: made in init() and deleted in cleanup(). Tests that build a
    // PlayController talk to that controller's ui() and leave this one alone.
    PlayHud *_hud = nullptr;
    // Read by the HUD through the callback at the moment it needs the state, so a change here
    // counts from the next press or key on.
    bool _pausing = true;
};

// Qt Test runs this before each test function and each data row, so no press, menu or settlement
// state carries over. The flag starts as true: a level that is open and waits for a press.
void TestPlayHud::init()
{
    _pausing = true;
    _hud = new PlayHud;
    _hud->set_pausing_source([this] { return _pausing; });
    // Brings the HUD to its state on opening a level, with the start hint and the hand showing,
    // which the first test relies on.
    _hud->_on_open_play();
}

void TestPlayHud::cleanup()
{
    delete _hud;
    _hud = nullptr;
}

void TestPlayHud::press_outside_starts_on_press()
{
    // A spy counts only what is emitted after it is made, so it has to stand before the press.
    QSignalSpy start(_hud, &PlayHud::start);
    QVERIFY(_hud->tip_visible());
    QVERIFY(_hud->hand_move_playing());
    _hud->press(OUTSIDE);
    QCOMPARE(start.count(), 1);
    QVERIFY(!_hud->tip_visible());
    QVERIFY(!_hud->hand_move_playing());
    // The start came with the press; the release that belongs to it must not raise a second one.
    _hud->release(OUTSIDE);
    QCOMPARE(start.count(), 1);
}

void TestPlayHud::press_outside_release_on_restart()
{
    QSignalSpy start(_hud, &PlayHud::start);
    QSignalSpy restart(_hud, &PlayHud::restart);
    _hud->press(OUTSIDE);
    // A controller would stop pausing on the start signal. Here the test does it, so that the
    // release is judged as during a run.
    _pausing = false;
    // What a release does depends on where it lands, not on where its press began: pressed
    // outside, let go over restart, it restarts.
    _hud->release(center(_hud->restart_rect()));
    QCOMPARE(start.count(), 1);
    QCOMPARE(restart.count(), 1);
    QVERIFY(_hud->tip_visible()); // back to waiting
    QCOMPARE(_hud->progress(), 0);
}

void TestPlayHud::menu_acts_on_release()
{
    _pausing = false; // running
    QSignalSpy pause(_hud, &PlayHud::pause);
    QSignalSpy start(_hud, &PlayHud::start);
    _hud->press(center(_hud->menu_rect()));
    QCOMPARE(pause.count(), 0);
    QCOMPARE(start.count(), 0);
    _hud->release(center(_hud->menu_rect()));
    QCOMPARE(pause.count(), 1);
    // The flag is still false at this point, so the open menu and its notice follow from the HUD's
    // own state and must not wait for the source to report a pause.
    QVERIFY(_hud->is_opened_menu());
    QCOMPARE(_hud->menu_icon(), PlayHud::BACK_ICON);
    // Paused, the notice says so and the start hint stays away.
    QVERIFY(_hud->paused_visible());
    QVERIFY(!_hud->tip_visible());
    // A release elsewhere after a press on the button does nothing.
    _hud->press(center(_hud->menu_rect()));
    _hud->release(QPointF(1200.0, 700.0));
    QCOMPARE(pause.count(), 1);
}

// The rows cover one key press each on a fresh HUD, so the exits column stays 0: leaving takes a
// second escape, which has its own test. The values are cast to int because a row's types must
// match its columns exactly.
void TestPlayHud::keys_start_pause_and_leave_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("auto_repeat");
    QTest::addColumn<int>("starts");
    QTest::addColumn<int>("pauses");
    QTest::addColumn<int>("exits");
    QTest::newRow("space starts a waiting run") << false << int(Qt::Key_Space) << false << 1 << 0 << 0;
    QTest::newRow("space pauses a running one") << true << int(Qt::Key_Space) << false << 0 << 1 << 0;
    QTest::newRow("enter starts") << false << int(Qt::Key_Return) << false << 1 << 0 << 0;
    QTest::newRow("keypad enter starts") << false << int(Qt::Key_Enter) << false << 1 << 0 << 0;
    QTest::newRow("enter while running does nothing") << true << int(Qt::Key_Return) << false << 0 << 0 << 0;
    QTest::newRow("escape pauses") << true << int(Qt::Key_Escape) << false << 0 << 1 << 0;
    QTest::newRow("a held space's repeat does nothing") << true << int(Qt::Key_Space) << true << 0 << 0 << 0;
}

void TestPlayHud::keys_start_pause_and_leave()
{
    QFETCH(bool, running);
    QFETCH(int, key);
    QFETCH(bool, auto_repeat);
    QFETCH(int, starts);
    QFETCH(int, pauses);
    QFETCH(int, exits);
    _pausing = !running;
    QSignalSpy start(_hud, &PlayHud::start);
    QSignalSpy pause(_hud, &PlayHud::pause);
    QSignalSpy exit(_hud, &PlayHud::exit_play);
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), auto_repeat);
    // True is expected for the rows that do nothing as well: a held space or an enter during a run
    // is still consumed, not passed on.
    QVERIFY(_hud->handle_event(&event));
    QCOMPARE(start.count(), starts);
    QCOMPARE(pause.count(), pauses);
    QCOMPARE(exit.count(), exits);
}

void TestPlayHud::paused_space_goes_on_and_escape_leaves()
{
    _pausing = false;
    QSignalSpy start(_hud, &PlayHud::start);
    QSignalSpy exit(_hud, &PlayHud::exit_play);
    QVERIFY(_hud->key_press(Qt::Key_Space));
    // Raised by hand after the key, as the pause signal has no controller behind it here. Were it
    // left false, the next space would count as pausing a running level again.
    _pausing = true;
    QVERIFY(_hud->paused_visible());
    QVERIFY(_hud->key_press(Qt::Key_Space)); // go on
    QCOMPARE(start.count(), 1);
    QVERIFY(!_hud->paused_visible());
    _pausing = false;
    QVERIFY(_hud->key_press(Qt::Key_Escape));
    _pausing = true;
    // The same key has two meanings: the first escape, during the run, pauses; the second, while
    // paused, leaves. Only the second raises exit_play.
    QVERIFY(_hud->key_press(Qt::Key_Escape)); // leave
    QCOMPARE(exit.count(), 1);
    // Leaving also closes the menu and puts its icon back, so the next opening does not begin with
    // the back icon.
    QVERIFY(!_hud->visible());
    QVERIFY(!_hud->is_opened_menu());
    QCOMPARE(_hud->menu_icon(), PlayHud::MENU_ICON);
    // A key the HUD has no use for comes back as not handled.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, u"q"_s);
    QVERIFY(!_hud->handle_event(&other));
}

void TestPlayHud::steering_keys_raise_press_and_release()
{
    QSignalSpy pressed(_hud, &PlayHud::steer_pressed);
    QSignalSpy released(_hud, &PlayHud::steer_released);
    // Left is +1 because x grows to the left: the leftmost lane is at positive x.
    const std::pair<int, int> keys[] = {{Qt::Key_Left, 1}, {Qt::Key_A, 1}, {Qt::Key_Right, -1}, {Qt::Key_D, -1}};
    for (const auto &[key, direction] : keys) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QVERIFY(_hud->handle_event(&down));
        QVERIFY(_hud->handle_event(&repeat)); // the ball keeps its own pace
        QVERIFY(_hud->handle_event(&up));
        QCOMPARE(pressed.count(), 1);
        // takeFirst() empties the spy again, so the counts of 1 hold for the next key too. The
        // repeat came before this check, so a repeat that raised a signal would make the count 2.
        QCOMPARE(pressed.takeFirst().first().toInt(), direction);
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.takeFirst().first().toInt(), direction);
    }
}

void TestPlayHud::settlement_hides_the_start_hint()
{
    _hud->_on_player_die();
    QVERIFY(_hud->settlement_visible());
    QVERIFY(!_hud->tip_visible());
    QVERIFY(!_hud->hand_move_playing());
    // Paused under the settlement the notice stays away too.
    _hud->_on_pause();
    QVERIFY(!_hud->paused_visible());
    // Enter there starts afresh: a restart, then on at once.
    QSignalSpy restart(_hud, &PlayHud::restart);
    QSignalSpy start(_hud, &PlayHud::start);
    _pausing = true;
    QVERIFY(_hud->key_press(Qt::Key_Return));
    QCOMPARE(restart.count(), 1);
    // One start beside one restart tells this from a plain restart, which goes back to waiting
    // with the hint showing.
    QCOMPARE(start.count(), 1);
    QVERIFY(!_hud->settlement_visible());
    QVERIFY(!_hud->tip_visible());
}

void TestPlayHud::restart_while_running()
{
    // As the controller wires it: the ball stops, the map is laid out
    // again, progress 0, the hint shows and a press is awaited.
    PlayController c;
    c.set_table(packaged_table());
    c.set_run_settings(run_settings());
    // The last argument turns music on; without it there would be no music for the restart to
    // stop.
    c.open_level(level(100), speed(14), {}, true);
    QSignalSpy stop(&c, &PlayController::music_stop_requested);
    start(c);
    // 200 ticks of 1/60 s at speed 14 are about 46.7 units, or row 23 at 2 units a row, so the
    // ball is well inside the 100 rows when restart is pressed.
    for (int i = 0; i < 200; ++i)
        c.tick();
    QVERIFY(c.progress() > 0);
    c.ui()->press(center(c.ui()->restart_rect()));
    c.ui()->release(center(c.ui()->restart_rect()));
    QVERIFY(!c.player()->is_rolling);
    QVERIFY(c.pausing());
    QCOMPARE(c.map_z(), 0.0);
    QCOMPARE(c.ui()->progress(), 0);
    QVERIFY(c.ui()->tip_visible());
    QVERIFY(!c.music_playing());
    // At least one, so the test does not fix how many stop requests a restart may raise.
    QVERIFY(stop.count() >= 1);
    for (int i = 0; i < 10; ++i)
        c.tick();
    // A fuzzy compare with 0.0 has no tolerance, so even a small creep of the track while waiting
    // would fail here.
    QCOMPARE(c.map_z(), 0.0);
}

void TestPlayHud::settlement_after_death()
{
    PlayController c;
    c.set_table(packaged_table());
    c.set_run_settings(run_settings());
    // All seven cells of row 3 are empty, so the ball falls whichever lane it is in.
    c.open_level(level(20, rows_of({3}, EMPTY)), speed(14), {});
    // Not to be named start: a local of that name would hide the fixture's start() called below.
    QSignalSpy started(c.ui(), &PlayHud::start);
    start(c);
    QCOMPARE(started.count(), 1);
    QSignalSpy died(c.player(), &Player::die);
    // The die signal comes some ticks after the dying begins, so the loop waits for the signal. If
    // it never came, the tick limit would end the loop and the next check would fail.
    roll_until(c, [&] { return died.count() > 0; });
    QVERIFY(c.ui()->settlement_visible());
    // Not pausing: a press outside the buttons does not start.
    c.ui()->press(OUTSIDE);
    c.ui()->release(OUTSIDE);
    QCOMPARE(started.count(), 1);
    QVERIFY(c.ui()->settlement_visible());
    // Restart hides it again.
    c.ui()->press(center(c.ui()->restart_rect()));
    c.ui()->release(center(c.ui()->restart_rect()));
    QVERIFY(!c.ui()->settlement_visible());
    QVERIFY(c.player()->visible);
}

void TestPlayHud::two_fingers_one_press()
{
    // Running, so a release on the menu button means pause.
    _pausing = false;
    QSignalSpy pause(_hud, &PlayHud::pause);
    QSignalSpy restart(_hud, &PlayHud::restart);
    _hud->press(OUTSIDE);
    _hud->press(center(_hud->restart_rect()));
    QVERIFY(_hud->is_pressing());
    // The first release ends the one pending press and acts where it lands, on the menu, although
    // both presses were made elsewhere.
    _hud->release(center(_hud->menu_rect()));
    QCOMPARE(pause.count(), 1);
    QVERIFY(!_hud->is_pressing());
    // The second finger's release finds no pending press.
    _hud->release(center(_hud->restart_rect()));
    QCOMPARE(restart.count(), 0);
}

void TestPlayHud::press_after_death_restarts_level()
{
    PlayController c;
    c.set_table(packaged_table());
    c.set_run_settings(run_settings());
    c.open_level(level(20, rows_of({3}, EMPTY)), speed(14), {});
    start(c);
    QSignalSpy died(c.player(), &Player::die);
    roll_until(c, [&] { return died.count() > 0; });
    QVERIFY(!c.player()->visible);
    // Escape pauses even under the settlement. That matters: without the pause a press outside the
    // buttons would be ignored, as the test above shows.
    c.ui()->key_press(Qt::Key_Escape); // pause
    QVERIFY(c.pausing());
    start(c);
    // Not the hidden ball resumed: the level from its start, rolling.
    QVERIFY(c.player()->visible);
    QVERIFY(c.player()->is_rolling);
    QCOMPARE(c.player()->die_way, PlayerDieWay::None);
    QCOMPARE(c.map_z(), 0.0);
    QVERIFY(!c.ui()->settlement_visible());
    QVERIFY(!c.ui()->tip_visible());
    // A dying state left over from the first run would still show after a tick.
    c.tick();
    QVERIFY(!c.player()->is_dying);
}

void TestPlayHud::events_are_hit_tested_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("starts");
    QTest::newRow("left press") << int(QEvent::MouseButtonPress) << int(Qt::LeftButton) << true;
    QTest::newRow("right press") << int(QEvent::MouseButtonPress) << int(Qt::RightButton) << false;
    QTest::newRow("motion") << int(QEvent::MouseMove) << int(Qt::NoButton) << false;
}

void TestPlayHud::events_are_hit_tested()
{
    QFETCH(int, type);
    QFETCH(int, button);
    QFETCH(bool, starts);
    QSignalSpy start(_hud, &PlayHud::start);
    // Built by hand and given straight to the HUD, with the same point as local and global
    // position, so no window is needed.
    QMouseEvent e(QEvent::Type(type), OUTSIDE, OUTSIDE, Qt::MouseButton(button), Qt::MouseButtons(button),
                  Qt::NoModifier);
    _hud->handle_event(&e);
    QCOMPARE(start.count(), starts ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestPlayHud)
#include "tst_play_hud.moc"
