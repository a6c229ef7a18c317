// The play view on its own, over the real simulation: a level laid out in
// 3D under the HUD, started by a press, steered by the pointer, ended by a
// fall, restarted and left; and, with NIMBREL_PLAY_SHOTS=DIR, a sequence of
// screenshots through every kind of piece.
#include "gui_support.h"
#include "test_support.h"

#include "level/example_levels.h"
#include "media/music_player.h"
#include "play/play_controller.h"
#include "play/play_hud.h"
#include "play/player.h"
#include "render/play_stage.h"
#include "table/item_table.h"
#include "types/qml_types.h"

#include <QDir>
#include <QQuick3D>
#include <QSignalSpy>
#include <QSurfaceFormat>

using namespace Qt::StringLiterals;

namespace {

const QByteArray SCENE = R"(
import QtQuick
import Nimbrel.Render
import "qrc:/Nimbrel/App/play"

Item {
    width: 1280
    height: 720
    property alias stage: the_stage
    PlayStage { id: the_stage }
    PlayView { anchors.fill: parent; stage: the_stage; hud: the_stage.hud; shown: true }
}
)";

/// The example level with every kind of piece, from `first_row` on.
LevelMap every_piece_from(int first_row)
{
    const LevelMap source = ExampleLevels::make(u"en"_s).value(1).map;
    LevelMap out;
    for (qsizetype r = first_row; r < source.size(); ++r)
        out.append_row(source.row(r));
    return out;
}

} // namespace

class TestPlayView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void press_starts_and_a_fall_ends_the_run();
    void finishing_shows_the_settlement_at_100();
    void a_run_from_the_keyboard_alone();
    void track_shows_in_3d();
    void shots_through_every_piece();

private:
    void open(const LevelMap &map);
    QQuickWindow *w() const { return _scene.view.get(); }
    /// The colour the frame shows at a point of the layout.
    QColor pixel(int x, int y) { return w()->grabWindow().pixelColor(x, y); }

    std::unique_ptr<IsolatedRun> _run;
    std::unique_ptr<TempDataDir> _data;
    QVariantMap _table;
    std::unique_ptr<PlayController> _controller;
    QmlScene _scene;
    PlayStage *_stage = nullptr;
};

void TestPlayView::initTestCase()
{
    MusicPlayer::set_backend_enabled(false);
    _run = std::make_unique<IsolatedRun>();
    QSurfaceFormat::setDefaultFormat(QQuick3D::idealSurfaceFormat());
    register_qml_types();
}

void TestPlayView::init()
{
    _data = std::make_unique<TempDataDir>();
    _table = ItemTable::create_table(_data->path());
    QVERIFY(!_table.isEmpty());
    _controller = std::make_unique<PlayController>();
    _controller->set_table(_table);
    _scene = show_qml_scene(SCENE, u"qrc:/tests/PlayScene.qml"_s, QSize(1280, 720));
    QVERIFY2(_scene.root, qPrintable(_scene.error));
    _stage = qvariant_cast<PlayStage *>(_scene.root->property("stage"));
    QVERIFY(_stage);
    _stage->set_controller(_controller.get(), _table);
}

void TestPlayView::cleanup()
{
    _scene = QmlScene();
    _stage = nullptr;
    _controller.reset();
    _data.reset();
}

void TestPlayView::open(const LevelMap &map)
{
    LevelSettings settings;
    settings.speed = 14.0;
    _controller->open_level(map, settings, {});
}

