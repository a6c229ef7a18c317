// The real nimbrel-site killed with SIGKILL while clients buy, check in,
// upload, register and read, again and again on the same data folder.
// After each kill, before the next start, the database is opened as the
// site would open it and checked:
//   - SQLite's integrity and foreign-key checks pass;
//   - every write a client was told succeeded is there: each purchase, each
//     check-in, each registration, each upload (its row and its package,
//     byte for byte);
//   - every account's points add up: its starting points, plus its
//     check-in rewards, less what it paid, plus what its levels earned and
//     was not held back; every held sum belongs to a purchase of its price.
//
//   bench_site_kills [--kills N] [--clients C] [--seed S]
//
// Prints, per kill, how long the load ran and how many writes were
// acknowledged in that time; a line for every fault found, and the totals.
// The exit status is 1 when anything was lost or does not add up.

#include "load_figures.h"

#include "format/upload_rules.h"
#include "site_seed.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using load_figures::arg_value;

namespace {

// Registered one after the other on a new site, so they get the ids 2 to 61, after the official
// account.
constexpr int ACCOUNTS = 60;
constexpr qint64 START_POINTS = 100;      ///< SiteService::Options::start_points
// The ledger in check knows this one reward, so it can judge a run only while no account has more
// than one day.
constexpr qint64 FIRST_CHECKIN_REWARD = 10; ///< a streak of one day

// The token is obtained once, during the set-up, and used after every restart, so the load also
// relies on sessions outliving a kill.
struct Account
{
    std::string name;
    std::string token;
};

/// What clients were told succeeded, over every run.
struct Acknowledged
{
    // Guards the four containers below. The client threads add to them while the site runs, and
    // check holds it while comparing.
    std::mutex mutex;
    std::set<std::pair<qint64, qint64>> purchases; ///< account id, level id
    std::set<qint64> checkins;                     ///< account ids
    std::set<std::string> registrations;           ///< names
    // The second number is an index into the packages made in main, which lets check compare the
    // stored file with the bytes sent.
    std::map<qint64, std::pair<qint64, int>> uploads; ///< level id: author id, example package
};

std::string json_text(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// No answer, or a body that is not a JSON object, gives an empty object. Lookups then yield false,
// 0 or an empty string, and the callers treat those as no success.
QJsonObject json_of(const httplib::Result &r)
{
    return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object() : QJsonObject();
}

// One life of the server process. The folder outlives the object, so a new Site on the same folder
// continues from whatever the last kill left there.
class Site
{
public:
    explicit Site(QString folder) : _folder(std::move(folder)) {}
    // Covers the early returns and the break in main, so no server is left running when they are
    // taken.
    ~Site() { kill(); }

    // Port 0 lets the system pick a free port, which the site then prints, so the port can differ
    // after each start. The limits are raised because the whole load comes from one address and a
    // few accounts.
    bool start()
    {
        // Errors go straight to the console, which leaves the port line as the first thing to read
        // on the standard output.
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral(NIMBREL_SITE_BINARY),
                       {u"--port"_s, u"0"_s, u"--data"_s, _folder, u"--registrations-per-hour"_s, u"1000000"_s,
                        u"--uploads-per-day"_s, u"1000000"_s, u"--upload-mb-per-day"_s, u"1000000"_s,
                        u"--max-connections-per-address"_s, u"0"_s});
        if (!_process.waitForReadyRead(60000))
            return false;
        // Takes the digits after the first colon that is followed by a digit: a line ending in
        // :40123 gives 40123. Without a match the text is empty and becomes 0, so the start counts
        // as failed.
        _port = QRegularExpression(u":(\\d+)"_s).match(QString::fromLocal8Bit(_process.readLine())).captured(1).toInt();
        return _port > 0;
    }
    void kill()
    {
        // Makes a second call harmless: main kills the site itself, and the destructor then finds
        // it gone.
        if (_process.state() != QProcess::NotRunning) {
            _process.kill(); // SIGKILL
            // Waits for the process to be gone, so that check does not open the database while the
            // site still has it open.
            _process.waitForFinished(20000);
        }
    }
    int port() const { return _port; }

private:
    QString _folder;
    QProcess _process;
    int _port = 0;
};

// Opens a new connection for each request, so nothing is carried over a kill. The result is empty
// when no answer came, and an empty token leaves the Authorization header out, as registering
// needs.
httplib::Result post(int port, const std::string &path, const std::string &token, const std::string &body,
                     const char *type = "application/json")
{
    httplib::Client c("127.0.0.1", port);
    // With the read timeout below, this bounds how long a client can hang on a killed site, and so
    // how long main waits in join.
    c.set_connection_timeout(5, 0);
    c.set_read_timeout(10, 0);
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    return c.Post(path.c_str(), headers, body, type);
}

// Builds the multipart form by hand. The boundary is written out here and again in the content
// type both callers pass, so the two must be changed together.
std::string upload_body(const QByteArray &package, int price)
{
    std::string body;
    // Each part opens with two dashes and the boundary, and an empty line separates its header
    // from the value.
    const auto field = [&](const char *name, const std::string &value) {
        body += "--KillBoundary\r\nContent-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n" + value
            + "\r\n";
    };
    field(UploadRules::FIELD_TITLE.data(), "Kill test level");
    field(UploadRules::FIELD_DESCRIPTION.data(), "");
    field(UploadRules::FIELD_PRICE.data(), std::to_string(price));
    field(UploadRules::FIELD_VERSION_TAG.data(), "");
    // The package may hold zero bytes; they survive because the strings carry their length. The
    // two dashes after the last boundary close the form.
    body += "--KillBoundary\r\nContent-Disposition: form-data; name=\"" + std::string(UploadRules::FIELD_FILE.data())
        + "\"; filename=\"level.zip\"\r\nContent-Type: application/zip\r\n\r\n" + package.toStdString()
        + "\r\n--KillBoundary--\r\n";
    return body;
}

/// One client's work until `stop` or until the site is gone: returns the
/// number of writes acknowledged.
int client_loop(int port, int seed, const std::vector<Account> &accounts, const std::vector<qint64> &ids,
                const std::vector<QByteArray> &packages, std::atomic<int> &next_name, Acknowledged &ack,
                const std::atomic<bool> &stop)
{
    // The same seed gives the same random numbers, but not the same run: which levels can be
    // bought depends on how far the other clients have got.
    std::mt19937 random{unsigned(seed)};
    // Counts each write answered with 200, including a purchase that charged nothing, so it can
    // exceed what is added to ack.
    int acknowledged = 0;
    int failures_in_a_row = 0;
    // Any answer, even a refusal, sets the failures back to zero. Three requests in a row without
    // one mean the site was killed, and the client stops even before the flag is set.
    while (!stop && failures_in_a_row < 3) {
        const int roll = int(random() % 100);
        const size_t who = random() % accounts.size();
        // Holds because main registers the accounts one by one: position 0 is account 2, position
        // 59 is account 61.
        const qint64 account_id = qint64(who) + 2; // the seeded official account is 1
        const Account &a = accounts[who];
        int status = 0; // 0: no answer
        if (roll < 40) {
            // A level of the run's own, so that points move between accounts.
            std::vector<qint64> levels;
            {
                // The ids are copied and the lock released before the request, or the clients
                // would buy one at a time.
                std::lock_guard lock(ack.mutex);
                for (const auto &[id, upload] : ack.uploads)
                    levels.push_back(id);
            }
            // The set-up levels are in ack.uploads too, so they are twice as likely to be drawn:
            // with 60 of them and 40 later uploads, 120 of 160 entries. They also keep the list
            // from being empty.
            levels.insert(levels.end(), ids.begin(), ids.end());
            const qint64 level = levels[random() % levels.size()];
            const httplib::Result r = post(port, "/api/client.php?action=buy", a.token, json_text({{u"id"_s, level}}));
            status = r ? r->status : 0;
            // A free level, or one's own, is had without a purchase.
            if (status == 200 && json_of(r).value(u"charged"_s).toBool()) {
                std::lock_guard lock(ack.mutex);
                // Recorded after the answer, so a purchase stored just before the kill but never
                // answered is missing here. That is no fault: check looks for acknowledged rows in
                // the database, not the other way round.
                ack.purchases.insert({account_id, level});
            }
        } else if (roll < 55) {
            const httplib::Result r = post(port, "/api/checkin.php", a.token, "{}");
            status = r ? r->status : 0;
            if (status == 200) {
                std::lock_guard lock(ack.mutex);
                ack.checkins.insert(account_id);
            }
        } else if (roll < 75) {
            const int which = int(random() % packages.size());
            // The price is 0, 5, 10 or 15, so some of the new levels are free and the others move
            // points when bought.
            const httplib::Result r = post(port, "/api/level/index.php?action=upload", a.token,
                                           upload_body(packages[size_t(which)], int(random() % 4) * 5),
                                           "multipart/form-data; boundary=KillBoundary");
            status = r ? r->status : 0;
            if (status == 200) {
                const qint64 id = json_of(r).value(u"id"_s).toInteger();
                std::lock_guard lock(ack.mutex);
                // From here on the other clients may draw this level to buy.
                ack.uploads[id] = {account_id, which};
            }
        } else if (roll < 78) {
            // The counter is shared by all threads and lives across the kills, so a name is never
            // sent twice, even when its first request got no answer. Nobody logs in as these
            // accounts, so the ledger expects them to keep their starting points.
            const std::string name = "late" + std::to_string(next_name++);
            const httplib::Result r = post(port, "/api/auth.php", {},
                                           json_text({{u"action"_s, u"register"_s},
                                                      {u"account"_s, QString::fromStdString(name)},
                                                      {u"password"_s, u"kill-test-1"_s}}));
            status = r ? r->status : 0;
            if (status == 200) {
                std::lock_guard lock(ack.mutex);
                ack.registrations.insert(name);
            }
        } else {
            httplib::Client c("127.0.0.1", port);
            c.set_connection_timeout(5, 0);
            c.set_read_timeout(10, 0);
            const httplib::Result r = c.Get("/api/client.php?action=list&sort=new&page=1");
            // A read keeps its own count of failures and skips the lines below, as it must not be
            // counted as a write.
            failures_in_a_row = r ? 0 : failures_in_a_row + 1;
            continue;
        }
        failures_in_a_row = status ? 0 : failures_in_a_row + 1;
        if (status == 200)
            ++acknowledged;
    }
    return acknowledged;
}

/// Runs `sql` and hands each row to `row`; false when it cannot run.
template <typename Row>
bool each_row(sqlite3 *db, const char *sql, Row row)
{
    sqlite3_stmt *s = nullptr;
    // When preparing fails there is no statement to finalize, so returning at once leaks nothing.
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        row(s);
    sqlite3_finalize(s);
    // The loop also ends on an error, and only SQLITE_DONE means that all rows were seen.
    return rc == SQLITE_DONE;
}

/// The faults found in the folder's database and files; each is printed.
int check(const QString &folder, Acknowledged &ack, const std::vector<QByteArray> &packages, int kill)
{
    // Needs the site stopped and the client threads joined, so that neither the database nor the
    // record of acknowledged writes changes meanwhile. First come SQLite's own checks, then the
    // acknowledged writes, then the points.
    int faults = 0;
    const auto fault = [&](const std::string &what) {
        std::printf("kill %d: %s\n", kill, what.c_str());
        ++faults;
    };
    sqlite3 *db = nullptr;
    // Opened as the site opens it: the log is replayed first.
    if (sqlite3_open(QFile::encodeName(folder + u"/site.db"_s).constData(), &db) != SQLITE_OK) {
        fault("the database does not open");
        // SQLite may hand out a handle even when opening fails, and it has to be closed as well.
        sqlite3_close(db);
        return faults;
    }
    sqlite3_busy_timeout(db, 10000);
    std::string integrity;
    // A sound database gives the single row "ok", a damaged one gives a row for each problem. The
    // rows are joined, so anything else, even no row at all, is a fault.
    each_row(db, "PRAGMA integrity_check",
             [&](sqlite3_stmt *s) { integrity += reinterpret_cast<const char *>(sqlite3_column_text(s, 0)); });
    if (integrity != "ok")
        fault("integrity check: " + integrity);
    int broken_links = 0;
    each_row(db, "PRAGMA foreign_key_check", [&](sqlite3_stmt *) { ++broken_links; });
    if (broken_links)
        fault(std::to_string(broken_links) + " rows point at rows that are not there");

    std::lock_guard lock(ack.mutex);
    std::set<std::pair<qint64, qint64>> purchases;
    each_row(db, "SELECT account_id, level_id FROM purchases",
             [&](sqlite3_stmt *s) { purchases.insert({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)}); });
    for (const auto &p : ack.purchases) {
        if (!purchases.count(p))
            fault("acknowledged purchase of level " + std::to_string(p.second) + " by account "
                  + std::to_string(p.first) + " is gone");
    }
    std::set<std::string> names;
    std::map<qint64, qint64> total_days;
    std::map<qint64, qint64> points;
    // One pass collects what three later steps need: names for the registrations, days for the
    // check-ins, and points with days for the ledger.
    each_row(db, "SELECT id, name, points, total_days FROM accounts", [&](sqlite3_stmt *s) {
        const qint64 id = sqlite3_column_int64(s, 0);
        names.insert(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        points[id] = sqlite3_column_int64(s, 2);
        total_days[id] = sqlite3_column_int64(s, 3);
    });
    for (const qint64 id : ack.checkins) {
        // An account that is missing altogether reads as 0 days here and is reported too.
        if (total_days[id] < 1)
            fault("acknowledged check-in of account " + std::to_string(id) + " is gone");
    }
    for (const std::string &name : ack.registrations) {
        if (!names.count(name))
            fault("acknowledged account " + name + " is gone");
    }
    std::map<qint64, std::pair<qint64, qint64>> levels; // id: author, size
    each_row(db, "SELECT id, author_id, size FROM levels", [&](sqlite3_stmt *s) {
        levels[sqlite3_column_int64(s, 0)] = {sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2)};
    });
    for (const auto &[id, upload] : ack.uploads) {
        const auto it = levels.find(id);
        // A row under the right id but with another author counts as lost, since the id must then
        // have gone to a different upload.
        if (it == levels.end() || it->second.first != upload.first) {
            fault("acknowledged upload " + std::to_string(id) + " is gone");
            continue;
        }
        QFile package(folder + u"/levels/%1.zip"_s.arg(id));
        if (!package.open(QIODevice::ReadOnly) || package.readAll() != packages[size_t(upload.second)])
            fault("the package of acknowledged upload " + std::to_string(id) + " is missing or not what was sent");
    }

