// Moving a site and keeping copies of it, through the program's commands:
// a seeded SQLite site with uploads, covers, purchases, held points,
// collections, sessions, plays and likes migrated into an empty PostgreSQL
// database (a throwaway cluster), then served from there; a backup of a
// SQLite site taken while it is written to; and a PostgreSQL database from
// before plays and likes were kept, brought up to date when a store opens it.

#include "pg_cluster.h"
#include "pg_store.h"
#include "site_api.h"
#include "site_crypto.h"
#include "site_process.h"
#include "site_seed.h"
#include "site_service.h"
#include "sqlite_store.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Runs the site program's migrate and backup commands as child processes, then judges them by exit
// code, by printed text and by the data they leave, read back through the stores or plain SQL. Qt
// Test runs the cases in the order they are declared, and they lean on that: the first starts the
// cluster and fills the source folder and the database, the second aims the same command at both
// again. The backup case needs no PostgreSQL, and the last starts the cluster itself if no earlier
// case did. Most timestamps are handed in as plain numbers, so results do not hang on the clock.
constexpr qint64 DAY = 86400;

struct Run
{
    // Stays -1 when the program cannot be started, crashes or runs past the time limit, so a
    // comparison with 0, 1 or 2 fails in those cases too.
    int code = -1;
    QString output;
};

Run site_command(const QStringList &arguments)
{
    QProcess p;
    // Error output is merged into standard output, so a failing check can print what the command
    // complained of.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(NIMBREL_SITE_BINARY), arguments);
    Run r;
    // Two minutes is the limit. After it the function returns, and destroying the QProcess kills a
    // child that is still running.
    if (p.waitForFinished(120'000) && p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller that
// needs real content has to check for that.
QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the order of the page, so comparing two of these lists checks the ranking and not just
// which levels are present.
QList<qint64> ids_of(const LevelPage &page)
{
    QList<qint64> ids;
    for (const LevelRecord &l : page.levels)
        ids.append(l.id);
    return ids;
}

/// The first value of the first row `sql` gives in the SQLite database `file`.
qint64 sqlite_value(const QString &file, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    // The answer when the file does not open, the statement does not compile or there is no row.
    // The callers expect positive numbers, so a failed query cannot pass for a result.
    qint64 out = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return out;
}

/// Runs `sql` on the PostgreSQL database at `address`; false when it fails.
bool pg_exec(const QString &address, const char *sql)
{
    PGconn *c = PQconnectdb(address.toUtf8().constData());
    bool done = false;
    if (PQstatus(c) == CONNECTION_OK) {
        // Several statements in one string run as a single transaction unless they say otherwise:
        // if one fails, none of them takes effect.
        PGresult *r = PQexec(c, sql);
        // Statements such as DROP end in the first status, a SELECT in the second, so both count
        // as success.
        done = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!done)
            qWarning().noquote() << PQerrorMessage(c);
        PQclear(r);
    }
    // libpq returns a connection object for a failed connection as well, and it has to be released
    // either way.
    PQfinish(c);
    return done;
}

} // namespace

class TstSiteMigrate : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the cases, which hash passwords and digest tokens; if it fails, Qt Test runs
    // none of them.
    void initTestCase() { QVERIFY(SiteCrypto::init()); }
    void migrate_a_site();
    void migrate_refuses_a_site_that_is_there();
    void backup_of_a_running_site();
    void an_older_postgresql_database_gains_plays_and_likes();

private:
    // Null until a case gets past its check for the server programs. The second case reads null as
    // a sign that there is no migrated database to look at.
    std::unique_ptr<PgCluster> _cluster;
    // Shared by the cases, each using subfolders or files of its own name, except that the second
    // case goes back to the first one's folders. Removed with the test object.
    QTemporaryDir _dir;
};

