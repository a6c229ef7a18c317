// The site server's readers of requests, end to end and in process: the
// input is one raw HTTP request, sent on a loopback connection of its own
// to the site's HTTP server (its routes on a seeded store in a scratch
// folder), the connection's sending side shut once it is out. "@TOKEN@" in the input stands for
// the bearer token of a signed-in account, so the fuzzer reaches the
// routes behind sign-in. Every reply of the API must be a JSON object whose
// `ok` follows the status, a refusal must say why and carry its status as
// `code`, and no request may make the server fail (a 500). Only what the
// HTTP library refuses by itself (a request it cannot parse), before any
// code of ours runs, answers in its own words. Pages for a browser (HTML,
// outside the API) carry their policy.

#include "fuzz_support.h"

#include "format/site_messages.h"

#include "http_server.h"
#include "site_api.h"
#include "site_crypto.h"
#include "site_seed.h"
#include "web_page.h"
#include "sqlite_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace fuzz_support;
using namespace Qt::StringLiterals;

namespace {

struct Site
{
    SqliteStore store;
    std::unique_ptr<SiteApi> api;
    HttpServer server;
    qint64 now = qint64(20'000) * 86400;
    qint64 account_id = 0;
    QByteArray token;
};

/// The reply to `request`, read to the end of the connection.
std::string serve(int port, const std::string &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(fd >= 0, "no socket");
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    check(::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0, "cannot connect");
    // Sent whole while the reply is read: a server that answers early
    // must not leave a writer blocked.
    size_t sent = 0;
    std::string out;
    if (request.empty())
        ::shutdown(fd, SHUT_WR);
    bool reading = true;
    while (reading) {
        pollfd p = {fd, short(POLLIN | (sent < request.size() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 10000) <= 0)
            break;
        if ((p.revents & POLLOUT) && sent < request.size()) {
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            sent = n > 0 ? sent + size_t(n) : request.size();
            if (sent >= request.size())
                ::shutdown(fd, SHUT_WR);
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                reading = false;
            else
                out.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    return out;
}

Site &site()
{
    static Site *s = [] {
        auto *site = new Site;
        check(SiteCrypto::init(), "no libsodium");
        const QString folder = scratch() + u"/site"_s;
        QDir().mkpath(folder + u"/tmp"_s);
        check(site->store.open(folder), "store does not open");
        check(SiteSeed::seed(site->store, site->now), "store not seeded");
        SiteApi::Options options;
        options.temp_folder = folder + u"/tmp"_s;
        // As behind a reverse proxy on this machine: every input's
        // X-Forwarded-For is read.
        options.trusted_proxies = {u"127.0.0.1"_s};
        site->api = std::make_unique<SiteApi>(site->store, options, [site] { return site->now; });
        site->api->install(site->server);
        // A request cut short waits for the rest until its time is up:
        // short times keep such inputs cheap.
        HttpLimits limits;
        limits.header_timeout_ms = 200;
        limits.body_timeout_ms = 200;
        site->server.set_limits(limits);
        site->server.set_temp_folder(QFile::encodeName(options.temp_folder).toStdString());
        check(site->server.listen("127.0.0.1", 0, nullptr), "server does not listen");
        // One account that the token stands for.
        const std::string body = R"({"action":"register","account":"fuzzer","password":"fuzz-password-1"})";
        const std::string reply = serve(site->server.port(), 
            "POST /api/auth.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\n\r\n" + body);
        const size_t head_end = reply.find("\r\n\r\n");
        check(head_end != std::string::npos, "no reply to the sign-up");
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(head_end + 4))).object();
        site->token = o.value(u"token"_s).toString().toLatin1();
        check(!site->token.isEmpty(), "sign-up gave no token");
        const auto account = site->store.account_by_session(SiteCrypto::token_digest(site->token), site->now);
        check(account.has_value(), "token signs nobody in");
        site->account_id = account->id;
        return site;
    }();
    return *s;
}

struct Reply
{
    int status = 0;
    std::string head;
    std::string body;
};

std::optional<Reply> parse_reply(std::string out)
{
    // A request that expects "100 Continue" is answered with that first.
    while (out.compare(0, 13, "HTTP/1.1 100 ") == 0 && out.find("\r\n\r\n") != std::string::npos)
        out.erase(0, out.find("\r\n\r\n") + 4);
    // "HTTP/1.1 NNN reason\r\n"
    if (out.size() < 12 || out.compare(0, 9, "HTTP/1.1 ") != 0)
        return std::nullopt;
    Reply r;
    r.status = std::atoi(out.substr(9, 3).c_str());
    const size_t head_end = out.find("\r\n\r\n");
    if (head_end == std::string::npos)
        return std::nullopt;
    r.head = out.substr(0, head_end);
    r.body = out.substr(head_end + 4);
    // What the input holds past its first request is a second request on
    // the same connection, and its reply follows the first one's body.
    const std::string length_key = "\r\nContent-Length: ";
    const size_t length_at = r.head.find(length_key);
    if (length_at != std::string::npos) {
        const size_t length = size_t(std::strtoull(r.head.c_str() + length_at + length_key.size(), nullptr, 10));
        if (length < r.body.size())
            r.body.resize(length);
    }
    return r;
}

/// Whether the request line names an address of the API: "/api" itself or
/// anything under "/api/" ("/apis" is not).
bool asks_api(const std::string &request)
{
    const size_t start = request.find(' ');
    if (start == std::string::npos || request.compare(start + 1, 4, "/api") != 0)
        return false;
    const size_t after = start + 5;
    return after >= request.size() || request[after] == '/' || request[after] == ' ' || request[after] == '?'
           || request[after] == '\r';
}

bool head_has(const std::string &head, const std::string &line)
{
    return head.find("\r\n" + line) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Site &s = site();
    s.now += 3 * 3600; // check-ins cross days now and then
    // A sign-out or the clock ends the session; a new one stands in.
    if (!s.store.account_by_session(SiteCrypto::token_digest(s.token), s.now)) {
        s.token = SiteCrypto::new_token();
        const QByteArray digest = SiteCrypto::token_digest(s.token);
        bool added = false;
        s.store.transact([&](StoreTransaction &tx) {
            added = tx.add_session(s.account_id, digest, s.now + 30 * 86400);
            return added;
        });
        check(added, "no new session");
    }
    std::string request(reinterpret_cast<const char *>(data), size);
    for (size_t at = request.find("@TOKEN@"); at != std::string::npos; at = request.find("@TOKEN@", at))
        request.replace(at, 7, s.token.toStdString());

    // A HEAD request's reply has no body, also when its request line is
    // refused.
    const bool head_request = request.compare(0, 4, "HEAD") == 0;
    const std::string out = serve(s.server.port(), request);
    if (out.empty())
        return 0; // nothing readable came: the connection just closes
    const std::optional<Reply> reply = parse_reply(out);
    check(reply.has_value(), "reply is no HTTP response");
    check(reply->status != 500, "a request made the server fail");
    check(reply->status >= 200 && reply->status <= 599, "reply status out of range");
    if (head_request)
        return 0;
    const bool is_2xx = reply->status >= 200 && reply->status <= 299;
    const bool json = head_has(reply->head, "Content-Type: application/json");
    // Every reply our layer makes carries its security headers.
    const bool ours = head_has(reply->head, "Referrer-Policy: no-referrer");
    if (!ours) {
        check(!is_2xx, "a success without the security headers");
        return 0;
    }
    if (!json) {
        // Only the pages for a browser, covers, pictures, the style sheet
        // and package downloads are anything else; a page is sent with its
        // policy, and a refused one only outside the API.
        const bool page = head_has(reply->head, "Content-Type: text/html");
        if (page)
            check(head_has(reply->head, std::string("Content-Security-Policy: ") + WebPage::CONTENT_SECURITY_POLICY),
                  "a page without its policy");
        check(is_2xx || (page && !asks_api(request)), "a refusal that is not JSON");
        return 0;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(reply->body), &error);
    check(error.error == QJsonParseError::NoError && doc.isObject(), "JSON reply is no JSON object");
    const QJsonObject o = doc.object();
    check(o.value(u"ok"_s).isBool(), "reply without a boolean ok");
    check(o.value(u"ok"_s).toBool() == is_2xx, "ok does not follow the status");
    if (!is_2xx) {
        check(o.value(u"error"_s).isString() && !o.value(u"error"_s).toString().isEmpty(), "refusal without a reason");
        check(o.value(u"code"_s).toInt() == reply->status, "refusal's code differs from its status");
        check(SiteMessages::find(o.value(u"reason"_s).toString()) != nullptr, "refusal without a known reason");
    }
    return 0;
}