    // The ledger, account by account.
    std::map<qint64, qint64> expected;
    // Account 1 starts with points this program does not know, so it takes its own balance and is
    // left out of the comparison below. Any other account begins at 100, or 110 once it has
    // checked in.
    for (const auto &[id, p] : points)
        expected[id] = id == 1 ? p : START_POINTS + FIRST_CHECKIN_REWARD * std::min<qint64>(total_days[id], 1);
    // The reward for a second day is not known here, so one account with two days is enough to
    // skip the comparison of points.
    bool more_than_a_day = false;
    for (const auto &[id, days] : total_days)
        more_than_a_day = more_than_a_day || days > 1;
    std::map<std::pair<qint64, qint64>, qint64> prices;
    // Goes over all stored purchases, not just the acknowledged ones, since an unanswered purchase
    // has moved points as well. A price of 5 takes a buyer from 110 to 105 and an author from 100
    // to 105.
    each_row(db, "SELECT p.account_id, p.level_id, p.price, l.author_id FROM purchases p JOIN levels l ON l.id = p.level_id",
             [&](sqlite3_stmt *s) {
                 const qint64 buyer = sqlite3_column_int64(s, 0);
                 const qint64 price = sqlite3_column_int64(s, 2);
                 const qint64 author = sqlite3_column_int64(s, 3);
                 prices[{buyer, sqlite3_column_int64(s, 1)}] = price;
                 expected[buyer] -= price;
                 expected[author] += price;
             });
    // Held points have not reached the author yet, so the sale added above is taken off again: a
    // sale of 15 with 15 held leaves the author where he was.
    each_row(db, "SELECT buyer_id, level_id, author_id, points FROM held_points", [&](sqlite3_stmt *s) {
        const std::pair<qint64, qint64> purchase = {sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)};
        const qint64 held = sqlite3_column_int64(s, 3);
        const auto it = prices.find(purchase);
        // The held sum must equal the full price of a purchase by the same buyer of the same
        // level.
        if (it == prices.end() || it->second != held)
            fault("held points of level " + std::to_string(purchase.second) + " match no purchase of that price");
        expected[sqlite3_column_int64(s, 2)] -= held;
    });
    if (more_than_a_day) {
        std::printf("kill %d: the run crossed a day; the check-in rewards are not checked\n", kill);
    } else {
        for (const auto &[id, p] : points) {
            if (id != 1 && p != expected[id])
                fault("account " + std::to_string(id) + " has " + std::to_string(p) + " points where its purchases, "
                      "sales and check-ins make " + std::to_string(expected[id]));
        }
    }
    // Closed before main starts the site again, so no connection of this program is left on the
    // database.
    sqlite3_close(db);
    return faults;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int kills = arg_value(args, u"--kills"_s, 50);
    const int clients = arg_value(args, u"--clients"_s, 16);
    // Supplies the clients' seeds and the moments of the kills, so the same seed gives the same
    // schedule.
    std::mt19937 random{unsigned(arg_value(args, u"--seed"_s, 1))};
    QTemporaryDir dir;
    // The one folder every Site here works on; what a kill leaves behind is what the next start
    // has to cope with.
    const QString folder = dir.path() + u"/site"_s;
    std::vector<QByteArray> packages;
    for (int i = 0; i < 3; ++i)
        packages.push_back(SiteSeed::example_package(i));

    // The accounts, and a priced level of each, before the first kill.
    std::vector<Account> accounts;
    std::vector<qint64> ids;
    Acknowledged ack;
    {
        Site site(folder);
        if (!site.start()) {
            std::fprintf(stderr, "the site does not start\n");
            return 1;
        }
        // Done one at a time on purpose: the id of account i is taken to be i + 2 here and in
        // client_loop, which registering in parallel would upset.
        for (int i = 0; i < ACCOUNTS; ++i) {
            Account a{"buyer" + std::to_string(i), {}};
            const httplib::Result r = post(site.port(), "/api/auth.php", {},
                                           json_text({{u"action"_s, u"register"_s},
                                                      {u"account"_s, QString::fromStdString(a.name)},
                                                      {u"password"_s, u"kill-test-1"_s}}));
            a.token = json_of(r).value(u"token"_s).toString().toStdString();
            const httplib::Result u = post(site.port(), "/api/level/index.php?action=upload", a.token,
                                           upload_body(packages[0], 5), "multipart/form-data; boundary=KillBoundary");
            const qint64 id = json_of(u).value(u"id"_s).toInteger();
            // A request that failed leaves an empty token or an id of 0, so this one test covers
            // both.
            if (a.token.empty() || id <= 0) {
                std::fprintf(stderr, "cannot set up account %d: %s\n", i, r ? r->body.c_str() : "no answer");
                return 1;
            }
            // No lock is needed yet, as no client thread is running. These entries make each later
            // check cover the set-up as well.
            ack.registrations.insert(a.name);
            ack.uploads[id] = {qint64(i) + 2, 0};
            accounts.push_back(a);
            ids.push_back(id);
        }
        // The set-up ends with a SIGKILL too, so even the first loaded run starts from a folder
        // that was not shut down in order.
        site.kill();
    }

    int faults = 0;
    int acknowledged = 0;
    // Outside the loop, so names stay unique over all the kills.
    std::atomic<int> next_name = 0;
    for (int k = 1; k <= kills; ++k) {
        Site site(folder);
        if (!site.start()) {
            // Failing to come back after a kill is itself a fault, and without a running site the
            // remaining rounds have nothing to do.
            std::printf("kill %d: the site does not start again\n", k);
            ++faults;
            break;
        }
        std::atomic<bool> stop = false;
        std::atomic<int> writes = 0;
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            // Drawn on this thread and copied into the client, because the generator is not made
            // for use by several threads.
            const int seed = int(random());
            threads.emplace_back([&, seed] {
                writes += client_loop(site.port(), seed, accounts, ids, packages, next_name, ack, stop);
            });
        }
        // A kill anywhere from the first writes to well into a steady load.
        const int ms = 150 + int(random() % 1200);
        // The wait is between 150 and 1349 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // The kill comes before the stop flag, so it hits clients in the middle of their requests.
        // The other way round, they could finish first and the kill would find an idle site.
        site.kill();
        stop = true;
        // After the joins every answer received has been recorded and the count of writes is
        // final; check and the sum below depend on that.
        for (std::thread &t : threads)
            t.join();
        acknowledged += writes;
        const int found = check(folder, ack, packages, k);
        faults += found;
        std::printf("kill %2d after %4d ms: %3d writes acknowledged, %s\n", k, ms, writes.load(),
                    found ? "FAULTS" : "all present, points add up");
        std::fflush(stdout);
    }
    // The writes under load leave out the set-up, while the sizes in brackets include its accounts
    // and uploads.
    std::printf("%d kills, %d writes acknowledged under load (%zu purchases, %zu check-ins, %zu accounts, %zu "
                "uploads in all): %d faults\n",
                kills, acknowledged, ack.purchases.size(), ack.checkins.size(), ack.registrations.size(),
                ack.uploads.size(), faults);
    return faults ? 1 : 0;
}
