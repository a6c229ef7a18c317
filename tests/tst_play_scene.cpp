/*
 * Opens levels through the play scene as a level card would: a package is written to a temporary
 * data folder, read back as a project and handed to the scene. Opening has two steps:
 * _on_open_play() answers at once, and the level is in play only after the event loop has run, so
 * the tests wait with QTRY_VERIFY before they look at the controller. The scene, the project
 * list's open flag and the controller must agree afterwards, whether the level opened, was left or
 * failed to load.
 */
#include "screens/app_context.h"
#include "tst_play_fixture.h"

#include "format/level_package.h"
#include "level/level_data.h"
#include "media/music_player.h"
#include "screens/play_scene.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace play_fixture;

/// Opening a level card's level for play and leaving again.
class TestPlayScene : public QObject
{
    Q_OBJECT

private slots:
    // Runs once ahead of the tests, so the setting is in place before the first scene is made.
    void initTestCase() { MusicPlayer::set_backend_enabled(false); }
    void opens_card_level_and_leaves();
    void unreadable_level_is_not_opened();
    void opening_rewrites_only_what_is_not_normal_data();
    void opening_rewrites_only_what_is_not_normal();
    void a_restart_keeps_the_laid_out_track();
};

namespace {

// Returns null when the package can't be written or read back. QVERIFY can't be used here, as it
// returns without a value, so callers must check the pointer before using it.
std::unique_ptr<Project> make_project(const TempDataDir &data, const LevelMap &map, double speed,
                                      const QList<LevelEvent> &events)
{
    const QString folder = data.file(u"projects/lvl"_s);
    QDir().mkpath(folder);
    LevelSettings settings = LevelSettings::for_new_level(u"lvl"_s);
    settings.speed = speed;
    if (!LevelPackage::rewrite(folder, settings, map, events).ok())
        return {};
    // Read back from the disk, not built from the arguments, so the project has a real package to
    // load again after its content is dropped.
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
    // The scene gets the addresses of the list and the table. Both are declared before it and so
    // are destroyed after it.
    PlayScene scene(data.context().prefs(), &list, &table);
    auto project = make_project(data, level(50, rows_of({45}, EMPTY)), 21.0, {LevelEvent(2, u"bg"_s, u"teal"_s)});
    QVERIFY(project);
    // Set by hand, as no card was clicked, so that leaving can be seen to clear it.
    list.set_is_open_proj(true);

    // Without its content the project forces the opening to read the package; content_loaded()
    // below shows that it did.
    project->drop_content();
    QVERIFY(scene._on_open_play(project.get()));
    // The scene shows at once; the level opens when its opening is done.
    QVERIFY(scene.visible());
    PlayController *c = scene.controller();
    QTRY_VERIFY(c->in_play());
    QVERIFY(project->content_loaded());
    QCOMPARE(c->row_count(), 49);
    QCOMPARE(c->events().size(), 1);
    QVERIFY(c->floor(0));
    // Cells are numbered row by row, seven to a row, so 45 * 7 = 315 is the first cell of the
    // empty row.
    QVERIFY(!c->floor(45 * 7));
    QCOMPARE(c->player()->rolling_speed, 21.0);
    QVERIFY(scene.ui()->visible());

    start(*c);
    // 30 ticks at speed 21 are 30 * 21 / 60 = 10.5 units, just past row 5: far enough for the
    // event at 2, far short of the hole in row 45.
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

// Two failures at two times. A missing package is refused at once with false and the scene never
// shows. A damaged one is accepted with true, and only the opening finds out, so the scene has to
// hide itself again.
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

    // A package that is there but does not read is found out by the
    // opening: the list comes back and nothing opens.
    QFile bad(data.file(u"projects/lvl/data.zip"_s));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a package");
    // Closing writes the buffered bytes out before the scene reads the file.
    bad.close();
    list.set_is_open_proj(true);
    QVERIFY(scene._on_open_play(project.get()));
    QTRY_VERIFY(!scene.visible());
    QVERIFY(!list.is_open_proj());
    QVERIFY(!scene.controller()->in_play());
    QVERIFY(!project->content_loaded());
}

// The first row keeps the package as make_project() wrote it, which is already the normal form.
void TestPlayScene::opening_rewrites_only_what_is_not_normal_data()
{
    QTest::addColumn<bool>("normal");
    QTest::newRow("normal form: left alone") << true;
    QTest::newRow("spaced settings: rewritten") << false;
}

void TestPlayScene::opening_rewrites_only_what_is_not_normal()
{
    QFETCH(bool, normal);
    TempDataDir data;
    ProjList list(data.context());
    const QVariantMap table = packaged_table();
    defaults(data.context().prefs());
    PlayScene scene(data.context().prefs(), &list, &table);
    const LevelMap map = level(12);
    auto project = make_project(data, map, 14.0, {});
    QVERIFY(project);
    const QString zip = data.file(u"projects/lvl/data.zip"_s);
    if (!normal) {
        // A spaced settings entry, as other tools write it.
        QVERIFY(LevelPackage::write_entries(
            zip,
            {{u"info.ovei"_s, QByteArray("{ \"info\": { \"name\": \"lvl\", \"speed\": 14 } }")},
             {u"map.ove"_s, map.text().toUtf8()},
             {u"events.ovei"_s, QByteArray("{\"events\":[]}")}}));
    }
    // Back in time, so a rewrite shows in the modification time.
    QFile file(zip);
    // setFileTime() needs an open file, and ReadWrite keeps the bytes, where WriteOnly alone would
    // empty the package.
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();
    project->drop_content();

    QVERIFY(scene._on_open_play(project.get()));
    QTRY_VERIFY(scene.controller()->in_play());
    QCOMPARE(scene.controller()->row_count(), map.row_count());
    // Read only once the level is in play, when a rewrite by the opening has been done.
    const bool rewritten = QFileInfo(zip).lastModified() != old;
    QCOMPARE(rewritten, !normal);
    // Holds for both rows: a rewrite must leave the map text as it was.
    QCOMPARE(LevelPackage::read_entry(zip, u"map.ove"_s).toString(), map.text());
}

void TestPlayScene::a_restart_keeps_the_laid_out_track()
{
    TempDataDir data;
    ProjList list(data.context());
    const QVariantMap table = packaged_table();
    defaults(data.context().prefs());
    PlayScene scene(data.context().prefs(), &list, &table);
    auto project = make_project(data, level(30, rows_of({20}, EMPTY)), 14.0, {});
    QVERIFY(project);
    QVERIFY(scene._on_open_play(project.get()));
    PlayController *c = scene.controller();
    QTRY_VERIFY(c->in_play());
    // Kept to compare addresses. It does not own the layout, so it must not be read after play is
    // left.
    const TrackLayout *laid_out = c->layout().get();
    QCOMPARE(laid_out->row_count(), 30);
    start(*c);
    // 20 ticks at speed 14 are about 4.7 units, row 2, so the restart meets a rolling ball and not
    // one that fell at row 20.
    for (int i = 0; i < 20; ++i)
        scene.tick();
    c->_on_restart();
    // The same track, the pieces afresh.
    QCOMPARE(c->layout().get(), laid_out);
    QVERIFY(c->floor(0));
    QCOMPARE(c->progress(), 0);
    // Left and opened again: laid out anew.
    c->_on_exit_play();
    // After leaving, layout() still gives an object, an empty one, so it can be asked for its
    // count without a null check.
    QCOMPARE(c->layout()->cell_count(), 0);
}

QTEST_GUILESS_MAIN(TestPlayScene)
#include "tst_play_scene.moc"
