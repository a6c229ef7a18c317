#include "tst_online_site.h"
#include "tst_play_fixture.h"

#include "format/level_fields.h"
#include "format/level_package.h"
#include "level/level_data.h"
#include "media/music_player.h"
#include "net/ove_api.h"
#include "screens/app_context.h"
#include "screens/main.h"
#include "screens/online_level_card.h"
#include "screens/online_panel.h"
#include "screens/play_scene.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "screens/run_reports.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace play_fixture;

/// Runs of levels told to the real community site, and a level's address
/// opening its card: the plays and clears each card shows come from here.
class TestOnlineRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void a_downloaded_level_reports_each_run_once();
    void a_level_address_opens_its_card();
    void a_second_press_takes_the_like_back();

private:
    /// Signs a fresh account up through `panel` and waits for page 1.
    bool sign_up(OnlinePanel &panel);
    /// The site's card of level `id` as level_info answers it.
    QVariantMap site_card(qint64 id);
    /// Plays one run of `project`: opened from the list, started, rolled
    /// until it ends (lost or finished), and left.
    void play_one_run(PlayScene &scene, Project *project);

    OnlineSite _site;
    std::unique_ptr<TempDataDir> _data;
    std::unique_ptr<AppContext> _context;
    int _accounts = 0;
};

void TestOnlineRuns::initTestCase()
{
    if (!ONLINE_SITE_BUILT)
        QSKIP("nimbrel-site is not part of this build");
    MusicPlayer::set_backend_enabled(false);
    QVERIFY2(_site.start(), qPrintable(_site.error));
}

void TestOnlineRuns::init()
{
    _data = std::make_unique<TempDataDir>();
    _context = std::make_unique<AppContext>(_data->folder(), SiteAddress(_site.url()));
}

void TestOnlineRuns::cleanup()
{
    _context.reset();
    _data.reset();
}

bool TestOnlineRuns::sign_up(OnlinePanel &panel)
{
    panel._on_register(u"runner_%1"_s.arg(++_accounts), u"secret-123"_s);
    if (!QTest::qWaitFor([&] { return panel.status_source().startsWith(u"共 "_s); }, 15000))
        return false;
    return panel.signed_in();
}

QVariantMap TestOnlineRuns::site_card(qint64 id)
{
    QVariantMap reply;
    bool done = false;
    QObject context;
    _context->api().level_info(id, &context, [&](const QVariantMap &r) {
        reply = r;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 15000))
        return {};
    return reply.value(u"level"_s).toMap();
}

void TestOnlineRuns::play_one_run(PlayScene &scene, Project *project)
{
    QVERIFY(scene._on_open_play(project));
    PlayController *c = scene.controller();
    QTRY_VERIFY(c->in_play());
    QSignalSpy ended(c, &PlayController::run_ended);
    start(*c);
    roll_until(*c, [&] { return !ended.isEmpty(); });
    QCOMPARE(ended.count(), 1);
    c->_on_exit_play();
    QVERIFY(!scene.visible());
}

