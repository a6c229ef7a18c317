#include "a11y_support.h"
#include "app_suite.h"
#include "editor/cell_model.h"
#include "level/example_levels.h"
#include "level/level_data.h"
#include "gui_support.h"
#include "i18n/translation_walk.h"
#include "look/i18n.h"
#include "play/play_controller.h"
#include "play/play_hud.h"
#include "play/player.h"
#include "screens/clear_check_panel.h"
#include "screens/editor.h"
#include "screens/main.h"
#include "screens/play_scene.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const CellCode FLOOR(10000, CellCode::EMPTY_OBSTACLE);  // a plain tile
const CellCode WALL(10000, 1010000);                    // a tile under a box
const int ROWS = 40;
} // namespace

/// The editor's "检查关卡" in the real interface, found and pressed as a
/// screen reader would: its busy state and cancel, the verdicts (a way
/// through, drawn on the grid; a wall across every lane, its row marked),
/// and the solution played in play mode.
class TestClearCheckView : public AppSuite
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { new_data(); }
    void cleanup() { end_function(); }
    void check_finds_a_way_and_plays_it();
    void wall_is_marked();
    void busy_and_cancel();
    void every_piece_is_played_to_the_end();

private:
    /// The editor open on a level of `rows` rows of floor, a wall across
    /// `wall_row` when it is not -1.
    void open_level(int wall_row, int rows = ROWS);
    void shot(const QString &name);
    Editor *editor() const { return _ui->main->editor(); }
    ClearCheckPanel *check() const { return editor()->clear_check(); }
    /// Presses "检查关卡" through its accessible node and waits for a verdict.
    void press_check();
};

void TestClearCheckView::initTestCase()
{
    a11y_activate();
    begin_suite();
}

void TestClearCheckView::shot(const QString &name)
{
    const QString out = qEnvironmentVariable("NIMBREL_SHOTS");
    if (out.isEmpty())
        return;
    QDir().mkpath(out);
    QTest::qWait(300);
    w()->grabWindow().save(out + u"/check_"_s + name + u".png"_s);
}

void TestClearCheckView::open_level(int wall_row, int rows)
{
    STEP(launch());
    _ui->main->set_quit_handler([] {});
    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    _ui->main->proj_list()->_create_project(u"Checked"_s);
    QTRY_VERIFY(QFileInfo::exists(_data->file(u"projects/Checked/data.zip"_s)));
    Project *card = _ui->main->proj_list()->proj_list().constFirst();
    card->load_content();
    LevelMap map = LevelMap::filled(rows);
    for (int r = 0; r < rows; ++r) {
        for (int lane = 0; lane < 7; ++lane)
            map.set_cell(r, lane, r == wall_row ? WALL : FLOOR);
    }
    card->set_level_map(map);
    CLICK_ITEM(w(), u"Edit"_s);
    QTRY_VERIFY(editor()->visible());
    REQUIRE_ITEM(g, w(), u"Grid"_s);
    QTRY_VERIFY(g->property("atYEnd").toBool());
}

void TestClearCheckView::press_check()
{
    REQUIRE_A11Y(button, w(), QAccessible::Button, I18n::t(u"检查关卡"_s));
    QVERIFY(a11y_press(button));
    QTRY_VERIFY_WITH_TIMEOUT(check()->has_verdict(), 20000);
    QVERIFY(!check()->busy());
    QVERIFY(!a11y_state(button).busy);
}