void TstSiteMigrate::migrate_a_site()
{
    if (PgCluster::bin_folder().isEmpty())
        QSKIP("the PostgreSQL server's programs are not installed (/usr/lib/postgresql/15/bin)");
    _cluster = std::make_unique<PgCluster>();
    QString why;
    QVERIFY2(_cluster->start(&why), qPrintable(why));
    QVERIFY(_cluster->create_database(u"moved"_s));

    // A site with something of everything in it.
    const QString from = _dir.path() + u"/sqlite"_s;
    // Begins three days back, so that after the two-day step below the made-up time is still a day
    // behind the real one, which the served program sees at the end.
    qint64 now = QDateTime::currentSecsSinceEpoch() - 3 * DAY;
    QByteArray token;
    qint64 priced = 0;
    // Made once: a package written a second later differs in its zip times.
    const QByteArray priced_package = SiteSeed::example_package(2);
    qint64 held_level = 0;
    qint64 author_id = 0;
    qint64 fan_id = 0;
    qint64 newbie_id = 0;
    const QByteArray cover = file_bytes(QStringLiteral(NIMBREL_SITE_TEST_DATA) + u"/cover.png"_s);
    // The moved cover is compared with these bytes later, and two unreadable files would compare
    // equal as empty arrays.
    QVERIFY(!cover.isEmpty());
    {
        // The block closes this store before the command opens the same folder.
        SqliteStore store;
        QVERIFY(store.open(from));
        QVERIFY(SiteSeed::seed(store, now));
        // The clock captures now by reference, so adding to now moves the service's time as well.
        SiteService service(store, {}, [&now] { return now; });
        const SiteService::SignIn author = service.register_account(u"10.0.0.1"_s, u"作者一号"_s, u"secret-1"_s, {});
        const SiteService::SignIn fan = service.register_account(u"10.0.0.2"_s, u"fan"_s, u"secret-2"_s, {});
        QVERIFY(author.ok() && fan.ok());
        author_id = author.account.id;
        fan_id = fan.account.id;
        // Kept for two later checks: its digest must find the fan's session in the moved database,
        // and the token itself must authorize a download.
        token = fan.token;
        LevelRecord l;
        l.author_id = author_id;
        l.title = u"带封面"_s;
        l.price = 5;
        l.cover_type = u"image/png"_s;
        l.created_at = now;
        // A failed add becomes 0, which the check on both IDs below catches.
        priced = service.add_level(l, priced_package, cover).value_or(0);
        // The same record is reused, so this level also has the author and the price of 5.
        // Clearing the cover type and passing no cover gives the migration a level without one.
        l.title = u"Held"_s;
        l.cover_type.clear();
        held_level = service.add_level(l, SiteSeed::example_package(3), {}).value_or(0);
        QVERIFY(priced > 0 && held_level > 0);
        // One purchase paid (the fan qualifies after a check-in two days
        // on), one held (by an account that does not yet).
        now += 2 * DAY;
        QCOMPARE(service.check_in(*store.account_by_id(fan_id), &SiteApi::reward_for_streak).status,
                 StoreStatus::ok);
        // The account is read again, so the record passed in dates from after the check-in and its
        // reward.
        const PurchaseOutcome paid = service.buy(*store.account_by_id(fan_id), priced);
        QVERIFY(paid.charged && !paid.held);
        const SiteService::SignIn newbie = service.register_account(u"10.0.0.3"_s, u"newbie"_s, u"secret-3"_s, {});
        QVERIFY(newbie.ok());
        newbie_id = newbie.account.id;
        // The newbie's account was made at the present made-up time, so it has no age yet and the
        // purchase is held. These 5 points are what held_for must report for the author after the
        // move.
        QVERIFY(service.buy(newbie.account, held_level).held);
        CollectionRecord c;
        c.owner_id = fan_id;
        c.title = u"收藏"_s;
        c.created_at = now;
        const SiteService::CollectionAnswer made = service.create_collection(c);
        QCOMPARE(service.add_to_collection(fan_id, made.id, priced), StoreStatus::ok);
        // This count is separate from the per-account notes below. One call here and two notes
        // there give a downloads figure of 1 beside two rows in level_downloads.
        QVERIFY(store.count_download(priced));
        // The fan plays the priced level to the end and likes it; the
        // newbie plays it partway and likes the other.
        QVERIFY(store.note_download(fan_id, priced, now));
        QVERIFY(store.note_download(newbie_id, priced, now));
        // Three reports come from two accounts, and level_runs ends up with two rows: the fan's
        // 100 takes the place of the fan's 40. That makes two plays, and one clear, since the
        // newbie stops at 70.
        QCOMPARE(store.report_run(fan_id, priced, 40, now, nullptr), StoreStatus::ok);
        QCOMPARE(store.report_run(fan_id, priced, 100, now + 60, nullptr), StoreStatus::ok);
        QCOMPARE(store.report_run(newbie_id, priced, 70, now + 120, nullptr), StoreStatus::ok);
        QCOMPARE(store.set_like(fan_id, priced, true, nullptr), StoreStatus::ok);
        // The newbie has no noted download of this level, and the like is accepted all the same;
        // reporting a run is stricter, as the check on the author below shows.
        QCOMPARE(store.set_like(newbie_id, held_level, true, nullptr), StoreStatus::ok);
    }

    const QString files = _dir.path() + u"/files"_s;
    const Run run = site_command({u"migrate"_s, u"--from"_s, from, u"--to"_s, _cluster->address(u"moved"_s),
                                  u"--data"_s, files});
    QVERIFY2(run.code == 0, qPrintable(run.output));
    // The three accounts registered above and one that seeding made.
    QVERIFY2(run.output.contains(u"accounts: 4 rows"_s), qPrintable(run.output));
    QVERIFY2(!run.output.contains(u"DIFFERS"_s), qPrintable(run.output));
    QVERIFY2(run.output.contains(u"all match"_s), qPrintable(run.output));
    // Downloads and runs are the fan's and the newbie's on the priced level. The two likes are on
    // different levels, which is why level_counts has a row for both.
    for (const QString &table : {u"level_downloads: 2 rows"_s, u"level_runs: 2 rows"_s, u"level_likes: 2 rows"_s,
                                 u"level_counts: 2 rows"_s})
        QVERIFY2(run.output.contains(table), qPrintable(run.output));

    // What the database holds now, through the store.
    {
        PgStore moved;
        QVERIFY(moved.open(_cluster->address(u"moved"_s), files));
        // The source is opened again beside the copy, so most expected values come from it and
        // need not be written out here.
        SqliteStore source;
        QVERIFY(source.open(from));
        QCOMPARE(moved.stats().accounts, source.stats().accounts);
        QCOMPARE(moved.stats().levels, source.stats().levels);
        QCOMPARE(moved.stats().notices, source.stats().notices);
        // The hash has to arrive unchanged, or the sign-in with the old password at the end would
        // fail.
        QCOMPARE(moved.account_by_id(fan_id)->password_hash, source.account_by_id(fan_id)->password_hash);
        QCOMPARE(moved.account_by_id(fan_id)->points, source.account_by_id(fan_id)->points);
        QCOMPARE(moved.account_by_id(author_id)->points, source.account_by_id(author_id)->points);
        QCOMPARE(moved.held_for(author_id), 5);
        QCOMPARE(moved.bought_levels(fan_id, {priced, held_level}), QSet<qint64>{priced});
        // A held purchase counts as owned, so the newbie's level is listed although its points
        // have not reached the author.
        QCOMPARE(moved.bought_levels(newbie_id, {priced, held_level}), QSet<qint64>{held_level});
        // Sessions are looked up by the digest of the token. The lookup uses the made-up time, the
        // one the session was created under.
        QCOMPARE(moved.account_by_session(SiteCrypto::token_digest(token), now)->id, fan_id);
        QCOMPARE(file_bytes(moved.package_file(priced)), file_bytes(source.package_file(priced)));
        QCOMPARE(file_bytes(moved.cover_file(priced)), cover);
        QCOMPARE(moved.level(priced)->downloads, 1);
        QCOMPARE(moved.collections_of(fan_id).value(0).level_count, 1);
        // The search text is just the last part of one title, so the moved rows must be found by a
        // partial match.
        QCOMPARE(moved.list_levels(u"封面"_s, LevelOrder::newest, 0, 10).total, 1);
        QCOMPARE(moved.meta(u"seeded"_s), source.meta(u"seeded"_s));
        // Plays, clears and likes, and the popular order they make.
        const QHash<qint64, LevelCounts> counts = moved.counts_of({priced, held_level});
        const QHash<qint64, LevelCounts> were = source.counts_of({priced, held_level});
        for (const qint64 id : {priced, held_level}) {
            QCOMPARE(counts.value(id).plays, were.value(id).plays);
            QCOMPARE(counts.value(id).clears, were.value(id).clears);
            QCOMPARE(counts.value(id).likes, were.value(id).likes);
        }
        QCOMPARE(counts.value(priced).plays, 2);
        QCOMPARE(counts.value(priced).clears, 1);
        QCOMPARE(counts.value(priced).likes, 1);
        QCOMPARE(counts.value(held_level).likes, 1);
        QCOMPARE(moved.liked_levels(newbie_id, {priced, held_level}), QSet<qint64>{held_level});
        const QList<BestRun> best = moved.best_runs(priced, 10);
        const QList<BestRun> best_were = source.best_runs(priced, 10);
        QCOMPARE(best.size(), 2);
        QCOMPARE(best_were.size(), 2);
        for (qsizetype i = 0; i < best.size(); ++i) {
            QCOMPARE(best[i].account, best_were[i].account);
            QCOMPARE(best[i].progress, best_were[i].progress);
            // Comparing the time as well shows that the moment of each best run was copied and not
            // set anew by the migration.
            QCOMPARE(best[i].at, best_were[i].at);
        }
        QCOMPARE(best.first().account, u"fan"_s);
        const LevelPage hot = moved.list_levels(QString(), LevelOrder::hot, 0, 50);
        QCOMPARE(ids_of(hot), ids_of(source.list_levels(QString(), LevelOrder::hot, 0, 50)));
        // The priced level has two plays, a clear and a like against the other's single like, so
        // it leads the popular order.
        QCOMPARE(hot.levels.value(0).id, priced);
        // And they go on from there: the copied downloads let their
        // accounts report, a replay counts no further, a second like of
        // the same account is refused.
        int kept = -1;
        // Raises the newbie's best from 70 to 100. Plays stay at 2, as the account had played
        // already, while clears go from 1 to 2.
        QCOMPARE(moved.report_run(newbie_id, priced, 100, now + 300, &kept), StoreStatus::ok);
        QCOMPARE(kept, 100);
        QCOMPARE(moved.report_run(fan_id, priced, 100, now + 300, nullptr), StoreStatus::ok);
        // The author has no noted download of the level, and without one a run is not accepted,
        // not even from the level's own author.
        QCOMPARE(moved.report_run(author_id, priced, 100, now + 300, nullptr), StoreStatus::forbidden);
        QCOMPARE(moved.set_like(fan_id, priced, true, nullptr), StoreStatus::conflict);
        QCOMPARE(moved.counts_of({priced}).value(priced).plays, 2);
        QCOMPARE(moved.counts_of({priced}).value(priced).clears, 2);
        QCOMPARE(moved.counts_of({priced}).value(priced).likes, 1);
        // New rows get IDs past the copied ones.
        LevelRecord l;
        l.author_id = author_id;
        l.title = u"after"_s;
        l.created_at = now;
        // held_level was the last level added before the move. Inserting rows with given IDs does
        // not advance a PostgreSQL sequence by itself, so this catches a migration that leaves the
        // numbering behind.
        QVERIFY(moved.add_level(l, SiteSeed::example_package(1), {}).value_or(0) > held_level);
    }

    // Served from there: the old password signs in, the old token downloads.
    SiteProcess site;
    site.start(QStringLiteral(NIMBREL_SITE_BINARY), {u"--db"_s, _cluster->address(u"moved"_s), u"--data"_s, files});
    QVERIFY2(site.wait_serving(), qPrintable(site.log()));
    httplib::Client client("127.0.0.1", site.port());
    const std::string login = QJsonDocument(QJsonObject{{u"action"_s, u"login"_s}, {u"account"_s, u"fan"_s},
                                                        {u"password"_s, u"secret-2"_s}})
                                  .toJson(QJsonDocument::Compact)
                                  .toStdString();
    const httplib::Result signed_in = client.Post("/api/auth.php", login, "application/json");
    QVERIFY(signed_in);
    QCOMPARE(signed_in->status, 200);
    // The level costs points, so this needs the fan's session and the fan's purchase to have been
    // moved along with the package.
    const httplib::Result got = client.Get(("/api/level/?action=download&id=" + std::to_string(priced)).c_str(),
                                           {{"Authorization", "Bearer " + token.toStdString()}});
    QVERIFY(got);
    QCOMPARE(got->status, 200);
    QCOMPARE(QByteArray::fromStdString(got->body), priced_package);
    site.stop();
}

