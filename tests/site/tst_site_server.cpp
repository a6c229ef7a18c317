// The community site as its clients meet it: real HTTP on 127.0.0.1, a fresh
// data folder per test, the handlers in process so the clock can cross days,
// and the program itself for its command line and its stop on SIGTERM.

#include "format/cell_code.h"
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/level_picture.h"
#include "format/level_reader.h"
#include "format/level_settings.h"
#include "nginx_front.h"
#include "pg_cluster.h"
#include "site_crypto.h"
#include "site_seed.h"
#include "site_pictures.h"
#include "site_server.h"
#include "play/clear_proof.h"
#include "play/piece_model.h"
#include "format/piece_table.h"
#include "proof_check.h"
#include "upload_check.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Seconds in a day; advance_days() moves the test clock in whole multiples of it.
constexpr qint64 DAY = 86400;
// 20,000 days and one hour after the epoch, so 1,728,003,600, which is 01:00 UTC. Moving by whole
// days keeps the clock at 01:00, well clear of midnight, so a case cannot slip over a day boundary
// while it runs.
constexpr qint64 START = qint64(20'000) * DAY + 3600; // a fixed morning, UTC

// One HTTP answer copied out of httplib's result, so that a test can keep it after the client is
// gone. Site::to_reply() fills it. The body is kept raw beside the parsed form because packages,
// covers and pictures are compared byte for byte.
struct Reply
{
    int status = 0;        ///< 0 when no reply came
    QJsonObject json;      ///< the body when it is a JSON object
    std::string body;
    std::string content_type;
    std::string cache_control;
    std::string frame_options;
    bool is_json = false;

    // Gives an empty string when the key is missing or holds something other than text, which is
    // why QVERIFY_REFUSED can demand a non-empty one.
    QString error() const { return json.value(u"error"_s).toString(); }
    // A missing key and a body that is no JSON both read as false here. QVERIFY_REFUSED therefore
    // compares the raw value with false, so that a reply lacking `ok` does not pass as a proper
    // refusal.
    bool ok() const { return json.value(u"ok"_s).toBool(); }
};

// Reads a file of the test data folder, whose path is compiled in. An unreadable file gives a null
// array, and to Site::upload() a null cover means that no cover part is sent, so
// upload_and_cover() first checks that its picture is not empty.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(NIMBREL_SITE_TEST_DATA) + u'/' + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A package of the given entries, written with the format layer.
QByteArray zip_of(const LevelPackage::EntryList &entries)
{
    // The package is built in memory; the buffer needs both directions open because the format
    // layer works on it as a device. A failed write yields a null array.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    return LevelPackage::write_entries(buffer, entries) ? buffer.data() : QByteArray();
}

/// The solution the client's clear check finds for seed level `example`,
/// with the item table the site replays with.
ClearProof::Proof proof_of(int example)
{
    // LevelReader takes a file name, so the seed package has to pass through a real file. The
    // folder and the file in it vanish when the function returns.
    QTemporaryDir dir;
    QFile zip(dir.filePath(u"level.zip"_s));
    // The test `<= 0` catches a failed write (-1) as well as an empty package (0). Each early
    // return hands back a proof with an empty solution, and upload_with_proof_data() checks for
    // exactly that.
    if (!zip.open(QIODevice::WriteOnly) || zip.write(SiteSeed::example_package(example)) <= 0)
        return {};
    // Closing flushes the bytes to disk; the reader opens the same file by name on the next line
    // and would otherwise find it short.
    zip.close();
    const std::optional<LevelReader::Content> level = LevelReader::read(zip.fileName());
    QFile table_file(u":/assets/table.json"_s);
    if (!level || !table_file.open(QIODevice::ReadOnly))
        return {};
    // The check takes the table as shared and constant. JSON that does not parse gives an empty
    // map here rather than an error, so a broken table would show up as a check that finds no
    // solution.
    const auto table = std::make_shared<const PieceTable>(
        PieceTable::from_table(QJsonDocument::fromJson(table_file.readAll()).object().toVariantMap()));
    // The map, settings and events come from the package and the table from the resources, so the
    // proof rests on the same inputs a replay of that package has.
    const ClearCheck::Result found = ClearCheck(level->map, level->settings, level->events, table).run();
    if (!found.ok)
        return {};
    // A proof ties three things together: the digest naming the map, the tick of the finish and
    // the steering. upload_with_proof_data() spoils them one at a time to get its refusals.
    return {ClearProof::level_digest(level->map), found.ticks, found.solution};
}

/// With NIMBREL_SITE_TEST_NGINX set, every site is two instances on one
/// PostgreSQL database with nginx in front (the repository's
/// configuration), and every request goes through nginx.
bool behind_nginx()
{
    // Only the presence of the variable counts, not its value: setting it to an empty string or to
    // 0 turns this mode on as well.
    return qEnvironmentVariableIsSet("NIMBREL_SITE_TEST_NGINX");
}

/// With NIMBREL_SITE_TEST_PG set, every site of the run keeps its data in a
/// new database of one throwaway PostgreSQL cluster: the same cases, the
/// shared back end. Empty when the variable is not set.
QString test_database()
{
    // An empty address means the embedded store. The nginx mode implies PostgreSQL even when the
    // other variable is unset, because its two instances have to share one database.
    if (!qEnvironmentVariableIsSet("NIMBREL_SITE_TEST_PG") && !behind_nginx())
        return {};
    // A function-local static, so the cluster starts on the first call that needs it and is shared
    // until the process ends. A failed start leaves a null pointer that is kept, so later calls do
    // not try again and the warning appears once.
    static std::unique_ptr<PgCluster> cluster = [] {
        auto c = std::make_unique<PgCluster>();
        QString why;
        if (!c->start(&why)) {
            qWarning().noquote() << "no PostgreSQL cluster:" << why;
            c.reset();
        }
        return c;
    }();
    // Each call takes a new number and creates a new database: site_1, site_2 and so on. That
    // holds also for https() and the_program(), which call this just to learn whether the address
    // is empty.
    static std::atomic<int> count = 0;
    const QString name = u"site_%1"_s.arg(++count);
    // The address returned on failure is deliberately not empty. An empty one would move the case
    // to the embedded store, and a run meant for PostgreSQL would pass without having touched it.
    if (!cluster || !cluster->create_database(name))
        return u"postgresql:///none"_s;
    return cluster->address(name);
}

/// One site on a free port with its own data folder and a clock we move.
class Site
{
public:
    // Brings a whole site up before the constructor returns: configure, start, put nginx in front
    // if asked, then serve on threads. It cannot report failure through a return value, so each
    // test has to check ok() before it sends anything.
    Site()
    {
        SiteServer::Config config;
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The real
        // number is read back through port() after the start.
        config.port = 0;
        config.data_folder = _dir.path() + u"/data"_s;
        config.database = test_database();
        // Remembered because accounts_and_tokens() looks into the database files, which lie in the
        // data folder just with the embedded store.
        _sqlite = config.database.isEmpty();
        // The servers call this from their own threads while the test moves the time, hence the
        // atomic. The lambda holds `this`, so the Site must stay at one address and outlive the
        // serving threads, which the destructor ensures by joining them.
        config.clock = [this] { return _now.load(); };
        // A small page makes paging visible with few levels: listing_paging_and_order() needs just
        // 12 levels to fill three pages.
        config.options.page_size = 5;
        QString error;
        if (behind_nginx()) {
            config.options.trusted_proxies = {u"127.0.0.1"_s};
            config.instance = u"first"_s;
        }
        // The checks run in order: with no valid temporary folder the server is not started at
        // all, and `error` then stays empty in the warning below.
        _ok = _dir.isValid() && _server.start(config, &error);
        if (_ok && behind_nginx()) {
            // The second instance reuses the same config with just its name changed. Both
            // therefore have the same database, data folder, page size and clock, and a request
            // gives the same answer whichever of them nginx picks.
            config.instance = u"second"_s;
            // The order matters: nginx is given the ports of both instances, and those exist only
            // after each start() has succeeded.
            _ok = _second.start(config, &error)
                && _front.start(QStringLiteral(NIMBREL_DEPLOY_NGINX), {_server.port(), _second.port()}, &error);
        }
        // Returns before a thread exists. The destructor copes with this because it joins just the
        // threads that are joinable.
        if (!_ok) {
            qWarning() << "site did not start:" << error;
            return;
        }
        // run() keeps its caller busy until stop() is called, so it gets a thread of its own and
        // the test goes on as the client.
        _thread = std::thread([this] { _server.run(); });
        if (behind_nginx())
            _second_thread = std::thread([this] { _second.run(); });
    }
    ~Site()
    {
        // The front goes down first, so that nginx passes nothing more to instances that are
        // stopping. stop() is called on all three objects even when nginx and the second instance
        // were not started, so it has to accept that.
        _front.stop();
        _server.stop();
        _second.stop();
        // Joining comes after the stops, because run() returns only once its server was told to
        // stop. A thread left unjoined would end the whole program when its std::thread is
        // destroyed.
        if (_thread.joinable())
            _thread.join();
        if (_second_thread.joinable())
            _second_thread.join();
    }
    /// Where requests go: the site, or nginx in front of its two instances.
    int port() const { return behind_nginx() ? _front.port() : _server.port(); }

    bool ok() const { return _ok; }
    bool sqlite() const { return _sqlite; }
    // The first instance's store, used to look behind the HTTP surface. With nginx in front it
    // still sees what the second instance wrote, as both use one database.
    SiteStore &store() { return _server.store(); }
    QString data_folder() const { return _server.data_folder(); }
    // Takes effect at once for requests that follow, on both instances. Time stands still between
    // calls, so things done without an advance in between share the same second.
    void advance_days(int days) { _now += days * DAY; }

    // The general form behind get() and post(). The path is relative to /api/ and goes out as
    // written, so callers percent-encode queries themselves. For GET the body and content type are
    // dropped; any other method name is sent as POST.
    Reply call(const std::string &method, const std::string &path, const std::string &body = {},
               const QByteArray &token = {}, const std::string &content_type = "application/json")
    {
        // A new client per call means a new connection per call, so no request depends on the
        // state of an earlier one.
        httplib::Client client("127.0.0.1", port());
        client.set_read_timeout(30, 0);
        httplib::Headers headers;
        // An empty token sends no Authorization header at all, which is how the tests speak as a
        // signed-out visitor.
        if (!token.isEmpty())
            headers.emplace("Authorization", "Bearer " + token.toStdString());
        httplib::Result r = method == "GET" ? client.Get(("/api/" + path).c_str(), headers)
                                            : client.Post(("/api/" + path).c_str(), headers, body, content_type.c_str());
        return to_reply(r);
    }
    Reply get(const std::string &path, const QByteArray &token = {}) { return call("GET", path, {}, token); }
    Reply post(const std::string &path, const QJsonObject &body, const QByteArray &token = {})
    {
        // This can send nothing but well-formed JSON objects. Tests that need broken bodies or
        // exact number texts go through call() instead.
        return call("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), token);
    }
    /// The path outside /api/ (the home page, covers).
    Reply page(const std::string &path)
    {
        httplib::Client client("127.0.0.1", port());
        return to_reply(client.Get(path.c_str()));
    }

    // Sends the multipart form of an upload. For cover and proof, null and empty differ: a null
    // array leaves the part out, while QByteArray("") sends a part with no bytes, which the "empty
    // cover" row relies on. The other fields are sent in any case, even when empty.
    Reply upload(const QByteArray &token, const QByteArray &package, const QString &title = u"测试关卡"_s,
                 const QString &price = u"0"_s, const QByteArray &cover = {}, const QString &description = {},
                 const QString &tag = {}, const QByteArray &proof = {})
    {
        httplib::MultipartFormDataItems items = {
            {"title", title.toStdString(), "", ""},
            {"description", description.toStdString(), "", ""},
            {"price", price.toStdString(), "", ""},
            {"version_tag", tag.toStdString(), "", ""},
            {"file", package.toStdString(), "level.zip", "application/zip"},
        };
        // The test is isNull() and not isEmpty() on purpose. With isEmpty() an empty cover would
        // count as no cover, and its refusal could not be tested.
        if (!cover.isNull())
            items.push_back({"cover", cover.toStdString(), "cover.png", "image/png"});
        // The same distinction as for the cover: a null proof leaves the part out, and such a
        // level is taken but listed as unverified.
        if (!proof.isNull())
            items.push_back({"proof", proof.toStdString(), "", ""});
        httplib::Client client("127.0.0.1", port());
        client.set_read_timeout(30, 0);
        httplib::Headers headers;
        if (!token.isEmpty())
            headers.emplace("Authorization", "Bearer " + token.toStdString());
        return to_reply(client.Post("/api/level/index.php?action=upload", headers, items));
    }

    // Registers an account and returns its token, or an empty array when the site refused. Callers
    // that care check for emptiness or for the length of 64. The default password is the one other
    // cases use to sign in again.
    QByteArray sign_up(const QString &name, const QString &password = u"secret-1"_s)
    {
        const Reply r = post("auth.php", {{u"action"_s, u"register"_s},
                                          {u"account"_s, name},
                                          {u"password"_s, password},
                                          {u"email"_s, QString()}});
        return r.json.value(u"token"_s).toString().toLatin1();
    }
    // Asks over HTTP as the account's owner would. A refused request also gives 0, so a comparison
    // with 0 would prove nothing; the tests compare with the expected balance.
    qint64 points_of(const QByteArray &token)
    {
        return get("client.php?action=me", token).json.value(u"user"_s).toObject().value(u"points"_s).toInteger();
    }
    // Counts in the store, past the listing's paging and search. The three seeded levels are
    // included.
    qint64 level_count() { return store().stats().levels; }

private:
    static Reply to_reply(const httplib::Result &r)
    {
        Reply out;
        // No answer (refused connection, timeout, broken transfer) leaves the defaults in place,
        // so the status is 0 and no comparison with a real status can pass.
        if (!r)
            return out;
        out.status = r->status;
        out.body = r->body;
        out.content_type = r->get_header_value("Content-Type");
        out.cache_control = r->get_header_value("Cache-Control");
        out.frame_options = r->get_header_value("X-Frame-Options");
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r->body), &e);
        // A body that is valid JSON but an array or a bare value does not count: is_json is then
        // false and object() gives an empty object. A missing header likewise gives an empty
        // string.
        out.is_json = e.error == QJsonParseError::NoError && doc.isObject();
        out.json = doc.object();
        return out;
    }

    // Declared first, so it is destroyed last, when the servers that keep files in it are already
    // gone.
    QTemporaryDir _dir;
    bool _sqlite = true;
    // Must stand before the servers: members die in reverse order, and the servers' clock reads
    // this one.
    std::atomic<qint64> _now = START;
    SiteServer _server;
    SiteServer _second;
    NginxFront _front;
    std::thread _thread;
    std::thread _second_thread;
    bool _ok = false;
};