void TestClearCheckView::check_finds_a_way_and_plays_it()
{
    STEP(open_level(-1));
    STEP(press_check());
    QVERIFY(check()->solvable());
    QCOMPARE(check()->stop_row(), -1);
    // The verdict is read out as a whole: its title, then what it found.
    REQUIRE_A11Y(verdict, w(), QAccessible::AlertMessage, u"可以通关"_s);
    QVERIFY(verdict->text(QAccessible::Description).startsWith(u"找到一条通关路线"_s));
    // The way is drawn over the rows in view, a dot a row.
    REQUIRE_ITEM(path, w(), u"SolutionPath"_s);
    QTRY_VERIFY(path->property("count").toInt() > 5);
    QVERIFY(!find_item(w(), u"StopRow"_s));
    for (const QString &lang : {u"zh"_s, u"zh_hant"_s, u"en"_s}) {
        TranslationWalk::change_language(lang, _ui->main);
        QTest::qWait(50);
        shot(u"solvable_"_s + lang);
    }
    QVERIFY(a11y_find(a11y_root(w()), QAccessible::AlertMessage, u"Can be finished"_s));
    TranslationWalk::change_language(u"zh"_s, _ui->main);

    // Played: play mode opens on row 0 steered by the solution, to the end.
    REQUIRE_A11Y(play, w(), QAccessible::Button, u"播放通关路线"_s);
    QVERIFY(a11y_press(play));
    QTRY_VERIFY(_ui->main->play()->visible());
    PlayController *c = _ui->main->play()->controller();
    QCOMPARE(c->start_row(), 0);
    QVERIFY(c->autopilot());
    c->ui()->press(QPointF(640.0, 400.0));
    c->ui()->release(QPointF(640.0, 400.0));
    // Under way, play mode says who steers, and how to take over.
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, u"正在播放通关路线，按一下接手"_s));
    shot(u"autopilot_zh"_s);
    QTRY_VERIFY_WITH_TIMEOUT(c->finished(), 20000);
    QCOMPARE(c->progress(), 100);
    QVERIFY(c->ui()->finished());
    REQUIRE_ITEM(settlement, w(), u"Settlement"_s);
    QTRY_VERIFY(settlement->isVisible());
    for (const QString &lang : {u"zh"_s, u"zh_hant"_s, u"en"_s}) {
        TranslationWalk::change_language(lang, _ui->main);
        QTest::qWait(50);
        shot(u"finished_"_s + lang);
    }
    QCOMPARE(a11y_name(a11y_find(a11y_root(w()), QAccessible::Pane, u"Level complete"_s)), u"Level complete"_s);
    // Left, the editor is back and the next visit to play mode is the user's.
    c->_on_exit_play();
    QTRY_VERIFY(editor()->visible());
    QVERIFY(!c->autopilot());
}

void TestClearCheckView::wall_is_marked()
{
    STEP(open_level(10));
    STEP(press_check());
    QVERIFY(!check()->solvable());
    QCOMPARE(check()->stop_row(), 10);
    REQUIRE_A11Y(verdict, w(), QAccessible::AlertMessage, u"无法通关"_s);
    QVERIFY2(verdict->text(QAccessible::Description).contains(u"在第 10 行停下"_s),
             qPrintable(verdict->text(QAccessible::Description)));
    REQUIRE_ITEM(stop, w(), u"StopRow"_s);
    // Brought into view: the band lies inside the grid's window on the rows.
    REQUIRE_ITEM(g, w(), u"Grid"_s);
    QTRY_VERIFY(stop->mapToItem(g, QPointF(0, 0)).y() >= 0);
    QVERIFY(stop->mapToItem(g, QPointF(0, stop->height())).y() <= g->height());
    QVERIFY(!find_item(w(), u"PlaySolution"_s));
    // The overview strip marks the row too.
    REQUIRE_ITEM(overview, w(), u"Overview"_s);
    double band_y = 0.0;
    QVERIFY(QMetaObject::invokeMethod(overview, "y_of_row", Q_RETURN_ARG(double, band_y), Q_ARG(int, 10)));
    QTest::qWait(100);
    const QPointF at = overview->mapToScene(QPointF(overview->width() / 2, band_y + 1));
    const QColor band = w()->grabWindow().pixelColor(at.toPoint());
    QVERIFY2(band.red() > 180 && band.green() < 140, qPrintable(band.name()));
    for (const QString &lang : {u"zh"_s, u"zh_hant"_s, u"en"_s}) {
        TranslationWalk::change_language(lang, _ui->main);
        QTest::qWait(50);
        shot(u"blocked_"_s + lang);
    }
    QVERIFY(check()->verdict_text().contains(u"stopped at row 10: obstacles block every lane"_s));
    TranslationWalk::change_language(u"zh"_s, _ui->main);
    // An edit puts the verdict away: it spoke of the level as it was.
    QVERIFY(editor()->erase_cell(int(editor()->cells()->position_of(10 * 7 + 3))));
    QTRY_VERIFY(!check()->has_verdict());
    QTRY_VERIFY(!find_item(w(), u"StopRow"_s));
}

