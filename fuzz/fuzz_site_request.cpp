// The site server's readers of requests, end to end and in process: the
// input is one raw HTTP request, handed to the HTTP library's request
// processing on a stream of memory (no socket), with the site's routes on
// a seeded store in a scratch folder. "@TOKEN@" in the input stands for
// the bearer token of a signed-in account, so the fuzzer reaches the
// routes behind sign-in. Every reply of the API must be a JSON object whose
// `ok` follows the status, a refusal must say why and carry its status as
// `code`, and no request may make the server fail (a 500).

#include "fuzz_support.h"

#include "site_api.h"
#include "site_crypto.h"
#include "site_seed.h"
#include "sqlite_store.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <httplib.h>

#include <cstring>
#include <string>

using namespace fuzz_support;
using namespace Qt::StringLiterals;

namespace {

/// A request and its reply as bytes in memory.
class MemoryStream : public httplib::Stream
{
public:
    explicit MemoryStream(std::string in) : _in(std::move(in)) {}

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override
    {
        const size_t n = std::min(size, _in.size() - _pos);
        std::memcpy(ptr, _in.data() + _pos, n);
        _pos += n;
        return ssize_t(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        _out.append(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 8765;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    const std::string &out() const { return _out; }

private:
    std::string _in;
    size_t _pos = 0;
    std::string _out;
};

/// The library's request processing, reached from a derived class.
class MemoryServer : public httplib::Server
{
public:
    std::string serve(std::string request)
    {
        MemoryStream stream(std::move(request));
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request &) {});
        return stream.out();
    }
};

struct Site
{
    SqliteStore store;
    std::unique_ptr<SiteApi> api;
    MemoryServer server;
    qint64 now = qint64(20'000) * 86400;
    qint64 account_id = 0;
    QByteArray token;
};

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
        site->api = std::make_unique<SiteApi>(site->store, options, [site] { return site->now; });
        site->api->install(site->server);
        // One account that the token stands for.
        const std::string body = R"({"action":"register","account":"fuzzer","password":"fuzz-password-1"})";
        const std::string reply = site->server.serve(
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
    return r;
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
        check(s.store.add_session(s.account_id, SiteCrypto::token_digest(s.token), s.now + 30 * 86400),
              "no new session");
    }
    std::string request(reinterpret_cast<const char *>(data), size);
    for (size_t at = request.find("@TOKEN@"); at != std::string::npos; at = request.find("@TOKEN@", at))
        request.replace(at, 7, s.token.toStdString());

    // A HEAD request's reply has no body, also when its request line is
    // refused.
    const bool head_request = request.compare(0, 4, "HEAD") == 0;
    const std::string out = s.server.serve(request);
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
    if (!json) {
        // Only the home page, covers and package downloads are anything else.
        check(is_2xx, "a refusal that is not JSON");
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
    }
    return 0;
}