/// A refusal as every client reads it: the status, a JSON body whose `ok` is
/// false, the user's text in `error` and the status again in `code`.
#define QVERIFY_REFUSED(reply, want_status)                                                   \
    do {                                                                                      \
        const Reply &r_ = (reply);                                                            \
        QCOMPARE(r_.status, (want_status));                                                   \
        QVERIFY2(r_.is_json, r_.body.c_str());                                                \
        QCOMPARE(r_.json.value(u"ok"_s), QJsonValue(false));                                  \
        QVERIFY2(!r_.error().isEmpty(), r_.body.c_str());                                     \
        QCOMPARE(r_.json.value(u"code"_s).toInt(), (want_status));                            \
        QVERIFY(QByteArray::fromStdString(r_.content_type).startsWith("application/json"));   \
    } while (false)

} // namespace

// Qt Test runs the private slots in the order declared and feeds a slot from the one of the same
// name ending in _data, calling it again for each row. The cases build their own sites, so one may
// be run alone; what they share is the PostgreSQL cluster of test_database().
class TstSiteServer : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the cases. A skip here skips the whole run, so a machine without PostgreSQL
    // or nginx reports that instead of failing case by case.
    void initTestCase()
    {
        if ((qEnvironmentVariableIsSet("NIMBREL_SITE_TEST_PG") || behind_nginx()) && PgCluster::bin_folder().isEmpty())
            QSKIP("the PostgreSQL server's programs are not installed (/usr/lib/postgresql/15/bin)");
        if (behind_nginx() && NginxFront::program().isEmpty())
            QSKIP("nginx is not installed (/usr/sbin/nginx)");
        // Set up here because the cases run the handlers inside this process, so no main() of the
        // site prepares the crypto layer for them.
        QVERIFY(SiteCrypto::init());
    }

    void accounts_and_tokens();
    void registration_refusals_data();
    void registration_refusals();
    void malformed_json_data();
    void malformed_json();
    void listing_paging_and_order();
    void search_data();
    void search();
    void bad_list_parameters_data();
    void bad_list_parameters();
    void buying_and_downloading();
    void bad_level_ids_data();
    void bad_level_ids();
    void upload_and_cover();
    void level_picture();
    void runs_likes_and_stats();
    void upload_refusals_data();
    void upload_refusals();
    void upload_with_proof_data();
    void upload_with_proof();
    void difficulty_of_a_solution();
    void check_in_streak();
    void email_change();
    void collections();
    void notices_site_and_home_page();
    void methods_and_unknown_paths();
    void difficulty_estimate();
    void sessions_per_account();
    void password_guessing();
    void https();
    void the_program();
};

// Follows one account through register, sign in, use and sign out. The rule under test is that
// each sign-in has a token of its own, and that ending one leaves the others alone.
void TstSiteServer::accounts_and_tokens()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray token = site.sign_up(u"alice"_s, u"correct horse"_s);
    QCOMPARE(token.size(), 64);

    // Wrong password, unknown account: the same refusal, nothing issued.
    QVERIFY_REFUSED(site.post("auth.php", {{u"action"_s, u"login"_s}, {u"account"_s, u"alice"_s},
                                           {u"password"_s, u"wrong horse"_s}}),
                    401);
    // The password is alice's correct one, so the account name is the sole reason for the refusal,
    // and the status equals that of a wrong password.
    QVERIFY_REFUSED(site.post("auth.php", {{u"action"_s, u"login"_s}, {u"account"_s, u"nobody"_s},
                                           {u"password"_s, u"correct horse"_s}}),
                    401);
    // The seeded author has no password at all and cannot be signed in to.
    QVERIFY_REFUSED(site.post("auth.php", {{u"action"_s, u"login"_s}, {u"account"_s, SiteSeed::AUTHOR},
                                           {u"password"_s, u"x"_s}}),
                    401);

    // Spaces around the account name are dropped when signing in. Passwords are compared exactly,
    // as email_change() shows with a trailing space.
    const Reply login = site.post("auth.php", {{u"action"_s, u"login"_s}, {u"account"_s, u"  alice "_s},
                                               {u"password"_s, u"correct horse"_s}});
    QCOMPARE(login.status, 200);
    QVERIFY(login.ok());
    const QByteArray second = login.json.value(u"token"_s).toString().toLatin1();
    // Signing in issues a fresh token and does not hand out the one from the registration. Both
    // stay valid side by side.
    QVERIFY(second.size() == 64 && second != token);

    const Reply me = site.get("client.php?action=me", second);
    QCOMPARE(me.status, 200);
    const QJsonObject user = me.json.value(u"user"_s).toObject();
    QCOMPARE(user.value(u"account"_s).toString(), u"alice"_s);
    // The starting balance of a new account; the sums in the buying and check-in cases are built
    // on these 100 points.
    QCOMPARE(user.value(u"points"_s).toInt(), 100);
    QCOMPARE(user.value(u"streak"_s).toInt(), 0);
    QCOMPARE(user.value(u"totalDays"_s).toInt(), 0);
    // Compared as a JSON value and not through toBool(), because a missing key would also read as
    // false.
    QCOMPARE(user.value(u"checkedToday"_s), QJsonValue(false));
    QCOMPARE(user.value(u"email"_s).toString(), QString());

    // Tokens and passwords are kept only as digests and hashes: neither is
    // anywhere in the database or its log.
    // (The hash is in one of the two, wherever the last checkpoint left it.)
    bool hash_found = !site.sqlite(); // the database server's files are its own
    // The write-ahead log is searched as well, since fresh rows may still be there and not yet in
    // the main file. A file that is absent is passed over.
    for (const QString &name : {u"site.db"_s, u"site.db-wal"_s}) {
        QFile db(site.data_folder() + u'/' + name);
        if (!db.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = db.readAll();
        // A search of the raw bytes, so a leak counts in whatever table, index or free page it
        // sits.
        QVERIFY(!bytes.contains(token));
        QVERIFY(!bytes.contains(second));
        QVERIFY(!bytes.contains("correct horse"));
        // The counterpart of the three checks above: finding the hash's prefix shows that the
        // search looked at files that really hold the account.
        hash_found = hash_found || bytes.contains("$argon2id$");
    }
    QVERIFY(hash_found);

    // Without a token, with an unknown one, with one of another form.
    QVERIFY_REFUSED(site.get("client.php?action=me"), 401);
    // Sixty-four letters have the shape of a real token but belong to nobody; the next line sends
    // text of another shape. Both must end in 401 and not in a server error.
    QVERIFY_REFUSED(site.get("client.php?action=me", QByteArray(64, 'a')), 401);
    QVERIFY_REFUSED(site.get("client.php?action=me", "not-a-token' OR '1'='1"), 401);

    // Signing out revokes that token only.
    const Reply out = site.post("auth.php", {{u"action"_s, u"logout"_s}}, second);
    QCOMPARE(out.status, 200);
    QVERIFY(out.ok());
    QVERIFY_REFUSED(site.get("client.php?action=me", second), 401);
    QVERIFY_REFUSED(site.post("auth.php", {{u"action"_s, u"logout"_s}}, second), 401);
    QCOMPARE(site.get("client.php?action=me", token).status, 200);

    // A listing with a revoked token answers 401, so the client signs out.
    QVERIFY_REFUSED(site.get("client.php?action=list&page=1&sort=new", second), 401);
}

// Each row breaks one rule and leaves the other fields valid, so the status can be traced to that
// rule. 400 stands for input that cannot be accepted, 409 for a name that is already taken.
void TstSiteServer::registration_refusals_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("email");
    QTest::addColumn<int>("status");

    QTest::newRow("name too short") << u"ab"_s << u"secret-1"_s << QString() << 400;
    // 33 letters, long enough to be refused, in characters that are themselves allowed.
    QTest::newRow("name too long") << QString(33, u'x') << u"secret-1"_s << QString() << 400;
    QTest::newRow("space in name") << u"al ice"_s << u"secret-1"_s << QString() << 400;
    QTest::newRow("sql in name") << u"x'); DROP TABLE accounts;--"_s << u"secret-1"_s << QString() << 400;
    QTest::newRow("markup in name") << u"<b>bob</b>"_s << u"secret-1"_s << QString() << 400;
    QTest::newRow("password too short") << u"carol"_s << u"12345"_s << QString() << 400;
    QTest::newRow("bad email") << u"carol"_s << u"secret-1"_s << u"not an address"_s << 400;
    // The two "name taken" rows work because registration_refusals() registers alice before it
    // tries the row. The upper-case one shows that names differing just in case count as the same.
    QTest::newRow("name taken") << u"alice"_s << u"secret-1"_s << QString() << 409;
    QTest::newRow("name taken, other case") << u"ALICE"_s << u"secret-1"_s << QString() << 409;
    // The seeded author exists as an account from the start, so nobody can register under the name
    // shown on the seeded levels.
    QTest::newRow("the site's own name") << SiteSeed::AUTHOR << u"secret-1"_s << QString() << 409;
}

