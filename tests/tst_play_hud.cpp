#include "tst_play_fixture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace play_fixture;

namespace {

const QPointF OUTSIDE(700.0, 500.0);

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
    void space_pauses_then_leaves();
    void restart_while_running();
    void settlement_after_death();
    void two_fingers_one_press();
    void press_after_death_restarts_level();
    void events_are_hit_tested_data();
    void events_are_hit_tested();

private:
    PlayHud *_hud = nullptr;
    bool _pausing = true;
};

void TestPlayHud::init()
{
    _pausing = true;
    _hud = new PlayHud;
    _hud->set_pausing_source([this] { return _pausing; });
    _hud->_on_open_play();
}

void TestPlayHud::cleanup()
{
    delete _hud;
    _hud = nullptr;
}

void TestPlayHud::press_outside_starts_on_press()
{
    QSignalSpy start(_hud, &PlayHud::start);
    QVERIFY(_hud->tip_visible());
    QVERIFY(_hud->hand_move_playing());
    _hud->press(OUTSIDE);
    QCOMPARE(start.count(), 1);
    QVERIFY(!_hud->tip_visible());
    QVERIFY(!_hud->hand_move_playing());
    _hud->release(OUTSIDE);
    QCOMPARE(start.count(), 1);
}

void TestPlayHud::press_outside_release_on_restart()
{
    QSignalSpy start(_hud, &PlayHud::start);
    QSignalSpy restart(_hud, &PlayHud::restart);
    _hud->press(OUTSIDE);
    _pausing = false;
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
    QVERIFY(_hud->is_opened_menu());
    QCOMPARE(_hud->menu_icon(), PlayHud::BACK_ICON);
    QVERIFY(_hud->tip_visible());
    // A release elsewhere after a press on the button does nothing.
    _hud->press(center(_hud->menu_rect()));
    _hud->release(QPointF(1200.0, 700.0));
    QCOMPARE(pause.count(), 1);
}

void TestPlayHud::space_pauses_then_leaves()
{
    _pausing = false;
    QSignalSpy pause(_hud, &PlayHud::pause);
    QSignalSpy exit(_hud, &PlayHud::exit_play);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s);
    QVERIFY(_hud->handle_event(&space));
    QCOMPARE(pause.count(), 1);
    QCOMPARE(exit.count(), 0);
    // Held down: the key's repeat leaves.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s, true);
    QVERIFY(_hud->handle_event(&repeat));
    QCOMPARE(exit.count(), 1);
    QVERIFY(!_hud->visible());
    QVERIFY(!_hud->is_opened_menu());
    QCOMPARE(_hud->menu_icon(), PlayHud::MENU_ICON);
}

void TestPlayHud::restart_while_running()
{
    // As the controller wires it: the ball stops, the map is laid out
    // again, progress 0, the hint shows and a press is awaited.
    PlayController c;
    c.set_table(packaged_table());
    c.set_run_settings(run_settings());
    c.open_level(level(100), speed(14), {}, true);
    QSignalSpy stop(&c, &PlayController::music_stop_requested);
    start(c);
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
    QVERIFY(stop.count() >= 1);
    for (int i = 0; i < 10; ++i)
        c.tick();
    QCOMPARE(c.map_z(), 0.0);
}

void TestPlayHud::settlement_after_death()
{
    PlayController c;
    c.set_table(packaged_table());
    c.set_run_settings(run_settings());
    c.open_level(level(20, rows_of({3}, EMPTY)), speed(14), {});
    QSignalSpy started(c.ui(), &PlayHud::start);
    start(c);
    QCOMPARE(started.count(), 1);
    QSignalSpy died(c.player(), &Player::die);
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
    _pausing = false;
    QSignalSpy pause(_hud, &PlayHud::pause);
    QSignalSpy restart(_hud, &PlayHud::restart);
    _hud->press(OUTSIDE);
    _hud->press(center(_hud->restart_rect()));
    QVERIFY(_hud->is_pressing());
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
    c.ui()->key_space(); // pause
    QVERIFY(c.pausing());
    start(c);
    // Not the hidden ball resumed: the level from its start, rolling.
    QVERIFY(c.player()->visible);
    QVERIFY(c.player()->is_rolling);
    QCOMPARE(c.player()->die_way, PlayerDieWay::None);
    QCOMPARE(c.map_z(), 0.0);
    QVERIFY(!c.ui()->settlement_visible());
    QVERIFY(!c.ui()->tip_visible());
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
    QMouseEvent e(QEvent::Type(type), OUTSIDE, OUTSIDE, Qt::MouseButton(button), Qt::MouseButtons(button),
                  Qt::NoModifier);
    _hud->handle_event(&e);
    QCOMPARE(start.count(), starts ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestPlayHud)
#include "tst_play_hud.moc"
