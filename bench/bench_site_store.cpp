// The site's store and rules under load, in one run against baselines of
// the same run: a site of 100,000 levels and 5,000 accounts (written
// straight into a fresh database, whose search index is then built as for
// an older database), served on loopback by the site in a second process
// of this program and driven by many client threads in this one, each
// request on a new connection.
//
//   bench_site_store [--levels N] [--clients C] [--seconds S] [--search-rate R] [--client-cores K]
//
// The client threads run on the last K of the allowed cores (a third by
// default); the site runs on the others, in a session of its own (Linux
// shares the cores out between sessions first, so the clients cannot take
// the site's share). Each phase prints the CPU each side used and, per kind
// of thread, the time it ran and the time it was ready but waited for a
// core, so a load that starves itself, or a machine that starves both,
// shows.
//
// Phases, each printed as requests/s and latency percentiles:
//   search      distinct queries of 3 to 6 characters (the cache cannot
//               help), against the plain LIKE scan of the same data as the
//               baseline (store calls, single thread); back to back from C
//               clients and from 16, then at R requests/s in all from C
//               clients on a fixed schedule (timed from each request's turn);
//   listing     pages of the newest and the popular order;
//   mixed       listing 45 %, downloads 20 %, covers 10 %, notices, home
//               page and account 15 %, buys 3 %, check-ins 2 %, uploads 1 %,
//               sign-ins 0.5 %, searches for the other 3.5 %; buys and
//               check-ins must stay within 100 ms at p99 with no errors;
//   sign-in     the time of a sign-in for the site's own account (no
//               password), a made-up name and a real one, each against a
//               wrong password: the three must cost alike.
// The writer's commits are counted in the mixed phase, so the grouping of
// writes shows as writes per commit.

#include "load_figures.h"

#include "format/upload_rules.h"
#include "site_crypto.h"
#include "site_seed.h"
#include "site_server.h"
#include "site_service.h"
#include "sqlite_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

const char *const WORDS[] = {"sky",   "road",  "jump",  "fall",  "river", "stone", "night", "neon",  "storm",
                             "cloud", "speed", "pixel", "ghost", "lava",  "frost", "maze",  "drift", "echo",
                             "跳板",  "悬崖",  "小径",  "星空",  "极速",  "迷宫",  "彩虹",  "冰川",  "火山"};
constexpr int WORD_COUNT = int(sizeof WORDS / sizeof *WORDS);
constexpr int ACCOUNTS = 5000;
constexpr int FILED_LEVELS = 200; ///< levels with a package and a cover on disk (free ones)

using load_figures::arg_value;
using load_figures::percentile;

std::string token_of(int account)
{
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%064x", account + 1);
    return buffer;
}