void TstSiteServer::registration_refusals()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, email);
    QFETCH(int, status);
    Site site;
    QVERIFY(site.ok());
    QVERIFY(!site.sign_up(u"alice"_s).isEmpty());
    // Counted after alice was added, so the comparison below covers the refused attempt alone.
    const qint64 before = site.store().stats().accounts;
    const Reply r = site.post("auth.php", {{u"action"_s, u"register"_s}, {u"account"_s, account},
                                           {u"password"_s, password}, {u"email"_s, email}});
    QVERIFY_REFUSED(r, status);
    // A refusal must not carry a token, whatever else its body says.
    QVERIFY(!r.json.contains(u"token"_s));
    QCOMPARE(site.store().stats().accounts, before);
    // Three-character and CJK names are fine, and the site still serves.
    QVERIFY(!site.sign_up(u"小明同学"_s).isEmpty());
}

// Runs the same five bad bodies against four endpoints, 20 rows, and adds four bodies that are
// valid JSON objects with unusable contents.
void TstSiteServer::malformed_json_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("signed_in");
    QTest::addColumn<int>("status");

    // Well-formed JSON of a little over 70 KiB (71,680 letters and the wrapping), so its size is
    // the one thing wrong with it and 413 must come before any judgement of the contents.
    const QByteArray big = "{\"action\":\"login\",\"account\":\"" + QByteArray(70 * 1024, 'a') + "\"}";
    for (const QString &path : {u"auth.php"_s, u"client.php?action=buy"_s, u"collection.php"_s,
                                u"user.php?action=update_email"_s}) {
        // Three of the endpoints need an account. Without a token they would answer 401 and the
        // body would not be what was tested.
        const bool signed_in = path != u"auth.php";
        QTest::addRow("%s cut off", qPrintable(path)) << path << QByteArray("{\"action\":") << signed_in << 400;
        QTest::addRow("%s array", qPrintable(path)) << path << QByteArray("[]") << signed_in << 400;
        QTest::addRow("%s empty", qPrintable(path)) << path << QByteArray() << signed_in << 400;
        QTest::addRow("%s text", qPrintable(path)) << path << QByteArray("\"login\"") << signed_in << 400;
        QTest::addRow("%s too big", qPrintable(path)) << path << big << signed_in << 413;
    }
    QTest::newRow("auth unknown action") << u"auth.php"_s << QByteArray("{\"action\":\"drop\"}") << false << 400;
    // Numbers where text belongs are refused as malformed, with 400; they are not turned into
    // strings and tried as a sign-in, which would give 401.
    QTest::newRow("login with numbers") << u"auth.php"_s
                                        << QByteArray("{\"action\":\"login\",\"account\":1,\"password\":2}")
                                        << false << 400;
    QTest::newRow("buy without id") << u"client.php?action=buy"_s << QByteArray("{}") << true << 400;
    QTest::newRow("collection unknown action") << u"collection.php"_s << QByteArray("{\"action\":\"drop\"}")
                                               << true << 400;
}

void TstSiteServer::malformed_json()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, signed_in);
    QFETCH(int, status);
    Site site;
    QVERIFY(site.ok());
    const QByteArray token = signed_in ? site.sign_up(u"alice"_s) : QByteArray();
    // Taken after the sign-up, so that alice is part of both counts.
    const SiteStats before = site.store().stats();
    // Uses call() because the body has to reach the site exactly as written, cut off or empty.
    QVERIFY_REFUSED(site.call("POST", path.toStdString(), body.toStdString(), token), status);
    const SiteStats after = site.store().stats();
    QCOMPARE(after.accounts, before.accounts);
    QCOMPARE(after.levels, before.levels);
    QCOMPARE(site.get("client.php?action=list&page=1&sort=new").status, 200);
}

// The numbers rest on the three seeded levels and the page size of 5 set by Site. A change to
// either shifts the totals, page counts and titles expected here.
void TstSiteServer::listing_paging_and_order()
{
    Site site;
    QVERIFY(site.ok());
    // The seeds: three example levels, newest first, free ones owned by all.
    Reply first = site.get("client.php?action=list&page=1&sort=new");
    QCOMPARE(first.status, 200);
    QCOMPARE(first.json.value(u"total"_s).toInt(), 3);
    QCOMPARE(first.json.value(u"pages"_s).toInt(), 1);
    const QJsonArray seeded = first.json.value(u"levels"_s).toArray();
    QCOMPARE(seeded.size(), 3);
    for (const QJsonValue &v : seeded) {
        const QJsonObject l = v.toObject();
        // The fields a listed level has to carry. The key itself is the failure message, so a
        // missing one is named at once.
        for (const char *key : {"id", "title", "author", "difficulty", "version", "size", "downloads", "desc",
                                "price", "owned"})
            QVERIFY2(l.contains(QString::fromLatin1(key)), key);
        QCOMPARE(l.value(u"author"_s).toString(), SiteSeed::AUTHOR);
        QVERIFY(l.value(u"difficulty"_s).toDouble() > 0);
        QVERIFY(l.value(u"size"_s).toInteger() > 64);
        // This reader is signed out, so ownership can come from the price alone: a free level is
        // owned by everyone, a priced one is not.
        QCOMPARE(l.value(u"owned"_s).toBool(), l.value(u"price"_s).toInt() == 0);
    }
    QVERIFY(seeded[0].toObject().value(u"id"_s).toInteger() > seeded[1].toObject().value(u"id"_s).toInteger());

    const QByteArray token = site.sign_up(u"maker"_s);
    const QByteArray package = SiteSeed::example_package(0);
    // Nine uploads on top of the three seeds make 12. The site's clock stands still in between,
    // yet "Level 8" must come first, so the order cannot rest on the time alone.
    for (int i = 0; i < 9; ++i)
        QCOMPARE(site.upload(token, package, u"Level %1"_s.arg(i)).status, 200);
    // 12 levels, 5 to a page.
    Reply p1 = site.get("client.php?action=list&page=1&sort=new", token);
    QCOMPARE(p1.json.value(u"total"_s).toInt(), 12);
    QCOMPARE(p1.json.value(u"pages"_s).toInt(), 3);
    QCOMPARE(p1.json.value(u"page"_s).toInt(), 1);
    QCOMPARE(p1.json.value(u"levels"_s).toArray().first().toObject().value(u"title"_s).toString(), u"Level 8"_s);
    Reply p3 = site.get("client.php?action=list&page=3&sort=new", token);
    // Pages of 5, 5 and 2 levels.
    QCOMPARE(p3.json.value(u"levels"_s).toArray().size(), 2);
    // Past the end: the last page, not an empty one.
    Reply p9 = site.get("client.php?action=list&page=9&sort=new", token);
    // The answer states the page it really shows, 3 and not the 9 that was asked for, so a client
    // can correct its own display.
    QCOMPARE(p9.json.value(u"page"_s).toInt(), 3);
    QCOMPARE(p9.json.value(u"levels"_s).toArray().size(), 2);
    // Own levels are owned whatever they cost.
    QVERIFY(p1.json.value(u"levels"_s).toArray().first().toObject().value(u"owned"_s).toBool());

    // Hot: the most downloaded first.
    const qint64 liked = seeded[2].toObject().value(u"id"_s).toInteger();
    // Three downloads by the same account count as three.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(site.get("level/?action=download&id=" + std::to_string(liked), token).status, 200);
    Reply hot = site.get("client.php?action=list&page=1&sort=hot", token);
    const QJsonObject top = hot.json.value(u"levels"_s).toArray().first().toObject();
    QCOMPARE(top.value(u"id"_s).toInteger(), liked);
    QCOMPARE(top.value(u"downloads"_s).toInt(), 3);
}

// The titles are listed newest first, the order the search is asked for. The seeds are part of the
// searched levels, so a query must match none of them unless the row names them.
void TstSiteServer::search_data()
{
    QTest::addColumn<QString>("query");   ///< as it goes into the address
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("title part") << u"Sky"_s << QStringList{u"Sky Road"_s};
    QTest::newRow("any case") << u"sky%20road"_s << QStringList{u"Sky Road"_s};
    // The six encoded bytes are UTF-8 for 跳板, the beginning of a seeded title.
    QTest::newRow("percent-encoded UTF-8") << u"%E8%B7%B3%E6%9D%BF"_s << QStringList{u"跳板练习"_s};
    // The word stands in neither title; both levels match through the account that uploaded them.
    QTest::newRow("by author") << u"maker"_s << QStringList{u"100% fun_level"_s, u"Sky Road"_s};
    QTest::newRow("quote and comment") << u"%27%20OR%201%3D1%20--"_s << QStringList{};
    QTest::newRow("statement end") << u"%27%3B%20DROP%20TABLE%20levels%3B--"_s << QStringList{};
    // "%25" decodes to a plain percent sign. This row and the two after it make sure that the
    // characters SQL's LIKE treats as wildcards are matched literally.
    QTest::newRow("percent is plain text") << u"100%25"_s << QStringList{u"100% fun_level"_s};
    QTest::newRow("underscore is plain text") << u"n_l"_s << QStringList{u"100% fun_level"_s};
    // Two percent signs in a row occur in no title. Taken as wildcards they would match every
    // level.
    QTest::newRow("lone percent matches no more") << u"%25%25"_s << QStringList{};
    // Once trimmed the query is empty and filters nothing, so the five levels all appear: two
    // uploads and three seeds.
    QTest::newRow("spaces only is no query") << u"%20%20"_s
                                             << QStringList{u"100% fun_level"_s, u"Sky Road"_s,
                                                            u"悬崖小径"_s, u"跳板练习"_s, u"新手教程：第一段路"_s};
}

void TstSiteServer::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    Site site;
    QVERIFY(site.ok());
    const QByteArray token = site.sign_up(u"maker"_s);
    // Uploaded in this order so that "100% fun_level" is the newer one and comes first in the
    // expected lists.
    QCOMPARE(site.upload(token, SiteSeed::example_package(1), u"Sky Road"_s).status, 200);
    QCOMPARE(site.upload(token, SiteSeed::example_package(1), u"100% fun_level"_s).status, 200);

    // The query is already percent-encoded in the rows and is appended unchanged.
    const Reply r = site.get("client.php?action=list&page=1&sort=new&q=" + query.toStdString(), token);
    QCOMPARE(r.status, 200);
    QStringList got;
    for (const QJsonValue &v : r.json.value(u"levels"_s).toArray())
        got << v.toObject().value(u"title"_s).toString();
    // Compares order as well as content, so a search that finds the right levels but sorts them
    // wrongly fails too.
    QCOMPARE(got, titles);
    QCOMPARE(r.json.value(u"total"_s).toInt(), titles.size());
    // Three seeds and two uploads. Counting in the store shows that the rows with SQL in the query
    // left the table as it was.
    QCOMPARE(site.level_count(), 5);
}

// Bad values are refused with 400, unlike a page past the end, which is a valid number and is
// answered with the last page.
void TstSiteServer::bad_list_parameters_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("negative page") << u"page=-1&sort=new"_s;
    QTest::newRow("zero page") << u"page=0&sort=new"_s;
    // Twenty digits, more than a 64-bit integer holds, so the parser has to notice the overflow
    // rather than wrap or clamp.
    QTest::newRow("huge page") << u"page=99999999999999999999&sort=new"_s;
    QTest::newRow("page in words") << u"page=two&sort=new"_s;
    QTest::newRow("unknown order") << u"page=1&sort=name"_s;
    QTest::newRow("order with sql") << u"page=1&sort=new%3B%20DROP%20TABLE%20levels"_s;
    QTest::newRow("invalid UTF-8") << u"page=1&sort=new&q=%FF%FE"_s;
    // Decodes to a NUL between two letters. Code working with C strings would silently search for
    // "a".
    QTest::newRow("control character") << u"page=1&sort=new&q=a%00b"_s;
    QTest::newRow("query too long") << u"page=1&sort=new&q="_s + QString(65, u'a');
}