void TestOnlineRuns::a_downloaded_level_reports_each_run_once()
{
    // The way the program is put together: the level list owns the online
    // panel, the play scene plays the list's cards and Main ties the scene
    // to the site.
    Main main(*_context);
    main.startup();
    defaults(_context->prefs());
    ProjList &list = *main.proj_list();
    list.enter_proj_list();
    QTRY_VERIFY(!list.scanning());
    list.open_online_panel();
    auto *panel = qobject_cast<OnlinePanel *>(list.online_panel());
    QVERIFY(panel);
    QVERIFY(sign_up(*panel));
    OnlineLevelCard *free_one = nullptr;
    for (OnlineLevelCard *c : panel->level_cards()) {
        if (c->site_title() == u"跳板练习"_s)
            free_one = c;
    }
    QVERIFY(free_one);
    const qint64 id = free_one->level_id();
    const qint64 plays_before = site_card(id).value(LevelFields::PLAYS).toLongLong();

    panel->_on_download(int(panel->level_cards().indexOf(free_one)));
    QTRY_VERIFY_WITH_TIMEOUT(!panel->busy() && !list.imports_running() && !list.proj_list().isEmpty(), 15000);
    Project *download = list.proj_list().constFirst();
    QCOMPARE(download->origin(), LevelData::ORIGIN_DOWN);
    QCOMPARE(download->level().site_id, id);
    QCOMPARE(LevelPackage::read_site_id(download->path()), id);

    // A level of the player's own that claims the same number (a folder
    // copied by hand) is not the site's level: its runs are not told.
    const QString own_folder = _data->file(u"projects/own"_s);
    QVERIFY(QDir().mkpath(own_folder));
    QVERIFY(LevelPackage::rewrite(own_folder, LevelSettings::for_new_level(u"own"_s), level(30, rows_of({20}, EMPTY)),
                                  {})
                .ok());
    QVERIFY(LevelPackage::write_site_id(own_folder, id));
    std::optional<LevelData> own_data = LevelData::from_package(own_folder + u"/data.zip"_s);
    QVERIFY(own_data);
    own_data->read_origin();
    QCOMPARE(own_data->site_id, qint64(0));
    Project own(*own_data);

    PlayScene &scene = *main.play();
    RunReports *reports = main.run_reports();
    QVERIFY(reports);
    QSignalSpy answers(reports, &RunReports::answered);

    play_one_run(scene, &own);
    QCOMPARE(reports->pending(), 0);

    // Replaying a solution: the autopilot drives, and nothing is told.
    scene.controller()->set_autopilot({{0, 0}});
    play_one_run(scene, download);
    QCOMPARE(reports->pending(), 0);
    scene.controller()->set_autopilot({});

    // A try from the editor plays the track as the editor holds it, which
    // may no longer be the site's.
    QVERIFY(download->content_loaded());
    QVERIFY(scene.open_from_editor(download, download->get_grids_info(), download->level().settings,
                                   download->level().events, 0));
    {
        PlayController *c = scene.controller();
        QSignalSpy ended(c, &PlayController::run_ended);
        start(*c);
        roll_until(*c, [&] { return !ended.isEmpty(); });
        QCOMPARE(ended.count(), 1);
        c->_on_exit_play();
    }
    QCOMPARE(reports->pending(), 0);

    // The player's own run of the download: told once, with its progress.
    play_one_run(scene, download);
    QCOMPARE(reports->pending(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 15000);
    QCOMPARE(answers.first().at(0).toLongLong(), id);
    QVERIFY(answers.first().at(1).toBool());
    QCOMPARE(site_card(id).value(LevelFields::PLAYS).toLongLong(), plays_before + 1);
    QCOMPARE(answers.count(), 1);

    // A report the site refuses (this account never downloaded that level)
    // is logged and dropped: no message for the player.
    const QString other_folder = _data->file(u"projects/other"_s);
    QVERIFY(QDir().mkpath(other_folder));
    QVERIFY(LevelPackage::rewrite(other_folder, LevelSettings::for_new_level(u"other"_s),
                                  level(30, rows_of({20}, EMPTY)), {})
                .ok());
    QVERIFY(LevelPackage::write_origin(other_folder, LevelData::ORIGIN_DOWN));
    qint64 other_id = 0;
    for (OnlineLevelCard *c : panel->level_cards()) {
        if (c->level_id() != id)
            other_id = c->level_id();
    }
    QVERIFY(other_id > 0);
    QVERIFY(LevelPackage::write_site_id(other_folder, other_id));
    std::optional<LevelData> other_data = LevelData::from_package(other_folder + u"/data.zip"_s);
    QVERIFY(other_data);
    other_data->read_origin();
    QCOMPARE(other_data->site_id, other_id);
    Project other(*other_data);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^Run of level %1 not reported: \\S+"_s.arg(other_id)));
    play_one_run(scene, &other);
    QCOMPARE(reports->pending(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 2, 15000);
    QCOMPARE(answers.at(1).at(0).toLongLong(), other_id);
    QVERIFY(!answers.at(1).at(1).toBool());
    QVERIFY(!_context->messages().visible());

    // Signed out, a run is not told (the site takes accounts' runs only).
    _context->account().clear();
    play_one_run(scene, download);
    QCOMPARE(reports->pending(), 0);
    QCOMPARE(answers.count(), 2);
    QCOMPARE(site_card(id).value(LevelFields::PLAYS).toLongLong(), plays_before + 1);
}

void TestOnlineRuns::a_level_address_opens_its_card()
{
    Main main(*_context);
    main.startup();
    QVERIFY(!main.proj_list()->visible());
    QVariantMap listed;
    QTRY_VERIFY_WITH_TIMEOUT(!(listed = site_card(1)).isEmpty(), 15000);
    const qint64 id = listed.value(u"id"_s).toLongLong();
    QVERIFY(id > 0);
    const QString title = listed.value(u"title"_s).toString();
    QVERIFY(!title.isEmpty());

    // Signed out: the panel asks for the account first, then shows the card.
    main.open_level_link(id);
    QVERIFY(main.proj_list()->visible());
    QVERIFY(!main.start_intf()->visible());
    QVERIFY(!main.glass_menu() || !main.glass_menu()->visible());
    auto *panel = qobject_cast<OnlinePanel *>(main.proj_list()->online_panel());
    QVERIFY(panel);
    QVERIFY(panel->visible());
    QVERIFY(!panel->signed_in());
    QVERIFY(panel->level_cards().isEmpty());
    QVERIFY(sign_up(*panel));
    QTRY_VERIFY_WITH_TIMEOUT(!panel->busy(), 15000);
    QCOMPARE(panel->level_cards().size(), 1);
    QCOMPARE(panel->level_cards().constFirst()->level_id(), id);
    QCOMPARE(panel->level_cards().constFirst()->site_title(), title);

    // Signed in, at once; a level the site does not have: its word, no card.
    main.open_level_link(id + 100000);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->busy(), 15000);
    QVERIFY(panel->level_cards().isEmpty());
    QVERIFY(!panel->status_source().startsWith(u"共 "_s));
    main.open_level_link(id);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->busy() && panel->level_cards().size() == 1, 15000);

    // With a level open, an address waits for nobody: it is dropped.
    panel->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!panel->busy() && panel->level_cards().size() > 1, 15000);
    const qsizetype listed_cards = panel->level_cards().size();
    main.proj_list()->set_is_open_proj(true);
    main.open_level_link(id);
    QVERIFY(!panel->busy());
    QCOMPARE(panel->level_cards().size(), listed_cards);
}

void TestOnlineRuns::a_second_press_takes_the_like_back()
{
    OnlinePanel panel(*_context);
    QVERIFY(sign_up(panel));
    QVERIFY(!panel.level_cards().isEmpty());
    OnlineLevelCard *card = panel.level_cards().constFirst();
    const qint64 id = card->level_id();
    const qint64 likes = card->likes();
    QVERIFY(!card->liked());

    panel.like_pressed(0);
    QTRY_VERIFY_WITH_TIMEOUT(card->liked(), 15000);
    QCOMPARE(card->likes(), likes + 1);
    QCOMPARE(card->like_text(), u"已点赞"_s);
    QCOMPARE(site_card(id).value(LevelFields::LIKES).toLongLong(), likes + 1);
    QVERIFY(site_card(id).value(LevelFields::LIKED).toBool());

    panel.like_pressed(0);
    QTRY_VERIFY_WITH_TIMEOUT(!card->liked(), 15000);
    QCOMPARE(card->likes(), likes);
    QCOMPARE(card->like_text(), u"点赞"_s);
    QCOMPARE(site_card(id).value(LevelFields::LIKES).toLongLong(), likes);
}

QTEST_GUILESS_MAIN(TestOnlineRuns)
#include "tst_online_runs.moc"