std::string percent_encoded(const std::string &text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

/// Accounts, sessions and levels written straight into the database: the
/// site would take minutes to hash 5,000 passwords and to store 100,000
/// packages one by one, and none of that is what is measured.
bool fill(const QString &folder, int levels, const QByteArray &package, const QByteArray &cover, qint64 now)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(folder + u"/site.db"_s).constData(), &db) != SQLITE_OK)
        return false;
    const QByteArray hash = SiteCrypto::hash_password("bench-password");
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *account = nullptr;
    sqlite3_stmt *session = nullptr;
    sqlite3_stmt *level = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO accounts(name, password_hash, points, created_at, name_key, name_shape) "
                           "VALUES(?1, ?2, 1000000, ?3, ?1, ?1)", -1, &account, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO sessions(token_hash, account_id, expires_at) VALUES(?1, ?2, ?3)", -1,
                       &session, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO levels(author_id, title, description, version_tag, price, size, "
                           "difficulty, cover_type, created_at, downloads) VALUES(?1, ?2, '', '', ?3, ?4, 1.0, ?5, ?6, ?7)",
                       -1, &level, nullptr);
    std::mt19937 random(7);
    for (int i = 0; ok && i < ACCOUNTS; ++i) {
        const std::string name = "player" + std::to_string(i);
        sqlite3_bind_text(account, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(account, 2, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
        // Two days old and checked in never: buys are held, the common case
        // of a new site; a day old is what a check-in needs to release them.
        sqlite3_bind_int64(account, 3, now - 2 * 86400);
        ok = sqlite3_step(account) == SQLITE_DONE;
        sqlite3_reset(account);
        const QByteArray digest = SiteCrypto::token_digest(QByteArray::fromStdString(token_of(i)));
        sqlite3_bind_blob(session, 1, digest.constData(), int(digest.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(session, 2, sqlite3_last_insert_rowid(db));
        sqlite3_bind_int64(session, 3, now + 30 * 86400);
        ok = ok && sqlite3_step(session) == SQLITE_DONE;
        sqlite3_reset(session);
    }
    {
        // One account hashed at the cost hashes had before (64 MiB), for
        // the sign-in phase.
        char older[crypto_pwhash_STRBYTES];
        ok = ok
            && crypto_pwhash_str(older, "bench-password", 14, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                 crypto_pwhash_MEMLIMIT_INTERACTIVE)
                == 0;
        sqlite3_bind_text(account, 1, "older-player", -1, SQLITE_STATIC);
        sqlite3_bind_text(account, 2, older, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(account, 3, now - 2 * 86400);
        ok = ok && sqlite3_step(account) == SQLITE_DONE;
        sqlite3_reset(account);
    }
    for (int i = 0; ok && i < levels; ++i) {
        const std::string title = std::string(WORDS[random() % WORD_COUNT]) + " " + WORDS[random() % WORD_COUNT]
            + " " + std::to_string(i);
        const bool filed = i < FILED_LEVELS;
        sqlite3_bind_int64(level, 1, 1 + qint64(random() % ACCOUNTS));
        sqlite3_bind_text(level, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(level, 3, filed ? 0 : 1);
        sqlite3_bind_int64(level, 4, package.size());
        sqlite3_bind_text(level, 5, filed ? "image/png" : "", -1, SQLITE_STATIC);
        sqlite3_bind_int64(level, 6, now - levels + i);
        sqlite3_bind_int64(level, 7, qint64(random() % 1000));
        ok = sqlite3_step(level) == SQLITE_DONE;
        sqlite3_reset(level);
        if (ok && filed) {
            const qint64 id = sqlite3_last_insert_rowid(db);
            QFile p(folder + u"/levels/%1.zip"_s.arg(id));
            QFile c(folder + u"/covers/%1.img"_s.arg(id));
            ok = p.open(QIODevice::WriteOnly) && p.write(package) == package.size() && c.open(QIODevice::WriteOnly)
                && c.write(cover) == cover.size();
        }
    }
    sqlite3_finalize(account);
    sqlite3_finalize(session);
    sqlite3_finalize(level);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Built again at the next start, as for a database from before the index.
    ok = ok
        && sqlite3_exec(db,
                        "DROP TRIGGER levels_fts_insert; DROP TRIGGER levels_fts_delete; DROP TRIGGER levels_fts_update; "
                        "DROP TRIGGER levels_fts_rename; DROP TABLE levels_fts;",
                        nullptr, nullptr, nullptr)
            == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

/// Per kind of thread (its name), the time run and the time spent ready
/// but waiting for a core (/proc/self/task/*/schedstat, nanoseconds).
struct ThreadTimes
{
    std::map<std::string, std::pair<double, double>> by_name; ///< seconds run, seconds waited
};

ThreadTimes thread_times(qint64 pid)
{
    ThreadTimes out;
    QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + u"/comm"_s));
        QFile stat(tasks.filePath(tid + u"/schedstat"_s));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const std::string name = comm.readAll().trimmed().toStdString();
        const QList<QByteArray> fields = stat.readAll().trimmed().split(' ');
        if (fields.size() < 2)
            continue;
        auto &[run, wait] = out.by_name[name];
        run += fields[0].toDouble() / 1e9;
        wait += fields[1].toDouble() / 1e9;
    }
    return out;
}

/// What each kind of thread ran and waited for a core between two looks;
/// threads that ended in between are not in it.
void print_thread_times(const ThreadTimes &before, const ThreadTimes &after, double seconds)
{
    std::printf("  threads     run (cores)  waiting for a core (threads)\n");
    for (const auto &[name, times] : after.by_name) {
        const auto it = before.by_name.find(name);
        const double run = times.first - (it != before.by_name.end() ? it->second.first : 0);
        const double wait = times.second - (it != before.by_name.end() ? it->second.second : 0);
        if (run + wait > 0.01 * seconds)
            std::printf("  %-15s %6.2f      %6.2f\n", name.c_str(), run / seconds, wait / seconds);
    }
}

struct Figures
{
    std::map<std::string, std::vector<double>> ms;
    std::map<std::string, int> errors;
    std::map<std::string, std::string> first_error;
    qint64 requests = 0;
    double seconds = 0;
    double client_cores = 0; ///< CPU time of the client threads per second
    double site_cores = 0;   ///< of the site's process
    ThreadTimes times_before; ///< the site's
    ThreadTimes times_after;
    ThreadTimes client_times_before;
    ThreadTimes client_times_after;
    double times_seconds = 0;
};

/// `clients` threads, each sending `next(random)`'s request for `seconds`.
using Request = std::function<std::pair<std::string, httplib::Result>(httplib::Client &, std::mt19937 &)>;

/// The cores the client threads run on, and the ones the site's threads
/// keep: apart, so that the load's own HTTP work never takes a core the
/// site needs, and each side's CPU time shows.
struct Cores
{
    cpu_set_t clients;
    cpu_set_t site;
    int client_count = 0;
    int site_count = 0;
};

Cores split_cores(int client_share)
{
    Cores out;
    CPU_ZERO(&out.clients);
    CPU_ZERO(&out.site);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> ids;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &allowed))
            ids.push_back(i);
    }
    const int clients = std::clamp(client_share, 1, std::max(1, int(ids.size()) - 1));
    for (size_t i = 0; i < ids.size(); ++i) {
        // The last cores for the clients, the first for the site.
        if (int(i) >= int(ids.size()) - clients) {
            CPU_SET(ids[i], &out.clients);
            ++out.client_count;
        } else {
            CPU_SET(ids[i], &out.site);
            ++out.site_count;
        }
    }
    if (out.site_count == 0) {
        out.site = out.clients;
        out.site_count = out.client_count;
    }
    return out;
}