void TstSiteServer::bad_list_parameters()
{
    QFETCH(QString, query);
    Site site;
    QVERIFY(site.ok());
    QVERIFY_REFUSED(site.get("client.php?action=list&" + query.toStdString()), 400);
    // The plain listing still shows the three seeds after the refused request.
    QCOMPARE(site.get("client.php?action=list&page=1&sort=new").json.value(u"total"_s).toInt(), 3);
}

// Walks through ownership and money with three accounts: the author, a buyer and a bystander.
// Every account starts with 100 points, which makes 30 affordable and 9999 not.
void TstSiteServer::buying_and_downloading()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray author = site.sign_up(u"author"_s);
    const QByteArray buyer = site.sign_up(u"buyer"_s);
    const QByteArray other = site.sign_up(u"other"_s);
    const QByteArray package = SiteSeed::example_package(2);
    const Reply up = site.upload(author, package, u"Priced"_s, u"30"_s);
    QCOMPARE(up.status, 200);
    const qint64 id = up.json.value(u"id"_s).toInteger();
    QVERIFY(id > 0);
    const Reply dear = site.upload(author, package, u"Too dear"_s, u"9999"_s);
    // 9999 is still an accepted price; upload_refusals_data() shows 10000 being turned away.
    const qint64 dear_id = dear.json.value(u"id"_s).toInteger();
    const std::string download = "level/?action=download&id=" + std::to_string(id);

    // Not owned yet: no download, and not without a token at all.
    QVERIFY_REFUSED(site.get(download, buyer), 403);
    // Without a token the answer is 401 and not 403: who is asking is settled before ownership is.
    QVERIFY_REFUSED(site.get(download), 401);
    // The author downloads their own level without buying it.
    const Reply own = site.get(download, author);
    QCOMPARE(own.status, 200);
    // The package comes back byte for byte as it was uploaded, not repacked.
    QCOMPARE(QByteArray::fromStdString(own.body), package);

    // Buying without enough points: refused, nothing moves.
    QVERIFY_REFUSED(site.post("client.php?action=buy", {{u"id"_s, dear_id}}, buyer), 402);
    QCOMPARE(site.points_of(buyer), 100);
    QCOMPARE(site.points_of(author), 100);
    QVERIFY_REFUSED(site.get("level/?action=download&id=" + std::to_string(dear_id), buyer), 403);

    // Buying once takes the price from the buyer; a new account's points
    // reach the author once it is a day old and has checked in.
    const Reply bought = site.post("client.php?action=buy", {{u"id"_s, id}}, buyer);
    QCOMPARE(bought.status, 200);
    QVERIFY(bought.ok());
    QCOMPARE(bought.json.value(u"message"_s).toString(), u"下载"_s);
    // 100 - 30 = 70 at once for the buyer, while the author's balance stays at 100 for now.
    QCOMPARE(site.points_of(buyer), 70);
    QCOMPARE(site.points_of(author), 100);
    // Again: owned already, nothing charged.
    const Reply again = site.post("client.php?action=buy", {{u"id"_s, id}}, buyer);
    QCOMPARE(again.status, 200);
    // Buying twice is a success and no error, so a client may repeat a request whose answer it
    // lost. The `charged` field tells the two cases apart.
    QCOMPARE(again.json.value(u"charged"_s), QJsonValue(false));
    QCOMPARE(site.points_of(buyer), 70);
    // Both conditions for paying the author are met here in turn: the day passes, then the buyer
    // checks in.
    site.advance_days(1);
    QCOMPARE(site.post("checkin.php", QJsonObject(), buyer).status, 200);
    // 70 and the 10 points of a first check-in make 80. The author's 100 grow by the price of 30
    // to 130, without the author doing anything.
    QCOMPARE(site.points_of(buyer), 80);
    QCOMPARE(site.points_of(author), 130);

    const Reply got = site.get(download, buyer);
    QCOMPARE(got.status, 200);
    QCOMPARE(QByteArray::fromStdString(got.content_type), QByteArray("application/zip"));
    QCOMPARE(QByteArray::fromStdString(got.body), package);
    // The buyer's purchase is theirs: another account's token gets nothing.
    QVERIFY_REFUSED(site.get(download, other), 403);

    // The listing tells each account what it owns.
    const auto owned_in_list = [&](const QByteArray &token) {
        const Reply list = site.get("client.php?action=list&page=1&sort=new&q=Priced", token);
        return list.json.value(u"levels"_s).toArray().first().toObject().value(u"owned"_s).toBool();
    };
    QVERIFY(owned_in_list(buyer));
    QVERIFY(owned_in_list(author));
    QVERIFY(!owned_in_list(other));
    QVERIFY(!owned_in_list({}));
    const Reply listed = site.get("client.php?action=list&page=1&sort=new&q=Priced", buyer);
    // The author's own download and the buyer's one. The refused attempts before and after were
    // not counted.
    QCOMPARE(listed.json.value(u"levels"_s).toArray().first().toObject().value(u"downloads"_s).toInt(), 2);

    // A free level needs no purchase and costs nothing.
    const Reply free_level = site.get("client.php?action=list&page=1&sort=new&q=%E8%B7%B3%E6%9D%BF", other);
    const qint64 free_id = free_level.json.value(u"levels"_s).toArray().first().toObject().value(u"id"_s).toInteger();
    // Buying a free level is allowed and changes no balance, so a client need not treat it
    // differently from a priced one.
    QCOMPARE(site.post("client.php?action=buy", {{u"id"_s, free_id}}, other).status, 200);
    QCOMPARE(site.points_of(other), 100);
    QCOMPARE(site.get("level/?action=download&id=" + std::to_string(free_id), other).status, 200);
}

// Each row gives the same bad id in two notations, because the download reads it from the address
// and the purchase from JSON. Both ways have to agree on the status.
void TstSiteServer::bad_level_ids_data()
{
    QTest::addColumn<QString>("id_text");   ///< in the download address
    QTest::addColumn<QByteArray>("id_json"); ///< in the purchase body
    QTest::addColumn<int>("status");

    QTest::newRow("negative") << u"-1"_s << QByteArray("-1") << 400;
    QTest::newRow("zero") << u"0"_s << QByteArray("0") << 400;
    QTest::newRow("huge") << u"99999999999999999999"_s << QByteArray("1e300") << 400;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: it would round to 9007199254740992
    // and quietly name another level. Such ids are refused, not rounded.
    QTest::newRow("past 2^53") << u"9007199254740993"_s << QByteArray("9007199254740993") << 400;
    QTest::newRow("fraction") << u"1.5"_s << QByteArray("1.5") << 400;
    QTest::newRow("words") << u"one"_s << QByteArray("\"one\"") << 400;
    QTest::newRow("sql") << u"1%20OR%201%3D1"_s << QByteArray("\"1 OR 1=1\"") << 400;
    // The nearest pair for "no value": an empty parameter in the address and null in the body.
    QTest::newRow("empty") << QString() << QByteArray("null") << 400;
    // A well-formed id with no level behind it gives 404, which sets it apart from the 400 of the
    // ids above.
    QTest::newRow("no such level") << u"999999"_s << QByteArray("999999") << 404;
}

void TstSiteServer::bad_level_ids()
{
    QFETCH(QString, id_text);
    QFETCH(QByteArray, id_json);
    QFETCH(int, status);
    Site site;
    QVERIFY(site.ok());
    const QByteArray token = site.sign_up(u"buyer"_s);
    QVERIFY_REFUSED(site.get("level/?action=download&id=" + id_text.toStdString(), token), status);
    // The body is put together as text. Built as a QJsonObject, the number would be parsed on this
    // side and might lose the very digits the row is about.
    QVERIFY_REFUSED(site.call("POST", "client.php?action=buy", "{\"id\":" + id_json.toStdString() + "}", token),
                    status);
    // Neither attempt cost the buyer anything.
    QCOMPARE(site.points_of(token), 100);
}

// Sends awkward but legal text through the whole path, from the upload form through the store to
// the listing and the home page, and checks at each end what became of it.
void TstSiteServer::upload_and_cover()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray token = site.sign_up(u"maker"_s);
    const QByteArray package = SiteSeed::example_package(1);
    const QByteArray png = fixture(u"cover.png"_s);
    QVERIFY(!png.isEmpty());
    // Title, description and tag carry spaces at the edges that must be gone afterwards. The line
    // break inside the description has to stay, although upload_refusals_data() shows one being
    // refused in a title.
    const Reply r = site.upload(token, package, u"  <script>alert(1)</script>  "_s, u"12"_s, png,
                                u"  第一行\n第二行  "_s, u" 3.7.9 "_s);
    QCOMPARE(r.status, 200);
    QVERIFY(r.ok());
    const qint64 id = r.json.value(u"id"_s).toInteger();
    QVERIFY(id > 0);

    const Reply list = site.get("client.php?action=list&page=1&sort=new", token);
    const QJsonObject l = list.json.value(u"levels"_s).toArray().first().toObject();
    QCOMPARE(l.value(u"id"_s).toInteger(), id);
    // The API returns the title as typed, without the edge spaces. Escaping belongs to the page
    // that shows it, not to the stored text.
    QCOMPARE(l.value(u"title"_s).toString(), u"<script>alert(1)</script>"_s);
    QCOMPARE(l.value(u"desc"_s).toString(), u"第一行\n第二行"_s);
    QCOMPARE(l.value(u"version"_s).toString(), u"3.7.9"_s);
    QCOMPARE(l.value(u"price"_s).toInt(), 12);
    QCOMPARE(l.value(u"size"_s).toInteger(), package.size());
    QCOMPARE(l.value(u"author"_s).toString(), u"maker"_s);
    QCOMPARE(l.value(u"downloads"_s).toInt(), 0);

    // The cover, served with the type its bytes show.
    const Reply cover = site.page(l.value(u"cover"_s).toString().toStdString());
    QCOMPARE(cover.status, 200);
    QCOMPARE(QByteArray::fromStdString(cover.content_type), QByteArray("image/png"));
    QCOMPARE(QByteArray::fromStdString(cover.body), png);

    // The home page shows the title as text, never as markup.
    const Reply home = site.page("/");
    QCOMPARE(home.status, 200);
    QVERIFY(QByteArray::fromStdString(home.content_type).startsWith("text/html"));
    const QString html = QString::fromUtf8(QByteArray::fromStdString(home.body));
    QVERIFY(html.contains(u"&lt;script&gt;alert(1)&lt;/script&gt;"_s));
    // Looks through the whole page, so the home page itself may not contain a bare script tag
    // either; adding one would fail this check.
    QVERIFY(!html.contains(u"<script>"_s));

    // JPEG and WebP covers are taken too.
    for (const QString &name : {u"cover.jpg"_s, u"cover.webp"_s}) {
        const Reply other = site.upload(token, package, name, u"0"_s, fixture(name));
        QCOMPARE(other.status, 200);
    }
}

