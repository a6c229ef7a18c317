// The site on PostgreSQL with 1, 2 and 4 instances behind nginx, and the
// PostgreSQL store against the SQLite one on a single instance, all in one
// run against the real programs on loopback.
//
//   bench_site_instances [--clients C] [--seconds S] [--levels N] [--db-connections K]
//
// Each phase drives C clients (a thread and a keep-alive connection each)
// for S seconds with a mixed load: listings 45 %, downloads 20 %, searches
// 15 %, notices 5 %, the home page 5 %, the own profile 5 %, purchases 3 %,
// check-ins 2 %. Printed: requests per second, p50 and p99 (all requests,
// and the reads alone), errors; then the ratios 2 instances ÷ 1 on reads
// (the baseline is the 1-instance phase of the same run) and PostgreSQL ÷
// SQLite on one instance.

#include "load_figures.h"
#include "nginx_front.h"
#include "pg_cluster.h"
#include "pg_store.h"
#include "site_crypto.h"
#include "site_process.h"
#include "site_seed.h"
#include "sqlite_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using load_figures::arg_value;
using load_figures::percentile;

namespace {

// The check-in counter in drive wraps at this number, so in one phase the first 400 check-ins go
// to 400 different accounts.
constexpr int ACCOUNTS = 400;

// Filled by drive from the tallies its client threads keep, so nothing reads it before those
// threads have been joined.
struct Figures
{
    // Wall time from before the first thread starts until the last one has ended, so it runs a
    // little past the requested seconds.
    double seconds = 0;
    // Equal to the size of all_ms, so failed requests count here and in the requests per second
    // too.
    qint64 requests = 0;
    qint64 errors = 0;
    std::vector<double> all_ms;
    // A subset of all_ms: the requests whose roll was below 95, which leaves out purchases and
    // check-ins.
    std::vector<double> read_ms;
};

/// What a filled store holds for the load to use.
struct Filled
{
    // The plain tokens, which exist only here: the store is given their digests.
    std::vector<std::string> tokens; ///< a session of each account
    std::vector<qint64> free_levels; ///< anyone downloads these
    std::vector<qint64> priced_levels;
};

/// Fills a store with accounts (a session each) and levels, half of them free.
Filled fill(SiteStore &store, int levels)
{
    Filled out;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::vector<qint64> ids;
    for (int i = 0; i < ACCOUNTS; ++i) {
        AccountRecord a;
        a.name = u"player%1"_s.arg(i);
        // Prices run from 1 to 5, so a million points pay for at least 200,000 purchases and no
        // buyer runs dry during the load.
        a.points = 1'000'000;
        a.created_at = now - 10 * 86400;
        a.name_key = a.name_shape = a.name;
        // The new id lands in a.id, which the session below and the list of authors need.
        store.create_account(a, &a.id);
        const QByteArray token = SiteCrypto::new_token();
        const QByteArray digest = SiteCrypto::token_digest(token);
        // The session lasts a day from now, far longer than the phases that use the token.
        store.transact([&](StoreTransaction &tx) { return tx.add_session(a.id, digest, now + 86400); });
        out.tokens.push_back(token.toStdString());
        ids.push_back(a.id);
    }
    // One package serves every level, so downloads differ by id but not by size.
    const QByteArray package = SiteSeed::example_package(2);
    const QStringList words{u"星空"_s, u"跑酷"_s, u"Dawn"_s, u"雪山"_s, u"流星"_s, u"Night"_s, u"速度"_s};
    for (int i = 0; i < levels; ++i) {
        LevelRecord l;
        l.author_id = ids[size_t(i) % ids.size()];
        // The first word changes with each level and the second after every seven: level 9 takes
        // words 2 and 1 and ends in 9. The pairs repeat after 49 levels, and the number keeps each
        // title different.
        l.title = words[i % words.size()] + u' ' + words[(i / 7) % words.size()] + u' ' + QString::number(i);
        // Even levels are free and odd ones cost 1 to 5: level 3 costs 1 + 3 = 4, level 5 costs 1
        // + 0 = 1.
        l.price = i % 2 ? 1 + i % 5 : 0;
        l.difficulty = 3;
        l.created_at = now;
        const qint64 id = store.add_level(l, package, {}).value_or(0);
        (l.price ? out.priced_levels : out.free_levels).push_back(id);
    }
    return out;
}

// Each thread has its own connection, random numbers and tallies, and shares only the stop flag,
// the check-in counter and, at its end, the result. The lists in filled must not be empty, as
// their sizes are used as divisors; that takes at least two levels, one free and one priced.
Figures drive(int port, int clients, int seconds, const Filled &filled)
{
    const std::vector<std::string> &tokens = filled.tokens;
    Figures out;
    std::mutex mutex;
    std::atomic<bool> stop = false;
    // Starts from 0 in each phase, so later phases on the same database meet accounts that have
    // already checked in.
    std::atomic<int> next_checkin = 0;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            // A request that gets no answer ends as an error after 30 seconds instead of holding
            // up the join below.
            c.set_read_timeout(30, 0);
            // The seed depends on the thread's index alone, so client 1 starts from 7920 in each
            // phase and draws the same sequence of requests.
            std::mt19937 random(unsigned(t) * 7919u + 1);
            std::vector<double> all, reads;
            qint64 errors = 0;
            while (!stop) {
                // The thresholds below are running sums of the shares: a roll of 70 falls between
                // 65 and 80 and searches, 96 buys, and 98 or 99 checks in.
                const int roll = int(random() % 100);
                const std::string &token = tokens[random() % tokens.size()];
                const httplib::Headers auth{{"Authorization", "Bearer " + token}};
                // Both level ids are drawn whatever the roll, before the clock starts, so picking
                // them adds nothing to the measured time.
                const std::string free_level =
                    std::to_string(filled.free_levels[random() % filled.free_levels.size()]);
                const std::string priced_level =
                    std::to_string(filled.priced_levels[random() % filled.priced_levels.size()]);
                const auto t0 = std::chrono::steady_clock::now();
                bool read = roll < 95;
                const auto request = [&]() -> httplib::Result {
                    if (roll < 45)
                        return c.Get(("/api/client.php?action=list&sort=new&page=" + std::to_string(1 + random() % 20)).c_str());
                    if (roll < 65)
                        return c.Get(("/api/level/?action=download&id=" + free_level).c_str(), auth);
                    if (roll < 80) {
                        // Already percent-encoded, because the text goes into the URL as it is.
                        static const char *const queries[] = {"%E6%98%9F", "%E8%B7%91%E9%85%B7", "dawn", "night%201",
                                                              "%E9%9B%AA"};
                        return c.Get(
                            (std::string("/api/client.php?action=list&page=1&sort=new&q=") + queries[random() % 5]).c_str());
                    }
                    if (roll < 85)
                        return c.Get("/api/client.php?action=notices");
                    if (roll < 90)
                        return c.Get("/");
                    if (roll < 95)
                        return c.Get("/api/client.php?action=me", auth);
                    if (roll < 98)
                        return c.Post("/api/client.php?action=buy", auth, "{\"id\":" + priced_level + "}", "application/json");
                    // Takes the accounts in turn instead of the random token above, which would
                    // soon hit accounts that have checked in already.
                    const httplib::Headers fresh{
                        {"Authorization", "Bearer " + tokens[size_t(next_checkin++) % tokens.size()]}};
                    return c.Post("/api/checkin.php", fresh, "{}", "application/json");
                };
                const httplib::Result r = request();
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                // A second check-in the same day (409) is an answer, not an error.
                if (!r || (r->status != 200 && r->status != 409))
                    ++errors;
                // A failed request leaves its time here as well, so a timeout shows in p99 and not
                // just in the error count.
                all.push_back(ms);
                if (read)
                    reads.push_back(ms);
            }
            // The one time a thread takes the lock, so the clients do not wait for each other
            // while the load is measured.
            std::lock_guard lock(mutex);
            out.all_ms.insert(out.all_ms.end(), all.begin(), all.end());
            out.read_ms.insert(out.read_ms.end(), reads.begin(), reads.end());
            out.errors += errors;
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Looked at between requests only: a request already sent is finished and counted.
    stop = true;
    for (std::thread &t : threads)
        t.join();
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out.requests = qint64(out.all_ms.size());
    return out;
}

// The figure the closing ratios are built on. It divides by the phase's own measured time, as
// phases do not last equally long.
double reads_per_second(const Figures &f)
{
    return double(f.read_ms.size()) / f.seconds;
}

void print(const char *name, const Figures &f)
{
    std::printf("%-28s %8.0f req/s  p50 %6.2f ms  p99 %7.2f ms | reads %8.0f/s p50 %6.2f p99 %7.2f | errors %lld\n",
                name, double(f.requests) / f.seconds, percentile(f.all_ms, 50), percentile(f.all_ms, 99),
                reads_per_second(f), percentile(f.read_ms, 50), percentile(f.read_ms, 99),
                static_cast<long long>(f.errors));
    // Brings each phase's line out as soon as it is ready, even when the output goes to a pipe or
    // a file.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int clients = arg_value(args, u"--clients"_s, 200);
    const int seconds = arg_value(args, u"--seconds"_s, 8);
    const int levels = arg_value(args, u"--levels"_s, 2000);
    const int connections = arg_value(args, u"--db-connections"_s, 8);
    // Comes before fill, which makes its tokens and digests with SiteCrypto.
    if (!SiteCrypto::init())
        return 1;
    // Declared first in main, so it outlives the store and all the site processes that use its
    // database.
    PgCluster cluster;
    QString why;
    if (!cluster.start(&why) || !cluster.create_database(u"bench"_s)) {
        std::fprintf(stderr, "no PostgreSQL cluster: %s\n", qPrintable(why));
        return 1;
    }
    // The package folder of the PostgreSQL phases: the store below writes the levels there, and
    // each instance gets the same path as its data folder.
    QTemporaryDir files;
    const QString db = cluster.address(u"bench"_s);
    Filled pg_filled;
    {
        // The block ends this store before the first site process opens the same database.
        PgStore store;
        if (!store.open(db, files.path(), &why) || !SiteSeed::seed(store, QDateTime::currentSecsSinceEpoch())) {
            std::fprintf(stderr, "cannot fill the database: %s\n", qPrintable(why));
            return 1;
        }
        pg_filled = fill(store, levels);
    }
    std::printf("%d clients, %d s a phase, %d levels, %d accounts, %d database connections an instance\n", clients,
                seconds, levels, ACCOUNTS, connections);

    // Starts n instances on the one database and package folder, told apart by their instance
    // name, and appends them and their ports to the caller's lists. On failure those already
    // started stay in the caller's list, which owns them.
    const auto instances = [&](int n, std::vector<std::unique_ptr<SiteProcess>> &sites, QList<int> &ports) {
        for (int i = 0; i < n; ++i) {
            auto s = std::make_unique<SiteProcess>();
            s->start(QStringLiteral(NIMBREL_SITE_BINARY),
                     {u"--db"_s, db, u"--data"_s, files.path(), u"--instance"_s, u"bench%1"_s.arg(i),
                      u"--trusted-proxy"_s, u"127.0.0.1"_s, u"--max-connections-per-address"_s, u"0"_s,
                      u"--db-connections"_s, QString::number(connections)});
            if (!s->wait_serving())
                return false;
            // The port is read once the site is serving, and before the pointer is moved away in
            // the next line.
            ports << s->port();
            sites.push_back(std::move(s));
        }
        return true;
    };

    Figures by_count[3];
    // Position k here matches by_count[k]; the ratios at the end rely on 1, 2 and 4 being at 0, 1
    // and 2.
    const int counts[3] = {1, 2, 4};
    for (int k = 0; k < 3; ++k) {
        // Declared before the front, so nginx is torn down before the instances behind it, and all
        // of them before the next round starts its own.
        std::vector<std::unique_ptr<SiteProcess>> sites;
        QList<int> ports;
        NginxFront front;
        // The order matters: the list of ports nginx is given is complete only after the instances
        // have started.
        if (!instances(counts[k], sites, ports)
            || !front.start(QStringLiteral(NIMBREL_DEPLOY_NGINX), ports, &why)) {
            std::fprintf(stderr, "cannot start %d instances behind nginx: %s\n", counts[k], qPrintable(why));
            return 1;
        }
        // The phases share one database, so each starts with the purchases and check-ins of those
        // before it.
        by_count[k] = drive(front.port(), clients, seconds, pg_filled);
        print(qPrintable(u"postgresql, %1 behind nginx"_s.arg(counts[k])), by_count[k]);
    }

    // One instance, no nginx: the PostgreSQL store against the SQLite one.
    Figures pg_alone;
    {
        std::vector<std::unique_ptr<SiteProcess>> sites;
        QList<int> ports;
        if (!instances(1, sites, ports))
            return 1;
        pg_alone = drive(ports[0], clients, seconds, pg_filled);
        print("postgresql, 1, direct", pg_alone);
    }
    Figures sqlite_alone;
    {
        // Declared outside the inner block, so the folder outlives first the store that fills it
        // and then the site that serves it.
        QTemporaryDir dir;
        // Tokens and level ids belong to the store that made them, so this phase cannot use
        // pg_filled.
        Filled filled;
        {
            SqliteStore store;
            if (!store.open(dir.path()) || !SiteSeed::seed(store, QDateTime::currentSecsSinceEpoch()))
                return 1;
            filled = fill(store, levels);
        }
        SiteProcess site;
        // Without a database address the site keeps its data in the given folder, the one just
        // filled.
        site.start(QStringLiteral(NIMBREL_SITE_BINARY),
                   {u"--data"_s, dir.path(), u"--max-connections-per-address"_s, u"0"_s});
        if (!site.wait_serving())
            return 1;
        sqlite_alone = drive(site.port(), clients, seconds, filled);
        print("sqlite, 1, direct", sqlite_alone);
    }
    // With 2000 reads a second on one instance and 3000 on two, the first ratio is 1.50. The goal
    // is printed for the reader; the exit status does not depend on it.
    std::printf("reads, 2 instances / 1: %.2f (goal >= 1.5); 4 / 1: %.2f\n",
                reads_per_second(by_count[1]) / reads_per_second(by_count[0]),
                reads_per_second(by_count[2]) / reads_per_second(by_count[0]));
    std::printf("one instance, PostgreSQL / SQLite: %.2f on all requests, %.2f on reads\n",
                (double(pg_alone.requests) / pg_alone.seconds) / (double(sqlite_alone.requests) / sqlite_alone.seconds),
                reads_per_second(pg_alone) / reads_per_second(sqlite_alone));
    return 0;
}
