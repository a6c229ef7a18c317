#include "tst_play_fixture.h"
#include "screens/app_context.h"

#include "format/level_package.h"
#include "level/level_data.h"
#include "media/music_player.h"
#include "screens/play_scene.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace play_fixture;

/// Opening a level card's level for play and leaving again.
class TestPlayScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MusicPlayer::set_backend_enabled(false); }
    void opens_card_level_and_leaves();
    void unreadable_level_is_not_opened();
};

namespace {

std::unique_ptr<Project> make_project(const TempDataDir &data, const LevelMap &map, double speed,
                                      const QList<LevelEvent> &events)
{
    const QString folder = data.file(u"projects/lvl"_s);
    QDir().mkpath(folder);
    LevelSettings settings = LevelSettings::for_new_level(u"lvl"_s);
    settings.speed = speed;
    if (!LevelPackage::rewrite(folder, settings, map, events).ok())
        return {};
    std::optional<LevelData> level = LevelData::from_package(folder + u"/data.zip"_s);
    if (!level)
        return {};
    return std::make_unique<Project>(*level);
}

} // namespace

void TestPlayScene::opens_card_level_and_leaves()
{
    TempDataDir data;
    ProjList list(data.context());
    const QVariantMap table = packaged_table();
    defaults(data.context().prefs());
    PlayScene scene(data.context().prefs(), &list, &table);
    auto project = make_project(data, level(50, rows_of({45}, EMPTY)), 21.0, {LevelEvent(2, u"bg"_s, u"teal"_s)});
    QVERIFY(project);
    list.set_is_open_proj(true);

    QVERIFY(scene._on_open_play(project.get()));
    QVERIFY(scene.visible());
    PlayController *c = scene.controller();
    QVERIFY(c->in_play());
    QCOMPARE(c->row_count(), 49);
    QCOMPARE(c->events().size(), 1);
    QVERIFY(c->floor(0));
    QVERIFY(!c->floor(45 * 7));
    QCOMPARE(c->player()->rolling_speed, 21.0);
    QVERIFY(scene.ui()->visible());

    start(*c);
    for (int i = 0; i < 30; ++i)
        scene.tick();
    QCOMPARE(c->background_color(), QColor(u"teal"_s));
    QVERIFY(c->progress() > 0);

    scene.ui()->key_press(Qt::Key_Escape); // pause
    scene.ui()->key_press(Qt::Key_Escape); // leave
    QVERIFY(!scene.visible());
    QVERIFY(!c->in_play());
    QVERIFY(!list.is_open_proj());
    QCOMPARE(scene.current_project(), nullptr);
}

void TestPlayScene::unreadable_level_is_not_opened()
{
    TempDataDir data;
    ProjList list(data.context());
    const QVariantMap table = packaged_table();
    defaults(data.context().prefs());
    PlayScene scene(data.context().prefs(), &list, &table);
    auto project = make_project(data, level(5), 14.0, {});
    QVERIFY(project);
    project->drop_content();
    QFile::remove(data.file(u"projects/lvl/data.zip"_s));
    LogCapture log;
    QVERIFY(!scene._on_open_play(project.get()));
    QVERIFY(!scene.visible());
    QVERIFY(!scene.controller()->in_play());
    QVERIFY(!scene._on_open_play(nullptr));
}

QTEST_GUILESS_MAIN(TestPlayScene)
#include "tst_play_scene.moc"