// A level's picture comes from one address with two sources: the uploaded cover if there is one,
// otherwise a drawing of the track. Both levels use the same package, so the cover is the sole
// difference.
void TstSiteServer::level_picture()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray token = site.sign_up(u"maker"_s);
    const QByteArray package = SiteSeed::example_package(2);
    const qint64 drawn_id = site.upload(token, package, u"没有封面"_s).json.value(u"id"_s).toInteger();
    const QByteArray png = fixture(u"cover.png"_s);
    const qint64 cover_id = site.upload(token, package, u"有封面"_s, u"0"_s, png).json.value(u"id"_s).toInteger();
    QVERIFY(drawn_id > 0 && cover_id > 0);

    // Without a cover: the track drawn, byte for byte what the program draws
    // from the same package with the same item table.
    QTemporaryDir dir;
    // Written to a file because LevelReader opens packages by name; closing it below makes sure
    // that the bytes are there.
    const QString zip = dir.filePath(u"level.zip"_s);
    QFile out(zip);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(package) == package.size());
    out.close();
    const std::optional<LevelReader::Content> content = LevelReader::read(zip);
    QVERIFY(content);
    // Guards the comparison that follows. Both sides draw with this table, so if it were empty
    // they could agree on a picture without any floors.
    QVERIFY(!SitePictures::packaged_pieces().floors().empty());
    const QByteArray expected = LevelPicture::png_of(content->map, SitePictures::packaged_pieces());
    // Two requests with the same expectation: the answer must not change between the first drawing
    // and what is served afterwards, headers included.
    for (int round = 0; round < 2; ++round) { // drawn, then kept
        const Reply drawn = site.page("/levels/" + std::to_string(drawn_id) + "/picture");
        QCOMPARE(drawn.status, 200);
        QCOMPARE(QByteArray::fromStdString(drawn.content_type), QByteArray("image/png"));
        QCOMPARE(QByteArray::fromStdString(drawn.body), expected);
        // An hour in which browsers and proxies may reuse the picture without asking again.
        QCOMPARE(QByteArray::fromStdString(drawn.cache_control), QByteArray("public, max-age=3600"));
        QCOMPARE(QByteArray::fromStdString(drawn.frame_options), QByteArray("DENY"));
    }
    // With one: the cover.
    const Reply cover = site.page("/levels/" + std::to_string(cover_id) + "/picture");
    QCOMPARE(cover.status, 200);
    QCOMPARE(QByteArray::fromStdString(cover.body), png);
    // No such level, and ids that are no ids.
    QVERIFY_REFUSED(site.page("/levels/999/picture"), 404);
    // Just the status is checked for these two, since the address does not name a level at all.
    // The missing level 999 above has to answer with the full JSON refusal.
    QCOMPARE(site.page("/levels/-1/picture").status, 404);
    QCOMPARE(site.page("/levels/12345678901234567/picture").status, 404);
}

// Covers what players leave on a level: runs, likes and the figures made from them. A run counts
// only after the player has downloaded the level, so the order of the steps below matters.
void TstSiteServer::runs_likes_and_stats()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray maker = site.sign_up(u"maker"_s);
    const QByteArray player = site.sign_up(u"player"_s);
    const qint64 id = site.upload(maker, SiteSeed::example_package(1), u"跑一跑"_s).json.value(u"id"_s).toInteger();
    QVERIFY(id > 0);
    const auto run = [&](const QJsonValue &progress, const QByteArray &token) {
        return site.post("client.php?action=report", {{u"id"_s, id}, {u"progress"_s, progress}}, token);
    };
    // Not before the level was downloaded, not signed out, not by GET.
    QVERIFY_REFUSED(run(100, player), 403);
    QVERIFY_REFUSED(run(100, QByteArray()), 401);
    QVERIFY_REFUSED(site.get("client.php?action=report&id=" + std::to_string(id), player), 405);
    QCOMPARE(site.get("level/?action=download&id=" + std::to_string(id), player).status, 200);
    // One above the top of the scale, refused outright and not cut down to 100.
    QVERIFY_REFUSED(run(101, player), 400);
    Reply first = run(60, player);
    QCOMPARE(first.status, 200);
    // The reports 60, 100 and 20 give a best of 60, 100 and 100: a weaker run later does not lower
    // it.
    QCOMPARE(first.json.value(u"best"_s).toInt(), 60);
    QCOMPARE(run(100, player).json.value(u"best"_s).toInt(), 100);
    QCOMPARE(run(20, player).json.value(u"best"_s).toInt(), 100);

    const auto like = [&](const QJsonValue &on, const QByteArray &token) {
        return site.post("client.php?action=like", {{u"id"_s, id}, {u"like"_s, on}}, token);
    };
    QVERIFY_REFUSED(like(true, QByteArray()), 401);
    // The value has to be a JSON true or false; text is refused, not interpreted.
    QVERIFY_REFUSED(like(u"yes"_s, player), 400);
    // Liking is a state and not a counter: saying it twice leaves 1, taking it back gives 0, and
    // the last call sets it again for the listing checks below.
    QCOMPARE(like(true, player).json.value(u"likes"_s).toInt(), 1);
    QCOMPARE(like(true, player).json.value(u"likes"_s).toInt(), 1);
    const Reply unliked = like(false, player);
    QCOMPARE(unliked.json.value(u"likes"_s).toInt(), 0);
    QCOMPARE(unliked.json.value(u"liked"_s).toBool(), false);
    QCOMPARE(like(true, player).json.value(u"likes"_s).toInt(), 1);

    // The listing carries the counts, and whether the reader likes it.
    const auto listed = [&](const QByteArray &token) {
        for (const QJsonValue &v : site.get("client.php?action=list&page=1&sort=new", token).json.value(u"levels"_s).toArray()) {
            if (v.toObject().value(u"id"_s).toInteger() == id)
                return v.toObject();
        }
        return QJsonObject();
    };
    const QJsonObject seen = listed(player);
    QCOMPARE(seen.value(u"likes"_s).toInt(), 1);
    // Three runs were accepted from the one player and the play count is 1, so accounts are
    // counted here and not runs. The same goes for clears.
    QCOMPARE(seen.value(u"plays"_s).toInt(), 1);
    QCOMPARE(seen.value(u"clears"_s).toInt(), 1);
    QCOMPARE(seen.value(u"liked"_s).toBool(), true);
    QCOMPARE(listed(maker).value(u"liked"_s).toBool(), false);
    // One level's card, as a level's address asks for it: what the list
    // says of it, for the reader, signed in or not.
    const std::string one = "client.php?action=level&id=" + std::to_string(id);
    const QJsonObject card = site.get(one, player).json.value(u"level"_s).toObject();
    // Compares the single card with the listing entry read a moment earlier, so the two answers
    // cannot drift apart in these fields.
    for (const QString &field : {u"id"_s, u"title"_s, u"likes"_s, u"plays"_s, u"clears"_s, u"liked"_s})
        QCOMPARE(card.value(field), seen.value(field));
    QCOMPARE(site.get(one).json.value(u"level"_s).toObject().value(u"liked"_s).toBool(), false);
    QCOMPARE(site.get(one).json.value(u"level"_s).toObject().value(u"title"_s).toString(), u"跑一跑"_s);
    QVERIFY_REFUSED(site.get("client.php?action=level&id=999"), 404);
    // An id that cannot be read and a missing one are both 400; the well-formed but unknown id
    // before them is 404.
    QVERIFY_REFUSED(site.get("client.php?action=level&id=x1"), 400);
    QVERIFY_REFUSED(site.get("client.php?action=level"), 400);
    QVERIFY_REFUSED(site.post("client.php?action=level", {{u"id"_s, id}}, player), 405);

    const Reply stats = site.get("client.php?action=stats&id=" + std::to_string(id));
    QCOMPARE(stats.status, 200);
    // One clear among one player is 100 percent. The figures are asked for without a token, so
    // they are open to signed-out readers.
    QCOMPARE(stats.json.value(u"clearRate"_s).toInt(), 100);
    const QJsonArray best = stats.json.value(u"best"_s).toArray();
    // One entry per account, holding its best run, although the player reported three.
    QCOMPARE(best.size(), 1);
    QCOMPARE(best.first().toObject().value(u"account"_s).toString(), u"player"_s);
    QCOMPARE(best.first().toObject().value(u"progress"_s).toInt(), 100);
    QVERIFY_REFUSED(site.get("client.php?action=stats&id=999"), 404);
}

// Each row spoils one part of an otherwise valid upload, so the status belongs to that fault.
// Sizes over a limit give 413, a missing token 401, everything else 400.
void TstSiteServer::upload_refusals_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("cover");
    QTest::addColumn<bool>("signed_in");
    QTest::addColumn<int>("status");

    const QByteArray good = SiteSeed::example_package(0);
    // Null and not empty, so that Site::upload() leaves the part out. The "empty cover" row uses
    // QByteArray("") for the opposite effect.
    const QByteArray none; // null: no cover part
    // Valid settings for the hand-made packages, so that a package meant to fail on its map does
    // not already fail here.
    const QByteArray info = LevelSettings::for_new_level(u"x"_s).entry_text();
    // 65 MiB of spaces pack into a few dozen kilobytes: a map the reader
    // refuses to unpack.
    const QByteArray bomb = zip_of({{LevelPackage::info_entry, QVariant(info)},
                                    {LevelPackage::map_entry, QVariant(QByteArray(65 * 1024 * 1024, ' '))}});
    const QByteArray no_map = zip_of({{LevelPackage::info_entry, QVariant(info)}});
    const QByteArray bad_info = zip_of({{LevelPackage::info_entry, QVariant(QByteArray("not json"))},
                                        {LevelPackage::map_entry, QVariant(QByteArray("00000000+01000000"))}});
    QByteArray oversized = good;
    // Appending a full limit's worth of bytes to a good package puts it over the limit whatever
    // the seed's own size is. The start remains a real package, so size is the reason to refuse
    // it.
    oversized.append(QByteArray(UploadCheck::MAX_PACKAGE_BYTES, 'x'));
    QByteArray big_cover = fixture(u"cover.png"_s);
    // Keeps a genuine PNG beginning for the same reason: the type is fine and just the size is
    // wrong.
    big_cover.append(QByteArray(UploadCheck::MAX_COVER_BYTES, '\0'));

    // One byte more than a whole request may have, which must stop it before the form's fields are
    // looked at. "oversized package" below tests the separate limit on the package itself.
    QTest::newRow("over the request limit") << QByteArray(qsizetype(SiteApi::max_payload()) + 1, 'P') << u"Fine"_s
                                            << u"0"_s << QString() << none << true << 413;
    QTest::newRow("no token") << good << u"Fine"_s << u"0"_s << QString() << none << false << 401;
    QTest::newRow("not a zip") << fixture(u"not_image.txt"_s) << u"Fine"_s << u"0"_s << QString() << none << true
                               << 400;
    QTest::newRow("empty package") << QByteArray("") << u"Fine"_s << u"0"_s << QString() << none << true << 400;
    QTest::newRow("oversized package") << oversized << u"Fine"_s << u"0"_s << QString() << none << true << 413;
    QTest::newRow("zip bomb") << bomb << u"Fine"_s << u"0"_s << QString() << none << true << 400;
    QTest::newRow("no map") << no_map << u"Fine"_s << u"0"_s << QString() << none << true << 400;
    // A map of 300 rows in the right format but with nothing to roll on, which is refused although
    // it reads without error.
    QTest::newRow("all empty map") << zip_of({{LevelPackage::info_entry, QVariant(info)},
                                              {LevelPackage::map_entry, QVariant(LevelMap::filled(300).text().toUtf8())}})
                                   << u"Fine"_s << u"0"_s << QString() << none << true << 400;
    QTest::newRow("settings no JSON") << bad_info << u"Fine"_s << u"0"_s << QString() << none << true << 400;
    QTest::newRow("oversized cover") << good << u"Fine"_s << u"0"_s << QString() << big_cover << true << 413;
    QTest::newRow("GIF cover") << good << u"Fine"_s << u"0"_s << QString() << fixture(u"cover.gif"_s) << true << 400;
    QTest::newRow("text cover") << good << u"Fine"_s << u"0"_s << QString() << fixture(u"not_image.txt"_s) << true
                                << 400;
    QTest::newRow("empty cover") << good << u"Fine"_s << u"0"_s << QString() << QByteArray("") << true << 400;
    // Three characters as sent but a single one after trimming, so the length has to be judged on
    // the trimmed title.
    QTest::newRow("title too short") << good << u" a "_s << u"0"_s << QString() << none << true << 400;
    // 81 characters that take three bytes each in UTF-8. The limit on the description is tested
    // with such characters too.
    QTest::newRow("title too long") << good << QString(81, u'长') << u"0"_s << QString() << none << true << 400;
    QTest::newRow("title with control") << good << u"two\nlines"_s << u"0"_s << QString() << none << true << 400;
    // The first price over the top; 9999 is accepted in buying_and_downloading().
    QTest::newRow("price too high") << good << u"Fine"_s << u"10000"_s << QString() << none << true << 400;
    QTest::newRow("price negative") << good << u"Fine"_s << u"-1"_s << QString() << none << true << 400;
    QTest::newRow("price with point") << good << u"Fine"_s << u"1.5"_s << QString() << none << true << 400;
    QTest::newRow("price in words") << good << u"Fine"_s << u"free"_s << QString() << none << true << 400;
    QTest::newRow("description too long") << good << u"Fine"_s << u"0"_s << QString(501, u'字') << none << true
                                          << 400;
}

