// Two nimbrel-site programs on one PostgreSQL database, as behind a load
// balancer: started at once on an empty database they seed it once, and
// purchases and check-ins sent to both at once count once. The database
// is a throwaway cluster in a temporary folder.

#include "pg_cluster.h"
#include "pg_store.h"
#include "site_crypto.h"
#include "in_parallel.h"
#include "site_process.h"
#include "site_seed.h"
#include "sqlite_store.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A status of 0 means that no HTTP response came back at all, so it matches none of the codes the
// cases count.
struct Answer
{
    int status = 0;
    QJsonObject json;
};

// Makes a client for each call, so the threads of in_parallel() share no connection. A body that
// is not a JSON object gives an empty `json`, whose values then read as false.
Answer post(int port, const std::string &path, const QByteArray &token, const QJsonObject &body = {})
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    const httplib::Headers headers{{"Authorization", "Bearer " + token.toStdString()}};
    const httplib::Result r = client.Post(("/api/" + path).c_str(), headers,
                                            QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                                            "application/json");
    if (!r)
        return {};
    return {r->status, QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object()};
}


} // namespace

// initTestCase() starts the cluster, then both sites, then opens `_store` on the same database.
// The cases prepare accounts and levels directly through `_store`, send requests to both sites
// over HTTP, and read the outcome back through `_store`. Qt Test runs the slots in the order they
// are declared, and seeded_once() relies on that: the later cases add accounts and a level, which
// would upset its counts.
class TstSiteInstances : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips every case of the class.
        if (PgCluster::bin_folder().isEmpty())
            QSKIP("the PostgreSQL server's programs are not installed (/usr/lib/postgresql/15/bin)");
        QVERIFY(SiteCrypto::init());
        QString why;
        QVERIFY2(_cluster.start(&why), qPrintable(why));
        QVERIFY(_cluster.create_database(u"shared"_s));
        QVERIFY(_files.isValid());
        // Both at once, on an empty database.
        for (int i = 0; i < 2; ++i) {
            _sites[i].start(QStringLiteral(NIMBREL_SITE_BINARY),
                            {u"--db"_s, _cluster.address(u"shared"_s), u"--data"_s, _files.path(), u"--instance"_s,
                             u"site%1"_s.arg(i)});
        }
        // Waiting starts only after both programs have been launched. Waiting inside the loop
        // above would let site0 finish seeding before site1 began, and the race this test is about
        // would not happen.
        for (SiteProcess &site : _sites)
            QVERIFY2(site.wait_serving(), qPrintable(site.log()));
        // Opened last, so that the test's own connection takes no part in setting up the empty
        // database.
        QVERIFY(_store.open(_cluster.address(u"shared"_s), _files.path(), &why));
    }

    void seeded_once()
    {
        // What one seeding makes, on a store of its own.
        QTemporaryDir alone;
        // The expected counts come from seeding a separate store once, so they follow the seed
        // data when it changes. A second seeding of the shared database would show up as higher
        // counts.
        SqliteStore reference;
        QVERIFY(reference.open(alone.path()));
        QVERIFY(SiteSeed::seed(reference, 1));
        const SiteStats once = reference.stats();
        // Guards the comparisons below, which would also hold between two empty stores.
        QVERIFY(once.levels > 0);
        const SiteStats stats = _store.stats();
        QCOMPARE(stats.accounts, once.accounts);
        QCOMPARE(stats.levels, once.levels);
        QCOMPARE(stats.notices, once.notices);
        // Each instance has a temporary folder of its own.
        QVERIFY(QFileInfo(_files.path() + u"/tmp/site0"_s).isDir());
        QVERIFY(QFileInfo(_files.path() + u"/tmp/site1"_s).isDir());
    }

    void purchases_over_both_charge_once()
    {
        const AccountRecord author = account(u"author"_s);
        const AccountRecord buyer = account(u"buyer"_s);
        // One token serves for both sites, as they look sessions up in the same database.
        const QByteArray token = session(buyer);
        LevelRecord level;
        level.author_id = author.id;
        level.title = u"两边都卖"_s;
        level.price = 7;
        level.created_at = QDateTime::currentSecsSinceEpoch();
        const std::optional<qint64> id = _store.add_level(level, SiteSeed::example_package(1), {});
        QVERIFY(id);

        std::atomic<int> charged = 0;
        std::atomic<int> answered = 0;
        in_parallel(50, [&](int i) {
            // Even numbers go to site0 and odd ones to site1, 25 requests each, all for the same
            // buyer and level.
            const Answer a = post(_sites[i % 2].port(), "client.php?action=buy", token, {{u"id"_s, *id}});
            if (a.status == 200)
                ++answered;
            if (a.json.value(u"charged"_s).toBool())
                ++charged;
        });
        // Repeated purchases are still answered with 200; only the `charged` flag tells the one
        // that paid from the other 49.
        QCOMPARE(answered.load(), 50);
        QCOMPARE(charged.load(), 1);
        // The buyer started with 100 points and paid 7 once: 93. A second charge would leave 86.
        QCOMPARE(_store.account_by_id(buyer.id)->points, 93);
        // The price may be in the author's balance or still held for them, so the sum is compared:
        // 100 + 7 = 107 in either case.
        QCOMPARE(_store.account_by_id(author.id)->points + _store.held_for(author.id), 107);
    }

    void check_ins_over_both_give_one()
    {
        const AccountRecord a = account(u"daily"_s);
        const QByteArray token = session(a);
        std::atomic<int> given = 0;
        std::atomic<int> refused = 0;
        in_parallel(50, [&](int i) {
            const Answer answer = post(_sites[i % 2].port(), "checkin.php", token);
            if (answer.status == 200)
                ++given;
            else if (answer.status == 409)
                ++refused;
        });
        QCOMPARE(given.load(), 1);
        // With the one success this makes 50, so no request was lost or failed in some other way.
        QCOMPARE(refused.load(), 49);
        const AccountRecord after = *_store.account_by_id(a.id);
        QCOMPARE(after.total_days, 1);
        // The size of the reward is left open here; the account began with 100, so anything above
        // shows that it was paid.
        QVERIFY(after.points > 100);
    }

    void cleanupTestCase()
    {
        // Runs after a skipped or failed set-up too, where stop() returns at once for a site that
        // is not running.
        for (SiteProcess &site : _sites)
            site.stop();
    }

private:
    AccountRecord account(const QString &name)
    {
        AccountRecord a;
        a.name = name;
        a.points = 100;
        a.created_at = QDateTime::currentSecsSinceEpoch();
        a.name_key = name;
        a.name_shape = name;
        // The store writes the new id into the record itself, so the caller gets back an account
        // it can use for sessions and look-ups. The 100 points set above are the base of the sums
        // in the cases.
        _store.create_account(a, &a.id);
        return a;
    }
    // The store gets only the digest, valid for an hour, while the plain token is returned for the
    // Authorization header.
    QByteArray session(const AccountRecord &a)
    {
        const QByteArray token = SiteCrypto::new_token();
        const QByteArray digest = SiteCrypto::token_digest(token);
        _store.transact([&](StoreTransaction &tx) {
            return tx.add_session(a.id, digest, QDateTime::currentSecsSinceEpoch() + 3600);
        });
        return token;
    }

    // Members are destroyed in reverse order: the store closes and the sites end before the shared
    // folder is removed, and the cluster goes last. Moving `_cluster` down would stop the server
    // under programs still using it.
    PgCluster _cluster;
    QTemporaryDir _files;
    SiteProcess _sites[2];
    PgStore _store;
};

QTEST_GUILESS_MAIN(TstSiteInstances)
#include "tst_site_instances.moc"
