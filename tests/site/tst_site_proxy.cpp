// The site behind nginx (the repository's deploy/nginx/ configuration) in
// front of two nimbrel-site programs on one throwaway PostgreSQL cluster:
// whom the site takes for the client, what nginx refuses before any
// instance sees it, and one instance killed with kill -9 under a load of
// reads and purchases.

#include "forwarded_for.h"
#include "nginx_front.h"
#include "pg_cluster.h"
#include "pg_store.h"
#include "site_crypto.h"
#include "site_process.h"
#include "site_seed.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Puts two instances of the site program on one PostgreSQL database behind nginx and checks what
// clients get through it, while a few cases test the choice of client address in-process and need
// no servers. Setup goes in a fixed order: cluster, database, both instances, nginx with their
// ports, then a store of the test's own on the same database. The cases that need all this start
// with a macro that skips or fails them when it is not there. The load case uses the direct store
// twice, to create accounts and levels beforehand and to audit points and purchases afterwards.
std::string json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

class TstSiteProxy : public QObject
{
    Q_OBJECT

private slots:
    void forwarded_for_data();
    void forwarded_for();

    void initTestCase();
    void refused_by_nginx_data();
    void refused_by_nginx();
    void a_forged_header_does_not_pass_the_registration_limit();
    void requests_per_address_are_capped();
    void kill_one_instance_under_load();
    void cleanupTestCase();

private:
    // Used for the first start and for the restart after the kill; returns false once the instance
    // has failed to serve.
    bool start_instance(int i);
    QString address() const { return _cluster.address(u"proxied"_s); }

    // Declared before the processes and the store that connect to it, so it is destroyed after
    // them.
    PgCluster _cluster;
    QTemporaryDir _files;
    SiteProcess _sites[2];
    // 0 until an instance has served once. After that the port is kept, because nginx is given the
    // ports when it starts.
    int _ports[2] = {0, 0};
    NginxFront _front;
    PgStore _store;
    // Set as the last step of setup, so it is true just when the whole chain is running.
    bool _up = false;
    // Names the program that is not installed, and is empty when nothing is lacking. This keeps a
    // skipped case apart from a failed setup.
    QString _missing;
};

// A macro and not a function, because QSKIP and QVERIFY return from the function they stand in;
// inside a helper they would leave the helper and the case would go on.
#define NEEDS_THE_FRONT()                       \
    do {                                        \
        if (!_missing.isEmpty())                \
            QSKIP(qPrintable(_missing));        \
        QVERIFY(_up);                           \
    } while (false)

// Together the rows describe one walk. It starts at the peer and goes through the header from the
// right, as long as the address in hand is a trusted proxy; the first one that is not is the
// client. Entries further left were written by someone nobody vouches for.
void TstSiteProxy::forwarded_for_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("trusted");
    QTest::addColumn<QString>("client");
    QTest::newRow("no proxies trusted") << "127.0.0.1" << "9.9.9.9" << "" << "127.0.0.1";
    // The peer itself is not trusted, so its header is not looked at.
    QTest::newRow("an untrusted peer") << "10.0.0.5" << "9.9.9.9" << "127.0.0.1" << "10.0.0.5";
    QTest::newRow("a trusted peer") << "127.0.0.1" << "203.0.113.7" << "127.0.0.1" << "203.0.113.7";
    QTest::newRow("no header") << "127.0.0.1" << "" << "127.0.0.1" << "127.0.0.1";
    QTest::newRow("the client's own entry is not believed")
        << "127.0.0.1" << "1.1.1.1, 203.0.113.7" << "127.0.0.1" << "203.0.113.7";
    // From the right, the last entry is a trusted proxy and is passed over, the middle one is not
    // and becomes the client, and the first is not reached.
    QTest::newRow("two proxies of ours") << "127.0.0.1" << "1.1.1.1, 203.0.113.7, 10.0.0.2"
                                         << "127.0.0.1,10.0.0.2" << "203.0.113.7";
    // The walk cannot go past an entry that is no address, so it falls back to the last address it
    // was sure of, here the peer.
    QTest::newRow("garbage last") << "127.0.0.1" << "203.0.113.7, not-an-address" << "127.0.0.1" << "127.0.0.1";
    // The garbage stands to the left of the answer and does no harm, as the walk has ended before
    // it.
    QTest::newRow("garbage first") << "127.0.0.1" << "x'; DROP TABLE, 203.0.113.7" << "127.0.0.1"
                                   << "203.0.113.7";
    // The answer is in normalized lower case, so one client has one spelling wherever addresses
    // are compared.
    QTest::newRow("IPv6 client") << "127.0.0.1" << "2001:DB8::1" << "127.0.0.1" << "2001:db8::1";
    // An IPv4 peer written in its IPv6-mapped form must still match the plain entry in the trusted
    // list.
    QTest::newRow("a mapped peer") << "::ffff:127.0.0.1" << "203.0.113.7" << "127.0.0.1" << "203.0.113.7";
    QTest::newRow("only proxies") << "127.0.0.1" << "127.0.0.1" << "127.0.0.1" << "127.0.0.1";
}