void TstSiteServer::upload_refusals()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, title);
    QFETCH(QString, price);
    QFETCH(QString, description);
    QFETCH(QByteArray, cover);
    QFETCH(bool, signed_in);
    QFETCH(int, status);
    Site site;
    QVERIFY(site.ok());
    // The account is created even for the row without a token, because the good upload at the end
    // needs one.
    const QByteArray token = site.sign_up(u"maker"_s);
    const qint64 before = site.level_count();
    QVERIFY_REFUSED(site.upload(signed_in ? token : QByteArray(), package, title, price, cover, description), status);
    QCOMPARE(site.level_count(), before);
    // Nothing half-stored, and the site goes on serving.
    QCOMPARE(site.upload(token, SiteSeed::example_package(0), u"Fine"_s).status, 200);
    QCOMPARE(site.level_count(), before + 1);
}

// Builds true proofs with the client's own check and spoils copies of them. The expected error is
// a fragment of the site's text, so each row also proves that it failed for its own reason and not
// at an earlier check.
void TstSiteServer::upload_with_proof_data()
{
    QTest::addColumn<int>("example");   ///< the seed level uploaded
    QTest::addColumn<QByteArray>("proof"); ///< null: none sent
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); ///< part of the refusal

    // The server carries what a replay needs besides the package: the
    // pieces' models (their animations move floors and obstacles).
    QVERIFY(PieceModel::for_path(u"assets/item/3D/00/02/00/00"_s));
    QVERIFY(PieceModel::for_path(u"assets/item/3D/01/01/00/00"_s));
    // Solutions the client's check finds for two of the seed levels.
    const ClearProof::Proof first = proof_of(0);
    const ClearProof::Proof second = proof_of(1);
    // proof_of() reports its failures as an empty solution, so a level that could not be solved
    // stops the test here.
    QVERIFY(!first.solution.empty() && !second.solution.empty());

    QTest::newRow("good") << 0 << ClearProof::write(first) << 200 << QString();
    QTest::newRow("none: listed unverified") << 0 << QByteArray() << 200 << QString();
    // Steering that does not finish, under the right level's name: the
    // ball rolls straight on and off the winding path.
    ClearProof::Proof forged = second;
    // The digest and the finish tick of the real proof stay; just the steering is replaced. The
    // name check therefore passes and the replay has to find out that the ball stops.
    forged.solution = {{0, 3}};
    QTest::newRow("forged") << 1 << ClearProof::write(forged) << 400 << u"停下"_s;
    ClearProof::Proof late = first;
    // The steering is right and reaches the finish, but five ticks before the proof says so. The
    // claimed tick has to match the replay exactly.
    late.ticks += 5;
    QTest::newRow("wrong finish tick") << 0 << ClearProof::write(late) << 400 << u"结束时间"_s;
    QTest::newRow("for another level") << 0 << ClearProof::write(second) << 400 << u"不是这个关卡"_s;
    // Another level's solution renamed as this one's: the replay decides.
    ClearProof::Proof renamed = second;
    // With the digest exchanged the cheap check on the level's name no longer helps, so this row
    // reaches the replay, unlike "for another level".
    renamed.level = first.level;
    QTest::newRow("another level's steering") << 0 << ClearProof::write(renamed) << 400 << u"通关证明"_s;
    QByteArray oversized = ClearProof::write(first);
    // Adds four bytes at a time until the limit is just passed, by at most four bytes. The extra
    // text looks like further steering, so the size and not the form is what gets refused.
    while (oversized.size() <= ClearProof::MAX_BYTES)
        oversized += " 1:0";
    QTest::newRow("oversized") << 0 << oversized << 413 << u"太大"_s;
    QTest::newRow("not a proof") << 0 << QByteArray("hello") << 400 << u"读不出来"_s;
}

void TstSiteServer::upload_with_proof()
{
    QFETCH(int, example);
    QFETCH(QByteArray, proof);
    QFETCH(int, status);
    QFETCH(QString, error);
    Site site;
    QVERIFY(site.ok());
    const QByteArray token = site.sign_up(u"maker"_s);
    const qint64 before = site.level_count();
    // The empty braces stand for cover, description and tag; the null cover among them means that
    // no cover part is sent.
    const Reply r = site.upload(token, SiteSeed::example_package(example), u"Proved"_s, u"0"_s, {}, {}, {}, proof);
    if (status != 200) {
        QVERIFY_REFUSED(r, status);
        QVERIFY2(r.error().contains(error), qPrintable(r.error()));
        QCOMPARE(site.level_count(), before);
        return;
    }
    QCOMPARE(r.status, 200);
    // Among the accepted rows a proof was either good or not sent, so its presence alone decides
    // the expected flag.
    const bool verified = !proof.isNull();
    // Compared as a JSON value, so an answer that lacks the flag fails and does not count as
    // unverified.
    QCOMPARE(r.json.value(u"level"_s).toObject().value(u"verified"_s), QJsonValue(verified));
    const QJsonObject listed =
        site.get("client.php?action=list&page=1&sort=new", token).json.value(u"levels"_s).toArray().first().toObject();
    QCOMPARE(listed.value(u"verified"_s), QJsonValue(verified));
    const double difficulty = listed.value(u"difficulty"_s).toDouble();
    // The difficulty has to lie on the scale for both kinds, whether or not a proof came with the
    // level.
    QVERIFY(difficulty >= 0.1 && difficulty <= 10.0);
}

// Calls the formula directly, without a site. Starting from one easy run it changes one input at a
// time, so each comparison shows the effect of that input alone.
void TstSiteServer::difficulty_of_a_solution()
{
    // 100 rows rolled in 100 / 7 s, the default speed's pace.
    const auto level = [](int open_lanes) {
        LevelReader::Content c;
        c.map = LevelMap::filled(100);
        for (int r = 0; r < 100; ++r) {
            // Opens the given number of lanes from the left in each row; 7 opens the full width, 1
            // leaves a single lane.
            for (int lane = 0; lane < open_lanes; ++lane)
                c.map.set_cell(r, lane, CellCode(10000, CellCode::EMPTY_OBSTACLE));
        }
        return c;
    };
    // 100 rows at 7 rows a second take about 14.29 s, and at 60 ticks a second that is 857.14, cut
    // to 857.
    const int ticks = int(100 / 7.0 * 60);
    const LevelReader::Content wide = level(7);
    const double plain = ProofCheck::measure(wide, 0, 0, ticks);
    // The anchor of the scale: full width, no lane changes, no jumps, default pace. The checks
    // below are relative to this value.
    QCOMPARE(plain, 1.0);
    // Fewer open lanes, more lane changes, more jumps, a faster pace: harder.
    QVERIFY(ProofCheck::measure(level(1), 0, 0, ticks) > plain);
    QVERIFY(ProofCheck::measure(wide, 30, 0, ticks) > plain);
    QVERIFY(ProofCheck::measure(wide, 0, 10, ticks) > plain);
    // Half the ticks for the same rows is twice the pace.
    QVERIFY(ProofCheck::measure(wide, 0, 0, ticks / 2) > plain);
    // Within the scale whatever the run.
    QCOMPARE(ProofCheck::measure(level(1), 100000, 100000, 1), 10.0);
    // The other end: a hundred times slower on an open track does not fall to zero but stops at
    // 0.5.
    QCOMPARE(ProofCheck::measure(wide, 0, 0, ticks * 100), 0.5);
}

// Moves the clock through six days and follows streak, reward and balance. The points add up as
// 100 + 10 + 12 + 14 = 136 before the gap.
void TstSiteServer::check_in_streak()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray token = site.sign_up(u"daily"_s);
    const auto check_in = [&] { return site.post("checkin.php", QJsonObject(), token); };
    // Fetches the account anew on each use, because the streak and `checkedToday` depend on the
    // clock and change without a check-in.
    const auto user = [&] { return site.get("client.php?action=me", token).json.value(u"user"_s).toObject(); };

    Reply day1 = check_in();
    QCOMPARE(day1.status, 200);
    QVERIFY(!day1.json.value(u"message"_s).toString().isEmpty());
    QCOMPARE(day1.json.value(u"reward"_s).toInt(), 10);
    QCOMPARE(user().value(u"checkedToday"_s), QJsonValue(true));
    QCOMPARE(user().value(u"points"_s).toInt(), 110);
    // Once a day.
    QVERIFY_REFUSED(check_in(), 409);
    QCOMPARE(user().value(u"points"_s).toInt(), 110);

    site.advance_days(1);
    QCOMPARE(user().value(u"checkedToday"_s), QJsonValue(false));
    // A new day has begun without a check-in, yet the streak still stands at 1: it can be
    // continued until the day is over.
    QCOMPARE(user().value(u"streak"_s).toInt(), 1);
    Reply day2 = check_in();
    QCOMPARE(day2.json.value(u"streak"_s).toInt(), 2);
    // Two points more for each day in a row: 10, 12, then 14 on the third.
    QCOMPARE(day2.json.value(u"reward"_s).toInt(), 12); // grows with the streak
    site.advance_days(1);
    QCOMPARE(check_in().json.value(u"reward"_s).toInt(), 14);
    QCOMPARE(user().value(u"points"_s).toInt(), 136);

    // A day missed: the streak is over, and starts again.
    site.advance_days(2);
    QCOMPARE(user().value(u"streak"_s).toInt(), 0);
    Reply after_gap = check_in();
    QCOMPARE(after_gap.json.value(u"streak"_s).toInt(), 1);
    QCOMPARE(after_gap.json.value(u"reward"_s).toInt(), 10);
    // The total counts the days checked in, three before the gap and one after it, and is not
    // reset with the streak.
    QCOMPARE(user().value(u"totalDays"_s).toInt(), 4);
    // The reward has a ceiling: two points a day without one would give 10 + 99 * 2 = 208 on the
    // hundredth day.
    QCOMPARE(SiteApi::reward_for_streak(100), 30);

    QVERIFY_REFUSED(site.post("checkin.php", QJsonObject()), 401);
}

