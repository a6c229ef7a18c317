// The site's HTTP layer against hostile clients, over real sockets on
// loopback: what each attack gets back, that the server drops whoever
// holds a connection without sending, and that it goes on serving others.
// Times are shortened through the limits, never waited out.

#include "format/level_package.h"
#include "format/level_settings.h"
#include "http_server.h"
#include "site_crypto.h"
#include "site_seed.h"
#include "site_server.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(NIMBREL_SITE_TEST_DATA) + u'/' + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A reply as read off the socket.
struct RawReply
{
    int status = 0; ///< 0: the server closed without an answer
    std::string head;
    std::string body;

    std::string header(const std::string &name) const
    {
        const std::string key = "\r\n" + name + ": ";
        const size_t at = head.find(key);
        if (at == std::string::npos)
            return {};
        const size_t start = at + key.size();
        return head.substr(start, head.find("\r\n", start) - start);
    }
    QJsonObject json() const { return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object(); }
};

/// One TCP connection from a chosen loopback address, driven byte by byte.
class RawClient
{
public:
    RawClient() = default;
    ~RawClient()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connect(int port, const char *from = "127.0.0.1")
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server = {};
        server.sin_family = AF_INET;
        server.sin_port = htons(quint16(port));
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        return _fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0
               && ::connect(_fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0;
    }
    bool send(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    /// True when the server has closed the connection (or reset it) within
    /// `ms`; what it sent meanwhile is kept.
    bool closed_within(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            pollfd p = {_fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<qint64>(1, ms - clock.elapsed()))) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
            _received.append(buffer, size_t(n));
        }
        return false;
    }
    const std::string &received() const { return _received; }
    /// Reads to the end of the connection (the requests say close).
    RawReply reply(int ms = 10000)
    {
        closed_within(ms);
        RawReply r;
        const size_t head_end = _received.find("\r\n\r\n");
        if (_received.compare(0, 9, "HTTP/1.1 ") != 0 || head_end == std::string::npos)
            return r;
        r.status = std::atoi(_received.substr(9, 3).c_str());
        r.head = _received.substr(0, head_end);
        r.body = _received.substr(head_end + 4);
        return r;
    }

private:
    int _fd = -1;
    std::string _received;
};

/// One site on a free port with the limits a test chooses.
class Site
{
public:
    explicit Site(const HttpLimits &limits = {})
    {
        SiteServer::Config config;
        config.port = 0;
        config.data_folder = _dir.path() + u"/data"_s;
        config.limits = limits;
        QString error;
        _ok = _dir.isValid() && _server.start(config, &error);
        if (_ok)
            _thread = std::thread([this] { _server.run(); });
        else
            qWarning() << "site did not start:" << error;
    }
    ~Site()
    {
        _server.stop();
        if (_thread.joinable())
            _thread.join();
    }
    bool ok() const { return _ok; }
    int port() const { return _server.port(); }
    QString temp_folder() const { return _server.temp_folder(); }

    /// Sends `request` on a connection of its own and reads the reply.
    RawReply raw(const std::string &request, const char *from = "127.0.0.1")
    {
        RawClient c;
        if (!c.connect(port(), from) || !c.send(request))
            return {};
        return c.reply();
    }
    QByteArray sign_up(const QString &name)
    {
        const std::string body = QJsonDocument(QJsonObject{{u"action"_s, u"register"_s},
                                                           {u"account"_s, name},
                                                           {u"password"_s, u"secret-1"_s}})
                                     .toJson(QJsonDocument::Compact)
                                     .toStdString();
        httplib::Client client("127.0.0.1", port());
        const httplib::Result r = client.Post("/api/auth.php", body, "application/json");
        return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body))
                       .object()
                       .value(u"token"_s)
                       .toString()
                       .toLatin1()
                 : QByteArray();
    }
    httplib::Result upload(const QByteArray &token, const QByteArray &package, const QByteArray &cover = {})
    {
        httplib::MultipartFormDataItems items = {
            {"title", "Limits", "", ""},
            {"price", "0", "", ""},
            {"file", package.toStdString(), "level.zip", "application/zip"},
        };
        if (!cover.isEmpty())
            items.push_back({"cover", cover.toStdString(), "cover.png", "image/png"});
        httplib::Client client("127.0.0.1", port());
        client.set_read_timeout(30, 0);
        return client.Post("/api/level/index.php?action=upload",
                           {{"Authorization", "Bearer " + token.toStdString()}}, items);
    }

    /// Uploads a level with `png` as its cover; the cover's path, empty
    /// when the upload failed.
    std::string level_with_cover(const QByteArray &token, const QByteArray &png)
    {
        const httplib::Result made = upload(token, SiteSeed::example_package(0), png);
        if (!made || made->status != 200)
            return {};
        const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(made->body)).object();
        return "/cover/" + std::to_string(reply.value(u"id"_s).toInteger());
    }