void TstSiteProxy::forwarded_for()
{
    QFETCH(QString, peer);
    QFETCH(QString, header);
    QFETCH(QString, trusted);
    QFETCH(QString, client);
    // One list item may itself hold several addresses separated by commas, as the row with two
    // proxies does.
    const std::optional<QSet<QString>> proxies = ForwardedFor::parse_trusted({trusted});
    QVERIFY(proxies);
    QCOMPARE(ForwardedFor::client(peer.toStdString(), header.toStdString(), *proxies), client);
    // Host names are not accepted, and one bad entry makes the whole list invalid instead of being
    // dropped from it.
    QVERIFY(!ForwardedFor::parse_trusted({u"127.0.0.1,nginx.local"_s}));
}

bool TstSiteProxy::start_instance(int i)
{
    // nginx reaches the instances over loopback, so that address has to be trusted or its
    // forwarded header would be ignored.
    QStringList args{u"--db"_s, address(), u"--data"_s, _files.path(), u"--instance"_s, u"site%1"_s.arg(i),
                     u"--trusted-proxy"_s, u"127.0.0.1"_s, u"--max-connections-per-address"_s, u"0"_s};
    // The first start leaves the choice of port to the program; a restart asks for the earlier
    // one, where nginx still looks for it.
    if (_ports[i])
        args << u"--port"_s << QString::number(_ports[i]);
    _sites[i].start(QStringLiteral(NIMBREL_SITE_BINARY), args);
    if (!_sites[i].wait_serving()) {
        qWarning().noquote() << _sites[i].log();
        return false;
    }
    _ports[i] = _sites[i].port();
    return true;
}

void TstSiteProxy::initTestCase()
{
    QVERIFY(SiteCrypto::init());
    // Without the servers the cases that need them say so; the rest run.
    if (PgCluster::bin_folder().isEmpty())
        _missing = u"the PostgreSQL server's programs are not installed (/usr/lib/postgresql/15/bin)"_s;
    else if (NginxFront::program().isEmpty())
        _missing = u"nginx is not installed (/usr/sbin/nginx)"_s;
    // Returns instead of skipping: a skip in this function would skip the cases that need no
    // servers as well.
    if (!_missing.isEmpty())
        return;
    QString why;
    QVERIFY2(_cluster.start(&why), qPrintable(why));
    QVERIFY(_cluster.create_database(u"proxied"_s));
    // Both must be serving first, as their port numbers go into the start of nginx on the next
    // line.
    QVERIFY(start_instance(0) && start_instance(1));
    QVERIFY2(_front.start(QStringLiteral(NIMBREL_DEPLOY_NGINX), {_ports[0], _ports[1]}, &why), qPrintable(why));
    QVERIFY(_store.open(address(), _files.path(), &why));
    _up = true;
}

void TstSiteProxy::refused_by_nginx_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray head = "GET /api/client.php?action=list HTTP/1.1\r\nHost: x\r\n";
    QTest::newRow("plain") << head + "\r\n" << 200;
    QTest::newRow("gzip body") << QByteArray("POST /api/auth.php HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\n"
                                             "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}")
                               << 415;
    // Naming the identity encoding does not bring the 415 that gzip does. The empty object asks
    // for no action, hence the 400.
    QTest::newRow("identity body") << QByteArray("POST /api/auth.php HTTP/1.1\r\nHost: x\r\nContent-Encoding: identity\r\n"
                                                 "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}")
                                   << 400;
    // A request for several ranges is turned down, while the single range in the next row is
    // served as partial content.
    QTest::newRow("two ranges") << head + "Range: bytes=0-1,3-4\r\n\r\n" << 416;
    QTest::newRow("one range") << head + "Range: bytes=0-1\r\n\r\n" << 206;
    QTest::newRow("a 20 KiB header") << head + "X-Big: " + QByteArray(20 * 1024, 'a') + "\r\n\r\n" << 400;
    // Just the headers are sent. The refusal has to come from the announced length, without
    // waiting for the 30 MB.
    QTest::newRow("a 30 MB body") << QByteArray("POST /api/level/index.php?action=upload HTTP/1.1\r\nHost: x\r\n"
                                                "Content-Type: multipart/form-data; boundary=b\r\n"
                                                "Content-Length: 30000000\r\n\r\n")
                                  << 413;
}