void TestClearCheckView::busy_and_cancel()
{
    // Long enough that the check is still running when the cancel comes.
    STEP(open_level(-1, 4000));
    REQUIRE_A11Y(button, w(), QAccessible::Button, u"检查关卡"_s);
    QVERIFY(check()->check());
    // While it runs: the button says it is busy and does nothing, the
    // progress bar and the cancel show.
    QVERIFY(check()->busy());
    QVERIFY(a11y_state(button).busy);
    QVERIFY(a11y_state(button).disabled);
    QVERIFY(!check()->check());
    REQUIRE_A11Y(progress, w(), QAccessible::ProgressBar, u"检查进度"_s);
    QVERIFY(a11y_state(progress).busy);
    REQUIRE_A11Y(cancel, w(), QAccessible::Button, u"取消"_s);
    QVERIFY(a11y_press(cancel));
    QTRY_VERIFY(!check()->busy());
    // A cancelled check is no verdict.
    QVERIFY(!check()->has_verdict());
    QVERIFY(!a11y_state(button).busy);
    QVERIFY(!a11y_state(button).disabled);
    // An edit while a check runs stops it: its answer would be about the
    // level as it was.
    QVERIFY(check()->check());
    QVERIFY(editor()->erase_cell(int(editor()->cells()->position_of(3))));
    QTRY_VERIFY(!check()->busy());
    QVERIFY(!check()->has_verdict());
}

void TestClearCheckView::every_piece_is_played_to_the_end()
{
    // The shipped level with every piece, checked in the editor and its
    // solution played in play mode as the player sees it (models, music,
    // checkpoints and effects on), to 100 %.
    const ExampleLevels::Example every = ExampleLevels::make(u"zh_hans"_s).value(1);
    QCOMPARE(every.name, u"全部机关"_s);
    STEP(launch());
    _ui->main->set_quit_handler([] {});
    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    _ui->main->proj_list()->_create_project(every.name);
    QTRY_COMPARE(_ui->main->proj_list()->proj_list().size(), 1);
    Project *card = _ui->main->proj_list()->proj_list().constFirst();
    card->load_content();
    card->set_level_map(every.map);
    card->level().events = every.events;
    card->level().settings.speed = every.speed;
    CLICK_ITEM(w(), u"Edit"_s);
    QTRY_VERIFY(editor()->visible());
    STEP(press_check());
    QVERIFY2(check()->solvable(), qPrintable(check()->verdict_text()));
    REQUIRE_ITEM(path, w(), u"SolutionPath"_s);
    QTRY_VERIFY(path->property("count").toInt() > 5);
    shot(u"every_piece"_s);

    REQUIRE_A11Y(play, w(), QAccessible::Button, u"播放通关路线"_s);
    QVERIFY(a11y_press(play));
    QTRY_VERIFY(_ui->main->play()->visible());
    PlayController *c = _ui->main->play()->controller();
    QVERIFY(c->run_settings().checkpoints);
    c->ui()->press(QPointF(640.0, 400.0));
    c->ui()->release(QPointF(640.0, 400.0));
    // Ticked here rather than waited for: the run takes a minute of play.
    for (int t = 0; t < 60 * 600 && !c->finished() && !c->ui()->settlement_visible(); ++t)
        c->tick();
    QVERIFY2(c->finished(), qPrintable(QString::number(c->player()->current_row())));
    QCOMPARE(c->progress(), 100);
    QVERIFY(c->ui()->finished());
}

QTEST_MAIN(TestClearCheckView)
#include "tst_clear_check_view.moc"