void TestPlayView::press_starts_and_a_fall_ends_the_run()
{
    _controller->set_run_settings(RunSettings{false, true});
    open(every_piece_from(0));
    REQUIRE_ITEM(tip, w(), u"Tip"_s);
    REQUIRE_ITEM(progress, w(), u"Progress"_s);
    QCOMPARE(item_text(progress), u"0%"_s);
    QVERIFY(!find_item(w(), u"Settlement"_s));

    // A press in the middle starts the run; the ball rolls and progress rises.
    QTest::mouseMove(w(), QPoint(640, 400));
    QTest::mousePress(w(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 400));
    QTRY_VERIFY(!_controller->pausing());
    QTRY_VERIFY(!find_item(w(), u"Tip"_s));
    QTest::mouseRelease(w(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 400));
    QTRY_VERIFY_WITH_TIMEOUT(item_text(progress) != u"0%"_s, 30000);

    // Steered far to the left the ball leaves the track and falls.
    QTest::mouseMove(w(), QPoint(20, 400));
    QQuickItem *settlement = wait_for_item(w(), u"Settlement"_s, nullptr, 60000); // a slow software renderer plays in slow motion
    QVERIFY2(settlement, "the settlement panel never showed");
    REQUIRE_ITEM(reached, w(), u"SettlementProgress"_s, settlement);
    QCOMPARE(item_text(reached), item_text(progress));
    QVERIFY(!_stage->ball_visible());

    // Restart: a fresh level waiting for a press, at 0%.
    REQUIRE_ITEM(restart, w(), u"Restart"_s);
    click_item(w(), restart);
    QTRY_VERIFY(find_item(w(), u"Tip"_s));
    QTRY_COMPARE(item_text(progress), u"0%"_s);
    QVERIFY(!find_item(w(), u"Settlement"_s));
    QVERIFY(_controller->pausing());

    // Escape pauses (the menu button turns to "back"), Escape again leaves.
    QSignalSpy left(_controller.get(), &PlayController::left_play);
    w()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(w()));
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(_controller->ui()->is_opened_menu());
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_COMPARE(left.count(), 1);
    QVERIFY(!_controller->in_play());
}

void TestPlayView::finishing_shows_the_settlement_at_100()
{
    // Past the last row the run ends won, the ball still on show.
    _controller->set_run_settings(RunSettings{true, true});
    QStringList lines(16, QStringList(7, u"00010000+01000000"_s).join(u' '));
    open(LevelMap::parse(lines.join(u'\n')));
    QTest::mouseMove(w(), QPoint(640, 400));
    QTest::mousePress(w(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 400));
    QTest::mouseRelease(w(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 400));
    QQuickItem *settlement = wait_for_item(w(), u"Settlement"_s, nullptr, 60000);
    QVERIFY2(settlement, "the settlement panel never showed");
    REQUIRE_ITEM(reached, w(), u"SettlementProgress"_s, settlement);
    QCOMPARE(item_text(reached), u"100%"_s);
    QVERIFY(_controller->finished());
    QVERIFY(_stage->ball_visible());
    const QString out = qEnvironmentVariable("NIMBREL_PLAY_SHOTS");
    if (!out.isEmpty())
        QVERIFY(w()->grabWindow().save(out + u"/finished.png"_s));
}

void TestPlayView::a_run_from_the_keyboard_alone()
{
    // A short level whose middle lane is broken at rows 6 to 9: finished
    // only by steering a lane aside and back, with no pointer at all.
    _controller->set_run_settings(RunSettings{false, true});
    QStringList lines(24, QStringList(7, u"00010000+01000000"_s).join(u' '));
    QStringList broken = QStringList(7, u"00010000+01000000"_s);
    broken[3] = u"00000000+01000000"_s;
    for (int row = 6; row <= 9; ++row)
        lines[row] = broken.join(u' ');
    open(LevelMap::parse(lines.join(u'\n')));
    w()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(w()));
    REQUIRE_ITEM(tip, w(), u"Tip"_s);

    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_VERIFY(!_controller->pausing());
    QVERIFY(!find_item(w(), u"Tip"_s));
    QTest::keyClick(w(), Qt::Key_Left);
    QTRY_VERIFY(std::abs(_controller->player()->position.x() - 2.0f) < 1e-3f);
    // Back to the middle once past the gap (row 10 on).
    QTRY_VERIFY_WITH_TIMEOUT(_controller->player()->current_row() >= 11, 60000);
    QTest::keyClick(w(), Qt::Key_D);
    QTRY_VERIFY(std::abs(_controller->player()->position.x()) < 1e-3f);

    QQuickItem *settlement = wait_for_item(w(), u"Settlement"_s, nullptr, 60000);
    QVERIFY2(settlement, "the settlement panel never showed");
    REQUIRE_ITEM(reached, w(), u"SettlementProgress"_s, settlement);
    QCOMPARE(item_text(reached), u"100%"_s);
    QVERIFY(_controller->finished());
    // The start hint stays away under the settlement.
    QVERIFY(!find_item(w(), u"Tip"_s));
    QVERIFY(!find_item(w(), u"Paused"_s));

    // Enter starts the level afresh.
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_VERIFY(!find_item(w(), u"Settlement"_s));
    QTRY_VERIFY(!_controller->pausing());
    QVERIFY(!_controller->finished());

    // Space pauses, and the screen says so and how to go on and leave.
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_VERIFY(_controller->pausing());
    REQUIRE_ITEM(paused, w(), u"Paused"_s);
    QVERIFY(!find_item(w(), u"Tip"_s));
    QStringList texts;
    for (QQuickItem *item : paused->findChildren<QQuickItem *>())
        if (item->isVisible() && item->property("text").isValid())
            texts << item->property("text").toString();
    QVERIFY2(texts.contains(u"已暂停"_s), qPrintable(texts.join(u" | "_s)));
    QVERIFY2(texts.contains(u"点击或按空格键继续，按 Esc 或左上角按钮退出"_s), qPrintable(texts.join(u" | "_s)));
    // Space again goes on.
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_VERIFY(!_controller->pausing());
    QTRY_VERIFY(!find_item(w(), u"Paused"_s));
}