Cores g_cores;

/// The CPU time the site's process has used, from /proc.
double site_cpu_seconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime
    // are the 12th and 13th of them.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

qint64 g_site_pid = 0;

double thread_cpu_seconds()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

/// `clients` threads on the client cores, each sending `next`'s requests
/// for `seconds`: back to back, or, with a `rate` (requests/s in all),
/// each at its turn in a fixed schedule, timed from that turn so that a
/// late answer also delays what the schedule had after it.
Figures drive(int port, int clients, int seconds, const Request &next, double rate = 0)
{
    Figures out;
    std::mutex lock;
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    Clock::time_point start;
    std::atomic<Clock::time_point *> start_at = nullptr;
    std::atomic<double> client_cpu = 0;
    const double cpu_before = site_cpu_seconds(g_site_pid);
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            pthread_setaffinity_np(pthread_self(), sizeof g_cores.clients, &g_cores.clients);
            pthread_setname_np(pthread_self(), "load-client");
            std::mt19937 random(unsigned(t) * 7919u + 1u);
            std::map<std::string, std::vector<double>> ms;
            std::map<std::string, int> errors;
            std::map<std::string, std::string> first;
            qint64 requests = 0;
            while (!go)
                std::this_thread::yield();
            const double cpu_start = thread_cpu_seconds();
            const Clock::time_point begin = *start_at.load();
            const Clock::time_point stop = begin + std::chrono::seconds(seconds);
            const Clock::duration period = rate > 0
                ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(clients) / rate))
                : Clock::duration(0);
            Clock::time_point turn = begin + period * t / std::max(1, clients);
            while (Clock::now() < stop) {
                if (rate > 0) {
                    if (turn >= stop)
                        break;
                    std::this_thread::sleep_until(turn);
                }
                // A new connection for every request, as browsers and the app
                // behind NAT mostly arrive.
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(30, 0);
                client.set_keep_alive(false);
                const Clock::time_point t0 = rate > 0 ? turn : Clock::now();
                turn += period;
                auto [kind, r] = next(client, random);
                const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                ++requests;
                if (!r || r->status != 200) {
                    ++errors[kind];
                    if (!first.count(kind))
                        first[kind] = r ? std::to_string(r->status) + " " + r->body.substr(0, 120)
                                        : "transport " + httplib::to_string(r.error());
                } else {
                    ms[kind].push_back(took);
                }
            }
            const double used = thread_cpu_seconds() - cpu_start;
            double seen = client_cpu.load();
            while (!client_cpu.compare_exchange_weak(seen, seen + used)) {
            }
            std::lock_guard guard(lock);
            for (auto &[k, v] : ms)
                out.ms[k].insert(out.ms[k].end(), v.begin(), v.end());
            for (auto &[k, v] : errors)
                out.errors[k] += v;
            for (auto &[k, v] : first)
                out.first_error.emplace(k, v);
            out.requests += requests;
        });
    }
    start = Clock::now();
    start_at = &start;
    go = true;
    // Looked at just before the end, while the clients still live.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const ThreadTimes times_before = thread_times(g_site_pid);
    const ThreadTimes client_times_before = thread_times(getpid());
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds) - std::chrono::milliseconds(200));
    out.times_seconds = std::chrono::duration<double>(Clock::now() - start).count() - 0.2;
    out.times_before = times_before;
    out.times_after = thread_times(g_site_pid);
    out.client_times_before = client_times_before;
    out.client_times_after = thread_times(getpid());
    for (std::thread &t : threads)
        t.join();
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.client_cores = client_cpu.load() / out.seconds;
    out.site_cores = (site_cpu_seconds(g_site_pid) - cpu_before) / out.seconds;
    return out;
}

