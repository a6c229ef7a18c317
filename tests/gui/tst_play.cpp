// Play mode in the real program: a level the first start puts in the list
// is opened from its card's play button, started with a press, steered off
// the track until the ball falls, restarted and left again, with the
// controls found and pressed the way assistive technology does.
#include "a11y_support.h"
#include "app_setup.h"
#include "screens/app_context.h"
#include "gui_support.h"
#include "test_support.h"

#include "media/music_player.h"
#include "screens/main.h"
#include "screens/play_scene.h"
#include "play/player.h"
#include "screens/proj_list.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void play_a_level_from_its_card();

private:
    QQuickWindow *w() const { return _ui->window; }
    /// Screenshots for people to look at (tools/screenshots.sh sets the folder).
    void shot(const QString &name)
    {
        const QString out = qEnvironmentVariable("NIMBREL_SHOTS");
        if (out.isEmpty())
            return;
        QDir().mkpath(out);
        w()->grabWindow().save(out + u'/' + name + u".png"_s);
    }

    std::unique_ptr<IsolatedRun> _run;
    std::unique_ptr<TempDataDir> _data;
    std::unique_ptr<AppUi> _ui;
};

void TestPlay::initTestCase()
{
    MusicPlayer::set_backend_enabled(false);
    _run = std::make_unique<IsolatedRun>();
    a11y_activate();
}

void TestPlay::init()
{
    _data = std::make_unique<TempDataDir>();
    // No projects folder: a first start, which lays out the example levels.
    QVERIFY(QDir(_data->file(u"projects"_s)).removeRecursively());
    _ui = create_app_ui(std::make_unique<AppContext>(_data->folder()));
    QVERIFY(_ui->window);
    QVERIFY(QTest::qWaitForWindowExposed(w()));
}

void TestPlay::cleanup()
{
    _ui.reset();
    _data.reset();
}

void TestPlay::play_a_level_from_its_card()
{
    // Every fall ends the run here; with checkpoints one after row 40 would
    // put the ball back instead.
    _ui->context->prefs().set_play_checkpoints(false);
    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    QAccessibleInterface *play_button = nullptr;
    QTRY_VERIFY((play_button = a11y_find(a11y_root(w()), QAccessible::Button, u"游玩"_s)));
    QVERIFY(a11y_press(play_button));

    PlayScene *scene = _ui->main->play();
    QTRY_VERIFY(scene->visible());
    QTRY_VERIFY(!_ui->main->proj_list()->visible());
    REQUIRE_ITEM(view, w(), u"PlayView3D"_s);
    REQUIRE_ITEM(tip, w(), u"Tip"_s);
    REQUIRE_ITEM(progress, w(), u"Progress"_s);
    QCOMPARE(item_text(progress), u"0%"_s);
    QVERIFY(scene->controller()->pausing());

    // A press away from the buttons starts the run; the progress rises.
    QTest::mouseMove(w(), QPoint(640, 420));
    QTest::mousePress(w(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 420));
    QTest::mouseRelease(w(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 420));
    QTRY_VERIFY(!scene->controller()->pausing());
    QTRY_VERIFY(!find_item(w(), u"Tip"_s));
    QTRY_VERIFY_WITH_TIMEOUT(item_text(progress) != u"0%"_s, 30000);
    shot(u"play_rolling"_s);

    // Steered far off to the side the ball falls and the run ends.
    QTest::mouseMove(w(), QPoint(10, 420));
    QQuickItem *settlement = wait_for_item(w(), u"Settlement"_s, nullptr, 60000); // a slow software renderer plays in slow motion
    QVERIFY2(settlement, "the settlement panel never showed");
    REQUIRE_ITEM(reached, w(), u"SettlementProgress"_s, settlement);
    QCOMPARE(item_text(reached), item_text(progress));
    shot(u"play_settlement"_s);

    // Restart: the same level again, waiting for a press at 0%.
    REQUIRE_A11Y(restart, w(), QAccessible::Button, u"重新开始"_s);
    QVERIFY(a11y_press(restart));
    QTRY_VERIFY(find_item(w(), u"Tip"_s));
    QTRY_COMPARE(item_text(progress), u"0%"_s);
    QVERIFY(!find_item(w(), u"Settlement"_s));
    QVERIFY(scene->controller()->pausing());

    // From the keyboard: Enter starts, Left steers a lane, Space pauses and
    // the screen says so.
    // (The pointer, last far off to the side, comes back to the middle.)
    QTest::mouseMove(w(), QPoint(640, 420));
    w()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(w()));
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_VERIFY(!scene->controller()->pausing());
    QTest::keyClick(w(), Qt::Key_Left);
    QTRY_VERIFY(std::abs(scene->controller()->player()->position.x() - 2.0f) < 1e-3f);
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_VERIFY(scene->controller()->pausing());
    REQUIRE_A11Y(paused, w(), QAccessible::StaticText,
                 u"已暂停\n点击或按空格键继续，按 Esc 或左上角按钮退出"_s);
    QVERIFY(!find_item(w(), u"Tip"_s));

    // The menu button, paused, names itself for leaving; leaving brings
    // the level list back.
    REQUIRE_A11Y(leave, w(), QAccessible::Button, u"退出游玩"_s);
    shot(u"play_paused"_s);
    QVERIFY(a11y_press(leave));
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    QTRY_VERIFY(!scene->visible());
    QVERIFY(!find_item(w(), u"PlayView3D"_s));
}

QTEST_MAIN(TestPlay)
#include "tst_play.moc"