private:
    QTemporaryDir _dir;
    SiteServer _server;
    std::thread _thread;
    bool _ok = false;
};

std::string get(const std::string &path, const std::string &more_headers = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + more_headers + "\r\n";
}

std::string post(const std::string &path, const std::string &body, const std::string &more_headers = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n"
           + more_headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

/// The package of the seed's first level with its map replaced by `map`.
QByteArray package_with_map(const QByteArray &map)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    const QByteArray info = LevelSettings::for_new_level(u"x"_s).entry_text();
    LevelPackage::write_entries(buffer, {{LevelPackage::info_entry, QVariant(info)},
                                         {LevelPackage::map_entry, QVariant(map)}});
    return buffer.data();
}

} // namespace

class TstSiteLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(SiteCrypto::init()); }

    void attacks_data();
    void attacks();
    void ranges_and_cache();
    void slow_clients_data();
    void slow_clients();
    void connections_per_address();
    void uploads_at_once();
    void map_bomb_streamed();
    void reads_pass_held_work_data();
    void reads_pass_held_work();
};

void TstSiteLimits::attacks_data()
{
    QTest::addColumn<QByteArray>("request"); // "@COVER@" stands for a cover's path
    QTest::addColumn<int>("status");

    std::string ranges = "Range: bytes=0-";
    for (int i = 1; i < 300; ++i)
        ranges += ",0-";
    std::string many_headers;
    for (int i = 0; i < 1000; ++i)
        many_headers += "X-Filler-" + std::to_string(i) + ": x\r\n";
    const std::string long_header = "X-Long: " + std::string(20 * 1024, 'a') + "\r\n";
    const std::string huge_headers = "X-Huge: " + std::string(200 * 1024, 'a') + "\r\n";
    const std::string login = R"({"action":"login","account":"someone","password":"x"})";

    // 300 ranges of the whole cover: the whole cover once, not 300 copies.
    QTest::newRow("300 ranges") << QByteArray::fromStdString(get("@COVER@", ranges + "\r\n")) << 200;
    // A coded body could inflate far past the body limit: refused unread.
    QTest::newRow("gzip body") << QByteArray::fromStdString(post("/api/auth.php", login, "Content-Encoding: gzip\r\n"))
                               << 415;
    QTest::newRow("deflate body")
        << QByteArray::fromStdString(post("/api/auth.php", login, "Content-Encoding: deflate\r\n")) << 415;
    QTest::newRow("coding list") << QByteArray::fromStdString(
        post("/api/auth.php", login, "Content-Encoding: identity, gzip\r\n")) << 415;
    QTest::newRow("1000 header lines") << QByteArray::fromStdString(get("/api/site.php", many_headers)) << 431;
    QTest::newRow("20 KiB header") << QByteArray::fromStdString(get("/api/site.php", long_header)) << 431;
    QTest::newRow("200 KiB header") << QByteArray::fromStdString(get("/api/site.php", huge_headers)) << 431;
    QTest::newRow("declared body far past the limit")
        << QByteArray::fromStdString("POST /api/auth.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                     "Content-Type: application/json\r\nContent-Length: 999999999999\r\n\r\n{}")
        << 413;
}

void TstSiteLimits::attacks()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    Site site;
    QVERIFY(site.ok());
    const QByteArray png = fixture(u"cover.png"_s);
    const std::string cover = site.level_with_cover(site.sign_up(u"maker"_s), png);
    QVERIFY(!cover.empty());
    request.replace("@COVER@", QByteArray::fromStdString(cover));

    const RawReply r = site.raw(request.toStdString());
    QCOMPARE(r.status, status);
    if (status == 200) {
        QCOMPARE(r.header("Content-Type"), std::string("image/png"));
        QCOMPARE(QByteArray::fromStdString(r.body), png);
    } else if (r.header("Content-Type").starts_with("application/json")) {
        // Our own refusals read as every other refusal does. (Headers past
        // what a connection's memory holds at all are refused by the
        // library itself, in its own words, before our code sees them.)
        QCOMPARE(r.json().value(u"code"_s).toInt(), status);
        QCOMPARE(r.json().value(u"ok"_s), QJsonValue(false));
    }
    // The site goes on serving.
    QCOMPARE(site.raw(get("/api/site.php")).status, 200);
}