void print(const char *phase, const Figures &f)
{
    int errors = 0;
    for (const auto &[k, v] : f.errors)
        errors += v;
    std::printf("%-8s %8.0f requests/s, %lld requests, %d errors; CPU: site %.1f cores of %d, clients %.1f of %d\n",
                phase, double(f.requests) / f.seconds, static_cast<long long>(f.requests), errors, f.site_cores,
                g_cores.site_count, f.client_cores, g_cores.client_count);
    for (const auto &[kind, ms] : f.ms) {
        std::printf("  %-10s %7zu  p50 %7.2f ms  p99 %7.2f ms  max %8.2f ms\n", kind.c_str(), ms.size(),
                    percentile(ms, 50), percentile(ms, 99), percentile(ms, 100));
    }
    print_thread_times(f.times_before, f.times_after, f.times_seconds);
    print_thread_times(f.client_times_before, f.client_times_after, f.times_seconds);
    for (const auto &[kind, text] : f.first_error)
        std::printf("  first error of %s: %s\n", kind.c_str(), text.c_str());
    std::fflush(stdout);
}

httplib::Headers bearer(int account)
{
    return {{"Authorization", "Bearer " + token_of(account)}};
}

/// A query of 3 to 6 characters cut from a random title word with a number,
/// so nearly every one is new to the cache.
std::string random_query(std::mt19937 &random)
{
    const std::string word = WORDS[random() % WORD_COUNT];
    if (static_cast<unsigned char>(word[0]) >= 0x80)
        return word.substr(0, 3 + 3 * (random() % 2)) + std::to_string(random() % 10);
    return word.substr(0, 2 + random() % (word.size() - 1)) + " " + std::to_string(random() % 100);
}

} // namespace

