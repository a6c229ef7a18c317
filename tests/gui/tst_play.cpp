// Play mode in the real program: a level the first start puts in the list
// is opened from its card's play button, started with a press, steered off
// the track until the ball falls, restarted and left again, with the
// controls found and pressed the way assistive technology does.
#include "a11y_support.h"
#include "app_setup.h"
#include "screens/app_context.h"
#include "gui_support.h"
#include "test_support.h"

#include "format/level_package.h"
#include "format/level_settings.h"
#include "look/i18n.h"
#include "media/music_player.h"
#include "prefs/ui_prefs.h"
#include "play/play_controller.h"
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
    void a_short_level_finished_from_the_keyboard_data();
    void a_short_level_finished_from_the_keyboard();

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

    /// Starts the program anew on a data folder holding only `map`, in
    /// `lang`, and opens that level from its card.
    void open_only(const LevelMap &map, const QString &lang);
    /// A few frames in a row, `name_0` on, once `begun` holds.
    void shots_from(const QString &name, const std::function<bool()> &begun, int count);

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

void TestPlay::open_only(const LevelMap &map, const QString &lang)
{
    _ui.reset();
    _data = std::make_unique<TempDataDir>();
    const QString folder = _data->file(u"projects/short"_s);
    QVERIFY(QDir().mkpath(folder));
    LevelSettings settings = LevelSettings::for_new_level(u"short"_s);
    settings.speed = 14.0;
    QVERIFY(LevelPackage::rewrite(folder, settings, map, {}).ok());
    {
        UiPrefs prefs(_data->folder());
        QVERIFY(prefs.set_lang(lang).ok);
        prefs.set_play_checkpoints(false);
    }
    _ui = create_app_ui(std::make_unique<AppContext>(_data->folder()));
    QVERIFY(_ui->window);
    QVERIFY(QTest::qWaitForWindowExposed(w()));
    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    QAccessibleInterface *play_button = nullptr;
    QTRY_VERIFY((play_button = a11y_find(a11y_root(w()), QAccessible::Button, I18n::t(u"游玩"_s))));
    QVERIFY(a11y_press(play_button));
    QTRY_VERIFY(_ui->main->play()->controller()->in_play());
    w()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(w()));
}

void TestPlay::shots_from(const QString &name, const std::function<bool()> &begun, int count)
{
    if (qEnvironmentVariableIsEmpty("NIMBREL_SHOTS"))
        return;
    QTRY_VERIFY_WITH_TIMEOUT(begun(), 60000);
    for (int i = 0; i < count; ++i) {
        shot(name + u'_' + QString::number(i));
        QTest::qWait(60);
    }
}

void TestPlay::a_short_level_finished_from_the_keyboard_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("paused_text");
    QTest::newRow("simplified Chinese") << u"zh"_s << u"已暂停"_s;
    QTest::newRow("traditional Chinese") << u"zh_hant"_s << u"已暫停"_s;
    QTest::newRow("English") << u"en"_s << u"Paused"_s;
}

void TestPlay::a_short_level_finished_from_the_keyboard()
{
    // A 30-row level: the middle lane is broken at rows 6 to 9 and the
    // lanes beside it are blocked at row 18, so it is finished only by
    // steering aside before the gap and back after it, with keys alone.
    QFETCH(QString, lang);
    QFETCH(QString, paused_text);
    QStringList lines(30, QStringList(7, u"00010000+01000000"_s).join(u' '));
    QStringList broken = QStringList(7, u"00010000+01000000"_s);
    broken[3] = u"00000000+01000000"_s;
    for (int row = 6; row <= 9; ++row)
        lines[row] = broken.join(u' ');
    QStringList blocked = QStringList(7, u"00010000+01000000"_s);
    blocked[2] = blocked[4] = u"00010000+01010000"_s;
    lines[18] = blocked.join(u' ');
    const LevelMap map = LevelMap::parse(lines.join(u'\n'));
    open_only(map, lang);
    const QString tag = lang + u'_';
    PlayController *c = _ui->main->play()->controller();
    Player *ball = c->player();
    REQUIRE_ITEM(tip, w(), u"Tip"_s);
    shot(tag + u"start"_s);

    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_VERIFY(!c->pausing());
    QTest::keyClick(w(), Qt::Key_Left);
    QTRY_VERIFY(std::abs(ball->position.x() - 2.0f) < 1e-3f);
    shot(tag + u"running"_s);
    QTRY_VERIFY_WITH_TIMEOUT(ball->current_row() >= 11, 60000);
    QTest::keyClick(w(), Qt::Key_D);
    QTRY_VERIFY(std::abs(ball->position.x()) < 1e-3f);
    QQuickItem *settlement = wait_for_item(w(), u"Settlement"_s, nullptr, 60000);
    QVERIFY2(settlement, "the settlement panel never showed");
    REQUIRE_ITEM(reached, w(), u"SettlementProgress"_s, settlement);
    QCOMPARE(item_text(reached), u"100%"_s);
    QVERIFY(c->finished());
    QVERIFY(!ball->has_died());
    shot(tag + u"settlement"_s);

    // Enter again: straight on, the ball falls into the gap.
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_VERIFY(!find_item(w(), u"Settlement"_s));
    QTRY_VERIFY(!c->pausing());
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_VERIFY(c->pausing());
    REQUIRE_ITEM(paused, w(), u"Paused"_s);
    QStringList texts;
    for (QQuickItem *item : paused->findChildren<QQuickItem *>())
        if (item->isVisible() && item->property("text").isValid())
            texts << item->property("text").toString();
    QVERIFY2(texts.contains(paused_text), qPrintable(texts.join(u" | "_s)));
    shot(tag + u"paused"_s);
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_VERIFY(!c->pausing());
    shots_from(tag + u"fall"_s, [&] { return ball->die_way == PlayerDieWay::Fall; }, 5);
    QVERIFY(wait_for_item(w(), u"Settlement"_s, nullptr, 60000));
    QCOMPARE(ball->die_way, PlayerDieWay::Fall);
    shot(tag + u"fall_settlement"_s);

    // And aside all along: the ball crashes into the block.
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_VERIFY(!find_item(w(), u"Settlement"_s));
    QTRY_VERIFY(!c->pausing());
    QTest::keyClick(w(), Qt::Key_A);
    shots_from(tag + u"crash"_s, [&] { return ball->die_way == PlayerDieWay::Crash; }, 5);
    QVERIFY(wait_for_item(w(), u"Settlement"_s, nullptr, 60000));
    QCOMPARE(ball->die_way, PlayerDieWay::Crash);
}

QTEST_MAIN(TestPlay)
#include "tst_play.moc"