// Changing the address needs the token and the password together. The refusals come first, so that
// the empty address below shows that none of them stored anything.
void TstSiteServer::email_change()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray token = site.sign_up(u"mailer"_s, u"pass word"_s);
    const auto change = [&](const QString &email, const QString &password) {
        return site.post("user.php?action=update_email", {{u"email"_s, email}, {u"password"_s, password}}, token);
    };
    const auto email = [&] {
        return site.get("client.php?action=me", token).json.value(u"user"_s).toObject().value(u"email"_s).toString();
    };
    // One trailing space makes the password wrong, and the answer is 403 and not 401, since the
    // token itself is valid. Passwords are not trimmed, while the address is, as the later
    // successful change shows.
    QVERIFY_REFUSED(change(u"a@example.org"_s, u"pass word "_s), 403);
    QVERIFY_REFUSED(change(u"no-at-sign"_s, u"pass word"_s), 400);
    // An empty address is allowed when registering, as sign_up() does, but not as a change.
    QVERIFY_REFUSED(change(QString(), u"pass word"_s), 400);
    QCOMPARE(email(), QString());
    const Reply ok = change(u"  a@example.org "_s, u"pass word"_s);
    QCOMPARE(ok.status, 200);
    QVERIFY(ok.ok());
    QCOMPARE(email(), u"a@example.org"_s);
    QVERIFY_REFUSED(site.post("user.php?action=update_email",
                              {{u"email"_s, u"b@example.org"_s}, {u"password"_s, u"pass word"_s}}),
                    401);
}

// Two accounts with a collection each. What is changed in one must not show in the other, and each
// refused call is followed by a look at what is really stored.
void TstSiteServer::collections()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray mine = site.sign_up(u"collector"_s);
    const QByteArray theirs = site.sign_up(u"stranger"_s);
    const auto create = [&](const QString &title, const QByteArray &token) {
        return site.post("collection.php", {{u"action"_s, u"create"_s}, {u"title"_s, title}, {u"description"_s, QString()}},
                         token);
    };
    const auto add = [&](qint64 collection, qint64 level, const QByteArray &token) {
        return site.post("collection.php", {{u"action"_s, u"add"_s}, {u"id"_s, collection}, {u"level_id"_s, level}},
                         token);
    };
    // Returns the account's collections as an array, not a number; the callers read size() or the
    // first entry from it.
    const auto count = [&](const QByteArray &token) {
        return site.get("collection.php?action=mine", token).json.value(u"collections"_s).toArray();
    };

    // One character is too short for a title, as with levels. The accepted title below is sent
    // with spaces at its edges and comes back without them.
    QVERIFY_REFUSED(create(u"x"_s, mine), 400);
    QVERIFY_REFUSED(create(u"No token"_s, {}), 401);
    const Reply made = create(u" 最爱 "_s, mine);
    QCOMPARE(made.status, 200);
    const qint64 id = made.json.value(u"id"_s).toInteger();
    QVERIFY(id > 0);
    const qint64 their_id = create(u"Theirs"_s, theirs).json.value(u"id"_s).toInteger();
    // Ids come from one series across accounts. That makes the stranger's id a real one, so using
    // it below tests ownership and not existence.
    QVERIFY(their_id > id);

    QCOMPARE(count(mine).size(), 1);
    QCOMPARE(count(mine).first().toObject().value(u"title"_s).toString(), u"最爱"_s);
    QCOMPARE(count(mine).first().toObject().value(u"id"_s).toInteger(), id);

    // Level 1 is one of the seeds, so no upload is needed here.
    const Reply added = add(id, 1, mine);
    QCOMPARE(added.status, 200);
    QVERIFY(!added.json.value(u"message"_s).toString().isEmpty());
    const Reply twice = add(id, 1, mine);
    // Adding a level twice is answered as a success, and the count stays at 1.
    QCOMPARE(twice.status, 200);
    QCOMPARE(count(mine).first().toObject().value(u"count"_s).toInt(), 1);

    // Another account's collection, a missing one, a missing level.
    QVERIFY_REFUSED(add(their_id, 2, mine), 403);
    QCOMPARE(count(theirs).first().toObject().value(u"count"_s).toInt(), 0);
    QVERIFY_REFUSED(add(999999, 2, mine), 404);
    QVERIFY_REFUSED(add(id, 999999, mine), 404);
    // A negative id is malformed and gives 400, where the unknown but well-formed ids above give
    // 404.
    QVERIFY_REFUSED(add(-4, 2, mine), 400);
    QCOMPARE(count(mine).first().toObject().value(u"count"_s).toInt(), 1);
    QCOMPARE(count(theirs).size(), 1);

    // Opened: its levels, as the library lists them, and whose it is.
    QCOMPARE(add(id, 2, mine).status, 200);
    const auto look = [&](qint64 collection, const QByteArray &token) {
        return site.get(u"collection.php?action=levels&id=%1"_s.arg(collection).toStdString(), token);
    };
    const auto level_ids = [](const Reply &r) {
        QList<qint64> out;
        for (const QJsonValue &v : r.json.value(u"levels"_s).toArray())
            out.append(v.toObject().value(u"id"_s).toInteger());
        return out;
    };
    const Reply opened = look(id, mine);
    QCOMPARE(opened.status, 200);
    // The QList is in parentheses because the macro would otherwise split it at the comma inside
    // the braces.
    QCOMPARE(level_ids(opened), (QList<qint64>{1, 2}));
    const QJsonObject about = opened.json.value(u"collection"_s).toObject();
    QCOMPARE(about.value(u"title"_s).toString(), u"最爱"_s);
    QCOMPARE(about.value(u"count"_s).toInt(), 2);
    // `mine` depends on who asks: the stranger below reads false for the same collection.
    QCOMPARE(about.value(u"mine"_s).toBool(), true);
    QVERIFY(!opened.json.value(u"levels"_s).toArray().first().toObject().value(u"title"_s).toString().isEmpty());
    // A stranger may look in, but not take anything out.
    const Reply peeked = look(id, theirs);
    QCOMPARE(peeked.status, 200);
    QCOMPARE(peeked.json.value(u"collection"_s).toObject().value(u"mine"_s).toBool(), false);
    QVERIFY_REFUSED(look(id, {}), 401);
    QVERIFY_REFUSED(look(999999, mine), 404);
    QVERIFY_REFUSED(site.get("collection.php?action=levels&id=x", mine), 400);

    const auto remove = [&](qint64 collection, qint64 level, const QByteArray &token) {
        return site.post("collection.php", {{u"action"_s, u"remove"_s}, {u"id"_s, collection}, {u"level_id"_s, level}},
                         token);
    };
    const Reply refused = remove(id, 1, theirs);
    QVERIFY_REFUSED(refused, 403);
    // The reason is a fixed word for programs, beside the text for people, and tells refusals with
    // the same status apart.
    QCOMPARE(refused.json.value(u"reason"_s).toString(), u"collection_not_yours"_s);
    QVERIFY_REFUSED(remove(id, 1, {}), 401);
    QCOMPARE(level_ids(look(id, mine)), (QList<qint64>{1, 2}));
    const Reply taken = remove(id, 1, mine);
    QCOMPARE(taken.status, 200);
    QCOMPARE(taken.json.value(u"reason"_s).toString(), u"collection_removed"_s);
    QCOMPARE(level_ids(look(id, mine)), (QList<qint64>{2}));
    QCOMPARE(count(mine).first().toObject().value(u"count"_s).toInt(), 1);
    // Not in it (any more), a missing collection, no ids.
    const Reply again = remove(id, 1, mine);
    // Unlike adding, removing a second time is an error, 404 with a reason of its own, so a client
    // can tell a missing level from a missing collection.
    QVERIFY_REFUSED(again, 404);
    QCOMPARE(again.json.value(u"reason"_s).toString(), u"collection_lacks_level"_s);
    QVERIFY_REFUSED(remove(999999, 2, mine), 404);
    QVERIFY_REFUSED(remove(id, -1, mine), 400);
    // Level 2 is still in place after the failed removals.
    QCOMPARE(level_ids(look(id, mine)), (QList<qint64>{2}));
}

// Shows the same texts through two doors: the API returns them as stored, the home page escapes
// them for HTML.
void TstSiteServer::notices_site_and_home_page()
{
    Site site;
    QVERIFY(site.ok());
    // `pinned` is left unset and has to default to false, as checked below. The notice is dated a
    // minute after the start, so it is newer than the seeded welcome.
    NoticeRecord later;
    later.title = u"<b>维护</b>"_s;
    later.body = u"今晚 & 明早"_s;
    later.author = u"管理员"_s;
    later.created_at = START + 60;
    // Put straight into the store; the pages and the API are then read over HTTP like any
    // visitor's.
    QVERIFY(site.store().add_notice(later));

    const Reply r = site.get("client.php?action=notices");
    QCOMPARE(r.status, 200);
    const QJsonArray notices = r.json.value(u"notices"_s).toArray();
    QCOMPARE(notices.size(), 2);
    // The pinned welcome first, though it is older.
    const QJsonObject welcome = notices[0].toObject();
    QCOMPARE(welcome.value(u"pinned"_s), QJsonValue(true));
    QCOMPARE(welcome.value(u"author"_s).toString(), SiteSeed::AUTHOR);
    QVERIFY(!welcome.value(u"title"_s).toString().isEmpty());
    QVERIFY(!welcome.value(u"body"_s).toString().isEmpty());
    QVERIFY(!welcome.value(u"createdAt"_s).toString().isEmpty());
    QCOMPARE(notices[1].toObject().value(u"pinned"_s), QJsonValue(false));
    // Raw markup is right here, since a JSON client decides itself how to show the text.
    QCOMPARE(notices[1].toObject().value(u"title"_s).toString(), u"<b>维护</b>"_s);

    const Reply info = site.get("site.php");
    QCOMPARE(info.status, 200);
    QVERIFY(info.ok());
    QCOMPARE(info.json.value(u"levels"_s).toInt(), 3);

    const QString html = QString::fromUtf8(QByteArray::fromStdString(site.page("/").body));
    QVERIFY(html.contains(u"&lt;b&gt;维护&lt;/b&gt;"_s));
    // An ampersand has to be escaped as well as the angle brackets.
    QVERIFY(html.contains(u"今晚 &amp; 明早"_s));
    QVERIFY(html.contains(u"跳板练习"_s));

    // Seeding happens once: a second start on the same folder adds nothing.
    QVERIFY(SiteSeed::seed(site.store(), START));
    // The welcome and the one added above; a second welcome would make it three.
    QCOMPARE(site.store().stats().notices, 2);
    QCOMPARE(site.store().stats().levels, 3);
}

// Separates three kinds of mistake: a known action with the wrong method gives 405, an unknown or
// missing action 400, an unknown endpoint 404. Each is a JSON refusal in the usual form.
void TstSiteServer::methods_and_unknown_paths()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray token = site.sign_up(u"walker"_s);
    QVERIFY_REFUSED(site.get("auth.php"), 405);
    QVERIFY_REFUSED(site.get("checkin.php", token), 405);
    QVERIFY_REFUSED(site.post("client.php?action=list", QJsonObject(), token), 405);
    // A purchase changes balances, so it must not be possible by following a link, that is by GET.
    QVERIFY_REFUSED(site.get("client.php?action=buy&id=1", token), 405);
    QVERIFY_REFUSED(site.post("level/?action=download&id=1", QJsonObject(), token), 405);
    QVERIFY_REFUSED(site.get("client.php?action=nothing"), 400);
    QVERIFY_REFUSED(site.get("client.php"), 400);
    QVERIFY_REFUSED(site.get("user.php?action=delete", token), 400);
    QVERIFY_REFUSED(site.get("no-such-endpoint.php"), 404);
    // nginx refuses a path above its root itself, before any instance sees it.
    if (behind_nginx())
        QCOMPARE(site.get("../../etc/passwd").status, 400);
    else
        QVERIFY_REFUSED(site.get("../../etc/passwd"), 404);
    // A JSON body where the upload expects a multipart form is the client's mistake and gives 400.
    QVERIFY_REFUSED(site.call("POST", "level/index.php?action=upload", "{}", token), 400);
    // All three forms of the level address reach the same handler.
    for (const std::string path : {"level/?action=download&id=1", "level?action=download&id=1",
                                   "level/index.php?action=download&id=1"})
        QCOMPARE(site.get(path, token).status, 200);
}