void TestPlayView::track_shows_in_3d()
{
    open(every_piece_from(0));
    // The tiles ahead of the ball, in the middle lane, are not the
    // background; far to the sides there is only background.
    const QColor background = PlayStage::DEFAULT_BACKGROUND;
    const QColor haze = PlayStage::sky_horizon_of(background);
    QTRY_VERIFY(pixel(640, 560) != background);
    // Beside the track the sky runs from the horizon's haze down to the
    // background colour; far ahead the track fades into the haze.
    const QColor side = pixel(40, 560);
    const auto between = [](int v, int a, int b) { return v >= std::min(a, b) - 2 && v <= std::max(a, b) + 2; };
    QVERIFY2(between(side.red(), haze.red(), background.red()) && between(side.green(), haze.green(), background.green())
                 && between(side.blue(), haze.blue(), background.blue()),
             qPrintable(side.name()));
    const QColor far = pixel(640, 112);
    QVERIFY2(std::abs(far.red() - haze.red()) <= 3 && std::abs(far.blue() - haze.blue()) <= 3, qPrintable(far.name()));
    QVERIFY(_stage->track()->static_instance_count() > 0);
    // The ball sits on row 0 in the middle, below the view's centre.
    QVERIFY(_stage->ball_visible());
}

void TestPlayView::shots_through_every_piece()
{
    const QString out = qEnvironmentVariable("NIMBREL_PLAY_SHOTS");
    if (out.isEmpty())
        QSKIP("NIMBREL_PLAY_SHOTS names no folder for the screenshots");
    QDir().mkpath(out);
    _controller->set_run_settings(RunSettings{false, true});
    // Each section of the level from a few rows before it, on a lane that
    // shows it best (layout x: 640 is the middle lane, 54 px a lane).
    struct Section
    {
        const char *name;
        int row;
        int pointer_x;
        int shots;
    };
    const Section sections[] = {
        {"jump", 24, 640, 6},       {"fall", 44, 640, 5},        {"fall_hidden", 64, 640, 5},
        {"link_collapse", 84, 532, 6}, {"vanishing_floor", 104, 640, 6}, {"block", 134, 586, 4},
        {"wide_and_mirrored", 154, 640, 4}, {"midair", 170, 694, 6}, {"rising", 192, 640, 5},
        {"loop", 214, 586, 6},      {"vanishing_obstacle", 238, 640, 4},
    };
    for (const Section &s : sections) {
        open(every_piece_from(s.row));
        QTest::mouseMove(w(), QPoint(s.pointer_x, 500));
        QTest::qWait(300);
        QTest::mousePress(w(), Qt::LeftButton, Qt::NoModifier, QPoint(s.pointer_x, 500));
        QTest::mouseRelease(w(), Qt::LeftButton, Qt::NoModifier, QPoint(s.pointer_x, 500));
        for (int i = 0; i < s.shots; ++i) {
            QTest::qWait(250);
            QVERIFY(w()->grabWindow().save(u"%1/%2_%3.png"_s.arg(out, QLatin1String(s.name)).arg(i)));
        }
        // The run went on while the frames were taken: the map moved.
        QVERIFY2(_controller->map_z() < 0.0, s.name);
    }
}

QTEST_MAIN(TestPlayView)
#include "tst_play_view.moc"