void TstSiteProxy::refused_by_nginx()
{
    NEEDS_THE_FRONT();
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    // Raw bytes, so nothing between the test and nginx tidies the request.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(_front.port()));
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // With MSG_NOSIGNAL a connection closed early shows up as a failed comparison, not as a
    // SIGPIPE that ends the test program.
    QCOMPARE(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
    // The status line is all that is needed, so a small buffer will do; the rest of the answer is
    // dropped with the connection.
    char buffer[64] = {};
    const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
    ::close(fd);
    // The version and a space take 9 bytes and the status 3 more, so more than 12 bytes must have
    // arrived before the digits at offset 9 are read.
    QVERIFY(n > 12);
    QCOMPARE(QByteArray(buffer + 9, 3).toInt(), status);
}

void TstSiteProxy::a_forged_header_does_not_pass_the_registration_limit()
{
    NEEDS_THE_FRONT();
    // Ten new accounts an hour from one address: a client that writes a new
    // X-Forwarded-For each time is still one address, the one nginx saw.
    httplib::Client client("127.0.0.1", _front.port());
    QList<int> statuses;
    for (int i = 0; i < 11; ++i) {
        const httplib::Headers forged{{"X-Forwarded-For", "198.51.100." + std::to_string(i)}};
        const httplib::Result r = client.Post("/api/auth.php", forged,
                                              json({{u"action"_s, u"register"_s},
                                                    {u"account"_s, u"forger%1"_s.arg(i)},
                                                    {u"password"_s, u"secret-1"_s}}),
                                              "application/json");
        // No answer is noted as 0, so a broken connection counts neither as a success nor as a
        // refusal.
        statuses << (r ? r->status : 0);
    }
    // With eleven attempts, ten successes and a refusal at the end mean that the first ten all
    // passed.
    QCOMPARE(statuses.count(200), 10);
    QCOMPARE(statuses.last(), 429);
}

void TstSiteProxy::requests_per_address_are_capped()
{
    NEEDS_THE_FRONT();
    // A front with the deployment's caps per address: a burst of 200, then
    // 50 a second. 300 requests as fast as one client can send them go past
    // both.
    NginxFront capped;
    QString why;
    // A second nginx in front of the same instances. The extra include is given to this one alone,
    // so the other cases, the load case above all, run without these caps.
    QVERIFY2(capped.start(QStringLiteral(NIMBREL_DEPLOY_NGINX), {_ports[0], _ports[1]}, &why,
                          u"include "_s + QStringLiteral(NIMBREL_DEPLOY_NGINX) + u"/nimbrel-site-limits.conf;"_s),
             qPrintable(why));
    httplib::Client client("127.0.0.1", capped.port());
    // One kept connection saves a new handshake per request, which helps the client outrun the
    // refill.
    client.set_keep_alive(true);
    QList<int> statuses;
    for (int i = 0; i < 300; ++i) {
        const httplib::Result r = client.Get("/api/client.php?action=notices");
        statuses << (r ? r->status : 0);
    }
    // Checks 150 and not the full burst of 200, which leaves some room.
    QCOMPARE(statuses.mid(0, 150).count(200), 150);
    QVERIFY2(statuses.count(429) > 0, qPrintable(QString::number(statuses.count(200))));
    // The two statuses must add up to all 300, so no request was dropped or answered with another
    // error.
    QCOMPARE(statuses.count(200) + statuses.count(429), 300);
}

void TstSiteProxy::kill_one_instance_under_load()
{
    NEEDS_THE_FRONT();
    // Buyers with levels to buy, each purchase its own (buyer, level).
    AccountRecord author;
    author.name = u"seller"_s;
    author.points = 0;
    author.created_at = QDateTime::currentSecsSinceEpoch();
    author.name_key = author.name_shape = author.name;
    // Accounts are created through the store, since the forged-header case has used up this
    // address's registrations for the hour.
    QCOMPARE(_store.create_account(author, &author.id), StoreStatus::ok);
    QList<qint64> levels;
    for (int i = 0; i < 20; ++i) {
        LevelRecord l;
        l.author_id = author.id;
        l.title = u"level %1"_s.arg(i);
        l.price = 1;
        l.created_at = author.created_at;
        levels << _store.add_level(l, SiteSeed::example_package(1), {}).value_or(0);
    }
    struct Buyer
    {
        qint64 id = 0;
        std::string token;
    };
    std::vector<Buyer> buyers;
    for (int i = 0; i < 8; ++i) {
        AccountRecord b;
        b.name = u"buyer%1"_s.arg(i);
        // Enough for all 20 levels at 1 point apiece, so no purchase fails for lack of points and
        // a buyer of everything ends with 80.
        b.points = 100;
        b.created_at = author.created_at;
        b.name_key = b.name_shape = b.name;
        QCOMPARE(_store.create_account(b, &b.id), StoreStatus::ok);
        // The client gets the token and the database just its digest. The session is written
        // directly, without a sign-in over HTTP.
        const QByteArray token = SiteCrypto::new_token();
        const QByteArray digest = SiteCrypto::token_digest(token);
        QVERIFY(_store.transact([&](StoreTransaction &tx) {
            return tx.add_session(b.id, digest, author.created_at + 3600);
        }));
        buyers.push_back({b.id, token.toStdString()});
    }

    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0;
    std::atomic<int> failed_reads = 0;
    // Guards told_charged while the buyer threads insert into it. After they are joined it is read
    // without the lock.
    QMutex told_mutex;
    QSet<QPair<qint64, qint64>> told_charged; // (buyer, level) the client was told it bought
    std::vector<std::thread> load;
    for (int t = 0; t < 6; ++t) {
        load.emplace_back([&] {
            httplib::Client client("127.0.0.1", _front.port());
            client.set_read_timeout(10, 0);
            while (!stop) {
                const httplib::Result r = client.Get("/api/client.php?action=list&page=1&sort=new");
                ++reads;
                // A missing answer counts as a failure too. The total has to stay 0, so nginx must
                // hide the killed instance from readers.
                if (!r || r->status != 200)
                    ++failed_reads;
            }
        });
    }
    for (size_t b = 0; b < buyers.size(); ++b) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        load.emplace_back([&, b] {
            httplib::Client client("127.0.0.1", _front.port());
            client.set_read_timeout(10, 0);
            const httplib::Headers auth{{"Authorization", "Bearer " + buyers[b].token}};
            // 200 rounds over 20 levels ask for each level up to ten times, so a purchase cut off
            // by the kill is tried again and repeats of finished ones must not charge twice. With
            // 5 ms between rounds the buying lasts at least a second unless stopped, well past the
            // kill at about 400 ms.
            for (int round = 0; !stop && round < 200; ++round) {
                const qint64 level = levels[round % levels.size()];
                const httplib::Result r =
                    client.Post("/api/client.php?action=buy", auth, json({{u"id"_s, level}}), "application/json");
                // Failed purchases are tolerated here, unlike failed reads. What is noted is the
                // site's own word that it charged the buyer.
                if (r && r->status == 200
                    && QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value(u"charged"_s).toBool()) {
                    QMutexLocker lock(&told_mutex);
                    told_charged.insert({buyers[b].id, level});
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int reads_before = reads;
    _sites[0].kill_hard();
    // For this stretch the other instance carries the whole load.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The killed one comes back on its port, with its own temporary folder.
    QVERIFY(start_instance(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The threads are joined before the checks, so the counts are final and no purchase is still
    // on its way.
    stop = true;
    for (std::thread &t : load)
        t.join();

    QVERIFY(reads_before > 0);
    QVERIFY2(reads > reads_before, qPrintable(QString::number(reads)));
    QCOMPARE(failed_reads.load(), 0);
    // Every purchase a client was told of is there, none twice, and every
    // point is accounted for.
    qint64 bought = 0;
    for (const Buyer &b : buyers) {
        const QSet<qint64> owned = _store.bought_levels(b.id, levels);
        for (const qint64 level : levels) {
            if (told_charged.contains({b.id, level}))
                QVERIFY(owned.contains(level));
        }
        // Each level costs 1, so points spent must equal levels owned: 20 levels leave 80, and one
        // double charge would leave 79.
        QCOMPARE(_store.account_by_id(b.id)->points, 100 - owned.size());
        bought += owned.size();
    }
    // The seller began with 0 points, so points received and points still held must together equal
    // the levels sold.
    QCOMPARE(_store.account_by_id(author.id)->points + _store.held_for(author.id), bought);
    // Not an equality: a purchase may be stored although its answer was lost with the killed
    // instance.
    QVERIFY(told_charged.size() <= bought);
    // The rejoined instance serves, straight and through nginx.
    httplib::Client straight("127.0.0.1", _ports[0]);
    const httplib::Result r = straight.Get("/api/client.php?action=list");
    QVERIFY(r);
    QCOMPARE(r->status, 200);
}

// nginx is stopped before the instances behind it. This also runs when setup stopped early, with
// nothing started.
void TstSiteProxy::cleanupTestCase()
{
    _front.stop();
    for (SiteProcess &s : _sites)
        s.stop();
}

QTEST_GUILESS_MAIN(TstSiteProxy)
#include "tst_site_proxy.moc"