/// The site on `folder` with the limits a load of many users from one
/// address needs. Prints "port N" once it serves and "commits N" for each
/// line "commits" on its input; stops at the end of its input.
int serve(const QString &folder)
{
    SiteServer server;
    SiteServer::Config config;
    config.port = 0;
    config.data_folder = folder;
    // All the clients come from one address here: the limits per address
    // are for floods, not for a load made to stand for many users.
    config.limits.max_connections_per_address = 0;
    // Two hundred busy users upload more at once than the default allows a
    // site of the usual size; the cap itself is not what is measured.
    config.limits.max_uploads = 64;
    config.options.rules.registrations_per_hour = 1'000'000;
    config.options.rules.uploads_per_day = 1'000'000;
    config.options.rules.upload_bytes_per_day = qint64(1) << 40;
    QString error;
    if (!server.start(config, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::thread serving([&] { server.run(); });
    std::printf("port %d\n", server.port());
    std::fflush(stdout);
    SqliteStore &store = static_cast<SqliteStore &>(server.store());
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        std::printf("commits %lld\n", static_cast<long long>(store.commit_count()));
        std::fflush(stdout);
    }
    server.stop();
    serving.join();
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"--serve"_s)
        return SiteCrypto::init() ? serve(args[2]) : 1;
    const int levels = std::max(arg_value(args, u"--levels"_s, 100'000), FILED_LEVELS + 1);
    const int clients = arg_value(args, u"--clients"_s, 200);
    const int seconds = arg_value(args, u"--seconds"_s, 10);
    const int search_rate = arg_value(args, u"--search-rate"_s, 1500);
    g_cores = split_cores(arg_value(args, u"--client-cores"_s, int(std::thread::hardware_concurrency() / 3)));
    if (!SiteCrypto::init()) {
        std::fprintf(stderr, "libsodium cannot run\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/site"_s;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray package = SiteSeed::example_package(0);
    const QByteArray cover = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(64 * 1024, 'c');
    {
        SqliteStore store;
        QString error;
        if (!store.open(folder, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    QElapsedTimer timer;
    timer.start();
    if (!fill(folder, levels, package, cover, now)) {
        std::fprintf(stderr, "cannot fill the database\n");
        return 1;
    }
    std::printf("filled %d levels and %d accounts in %.1f s\n", levels, ACCOUNTS, double(timer.elapsed()) / 1000);

    // The search index is built here, as the site would at its first
    // start on an older database, and the one-thread baseline measured.
    timer.start();
    SqliteStore *index_store = new SqliteStore;
    {
        QString error;
        if (!index_store->open(folder, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    std::printf("opened the site's store (search index built from the levels) in %.1f s\n",
                double(timer.elapsed()) / 1000);
    // What one commit costs on this disk: a durable write waits for it at
    // least once, however the writes are grouped.
    {
        QFile probe(folder + u"/fsync-probe"_s);
        std::vector<double> ms;
        if (probe.open(QIODevice::WriteOnly)) {
            for (int i = 0; i < 50; ++i) {
                probe.write("x", 1);
                probe.flush();
                const Clock::time_point t0 = Clock::now();
                ::fdatasync(probe.handle());
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        }
        probe.remove();
        std::printf("fdatasync on the data folder's disk: p50 %.2f ms, p99 %.2f ms\n", percentile(ms, 50),
                    percentile(ms, 99));
    }

    // Search: the baseline is the scan the listing used before the index,
    // asked of the same database, against the indexed store call.
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(folder + u"/site.db"_s).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *scan = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT l.id FROM levels l JOIN accounts a ON a.id = l.author_id WHERE l.title LIKE ?1 "
                           "ESCAPE '\\' OR a.name LIKE ?1 ESCAPE '\\' ORDER BY l.id DESC LIMIT 10",
                           -1, &scan, nullptr);
        std::mt19937 random(3);
        std::vector<double> scan_ms;
        std::vector<double> index_ms;
        for (int i = 0; i < 200; ++i) {
            const std::string q = random_query(random);
            const std::string pattern = "%" + q + "%";
            Clock::time_point t0 = Clock::now();
            sqlite3_bind_text(scan, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(scan) == SQLITE_ROW) {
            }
            sqlite3_reset(scan);
            scan_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            t0 = Clock::now();
            index_store->list_levels(QString::fromStdString(q), LevelOrder::newest, 0, 10);
            index_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        sqlite3_finalize(scan);
        sqlite3_close(db);
        std::printf("search, one thread: scan p50 %.2f ms, index p50 %.2f ms (%.0fx)\n", percentile(scan_ms, 50),
                    percentile(index_ms, 50), percentile(scan_ms, 50) / std::max(0.001, percentile(index_ms, 50)));
    }

    delete index_store;

    // The site in a process, and a session, of its own: on a shared machine
    // the kernel shares the cores out between sessions, so the clients here
    // never take the site's share, and the site's own threads can be told
    // apart from the clients' in /proc.
    QProcess site;
    site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const cpu_set_t site_cores = g_cores.site;
    site.setChildProcessModifier([site_cores] {
        setsid();
        sched_setaffinity(0, sizeof site_cores, &site_cores);
    });
    site.start(QCoreApplication::applicationFilePath(), {u"--serve"_s, folder});
    if (!site.waitForReadyRead(60000)) {
        std::fprintf(stderr, "the site did not start\n");
        return 1;
    }
    const int port = QString::fromLatin1(site.readLine()).section(u' ', 1).trimmed().toInt();
    g_site_pid = site.processId();
    const auto commit_count = [&site] {
        site.write("commits\n");
        site.waitForReadyRead(10000);
        return QString::fromLatin1(site.readLine()).section(u' ', 1).trimmed().toLongLong();
    };

    const Request search = [](httplib::Client &c, std::mt19937 &random) {
        const std::string path = "/api/client.php?action=list&page=1&sort=new&q=" + percent_encoded(random_query(random));
        return std::make_pair(std::string("search"), c.Get(path.c_str()));
    };
    // At full load the latency is the clients' queue (200 clients / the
    // rate); with a few clients it is the request's own time.
    print("search", drive(port, clients, seconds, search));
    print("search16", drive(port, 16, seconds, search));
    // The rate the site must hold, sent on a schedule by as many clients.
    print("paced", drive(port, clients, seconds, search, double(search_rate)));

    print("listing", drive(port, clients, seconds, [](httplib::Client &c, std::mt19937 &random) {
              const bool hot = random() % 2;
              const std::string path = std::string("/api/client.php?action=list&sort=") + (hot ? "hot" : "new")
                  + "&page=" + std::to_string(1 + random() % 50);
              return std::make_pair(std::string(hot ? "hot" : "new"), c.Get(path.c_str()));
          }));

    // Accounts are handed out once for check-ins, so each checks in once.
    std::atomic<int> next_checkin = 0;
    std::atomic<int> uploads = 0;
    const std::string upload_body = [&] {
        std::string body;
        const auto field = [&](const char *name, const std::string &value) {
            body += "--BenchBoundary\r\nContent-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n"
                + value + "\r\n";
        };
        field(UploadRules::FIELD_TITLE.data(), "Bench upload");
        field(UploadRules::FIELD_DESCRIPTION.data(), "");
        field(UploadRules::FIELD_PRICE.data(), "0");
        field(UploadRules::FIELD_VERSION_TAG.data(), "");
        body += "--BenchBoundary\r\nContent-Disposition: form-data; name=\"" + std::string(UploadRules::FIELD_FILE.data())
            + "\"; filename=\"level.zip\"\r\nContent-Type: application/zip\r\n\r\n" + package.toStdString()
            + "\r\n--BenchBoundary--\r\n";
        return body;
    }();
    const qint64 commits_before = commit_count();
    // The disk as the writer meets it during the load: a commit waits for
    // one flush at least, so a slow flush holds up every write behind it.
    std::atomic<bool> mixed_done = false;
    std::vector<double> flush_ms;
    std::thread flusher([&] {
        QFile probe(folder + u"/fsync-probe"_s);
        if (!probe.open(QIODevice::WriteOnly))
            return;
        while (!mixed_done) {
            probe.write("x", 1);
            probe.flush();
            const Clock::time_point t0 = Clock::now();
            ::fdatasync(probe.handle());
            flush_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        probe.remove();
    });
    std::atomic<int> writes = 0;
    const Figures mixed = drive(port, clients, seconds, [&](httplib::Client &c, std::mt19937 &random) {
        const int roll = int(random() % 2000); // in half per mille
        const int account = int(random() % ACCOUNTS);
        const int filed = 1 + int(random() % FILED_LEVELS);
        if (roll < 900) {
            const std::string path = "/api/client.php?action=list&sort=new&page=" + std::to_string(1 + random() % 20);
            return std::make_pair(std::string("listing"), c.Get(path.c_str(), bearer(account)));
        }
        if (roll < 1300) {
            const std::string path = "/api/level/?action=download&id=" + std::to_string(filed);
            return std::make_pair(std::string("download"), c.Get(path.c_str(), bearer(account)));
        }
        if (roll < 1500)
            return std::make_pair(std::string("cover"), c.Get(("/cover/" + std::to_string(filed)).c_str()));
        if (roll < 1600)
            return std::make_pair(std::string("notices"), c.Get("/api/client.php?action=notices"));
        if (roll < 1700)
            return std::make_pair(std::string("home"), c.Get("/"));
        if (roll < 1800)
            return std::make_pair(std::string("me"), c.Get("/api/client.php?action=me", bearer(account)));
        if (roll < 1860) {
            ++writes;
            const std::string body = "{\"id\":" + std::to_string(FILED_LEVELS + 1 + random() % unsigned(levels - FILED_LEVELS)) + "}";
            return std::make_pair(std::string("buy"),
                                  c.Post("/api/client.php?action=buy", bearer(account), body, "application/json"));
        }
        if (roll < 1900) {
            ++writes;
            const int fresh = next_checkin++ % ACCOUNTS;
            return std::make_pair(std::string("checkin"),
                                  c.Post("/api/checkin.php", bearer(fresh), "{}", "application/json"));
        }
        if (roll < 1920) {
            ++writes;
            ++uploads;
            return std::make_pair(std::string("upload"),
                                  c.Post("/api/level/index.php?action=upload", bearer(account), upload_body,
                                         "multipart/form-data; boundary=BenchBoundary"));
        }
        if (roll < 1930) {
            const std::string body = "{\"action\":\"login\",\"account\":\"player" + std::to_string(account)
                + "\",\"password\":\"bench-password\"}";
            return std::make_pair(std::string("signin"), c.Post("/api/auth.php", body, "application/json"));
        }
        const std::string path = "/api/client.php?action=list&page=1&sort=new&q=" + percent_encoded(random_query(random));
        return std::make_pair(std::string("search"), c.Get(path.c_str()));
    });
    mixed_done = true;
    flusher.join();
    print("mixed", mixed);
    std::printf("  fdatasync meanwhile, every 20 ms: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(flush_ms, 50),
                percentile(flush_ms, 99), percentile(flush_ms, 100));
    const qint64 commits = commit_count() - commits_before;
    site.closeWriteChannel();
    if (!site.waitForFinished(60000))
        site.kill();
    std::printf("  writes from buys, check-ins and uploads %d (plus sessions and counts) in %lld commits\n",
                writes.load(), static_cast<long long>(commits));

    // Sign-in cost by kind of name, on a service of its own with a clock
    // that moves past the throttle's window between attempts.
    {
        SqliteStore store;
        QString error;
        if (!store.open(folder, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::atomic<qint64> clock = now;
        SiteService rules(store, {}, [&clock] { return clock.load(); });
        const auto median_ms = [&](const QString &name) {
            std::vector<double> ms;
            for (int i = 0; i < 5; ++i) {
                clock += qint64(LoginThrottle::WINDOW_SECONDS) << (LoginThrottle::MAX_BACKOFF_LEVEL + 1);
                const Clock::time_point t0 = Clock::now();
                rules.login(u"192.0.2.%1"_s.arg(i + 1), name, u"not the password"_s);
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            return percentile(ms, 50);
        };
        // The account with an older, dearer hash first: from then on the
        // others wait out its time.
        const double older = median_ms(u"older-player"_s);
        std::printf("sign-in with a wrong password, median: the site's own account %.1f ms, "
                    "an unknown name %.1f ms, a real account %.1f ms, a real account hashed at the older cost %.1f ms\n",
                    median_ms(SiteSeed::AUTHOR), median_ms(u"nobody-at-all"_s), median_ms(u"player1"_s), older);
    }

    return 0;
}