void TstSiteLimits::ranges_and_cache()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray png = fixture(u"cover.png"_s);
    const QByteArray token = site.sign_up(u"maker"_s);
    const std::string cover = site.level_with_cover(token, png);
    QVERIFY(!cover.empty());
    const std::string size = std::to_string(png.size());

    const RawReply whole = site.raw(get(cover));
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.header("Cache-Control"), std::string("public, max-age=86400"));
    QCOMPARE(whole.header("Accept-Ranges"), std::string("bytes"));

    const RawReply part = site.raw(get(cover, "Range: bytes=10-19\r\n"));
    QCOMPARE(part.status, 206);
    QCOMPARE(part.header("Content-Range"), "bytes 10-19/" + size);
    QCOMPARE(QByteArray::fromStdString(part.body), png.mid(10, 10));
    // A cache must not keep a part as if it were the cover.
    QCOMPARE(part.header("Cache-Control"), std::string("no-store"));

    const RawReply tail = site.raw(get(cover, "Range: bytes=-5\r\n"));
    QCOMPARE(tail.status, 206);
    QCOMPARE(QByteArray::fromStdString(tail.body), png.right(5));

    const RawReply past = site.raw(get(cover, "Range: bytes=" + size + "-\r\n"));
    QCOMPARE(past.status, 416);
    QCOMPARE(past.header("Content-Range"), "bytes */" + size);
    QCOMPARE(past.json().value(u"code"_s).toInt(), 416);

    // Sent to a signed-in client: a shared cache keeps none of it.
    const RawReply mine = site.raw(get(cover, "Authorization: Bearer " + token.toStdString() + "\r\n"));
    QCOMPARE(mine.status, 200);
    QCOMPARE(mine.header("Cache-Control"), std::string("private, max-age=86400"));

    // Every reply says it may not be framed and sends no referrer on.
    for (const std::string &path : {std::string("/"), cover, std::string("/api/site.php")}) {
        const RawReply r = site.raw(get(path));
        QVERIFY2(r.header("Content-Security-Policy").find("frame-ancestors 'none'") != std::string::npos,
                 path.c_str());
        QCOMPARE(r.header("Referrer-Policy"), std::string("no-referrer"));
        QCOMPARE(r.header("X-Content-Type-Options"), std::string("nosniff"));
    }
}

void TstSiteLimits::slow_clients_data()
{
    QTest::addColumn<QByteArray>("opening");
    QTest::addColumn<QByteArray>("drip");

    // A header line now and then, never the blank line that ends them.
    QTest::newRow("headers") << QByteArray("GET /api/site.php HTTP/1.1\r\nHost: x\r\n") << QByteArray("X-A: b\r\n");
    // Headers in time, then the body a byte at a time.
    QTest::newRow("body") << QByteArray("POST /api/auth.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                        "Content-Length: 4000\r\n\r\n")
                          << QByteArray(" ");
}

void TstSiteLimits::slow_clients()
{
    QFETCH(QByteArray, opening);
    QFETCH(QByteArray, drip);
    HttpLimits limits;
    limits.header_timeout_ms = 300;
    limits.body_timeout_ms = 300;
    Site site(limits);
    QVERIFY(site.ok());
    RawClient slow;
    QVERIFY(slow.connect(site.port()));
    QVERIFY(slow.send(opening.toStdString()));
    // Every 50 ms a little more: never idle, never done. The server ends it
    // once its time is up, long before the 40 drips are out.
    bool dropped = false;
    for (int i = 0; i < 40 && !dropped; ++i)
        dropped = slow.closed_within(50) || !slow.send(drip.toStdString());
    QVERIFY(dropped);
    QCOMPARE(site.raw(get("/api/site.php")).status, 200);
}

void TstSiteLimits::connections_per_address()
{
    HttpLimits limits;
    limits.max_connections_per_address = 4;
    Site site(limits);
    QVERIFY(site.ok());
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < 10; ++i) {
        flood.push_back(std::make_unique<RawClient>());
        QVERIFY(flood.back()->connect(site.port(), "127.0.0.1"));
    }
    int closed = 0;
    for (const auto &c : flood)
        closed += c->closed_within(200) ? 1 : 0;
    QCOMPARE(closed, 6);
    // Another address is served meanwhile.
    QCOMPARE(site.raw(get("/api/site.php"), "127.0.0.2").status, 200);
}