void TstSiteMigrate::migrate_refuses_a_site_that_is_there()
{
    if (!_cluster)
        QSKIP("needs the database of the migration case");
    const Run again = site_command({u"migrate"_s, u"--from"_s, _dir.path() + u"/sqlite"_s, u"--to"_s,
                                    _cluster->address(u"moved"_s), u"--data"_s, _dir.path() + u"/files"_s});
    // Exit code 1 means the command was understood but refused or failed; 2, as below, means the
    // arguments were incomplete.
    QCOMPARE(again.code, 1);
    QVERIFY2(again.output.contains(u"holds a site already"_s), qPrintable(again.output));
    // The target is left out here.
    const Run lacking = site_command({u"migrate"_s, u"--from"_s, _dir.path() + u"/sqlite"_s});
    QCOMPARE(lacking.code, 2);
}

void TstSiteMigrate::backup_of_a_running_site()
{
    const QString folder = _dir.path() + u"/live"_s;
    SqliteStore store;
    QVERIFY(store.open(folder));
    QVERIFY(SiteSeed::seed(store, 1000));
    // A play, a clear and a like, which the copy keeps.
    AccountRecord player;
    player.name = u"player"_s;
    player.created_at = 1000;
    QCOMPARE(store.create_account(player, &player.id), StoreStatus::ok);
    // The store holds just the seeded levels at this point, so the newest of them is as good as
    // any for the counts.
    const qint64 played = store.list_levels(QString(), LevelOrder::newest, 0, 1).levels.value(0).id;
    QVERIFY(played > 0);
    QVERIFY(store.note_download(player.id, played, 1000));
    QCOMPARE(store.report_run(player.id, played, 100, 1001, nullptr), StoreStatus::ok);
    QCOMPARE(store.set_like(player.id, played, true, nullptr), StoreStatus::ok);
    // Writes go on while the copy is taken.
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    // The main thread leaves the store alone until this one is joined. The backup command reads
    // the same folder from a process of its own.
    std::thread writer([&] {
        int i = 0;
        while (!stop) {
            NoticeRecord n;
            n.title = u"notice %1"_s.arg(++i);
            // Long bodies make the database grow quickly, so pages are being added while the copy
            // is under way.
            n.body = u"x"_s.repeated(2000);
            n.author = u"t"_s;
            // Counts just the notices that were stored, which makes written a true lower bound for
            // what the copy must hold.
            if (store.add_notice(n))
                ++written;
        }
    });
    while (written < 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const QString file = _dir.path() + u"/copy.db"_s;
    const Run run = site_command({u"backup"_s, folder, file});
    // The writer is stopped and joined before the result is checked: a failing check returns from
    // the function, and destroying a thread that is still joinable ends the whole program.
    stop = true;
    writer.join();
    QVERIFY2(run.code == 0, qPrintable(run.output));

    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    // Readable and writable by the owner alone, as the copy holds password hashes and sessions.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    // The copy has to be complete as one file, with no write-ahead log left beside it that would
    // have to travel along.
    QVERIFY(!QFile::exists(file + u"-wal"_s));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *st_check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st_check, nullptr);
    QCOMPARE(sqlite3_step(st_check), SQLITE_ROW);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st_check, 0))), QByteArray("ok"));
    sqlite3_finalize(st_check);
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM notices", -1, &count, nullptr);
    QCOMPARE(sqlite3_step(count), SQLITE_ROW);
    const qint64 copied = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    // At least what was there when it began, at most what was there at the end.
    QVERIFY2(copied >= 50 && copied <= store.stats().notices, qPrintable(QString::number(copied)));
    // Packs three counts into one number: 1 play + 10 * 1 clear + 100 * 1 like = 111. A second
    // play would give 112, a lost like 11.
    QCOMPARE(sqlite_value(file, "SELECT plays + 10 * clears + 100 * likes FROM level_counts"), 111);
    QCOMPARE(sqlite_value(file, "SELECT COUNT(*) FROM level_runs"), 1);
    QCOMPARE(sqlite_value(file, "SELECT COUNT(*) FROM level_downloads"), 1);
    // The stored score behind the popular order must be copied too: 1 plus one like's weight, and
    // for exactly one level.
    QCOMPARE(sqlite_value(file, "SELECT COUNT(*) FROM levels WHERE score = 1 + " + QByteArray::number(LIKE_WEIGHT)), 1);

    // A source folder without a site is a failure, code 1; a missing destination is a usage error,
    // code 2.
    QCOMPARE(site_command({u"backup"_s, _dir.path() + u"/nothing"_s, file}).code, 1);
    QCOMPARE(site_command({u"backup"_s, folder}).code, 2);
}