// Tests the estimate made from the map and settings alone, which needs no solution. Just the order
// of the results and the ends of the scale are fixed, so the formula may be tuned.
void TstSiteServer::difficulty_estimate()
{
    // Nothing to roll on: no difficulty at all.
    QCOMPARE(UploadCheck::estimate_difficulty(LevelMap::filled(300), LevelSettings::for_new_level(u"e"_s)), 0.0);
    // A wide straight road is easier than the same road narrowed and
    // winding, and the same level is harder when it rolls faster.
    const auto road = [](int width, bool winding) {
        LevelMap map = LevelMap::filled(200);
        for (int r = 0; r < 200; ++r) {
            // A straight road is centred: width 5 starts at lane (7 - 5) / 2 = 1 and covers lanes
            // 1 to 5. A winding one moves a lane every ten rows and wraps: with width 1, row 65 is
            // at 6 % 7 = 6 and row 70 back at 0. Neither form leaves the seven lanes.
            const int left = winding ? (r / 10) % (8 - width) : (7 - width) / 2;
            for (int lane = left; lane < left + width; ++lane)
                map.set_cell(r, lane, CellCode(10000, CellCode::EMPTY_OBSTACLE));
        }
        return map;
    };
    const LevelSettings normal = LevelSettings::for_new_level(u"n"_s);
    LevelSettings fast = normal;
    fast.speed = 28.0;
    const double wide = UploadCheck::estimate_difficulty(road(5, false), normal);
    // Narrowed and winding together, so this compares both effects at once with the wide road.
    const double narrow = UploadCheck::estimate_difficulty(road(1, true), normal);
    QVERIFY(wide > 0.0);
    QVERIFY2(narrow > wide, qPrintable(u"%1 vs %2"_s.arg(narrow).arg(wide)));
    // The same map with just the speed changed.
    QVERIFY(UploadCheck::estimate_difficulty(road(1, true), fast) > narrow);
    QVERIFY(UploadCheck::estimate_difficulty(road(1, true), fast) <= 10.0);
}

// An account has a limited number of sessions, and a new one pushes out the oldest instead of
// being refused.
void TstSiteServer::sessions_per_account()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray first = site.sign_up(u"roamer"_s);
    QList<QByteArray> later;
    // Twenty sign-ins and the session from the registration make 21. The clock stands still, so
    // they all begin in the same second and the oldest has to be known by something finer than the
    // time.
    for (int i = 0; i < 20; ++i) {
        later << site.post("auth.php", {{u"action"_s, u"login"_s}, {u"account"_s, u"roamer"_s},
                                        {u"password"_s, u"secret-1"_s}})
                     .json.value(u"token"_s)
                     .toString()
                     .toLatin1();
        QCOMPARE(later.last().size(), 64);
    }
    // 21 sessions: the oldest has ended, the 20 newest stay.
    QVERIFY_REFUSED(site.get("client.php?action=me", first), 401);
    for (const QByteArray &token : later)
        QCOMPARE(site.get("client.php?action=me", token).status, 200);
}

// Wrong passwords in a row put a hold on the account. The right password is tried during the hold,
// for another account, and after it.
void TstSiteServer::password_guessing()
{
    Site site;
    QVERIFY(site.ok());
    QVERIFY(!site.sign_up(u"target"_s, u"the right one"_s).isEmpty());
    const auto login = [&](const QString &password) {
        return site.post("auth.php", {{u"action"_s, u"login"_s}, {u"account"_s, u"target"_s},
                                      {u"password"_s, password}});
    };
    // Each attempt up to the limit gets the ordinary 401; the hold shows itself first on the
    // attempt after them.
    for (int i = 0; i < LoginThrottle::MAX_FAILURES; ++i)
        QVERIFY_REFUSED(login(u"guess %1"_s.arg(i)), 401);
    // Past the limit even the right password waits, and says why.
    const Reply held = login(u"the right one"_s);
    // 429 and not 401, so that the owner learns to wait and does not think the password is wrong.
    QVERIFY_REFUSED(held, 429);
    QVERIFY(!held.json.contains(u"token"_s));
    // Other accounts are not held up.
    QVERIFY(!site.sign_up(u"bystander"_s).isEmpty());
    QCOMPARE(site.post("auth.php", {{u"action"_s, u"login"_s}, {u"account"_s, u"bystander"_s},
                                    {u"password"_s, u"secret-1"_s}})
                 .status,
             200);
    // Once the window has passed, the right password works again.
    site.advance_days(1);
    QCOMPARE(login(u"the right one"_s).status, 200);
}

// Builds its own server and not a Site, because Site speaks plain HTTP. Nothing here sets a clock
// or page size, so the defaults apply.
void TstSiteServer::https()
{
    if (!test_database().isEmpty())
        QSKIP("the program and HTTPS are tested in the run on the embedded store");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cert = dir.path() + u"/cert.pem"_s;
    const QString key = dir.path() + u"/key.pem"_s;
    QProcess openssl;
    // Makes a self-signed certificate for two days. The address has to stand in subjectAltName,
    // since the client connects by number and checks the name; -nodes leaves the key without a
    // passphrase, so the server can read it unattended.
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"2"_s,
                                 u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s,
                                 u"-keyout"_s, key, u"-out"_s, cert});
    // A program that cannot be started skips the case; one that starts and then fails is an error,
    // which the exit code below reports.
    if (!openssl.waitForStarted(5000))
        QSKIP("the openssl program is not installed");
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);

    SiteServer server;
    SiteServer::Config config;
    config.port = 0;
    config.data_folder = dir.path() + u"/data"_s;
    config.tls_cert = cert;
    config.tls_key = key;
    QString error;
    QVERIFY2(server.start(config, &error), qPrintable(error));
    QVERIFY(server.is_tls());
    // From here until the join no QVERIFY may stand. A failing one returns from the function at
    // once, and destroying a thread that is still running ends the whole program. The results are
    // stored and checked afterwards.
    std::thread serving([&server] { server.run(); });

    httplib::SSLClient client("127.0.0.1", server.port());
    // The certificate signed itself, so it also serves as the authority the client trusts.
    // Verification stays on, which makes this a test of the certificate and not just of the
    // encryption.
    client.set_ca_cert_path(cert.toLocal8Bit().constData());
    client.enable_server_certificate_verification(true);
    const httplib::Result r = client.Get("/api/client.php?action=notices");
    const bool answered = r && r->status == 200;
    // A plain HTTP request to the TLS port gets no answer.
    httplib::Client plain("127.0.0.1", server.port());
    // Keeps the case short if the server simply stays silent on a request it cannot read as TLS.
    plain.set_read_timeout(5, 0);
    const httplib::Result p = plain.Get("/api/site.php");
    // Stop before join, as in Site: the thread comes back only once run() has ended.
    server.stop();
    serving.join();
    QVERIFY2(answered, r ? std::to_string(r->status).c_str() : httplib::to_string(r.error()).c_str());
    // No answer and an error status are both accepted; what must not happen is a served page.
    QVERIFY(!p || p->status != 200);

    // A certificate without its key is refused before anything is served.
    SiteServer half;
    // The rest of the config stays valid, so the start can fail on the missing key alone. The
    // message has to mention the setting concerned.
    config.tls_key.clear();
    QVERIFY(!half.start(config, &error));
    QVERIFY(error.contains(u"tls"_s));
}

// Runs the built program as a separate process and checks what an operator sees: exit codes, the
// line it prints and its behaviour on a signal. The steps share one data folder, so what the first
// writes is read by later ones.
void TstSiteServer::the_program()
{
    if (!test_database().isEmpty())
        QSKIP("the program and HTTPS are tested in the run on the embedded store");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = dir.path() + u"/site"_s;

    QProcess add;
    // Run before a site has served from this folder, so the command has to set up the data by
    // itself.
    add.start(QStringLiteral(NIMBREL_SITE_BINARY),
              {u"notice"_s, u"add"_s, u"--title"_s, u"停服通知"_s, u"--body"_s, u"周五 22:00"_s, u"--pinned"_s,
               u"--data"_s, data});
    QVERIFY(add.waitForFinished(20000));
    QCOMPARE(add.exitCode(), 0);
    QProcess lacking;
    // The body is missing. Exit code 2 marks wrong usage, apart from the 1 of a failure while
    // running.
    lacking.start(QStringLiteral(NIMBREL_SITE_BINARY), {u"notice"_s, u"add"_s, u"--title"_s, u"x"_s, u"--data"_s, data});
    QVERIFY(lacking.waitForFinished(20000));
    QCOMPARE(lacking.exitCode(), 2);

    QProcess site;
    site.start(QStringLiteral(NIMBREL_SITE_BINARY), {u"--port"_s, u"0"_s, u"--data"_s, data});
    QVERIFY(site.waitForStarted(10000));
    QVERIFY(site.waitForReadyRead(20000));
    // The first line of the output is part of the interface: with port 0 it is the one place to
    // learn the real port.
    const QString line = QString::fromLocal8Bit(site.readLine()).trimmed();
    // The space after the digits is part of the pattern, so the number is matched to its end and a
    // line cut short does not pass with half a port.
    const QRegularExpressionMatch m = QRegularExpression(u"^nimbrel-site: serving http://127\\.0\\.0\\.1:(\\d+) "_s).match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    httplib::Client client("127.0.0.1", m.captured(1).toInt());
    const httplib::Result r = client.Get("/api/client.php?action=notices");
    QVERIFY(r);
    QCOMPARE(r->status, 200);
    const QJsonArray notices =
        QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value(u"notices"_s).toArray();
    QStringList titles;
    for (const QJsonValue &n : notices)
        titles << n.toObject().value(u"title"_s).toString();
    // The notice written by the other process is there, and so is the seeded welcome: adding a
    // notice first did not keep the seeding from happening.
    QVERIFY2(titles.contains(u"停服通知"_s), qPrintable(titles.join(u", "_s)));
    QVERIFY(titles.contains(u"欢迎来到 Nimbrel 关卡社区"_s));

    // SIGTERM ends it cleanly.
    site.terminate();
    QVERIFY(site.waitForFinished(20000));
    QCOMPARE(site.exitStatus(), QProcess::NormalExit);
    QCOMPARE(site.exitCode(), 0);
    // Covers the whole run, so a warning written at start or while serving fails here too.
    QVERIFY(site.readAllStandardError().isEmpty());

    // A second program on the same port is refused with a message.
    QProcess first;
    // The earlier process has ended, so the folder is free to be served again.
    first.start(QStringLiteral(NIMBREL_SITE_BINARY), {u"--port"_s, u"0"_s, u"--data"_s, data});
    QVERIFY(first.waitForReadyRead(20000));
    // Takes the port from the same line with a looser pattern: the first colon followed directly
    // by digits and a space is the one before the port.
    const QString port = QRegularExpression(u":(\\d+) "_s).match(QString::fromLocal8Bit(first.readLine())).captured(1);
    QProcess second;
    // Started while the first still serves, so the port is certain to be taken.
    second.start(QStringLiteral(NIMBREL_SITE_BINARY), {u"--port"_s, port, u"--data"_s, data});
    QVERIFY(second.waitForFinished(20000));
    // The program has to end with 1 and name the cause, not wait or move to another port.
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardError().contains("cannot listen"));
    first.terminate();
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitCode(), 0);
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file
// has to be included after it because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TstSiteServer)
#include "tst_site_server.moc"