void TstSiteLimits::uploads_at_once()
{
    HttpLimits limits;
    limits.max_uploads = 1;
    Site site(limits);
    QVERIFY(site.ok());
    const QByteArray token = site.sign_up(u"maker"_s);
    // Its headers and a first part of its body, then nothing more.
    const auto begin_upload = [&](const std::string &authorization) {
        auto c = std::make_unique<RawClient>();
        const bool sent =
            c->connect(site.port())
            && c->send("POST /api/level/index.php?action=upload HTTP/1.1\r\nHost: x\r\n" + authorization
                       + "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: 100000\r\n\r\n"
                         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.zip\"\r\n\r\nPK");
        return sent ? std::move(c) : nullptr;
    };
    // A stranger's upload takes no slot: it is refused before its body.
    const auto stranger = begin_upload({});
    QVERIFY(stranger);
    QVERIFY(!stranger->closed_within(100));
    QCOMPARE(site.upload(token, SiteSeed::example_package(0))->status, 200);
    // One upload under way.
    auto first = begin_upload("Authorization: Bearer " + token.toStdString() + "\r\n");
    QVERIFY(first);
    QVERIFY2(!first->closed_within(100), first->received().c_str());
    const httplib::Result second = site.upload(token, SiteSeed::example_package(0));
    QVERIFY(second);
    QCOMPARE(second->status, 503);
    QVERIFY(!second->get_header_value("Retry-After").empty());
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(second->body)).object().value(u"code"_s).toInt(), 503);
    // Once the first has gone, the next is taken.
    first.reset();
    QTRY_COMPARE(site.upload(token, SiteSeed::example_package(0))->status, 200);
}

void TstSiteLimits::map_bomb_streamed()
{
    Site site;
    QVERIFY(site.ok());
    const QByteArray token = site.sign_up(u"maker"_s);
    // A real row, then 48 MiB of spaces: they pack into well under a
    // megabyte, and the map text is past what any map within LevelMap's
    // limits needs, so it is refused unread.
    const QByteArray bomb = package_with_map("00000000+01000000 00000000+01000000\n"
                                             + QByteArray(48 * 1024 * 1024, ' '));
    QVERIFY(!bomb.isEmpty() && bomb.size() < 1024 * 1024);
    const httplib::Result r = site.upload(token, bomb);
    QVERIFY(r);
    QCOMPARE(r->status, 400);
    // The streamed file went with the request.
    QTRY_COMPARE(QDir(site.temp_folder()).entryList(QDir::Files).size(), 0);
}

void TstSiteLimits::reads_pass_held_work_data()
{
    QTest::addColumn<QByteArray>("held"); // a request whose handler waits until released
    const std::string form = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.zip\"\r\n\r\nPK\r\n--XyZ--\r\n";
    // Writes wait for the disk, uploads for their check: however many of
    // them fill every thread they may have, a read still has one.
    QTest::newRow("writes") << QByteArray::fromStdString(post("/hold", "{}"));
    QTest::newRow("uploads") << QByteArray::fromStdString(
        "POST /upload HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
        "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
}

void TstSiteLimits::reads_pass_held_work()
{
    QFETCH(QByteArray, held);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::mutex mutex;
    std::condition_variable wake;
    int entered = 0;
    bool released = false;
    const HttpServer::Handler hold = [&](const HttpRequest &, HttpResponse &res) {
        std::unique_lock lock(mutex);
        ++entered;
        wake.wait(lock, [&] { return released; });
        res.status = 200;
    };
    HttpServer server;
    HttpLimits limits;
    limits.workers = 2;
    limits.max_uploads = 4;
    server.set_limits(limits);
    server.set_temp_folder(QFile::encodeName(dir.path()).toStdString());
    server.route({"POST"}, "/hold", hold);
    HttpServer::RouteOptions upload;
    upload.upload = true;
    server.route({"POST"}, "/upload", hold, upload);
    server.route({"GET"}, "/ping", [](const HttpRequest &, HttpResponse &res) {
        res.status = 200;
        res.body = "pong";
    });
    std::string error;
    QVERIFY2(server.listen("127.0.0.1", 0, &error), error.c_str());
    const auto release = [&] {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        wake.notify_all();
    };
    // Released on every way out, so that the server's stop can end.
    const std::unique_ptr<void, std::function<void(void *)>> release_at_end(&server, [&](void *) { release(); });
    // Twice the read threads.
    std::vector<std::unique_ptr<RawClient>> holders;
    for (int i = 0; i < 2 * limits.workers; ++i) {
        holders.push_back(std::make_unique<RawClient>());
        QVERIFY(holders.back()->connect(server.port()) && holders.back()->send(held.toStdString()));
    }
    QTRY_VERIFY([&] {
        std::lock_guard lock(mutex);
        return entered >= limits.workers;
    }());
    RawClient reader;
    QVERIFY(reader.connect(server.port()) && reader.send(get("/ping")));
    const RawReply r = reader.reply(5000);
    release();
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, std::string("pong"));
    for (const std::unique_ptr<RawClient> &h : holders)
        QCOMPARE(h->reply().status, 200);
    server.stop();
}

QTEST_GUILESS_MAIN(TstSiteLimits)
#include "tst_site_limits.moc"