void TstSiteMigrate::an_older_postgresql_database_gains_plays_and_likes()
{
    if (PgCluster::bin_folder().isEmpty())
        QSKIP("the PostgreSQL server's programs are not installed (/usr/lib/postgresql/15/bin)");
    // Lets this case run by itself, when the migration case was not selected.
    if (!_cluster) {
        _cluster = std::make_unique<PgCluster>();
        QString why;
        QVERIFY2(_cluster->start(&why), qPrintable(why));
    }
    QVERIFY(_cluster->create_database(u"older"_s));
    const QString address = _cluster->address(u"older"_s);
    const QString files = _dir.path() + u"/older-files"_s;
    qint64 player_id = 0;
    qint64 level = 0;
    qint64 quiet = 0;
    {
        // Closed at the end of the block, so no connection of this store is open while its tables
        // are dropped.
        PgStore store;
        QVERIFY(store.open(address, files));
        AccountRecord a;
        a.name = u"player"_s;
        a.created_at = 1000;
        QCOMPARE(store.create_account(a, &player_id), StoreStatus::ok);
        LevelRecord l;
        l.author_id = player_id;
        l.title = u"Old road"_s;
        l.created_at = 1000;
        level = store.add_level(l, SiteSeed::example_package(1), {}).value_or(0);
        l.title = u"Quiet road"_s;
        quiet = store.add_level(l, SiteSeed::example_package(2), {}).value_or(0);
        QVERIFY(level > 0 && quiet > level);
    }
    // The database as it was before plays and likes were kept.
    QVERIFY(pg_exec(address, "DROP TABLE level_counts, level_likes, level_runs, level_downloads; "
                             "DROP INDEX levels_score; ALTER TABLE levels DROP COLUMN score"));
    // Makes sure the column is really gone, as otherwise opening the store would have nothing to
    // add. The failure is expected and leaves a warning in the test log.
    QVERIFY(!pg_exec(address, "SELECT score FROM levels"));

    PgStore store;
    // Opening is the step that has to put back the four tables, the column and its index; the
    // calls after it depend on them.
    QVERIFY(store.open(address, files));
    QVERIFY(store.note_download(player_id, level, 1000));
    QCOMPARE(store.report_run(player_id, level, 100, 1001, nullptr), StoreStatus::ok);
    QCOMPARE(store.set_like(player_id, level, true, nullptr), StoreStatus::ok);
    const LevelCounts counts = store.counts_of({level}).value(level);
    QCOMPARE(counts.plays, 1);
    QCOMPARE(counts.clears, 1);
    QCOMPARE(counts.likes, 1);
    // Both levels were created at the same time, so the play and the like are what puts the first
    // one ahead. The quiet level must still be listed, although nothing was ever counted for it.
    QCOMPARE(ids_of(store.list_levels(QString(), LevelOrder::hot, 0, 10)), (QList<qint64>{level, quiet}));
    QCOMPARE(store.level(level)->title, u"Old road"_s);
    // Opened once more, with everything there already, nothing changes.
    PgStore again;
    // The first store is still open here, so the check for missing tables runs beside a live
    // connection.
    QVERIFY(again.open(address, files));
    QCOMPARE(again.counts_of({level}).value(level).likes, 1);
}

QTEST_GUILESS_MAIN(TstSiteMigrate)
#include "tst_site_migrate.moc"
