/*
 * Answers the site's HTTP requests: JSON calls under /api, and pages, pictures and a style sheet
 * for a browser. SiteApi::install ties the addresses to handlers; an API handler checks method and
 * action, takes the account and the JSON body from the shared steps, calls the store or the
 * service, and ends in reply, succeed or fail. A shared step that finds something wrong writes the
 * refusal into the response itself and returns nothing, so its caller must return at once without
 * writing again. API message texts use the language set for the current thread before the handler
 * runs, while the HTML pages carry theirs in a WebPage::Context.
 */
#include "site_api.h"

#include "forwarded_for.h"
#include "home_page.h"
#include "proof_check.h"
#include "search_page.h"
#include "web_page.h"
#include "site_crypto.h"
#include "site_texts.h"
#include "upload_check.h"

#include "play/clear_proof.h"

#include "format/collection_rules.h"
#include "format/level_fields.h"
#include "format/text_rules.h"
#include "format/upload_rules.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

Q_LOGGING_CATEGORY(lc_site, "nimbrel.site")

using namespace Qt::StringLiterals;

namespace {

using Id = SiteMessages::Id;

constexpr qint64 MAX_ID = (qint64(1) << 53) - 1; // the largest whole number a JSON reader keeps exact
constexpr int MAX_QUERY_CHARS = 64;
// With at most 100 levels a page, the largest offset this allows is 999999 * 100 = 99999900, far
// inside a qint64.
constexpr int MAX_PAGE = 1'000'000;
// A header of the accepted form takes 71 characters, 7 for "Bearer " and 64 for the token. The
// rest is slack for stray spaces, and a longer header is never copied into a token.
constexpr int MAX_TOKEN_HEADER = 256;
/// The levels one look into a collection lists; its count says how many it holds.
constexpr int COLLECTION_LEVELS_SHOWN = 200;
constexpr int NOTICE_LIMIT = 50;

// --- replies

void reply(HttpResponse &res, int status, QJsonObject body)
{
    // An "ok" the caller has set is kept; otherwise it follows the status, so 200 gives true and
    // 404 gives false.
    if (!body.contains(u"ok"_s))
        body.insert(u"ok"_s, status >= 200 && status < 300);
    res.status = status;
    // Answers can hold a session token or one account's points, so no cache on the way may keep
    // them.
    res.set_header("Cache-Control", "no-store");
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json; charset=utf-8");
}

/// `message` in the request's language as `field`, with its code and
/// values, which a program that knows the code shows in its own words.
void put_message(QJsonObject &body, const QString &field, const SiteMessage &message)
{
    // The entry supplies the stable code and the names under which the values are published.
    // "values" is left out when the message has none, so a client must not count on that member.
    const SiteMessages::Entry &entry = SiteMessages::entry(message.id);
    body.insert(field, message.text(SiteTexts::current()));
    body.insert(u"reason"_s, QLatin1StringView(entry.code));
    if (!message.values.isEmpty())
        body.insert(u"values"_s, SiteMessages::values_object(entry, message.values));
}

/// A refusal: `code` stays the HTTP status, as older programs read it.
void fail(HttpResponse &res, int status, const SiteMessage &message)
{
    QJsonObject body{{u"ok"_s, false}, {u"code"_s, status}};
    put_message(body, u"error"_s, message);
    reply(res, status, body);
}

// Wraps the bare ID and its values into a SiteMessage for the overload above, so a refusal has the
// same JSON shape whichever overload is called.
void fail(HttpResponse &res, int status, Id id, const QVariantList &values = {})
{
    fail(res, status, SiteMessage{id, values});
}

/// A success with a message for the user.
void succeed(HttpResponse &res, QJsonObject body, Id id, const QVariantList &values = {})
{
    body.insert(u"ok"_s, true);
    put_message(body, u"message"_s, SiteMessage{id, values});
    reply(res, 200, body);
}

// Used where the store or the disk let a request down: the client learns only that the server
// failed, with no detail of what went wrong.
void fail_store(HttpResponse &res)
{
    fail(res, 500, Id::server_error);
}

QString time_text(qint64 seconds)
{
    // UTC to the minute, whatever the server's own time zone: 0 becomes "1970-01-01 00:00" and
    // 86399 becomes "1970-01-01 23:59".
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyy-MM-dd HH:mm"_s);
}

// --- pages for a browser

bool is_api_path(const std::string &path)
{
    // Calling rfind with position 0 tests for a prefix without searching the rest of the path.
    // "/api/x" and "/api" count as API paths, "/apiary" does not. Pictures under /cover/ are
    // counted in as well, so a wrong address there is refused in JSON.
    return path.rfind("/api/", 0) == 0 || path == "/api" || path.rfind("/cover/", 0) == 0;
}

/// What this thread writes next answers `req`, in the language it asks for.
void answer_in_the_language_of(const HttpRequest &req)
{
    SiteTexts::set_current(SiteTexts::from_accept_language(req.get_header_value("Accept-Language")));
}

bool wants_html(const HttpRequest &req)
{
    return req.get_header_value("Accept").find("text/html") != std::string::npos;
}

WebPage::Context page_context(const HttpRequest &req)
{
    // An explicit ?lang= and the browser's header both go in. The context records whether the
    // language was chosen, which page_key needs to know.
    return WebPage::context_of(req.get_param_value("lang"), req.get_header_value("Accept-Language"));
}

void send_page(HttpResponse &res, int status, const QByteArray &html)
{
    res.status = status;
    res.set_header("Content-Security-Policy", WebPage::CONTENT_SECURITY_POLICY);
    res.set_header("Referrer-Policy", "no-referrer");
    // Unlike no-store, this lets a browser keep the page, but it has to ask the server again
    // before showing it.
    res.set_header("Cache-Control", "no-cache");
    // The language follows the header when no ?lang= is given.
    res.set_header("Vary", "Accept-Language");
    res.set_content(html.constData(), size_t(html.size()), "text/html; charset=utf-8");
}

/// The cache key of a page: its address and its language.
QString page_key(const char *kind, const QString &detail, const WebPage::Context &context)
{
    // For level 42 with no language chosen the parts are "level", the language, "0" and "42",
    // split by line breaks. The chosen flag is part of the key because two contexts in the same
    // language can still differ in it, and one must not be served the other's page. The free
    // detail comes last, so it cannot be mistaken for another part.
    return QLatin1StringView(kind) + u'\n' + QLatin1StringView(SiteTexts::query_value(context.lang))
        + (context.chosen ? u"\n1\n"_s : u"\n0\n"_s) + detail;
}

// A level with no cover of its own, until its picture is drawn from its map.
const char PLACEHOLDER_PICTURE[] =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="640" height="360" viewBox="0 0 640 360">)svg"
    R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#1e3a8a"/>)svg"
    R"svg(<stop offset="1" stop-color="#0b1220"/></linearGradient></defs><rect width="640" height="360" fill="url(#g)"/>)svg"
    R"svg(<path d="M290 40h60l90 320H200z" fill="#334155"/><path d="M305 40h30l45 320H260z" fill="#475569"/>)svg"
    R"svg(<circle cx="320" cy="300" r="26" fill="#e5e7eb"/></svg>)svg";

// --- reading what the client sent

/// Strict UTF-8 only: a query or form field that is not is refused, never
/// guessed at.
std::optional<QString> utf8(const std::string &bytes)
{
    // Stateless means the bytes are taken as the whole text, so a character cut off at the end
    // counts as an error instead of waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

/// No control, bidirectional or invisible characters; `multiline` lets
/// line breaks and tabs through.
bool printable(const QString &text, bool multiline)
{
    return TextRules::is_clean(text, multiline);
}

qsizetype char_count(const QString &text)
{
    return TextRules::char_count(text);
}

/// A positive decimal ID within what JSON numbers hold; nothing for signs,
/// spaces, other characters, zero or overflow.
std::optional<qint64> id_from_text(const std::string &text)
{
    // Sixteen digits are enough for MAX_ID, 9007199254740991. The largest 16-digit number is below
    // 10^16, so the sum in the loop cannot overflow a qint64 and the range can be checked once at
    // the end.
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    qint64 v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // Refuses "0" and 16-digit numbers above MAX_ID. Leading zeros pass, so "007" is 7.
    if (v < 1 || v > MAX_ID)
        return std::nullopt;
    return v;
}

/// The same for a JSON value: a whole number (or a text of digits, which
/// some clients send) from 1 to 2^53 - 1.
std::optional<qint64> id_from_json(const QJsonValue &value)
{
    if (value.isString())
        return id_from_text(value.toString().toStdString());
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // 3.0 passes, 3.5 fails at the floor test and 0 at the lower bound. The range has to be
    // settled before the cast below, because converting a double that does not fit into a qint64
    // is undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < 1 || d > double(MAX_ID))
        return std::nullopt;
    return qint64(d);
}

/// A text member; nothing when it is missing or of another type.
std::optional<QString> text_member(const QJsonObject &body, const QString &key)
{
    // Lets a caller tell a missing member from an empty text. Where value().toString() is used
    // directly in this code, both come out as an empty text.
    const QJsonValue v = body.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

/// An action parameter as plain text, empty when missing.
QString action_of(const HttpRequest &req)
{
    // The longest action compared with this has 12 characters, so cutting at 32 never turns an
    // overlong text into a known action; it just ends as unknown.
    return QString::fromStdString(req.get_param_value("action")).left(32);
}

std::optional<QString> form_text(const HttpRequest &req, const char *name)
{
    // A field left out comes back as an empty text, for the form's rules to judge. Nothing is
    // returned only when the bytes are not UTF-8, and _upload refuses on exactly that.
    if (!req.has_file(name))
        return QString();
    return utf8(req.get_file_value(name).content);
}

/// The bytes of a form part, from memory or from the file it was streamed
/// to; callers have checked its size.
QByteArray form_file(const HttpRequest::FormPart &part)
{
    // An empty path means the part was kept in memory. A file that cannot be opened gives empty
    // bytes rather than an error, so the caller has to compare the size where the difference
    // matters, as _upload does for the package.
    if (part.path.empty())
        return QByteArray::fromStdString(part.content);
    QFile file(QFile::decodeName(part.path.c_str()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SiteApi::SiteApi(SiteStore &store, Options options, Clock clock)
    : _store(store), _options(std::move(options)), _clock(std::move(clock)), _service(store, _options.rules, _clock)
{
    // Without a clock passed in, system time in seconds is used, so _now can call _clock without
    // testing it. The values are Unix seconds, which _me divides into days.
    if (!_clock)
        _clock = [] { return QDateTime::currentSecsSinceEpoch(); };
    // 0 becomes 1 and 500 becomes 100. The lower bound matters most: _list divides by this size to
    // count its pages.
    _options.page_size = std::clamp(_options.page_size, 1, 100);
}

qint64 SiteApi::_now() const
{
    return _clock();
}

int SiteApi::reward_for_streak(int streak)
{
    // Day 1 gives 10 points and each further day 2 more, up to 30: day 2 gives 12, day 11 gives 10
    // + 2 * 10 = 30, and day 12 stays at 30. A streak of 0 or less is paid as day 1.
    return std::min(30, 10 + 2 * (std::max(streak, 1) - 1));
}

size_t SiteApi::max_payload(const UploadRules::Limits &limits)
{
    // Room for the largest package and the largest cover together, plus 1 MiB for the text fields,
    // the proof and the multipart framing. A lower value would turn away uploads whose parts are
    // within their own limits.
    return size_t(limits.max_package_bytes + limits.max_cover_bytes + 1024 * 1024);
}

void SiteApi::install(HttpServer &server)
{
    // Registers both methods for an API address, so that a wrong one reaches the handler and gets
    // its JSON 405. The wrapper sets the language before the handler writes any message. The
    // registered callbacks hold this pointer, so the SiteApi must outlive the server's use of
    // them.
    const auto route = [&server, this](const char *pattern, void (SiteApi::*handler)(const Request &, Response &),
                                       HttpServer::RouteOptions options) {
        const auto call = [this, handler](const Request &req, Response &res) {
            answer_in_the_language_of(req);
            (this->*handler)(req, res);
        };
        server.route({"GET", "POST"}, pattern, call, options);
    };
    // Sign-ins, registrations and e-mail changes hash a password: they run
    // apart, so a flood of them never queues ahead of the listings.
    const HttpServer::RouteOptions quick;
    HttpServer::RouteOptions hashing;
    hashing.work = HttpServer::Work::hashing;
    HttpServer::RouteOptions upload;
    // Raises the body limit for the level route alone; the other routes keep the limit a default
    // RouteOptions carries.
    upload.max_body = (long long)max_payload(_options.rules.upload_limits);
    upload.upload = true;
    // Only a signed-in account's upload takes a slot and goes to disk.
    upload.admit = [this](const Request &req, Response &res) {
        // Admission is a separate callback from the wrapped handler, so the language has to be set
        // here too, before a 401 is worded.
        answer_in_the_language_of(req);
        return _require_account(req, res).has_value();
    };
    route("/api/auth\\.php", &SiteApi::_on_auth, hashing);
    route("/api/client\\.php", &SiteApi::_on_client, quick);
    route("/api/checkin\\.php", &SiteApi::_on_checkin, quick);
    route("/api/user\\.php", &SiteApi::_on_user, hashing);
    route("/api/site\\.php", &SiteApi::_on_site, quick);
    // Takes /api/level, /api/level/ and /api/level/index.php. Downloads share this route, and
    // therefore its options, with uploads.
    route("/api/level(/|/index\\.php)?", &SiteApi::_on_level, upload);
    route("/api/collection\\.php", &SiteApi::_on_collection, quick);
    const auto page = [&server, this](const char *pattern, void (SiteApi::*handler)(const Request &, Response &)) {
        server.route({"GET"}, pattern, [this, handler](const Request &req, Response &res) { (this->*handler)(req, res); });
    };
    page("/", &SiteApi::_on_home);
    page("/index\\.html", &SiteApi::_on_home);
    // The group becomes matches[1] in the handler. The pattern admits 1 to 16 digits, which still
    // includes 0 and numbers above MAX_ID, so handlers pass the text through id_from_text as well.
    page("/cover/(\\d{1,16})", &SiteApi::_on_cover);
    page("/levels/(\\d{1,16})", &SiteApi::_on_level_page);
    page("/levels/(\\d{1,16})/picture", &SiteApi::_on_level_picture);
    page("/search", &SiteApi::_on_search_page);
    page("/site\\.css", &SiteApi::_on_style);

    // Whatever the server refuses by itself (no such path, a body over the
    // limit, too many headers, a coded body, a busy upload queue) still
    // answers in JSON.
    server.set_error_handler([](const Request &req, Response &res) {
        answer_in_the_language_of(req);
        // A browser that asks for an address outside the API gets a page;
        // a program (which asks for no HTML) keeps its JSON, whatever its
        // API base address is.
        if (res.status == 404 && !is_api_path(req.path) && wants_html(req)) {
            // The address comes from the visitor and can be long, so at most 200 characters of it
            // are shown on the page.
            send_page(res, 404, WebPage::not_found(page_context(req), QString::fromStdString(req.path).left(200)));
            return;
        }
        switch (res.status) {
        case 404: fail(res, 404, Id::no_such_endpoint); break;
        case 413: fail(res, 413, Id::body_too_large); break;
        case 414: fail(res, 414, Id::address_too_long); break;
        case 415: fail(res, 415, Id::body_compressed); break;
        case 416: fail(res, 416, Id::range_outside_file); break;
        case 431: fail(res, 431, Id::headers_too_large); break;
        case 503: fail(res, 503, Id::server_busy); break;
        case 500: fail(res, 500, Id::server_error); break;
        // A status not listed keeps its number and gets a general text, so the client still
        // receives the usual JSON shape.
        default: fail(res, res.status, Id::request_refused); break;
        }
    });
}

// --- shared steps

std::optional<QJsonObject> SiteApi::_json_body(const Request &req, Response &res)
{
    // The route's own body limit can be far higher, as on the level route, so JSON calls are held
    // to MAX_JSON_BYTES here before anything is parsed.
    if (req.body.size() > size_t(MAX_JSON_BYTES)) {
        fail(res, 413, Id::body_too_large);
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    // Valid JSON that is not an object, such as [1], is refused like broken JSON, so callers can
    // look up members straight away.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(res, 400, Id::bad_json);
        return std::nullopt;
    }
    return doc.object();
}

// Has three outcomes. Without an Authorization header it returns nothing with `refused` false,
// which is a visitor. With a valid token it returns the account. With a header that leads to no
// session it writes a 401, sets `refused` and returns nothing, and the caller must stop there.
std::optional<AccountRecord> SiteApi::_optional_account(const Request &req, Response &res, bool *refused)
{
    *refused = false;
    if (!req.has_header("Authorization"))
        return std::nullopt;
    const std::string header = req.get_header_value("Authorization");
    static const std::string prefix = "Bearer ";
    // Stays empty when the header is too long or does not start with the prefix. An empty token
    // fails the form below, so those cases end in the same 401 as an unknown session.
    QByteArray token;
    if (header.size() <= MAX_TOKEN_HEADER && header.compare(0, prefix.size(), prefix) == 0)
        token = QByteArray::fromStdString(header.substr(prefix.size())).trimmed();
    // Only a token of our own form is looked up; anything else is no session.
    static const QRegularExpression form(u"^[0-9a-f]{64}$"_s);
    std::optional<AccountRecord> account;
    if (form.match(QString::fromLatin1(token)).hasMatch())
        account = _store.account_by_session(SiteCrypto::token_digest(token), _now());
    if (!account) {
        *refused = true;
        fail(res, 401, Id::session_expired);
    }
    return account;
}

std::optional<AccountRecord> SiteApi::_require_account(const Request &req, Response &res)
{
    bool refused = false;
    // When `refused` is set the response already says that the session has expired. Only a request
    // with no Authorization header still needs the sign-in message, and writing it in both cases
    // would hide the more exact one.
    std::optional<AccountRecord> account = _optional_account(req, res, &refused);
    if (!account && !refused)
        fail(res, 401, Id::sign_in_first);
    return account;
}

// Shapes a level for the lists, the single card and the answer to an upload. `owned` is passed in
// because it depends on the account asking, and callers with many levels look it up for the whole
// list at once. A level without a cover gets an empty cover address, not one that would answer
// 404.
QJsonObject SiteApi::_level_json(const LevelRecord &l, bool owned) const
{
    const SiteTexts::Lang lang = SiteTexts::current();
    return QJsonObject{
        {LevelFields::ID, l.id},
        {LevelFields::TITLE, SiteTexts::seeded(l.title, l.author, lang)},
        {LevelFields::AUTHOR, SiteTexts::author(l.author, lang)},
        {LevelFields::DIFFICULTY, l.difficulty},
        {LevelFields::VERSION, SiteTexts::seeded(l.version_tag, l.author, lang)},
        {LevelFields::SIZE, l.size},
        {LevelFields::DOWNLOADS, l.downloads},
        {LevelFields::DESCRIPTION, SiteTexts::seeded(l.description, l.author, lang)},
        {LevelFields::PRICE, l.price},
        {LevelFields::OWNED, owned},
        {LevelFields::COVER, l.cover_type.isEmpty() ? QString() : u"/cover/%1"_s.arg(l.id)},
        {LevelFields::CREATED_AT, time_text(l.created_at)},
        {LevelFields::VERIFIED, l.verified},
    };
}

// --- auth.php

void SiteApi::_on_auth(const Request &req, Response &res)
{
    if (req.method != "POST") {
        fail(res, 405, Id::method_not_allowed);
        return;
    }
    const std::optional<QJsonObject> body = _json_body(req, res);
    if (!body)
        return;
    // The action is read from the JSON body here, unlike the calls that use action_of, so the body
    // has to be parsed before the request can be dispatched.
    const QString action = body->value(u"action"_s).toString();
    if (action == u"login")
        _login(req, *body, res);
    else if (action == u"register")
        _register(req, *body, res);
    else if (action == u"logout")
        _logout(req, res);
    else
        fail(res, 400, Id::unknown_action);
}

void SiteApi::_login(const Request &req, const QJsonObject &body, Response &res)
{
    // A missing or non-text member is refused before the service is asked, so a malformed request
    // does not reach its login.
    const std::optional<QString> name = text_member(body, u"account"_s);
    const std::optional<QString> password = text_member(body, u"password"_s);
    if (!name || !password) {
        fail(res, 400, Id::credentials_missing);
        return;
    }
    const SiteService::SignIn in = _service.login(_client_address(req), *name, *password);
    if (!in.ok()) {
        fail(res, in.status, in.message);
        return;
    }
    succeed(res, {{u"token"_s, QString::fromLatin1(in.token)}, {u"account"_s, in.account.name}}, Id::signed_in);
}

// Gives login and registration the same idea of where a request comes from. The peer address alone
// would be the proxy's when the site runs behind one, which is why the forwarded header and the
// configured proxies are passed along.
QString SiteApi::_client_address(const Request &req) const
{
    return ForwardedFor::client(req.remote_addr, req.get_header_value("X-Forwarded-For"), _options.trusted_proxies);
}

void SiteApi::_register(const Request &req, const QJsonObject &body, Response &res)
{
    // Members that are missing or of another type become empty texts and go to the service, which
    // gives the refusal; _login turns them away itself.
    const std::optional<QString> password = text_member(body, u"password"_s);
    const SiteService::SignIn in =
        _service.register_account(_client_address(req), body.value(u"account"_s).toString(),
                                  password.value_or(QString()), body.value(u"email"_s).toString());
    if (!in.ok()) {
        fail(res, in.status, in.message);
        return;
    }
    succeed(res, {{u"token"_s, QString::fromLatin1(in.token)}, {u"account"_s, in.account.name}}, Id::registered);
}

void SiteApi::_logout(const Request &req, Response &res)
{
    if (!_require_account(req, res))
        return;
    // Cutting 7 characters takes off "Bearer ". This relies on _require_account having succeeded
    // just above: it accepts a token only behind exactly that prefix, so the header is known to be
    // long enough and the token well formed.
    const std::string header = req.get_header_value("Authorization");
    const QByteArray token = QByteArray::fromStdString(header.substr(7)).trimmed();
    if (!_store.remove_session(SiteCrypto::token_digest(token))) {
        fail_store(res);
        return;
    }
    succeed(res, {}, Id::signed_out);
}

// --- client.php

void SiteApi::_on_client(const Request &req, Response &res)
{
    const QString action = action_of(req);
    const bool get = req.method == "GET";
    // The actions that only read belong to GET, the changing ones to POST. A known action with the
    // wrong method gets 405, an unknown one 400. The final else below can only be "list", because
    // this condition let nothing else through, so a new action must be added in both places.
    if (action == u"me" || action == u"notices" || action == u"list" || action == u"stats" || action == u"level") {
        if (!get) {
            fail(res, 405, Id::method_not_allowed);
            return;
        }
        if (action == u"me")
            _me(req, res);
        else if (action == u"notices")
            _notices(res);
        else if (action == u"stats")
            _stats(req, res);
        else if (action == u"level")
            _one_level(req, res);
        else
            _list(req, res);
    } else if (action == u"buy" || action == u"report" || action == u"like") {
        if (get) {
            fail(res, 405, Id::method_not_allowed);
            return;
        }
        if (action == u"buy")
            _buy(req, res);
        else
            _report_or_like(req, res, action == u"like");
    } else {
        fail(res, 400, Id::unknown_action);
    }
}

void SiteApi::_me(const Request &req, Response &res)
{
    const std::optional<AccountRecord> a = _require_account(req, res);
    if (!a)
        return;
    // Days are counted in UTC from 1970, so a new one starts at 00:00 UTC. If today is day 100, a
    // last check-in on day 99 or 100 keeps the stored streak, and one on day 98 shows 0.
    const qint64 today = _now() / 86400;
    // A streak that missed yesterday is over, whatever the stored count says.
    const int streak = a->last_checkin_day >= today - 1 ? a->streak : 0;
    reply(res, 200,
          QJsonObject{{u"ok"_s, true},
                      {u"user"_s,
                       QJsonObject{{u"account"_s, a->name},
                                   {u"points"_s, a->points},
                                   {u"streak"_s, streak},
                                   {u"totalDays"_s, a->total_days},
                                   {u"checkedToday"_s, a->last_checkin_day == today},
                                   {u"email"_s, a->email}}}});
}

void SiteApi::_notices(Response &res)
{
    QJsonArray list;
    const SiteTexts::Lang lang = SiteTexts::current();
    // Needs no account. Title, text and author go through SiteTexts with the notice's author, so
    // that seeded notices can appear in the reader's language.
    for (const NoticeRecord &n : _store.notices(NOTICE_LIMIT)) {
        list.append(QJsonObject{{u"id"_s, n.id},
                                {u"title"_s, SiteTexts::seeded(n.title, n.author, lang)},
                                {u"pinned"_s, n.pinned},
                                {u"author"_s, SiteTexts::author(n.author, lang)},
                                {u"createdAt"_s, time_text(n.created_at)},
                                {u"body"_s, SiteTexts::seeded(n.body, n.author, lang)}});
    }
    reply(res, 200, QJsonObject{{u"ok"_s, true}, {u"notices"_s, list}});
}

// Checks page, sort and query first, then the account, and only then reads levels. A visitor
// without a session gets the list too, with nothing marked as owned or liked through an account.
void SiteApi::_list(const Request &req, Response &res)
{
    qint64 page = 1;
    if (req.has_param("page")) {
        const std::optional<qint64> p = id_from_text(req.get_param_value("page"));
        if (!p || *p > MAX_PAGE) {
            fail(res, 400, Id::page_bad);
            return;
        }
        page = *p;
    }
    // A missing sort means "new", but one that is present and empty is refused like any other
    // unknown word.
    const std::string sort = req.has_param("sort") ? req.get_param_value("sort") : std::string("new");
    if (sort != "new" && sort != "hot") {
        fail(res, 400, Id::sort_bad);
        return;
    }
    const std::optional<QString> raw_query = utf8(req.get_param_value("q"));
    // Checked on the raw text, before trimming, so a control character at either end is refused
    // and not quietly dropped.
    if (!raw_query || !printable(*raw_query, false)) {
        fail(res, 400, Id::query_bad);
        return;
    }
    const QString query = raw_query->trimmed();
    if (char_count(query) > MAX_QUERY_CHARS) {
        fail(res, 400, Id::query_too_long, {MAX_QUERY_CHARS});
        return;
    }
    // An expired session ends in 401 even though the list is open to visitors. Otherwise a
    // signed-in user would suddenly see their levels as not owned, with no hint why.
    bool refused = false;
    const std::optional<AccountRecord> account = _optional_account(req, res, &refused);
    if (refused)
        return;

    const LevelOrder order = sort == "hot" ? LevelOrder::hot : LevelOrder::newest;
    const int size = _options.page_size;
    LevelPage found = _service.list_levels(query, order, (page - 1) * size, size);
    // Rounds up, with a minimum of 1: 45 levels at 20 a page give (45 + 19) / 20 = 3, and an empty
    // list still has one page. The minimum keeps the offset from going negative when the page is
    // set to the last one below.
    const qint64 pages = std::max<qint64>(1, (found.total + size - 1) / size);
    if (page > pages) {
        // Past the end (the list shrank, or a hand-made address): the last page.
        page = pages;
        // Has to be read again because the first look was past the end. The page sent back is the
        // corrected one, so the client can tell where it landed.
        found = _service.list_levels(query, order, (page - 1) * size, size);
    }
    const QSet<qint64> owned = _service.owned(account ? &*account : nullptr, found.levels);
    // Counts and likes are fetched for the whole page in one call each, not level by level, so the
    // number of lookups does not grow with the page size.
    QList<qint64> ids;
    for (const LevelRecord &l : found.levels)
        ids.append(l.id);
    const QHash<qint64, LevelCounts> counts = _store.counts_of(ids);
    const QSet<qint64> liked = account ? _store.liked_levels(account->id, ids) : QSet<qint64>();
    QJsonArray levels;
    for (const LevelRecord &l : found.levels) {
        // A level with no entry in `counts` gets a default LevelCounts from value(), so no level
        // is left out of the list.
        QJsonObject level = _level_json(l, owned.contains(l.id));
        LevelStats::add_to(level, counts.value(l.id), liked.contains(l.id));
        levels.append(level);
    }
    reply(res, 200,
          QJsonObject{{u"ok"_s, true},
                      {u"page"_s, page},
                      {u"pages"_s, pages},
                      {u"total"_s, found.total},
                      {u"levels"_s, levels}});
}

void SiteApi::_one_level(const Request &req, Response &res)
{
    // The card of one level, as the list shows it: what a level's web
    // address opens in the program.
    const std::optional<qint64> id = id_from_text(req.get_param_value("id"));
    if (!id) {
        fail(res, 400, Id::level_id_bad);
        return;
    }
    bool refused = false;
    const std::optional<AccountRecord> account = _optional_account(req, res, &refused);
    if (refused)
        return;
    const std::optional<LevelRecord> level = _store.level(*id);
    if (!level) {
        fail(res, 404, Id::level_missing);
        return;
    }
    // The ownership check takes a list, so the level is wrapped in one. That way the card and the
    // list decide `owned` by the same rule.
    const QList<LevelRecord> one{*level};
    const bool owned = _service.owned(account ? &*account : nullptr, one).contains(level->id);
    const bool liked = account && _store.liked_levels(account->id, {level->id}).contains(level->id);
    QJsonObject card = _level_json(*level, owned);
    LevelStats::add_to(card, _store.counts_of({level->id}).value(level->id), liked);
    reply(res, 200, QJsonObject{{u"ok"_s, true}, {u"level"_s, card}});
}

// The common start of buy, report and like: account, body, then level ID, with the first failure
// written to the response. It does not check that the level exists; that is left to the call that
// follows.
std::optional<SiteApi::LevelCall> SiteApi::_level_call(const Request &req, Response &res)
{
    std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return std::nullopt;
    std::optional<QJsonObject> body = _json_body(req, res);
    if (!body)
        return std::nullopt;
    const std::optional<qint64> id = id_from_json(body->value(u"id"_s));
    if (!id) {
        fail(res, 400, Id::level_id_bad);
        return std::nullopt;
    }
    // Account and body are moved out of the local optionals, which must not be read after this.
    // The ID is a plain number and is copied.
    return LevelCall{std::move(*account), std::move(*body), *id};
}

void SiteApi::_report_or_like(const Request &req, Response &res, bool like)
{
    std::optional<LevelCall> call = _level_call(req, res);
    if (!call)
        return;
    // These point into `call`, so it must stay alive and unchanged until the handler ends.
    const AccountRecord *account = &call->account;
    const QJsonObject *body = &call->body;
    const qint64 *id = &call->level_id;
    // The type is checked because toBool() gives false for anything that is not a boolean. Without
    // it, a missing member or the text "true" would be taken as removing the like.
    if (like && !body->value(u"like"_s).isBool()) {
        fail(res, 400, Id::like_bad);
        return;
    }
    LevelStats &stats = _service.level_stats();
    const LevelStats::Answer answer = like ? stats.set_like(account->id, *id, body->value(u"like"_s).toBool())
                                           : stats.report_run(account->id, *id, body->value(u"progress"_s));
    // The service chose the status and the message, and the numbers in the answer are used only
    // when it succeeded.
    if (!answer.ok()) {
        fail(res, answer.status, answer.error);
        return;
    }
    QJsonObject out{{u"ok"_s, true}};
    if (like) {
        out.insert(LevelFields::LIKES, answer.likes);
        out.insert(LevelFields::LIKED, answer.liked);
    } else {
        out.insert(u"best"_s, answer.best);
    }
    reply(res, 200, out);
}

void SiteApi::_stats(const Request &req, Response &res)
{
    const std::optional<qint64> id = id_from_text(req.get_param_value("id"));
    // The store is asked only when the ID could be read, so `id` tells the two refusals apart: 400
    // for a malformed ID, 404 for a level that does not exist.
    if (!id || !_store.level(*id)) {
        fail(res, id ? 404 : 400, id ? Id::level_missing : Id::level_id_bad);
        return;
    }
    const LevelStats::Summary summary = _service.level_stats().summary(*id);
    QJsonArray best;
    for (const BestRun &run : summary.best)
        best.append(QJsonObject{{u"account"_s, run.account}, {u"progress"_s, run.progress}, {u"at"_s, time_text(run.at)}});
    QJsonObject out{{u"ok"_s, true}, {u"clearRate"_s, summary.clear_rate}, {u"best"_s, best}};
    // add_to also writes the asker's own like. These figures are given without looking at an
    // account, so that member is taken out again rather than sent as a false that means nothing.
    LevelStats::add_to(out, summary.counts, false);
    out.remove(LevelFields::LIKED);
    reply(res, 200, out);
}

void SiteApi::_buy(const Request &req, Response &res)
{
    std::optional<LevelCall> call = _level_call(req, res);
    if (!call)
        return;
    const AccountRecord *account = &call->account;
    const qint64 *id = &call->level_id;
    // The purchase is decided inside this one call. What follows only translates its status, and
    // the new balance comes from the outcome, not from the account read earlier.
    const PurchaseOutcome out = _service.buy(*account, *id);
    switch (out.status) {
    case StoreStatus::ok:
        succeed(res, {{u"charged"_s, out.charged}, {u"points"_s, out.points}}, Id::unlocked);
        return;
    case StoreStatus::not_found: fail(res, 404, Id::level_missing); return;
    case StoreStatus::insufficient: {
        const std::optional<LevelRecord> level = _store.level(*id);
        // A price of 50 against 30 points leaves 20 missing. The level is read after the refusal,
        // so it may be gone or cheaper by now; the difference is then 0 or less and the general
        // message is sent without a number.
        const qint64 missing = level ? level->price - out.points : 0;
        if (missing > 0)
            fail(res, 402, Id::points_short_by, {missing});
        else
            fail(res, 402, Id::points_short);
        return;
    }
    default: fail_store(res); return;
    }
}

// --- checkin.php, user.php, site.php

void SiteApi::_on_checkin(const Request &req, Response &res)
{
    if (req.method != "POST") {
        fail(res, 405, Id::method_not_allowed);
        return;
    }
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    // The reward rule is handed over as a function, because the length of the streak is settled
    // during the check-in. A conflict means that today's check-in is already done.
    const CheckinOutcome out = _service.check_in(*account, &SiteApi::reward_for_streak);
    if (out.status == StoreStatus::conflict) {
        fail(res, 409, Id::checked_in_already);
        return;
    }
    if (out.status != StoreStatus::ok) {
        fail_store(res);
        return;
    }
    succeed(res,
            {{u"reward"_s, out.reward},
             {u"points"_s, out.points},
             {u"streak"_s, out.streak},
             {u"totalDays"_s, out.total_days}},
            Id::checked_in, {out.reward, out.streak});
}

void SiteApi::_on_user(const Request &req, Response &res)
{
    // The action is in the address here, not in the body, and is judged before the method. An
    // unknown action is therefore 400 with GET as well as POST.
    if (action_of(req) != u"update_email") {
        fail(res, 400, Id::unknown_action);
        return;
    }
    if (req.method != "POST") {
        fail(res, 405, Id::method_not_allowed);
        return;
    }
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    const std::optional<QJsonObject> body = _json_body(req, res);
    if (!body)
        return;
    // A missing or non-text e-mail turns into an empty text, which the next test refuses together
    // with a missing or empty password.
    const QString email = body->value(u"email"_s).toString().trimmed();
    const std::optional<QString> password = text_member(*body, u"password"_s);
    if (email.isEmpty() || !password || password->isEmpty()) {
        fail(res, 400, Id::email_fields_missing);
        return;
    }
    if (!SiteService::valid_email(email)) {
        fail(res, 400, Id::email_bad);
        return;
    }
    // The limit is in UTF-8 bytes, not characters: 400 characters of 3 bytes each are 1200 and too
    // long. It is tested first, so an overlong password is never hashed.
    const QByteArray secret = password->toUtf8();
    if (secret.size() > 1024 || !SiteService::password_matches(*account, secret)) {
        fail(res, 403, Id::current_password_wrong);
        return;
    }
    if (!_store.set_email(account->id, email)) {
        fail_store(res);
        return;
    }
    succeed(res, {}, Id::email_updated);
}

void SiteApi::_on_site(const Request &req, Response &res)
{
    if (req.method != "GET") {
        fail(res, 405, Id::method_not_allowed);
        return;
    }
    const SiteStats stats = _store.stats();
    QJsonObject body{{u"ok"_s, true},
                     {u"name"_s, WebPage::word(WebPage::Word::site_name, SiteTexts::current())},
                     {u"levels"_s, stats.levels},
                     {u"users"_s, stats.accounts},
                     {u"notices"_s, stats.notices},
                     {u"pageSize"_s, _options.page_size}};
    // The upload limits are added as members of the top level, so a client can check a file before
    // sending it. insert() replaces a member of the same name, so a published limit must not reuse
    // one of the names above.
    const QJsonObject limits = _options.rules.upload_limits.published();
    for (auto it = limits.begin(); it != limits.end(); ++it)
        body.insert(it.key(), it.value());
    reply(res, 200, body);
}

// --- level/

void SiteApi::_on_level(const Request &req, Response &res)
{
    // Both actions have already passed the route's admission callback or its options by now, so
    // this only has to pair the action with its method.
    const QString action = action_of(req);
    if (action == u"download") {
        if (req.method != "GET") {
            fail(res, 405, Id::method_not_allowed);
            return;
        }
        _download(req, res);
    } else if (action == u"upload") {
        if (req.method != "POST") {
            fail(res, 405, Id::method_not_allowed);
            return;
        }
        _upload(req, res);
    } else {
        fail(res, 400, Id::unknown_action);
    }
}

void SiteApi::_download(const Request &req, Response &res)
{
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    const std::optional<qint64> id = id_from_text(req.get_param_value("id"));
    if (!id) {
        fail(res, 400, Id::level_id_bad);
        return;
    }
    const std::optional<LevelRecord> level = _store.level(*id);
    if (!level) {
        fail(res, 404, Id::level_missing);
        return;
    }
    // Asked of the service and not read from the price, so the rule matches the `owned` mark in
    // the lists. It comes after the lookup, so a level that does not exist is 404 and one that is
    // not unlocked 403.
    if (!_service.owned(&*account, {*level}).contains(level->id)) {
        fail(res, 403, Id::not_unlocked);
        return;
    }
    const QString path = _store.package_file(*id);
    // Sent from the file as the connection takes it, never held whole.
    if (path.isEmpty() || !res.set_file(QFile::encodeName(path).toStdString(), "application/zip")) {
        qCWarning(lc_site).noquote() << "the package of level" << *id << "is missing:" << path;
        fail_store(res);
        return;
    }
    // Counted only once the file is attached, so a missing package adds no download. The results
    // of both calls are not looked at: a failed count does not take the file away from the user.
    _store.count_download(*id);
    // What lets this account report its runs of the level.
    _store.note_download(account->id, *id, _now());
    res.status = 200;
    res.set_header("Content-Disposition", "attachment; filename=\"" + std::to_string(*id) + ".zip\"");
    res.set_header("Cache-Control", "no-store");
}

// Runs the checks from cheap to costly: account, text fields, quota, cover, package, proof.
// Nothing is stored until the last has passed, so a refusal at any step leaves no level behind.
void SiteApi::_upload(const Request &req, Response &res)
{
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    if (!req.is_multipart_form_data()) {
        fail(res, 400, Id::upload_not_form);
        return;
    }
    const std::optional<QString> title_raw = form_text(req, UploadRules::FIELD_TITLE.data());
    const std::optional<QString> desc_raw = form_text(req, UploadRules::FIELD_DESCRIPTION.data());
    const std::optional<QString> price_raw = form_text(req, UploadRules::FIELD_PRICE.data());
    const std::optional<QString> tag_raw = form_text(req, UploadRules::FIELD_VERSION_TAG.data());
    if (!title_raw || !desc_raw || !price_raw || !tag_raw) {
        fail(res, 400, Id::form_not_utf8);
        return;
    }
    const SiteService::UploadForm form = _service.check_upload_form(*title_raw, *desc_raw, *price_raw, *tag_raw);
    if (!form.ok()) {
        fail(res, form.status, form.message);
        return;
    }
    if (!req.has_file(UploadRules::FIELD_FILE.data())) {
        fail(res, 400, Id::package_missing);
        return;
    }
    // The server streamed both files to the temporary folder; each is read
    // only once its size is known to be within its limit.
    const HttpRequest::FormPart &file_part = req.get_file_value(UploadRules::FIELD_FILE.data());
    // Uses the size the server measured while receiving the part, so an upload over the quota is
    // refused before its package is read or unpacked.
    const SiteService::Answer quota = _service.check_upload_quota(account->id, file_part.size);
    if (!quota.ok()) {
        fail(res, quota.status, quota.message);
        return;
    }
    // Both stay empty when no cover is sent. An empty type is what marks a level as having no
    // cover later on, in _level_json and in the picture handlers.
    QByteArray cover;
    QString cover_type;
    if (req.has_file(UploadRules::FIELD_COVER.data())) {
        const HttpRequest::FormPart &cover_part = req.get_file_value(UploadRules::FIELD_COVER.data());
        if (cover_part.size > _options.rules.upload_limits.max_cover_bytes) {
            fail(res, 413, Id::cover_too_large, {qlonglong(_options.rules.upload_limits.max_cover_bytes / (1024 * 1024))});
            return;
        }
        cover = form_file(cover_part);
        // The type is worked out from the bytes, not from what the client declared, because it is
        // stored and later sent as the picture's content type.
        cover_type = UploadRules::cover_type(cover);
        if (cover_type.isEmpty()) {
            fail(res, 400, Id::cover_type_bad);
            return;
        }
    }
    UploadCheck::PackageResult checked;
    QByteArray package;
    // A level uploaded without a solution is listed, unverified.
    const bool has_proof = req.has_file(UploadRules::FIELD_PROOF.data());
    // Starts with `ok` false and stays so when no proof is sent. The code after the block relies
    // on this to leave the level unverified.
    ProofCheck::Result proof;
    {
        // One package is unpacked and read at a time, for its memory. Its
        // commit waits for the disk outside the slot, so uploads share
        // commits; what they hold meanwhile is their package, at most
        // HttpLimits::max_uploads of them.
        const UploadCheck::ReadSlot reading;
        // A part with no path was kept in memory and is checked from its bytes; otherwise the file
        // on disk is checked where it lies. Both ways give the same kind of result.
        checked = file_part.path.empty()
            ? UploadCheck::check_package(QByteArray::fromStdString(file_part.content), _options.temp_folder)
            : UploadCheck::check_package_file(QFile::decodeName(file_part.path.c_str()), file_part.size);
        // The bytes are loaded only for a package that passed, so a refused one does not take up
        // its full size in memory here.
        if (checked.ok)
            package = form_file(file_part);
        // A proof is replayed in the slot too, so one replay runs at a time.
        if (checked.ok && has_proof) {
            const HttpRequest::FormPart &proof_part = req.get_file_value(UploadRules::FIELD_PROOF.data());
            // Measured before it is read, like the files.
            proof = proof_part.size > ClearProof::MAX_BYTES ? ProofCheck::too_large()
                                                            : ProofCheck::check(*checked.content, form_file(proof_part));
        }
    }
    // Refusals are written after the block, so the read slot is already free when they are. The
    // package comes first: with a bad one the proof was never replayed, and its default message
    // would say nothing.
    if (!checked.ok) {
        fail(res, checked.status, checked.message);
        return;
    }
    if (has_proof && !proof.ok) {
        fail(res, proof.status, proof.message);
        return;
    }
    // form_file returns empty bytes when the file cannot be opened, and a read can stop early.
    // Comparing with the received size keeps a package that is cut short from being stored.
    if (package.size() != file_part.size) {
        fail_store(res);
        return;
    }
    LevelRecord level;
    level.author_id = account->id;
    level.author = account->name;
    level.title = form.title;
    level.description = form.description;
    level.version_tag = form.version_tag;
    level.price = form.price;
    level.size = package.size();
    // A replayed proof gives a difficulty measured on a real run, which is preferred. Without one,
    // the value found while checking the package is used.
    level.difficulty = proof.ok ? proof.difficulty : checked.difficulty;
    level.verified = proof.ok;
    level.cover_type = cover_type;
    level.created_at = _now();
    // Name and ID of the author were copied from the session's account above, never from the form,
    // so a client cannot upload in another's name.
    const std::optional<qint64> id = _service.add_level(level, package, cover);
    if (!id) {
        fail_store(res);
        return;
    }
    // The record was built before it had an ID, so it is set here for the card in the answer. The
    // uploader is shown as owning the level.
    level.id = *id;
    succeed(res, {{u"id"_s, *id}, {u"level"_s, _level_json(level, true)}}, Id::uploaded);
}

// --- collection.php

void SiteApi::_on_collection(const Request &req, Response &res)
{
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    // GET lists the account's own collections or looks into one, with the action in the address.
    // Any other method goes on to the changes below, whose action is in the JSON body.
    if (req.method == "GET") {
        if (action_of(req) == u"levels") {
            _collection_levels(req, res, *account);
            return;
        }
        if (action_of(req) != u"mine") {
            fail(res, 400, Id::unknown_action);
            return;
        }
        QJsonArray list;
        for (const CollectionRecord &c : _store.collections_of(account->id)) {
            list.append(QJsonObject{{u"id"_s, c.id},
                                    {u"title"_s, c.title},
                                    {u"description"_s, c.description},
                                    {u"count"_s, c.level_count}});
        }
        reply(res, 200, QJsonObject{{u"ok"_s, true}, {u"collections"_s, list}});
        return;
    }
    const std::optional<QJsonObject> body = _json_body(req, res);
    if (!body)
        return;
    const QString action = body->value(u"action"_s).toString();
    if (action == u"create") {
        const QString title = body->value(u"title"_s).toString().trimmed();
        const QString description = body->value(u"description"_s).toString().trimmed();
        // The title must be a single line, while the description may hold line breaks and tabs.
        // Both were trimmed first, so spaces at the ends do not count towards the lengths.
        if (!CollectionRules::title_fits(title)
            || !printable(title, false)) {
            fail(res, 400, Id::collection_name_rule, {CollectionRules::TITLE_MIN, CollectionRules::TITLE_MAX});
            return;
        }
        if (char_count(description) > CollectionRules::DESCRIPTION_MAX || !printable(description, true)) {
            fail(res, 400, Id::collection_description_rule, {CollectionRules::DESCRIPTION_MAX});
            return;
        }
        CollectionRecord c;
        c.owner_id = account->id;
        c.title = title;
        c.description = description;
        c.created_at = _now();
        const SiteService::CollectionAnswer made = _service.create_collection(c);
        // When creating, a conflict means the account already holds as many collections as it may,
        // and the limit is told in the message. For adding and removing below, the same status
        // means something else.
        if (made.status == StoreStatus::conflict) {
            fail(res, 409, Id::collections_too_many, {_service.options().collections_per_account});
            return;
        }
        if (made.status != StoreStatus::ok) {
            fail_store(res);
            return;
        }
        succeed(res, {{u"id"_s, made.id}}, Id::collection_created);
    } else if (action == u"add") {
        const std::optional<qint64> collection_id = id_from_json(body->value(u"id"_s));
        const std::optional<qint64> level_id = id_from_json(body->value(u"level_id"_s));
        if (!collection_id || !level_id) {
            fail(res, 400, Id::collection_ids_bad);
            return;
        }
        // Tested first so that a missing level gets its own message. The not_found further down
        // can then be reported as the collection's.
        if (!_store.level(*level_id)) {
            fail(res, 404, Id::level_missing);
            return;
        }
        // The account's ID goes along because the service decides whether the collection is
        // theirs. A conflict here means the level is already in it; that is answered as a success,
        // so repeating the request does no harm.
        switch (_service.add_to_collection(account->id, *collection_id, *level_id)) {
        case StoreStatus::ok:
            succeed(res, {}, Id::collection_added);
            return;
        case StoreStatus::conflict:
            succeed(res, {}, Id::collection_has_level);
            return;
        case StoreStatus::not_found: fail(res, 404, Id::collection_missing); return;
        case StoreStatus::forbidden: fail(res, 403, Id::collection_not_yours); return;
        default: fail_store(res); return;
        }
    } else if (action == u"remove") {
        const std::optional<qint64> collection_id = id_from_json(body->value(u"id"_s));
        const std::optional<qint64> level_id = id_from_json(body->value(u"level_id"_s));
        if (!collection_id || !level_id) {
            fail(res, 400, Id::collection_ids_bad);
            return;
        }
        // Here a conflict means the level is not in the collection, which is a 404, unlike adding.
        // There is no lookup of the level first, so an entry can be removed without the level
        // having to be found.
        switch (_service.remove_from_collection(account->id, *collection_id, *level_id)) {
        case StoreStatus::ok:
            succeed(res, {}, Id::collection_removed);
            return;
        case StoreStatus::conflict: fail(res, 404, Id::collection_lacks_level); return;
        case StoreStatus::not_found: fail(res, 404, Id::collection_missing); return;
        case StoreStatus::forbidden: fail(res, 403, Id::collection_not_yours); return;
        default: fail_store(res); return;
        }
    } else {
        fail(res, 400, Id::unknown_action);
    }
}

void SiteApi::_collection_levels(const Request &req, Response &res, const AccountRecord &account)
{
    const std::optional<qint64> id = id_from_text(req.get_param_value("id"));
    if (!id) {
        fail(res, 400, Id::collection_ids_bad);
        return;
    }
    // Any signed-in account may look into a collection, as into the
    // library it is made of; `mine` tells the owner, who alone may change it.
    const std::optional<CollectionRecord> collection = _store.collection(*id);
    if (!collection) {
        fail(res, 404, Id::collection_missing);
        return;
    }
    // At most 200 levels are listed while the count below covers the whole collection: one holding
    // 250 reports 250 with 200 entries, so a client must not take the count for the length of the
    // list.
    const QList<LevelRecord> found = _store.collection_levels(collection->id, COLLECTION_LEVELS_SHOWN);
    const QSet<qint64> owned = _service.owned(&account, found);
    QList<qint64> ids;
    for (const LevelRecord &l : found)
        ids.append(l.id);
    const QHash<qint64, LevelCounts> counts = _store.counts_of(ids);
    const QSet<qint64> liked = _store.liked_levels(account.id, ids);
    QJsonArray levels;
    for (const LevelRecord &l : found) {
        QJsonObject level = _level_json(l, owned.contains(l.id));
        LevelStats::add_to(level, counts.value(l.id), liked.contains(l.id));
        levels.append(level);
    }
    reply(res, 200,
          QJsonObject{{u"ok"_s, true},
                      {u"collection"_s, QJsonObject{{u"id"_s, collection->id},
                                                    {u"title"_s, collection->title},
                                                    {u"description"_s, collection->description},
                                                    {u"count"_s, collection->level_count},
                                                    {u"mine"_s, collection->owner_id == account.id}}},
                      {u"levels"_s, levels}});
}

// --- the pages for a browser

void SiteApi::_on_home(const Request &req, Response &res)
{
    // Worked out once and used for both the cache key and the rendering. If the two differed, a
    // page could be kept under another language's key.
    const WebPage::Context context = page_context(req);
    send_page(res, 200,
              _service.page(page_key("home", {}, context), [&] { return HomePage::render(_store, context); }));
}

LevelWebPage::Stats SiteApi::_level_stats(const LevelRecord &level)
{
    // Turns the service's summary into the page's own types, so LevelWebPage does not depend on
    // LevelStats. The clear rate is filled in only after at least one play, because a rate over no
    // runs would read as a real 0.
    const LevelStats::Summary summary = _service.level_stats().summary(level.id);
    LevelWebPage::Stats out;
    out.likes = summary.counts.likes;
    out.plays = summary.counts.plays;
    if (summary.counts.plays > 0)
        out.clear_rate = double(summary.clear_rate);
    QList<LevelWebPage::BestRun> best;
    for (const BestRun &run : summary.best)
        best.append(LevelWebPage::BestRun{run.account, double(run.progress)});
    out.best = best;
    return out;
}

void SiteApi::_on_level_page(const Request &req, Response &res)
{
    const WebPage::Context context = page_context(req);
    const std::optional<qint64> id = id_from_text(req.matches[1].str());
    // An ID out of range skips the lookup and joins the 404 for a level that does not exist. The
    // level is read on each request, before the page cache is asked, so a cached page is not
    // served for a level the store no longer finds.
    const std::optional<LevelRecord> level = id ? _store.level(*id) : std::nullopt;
    if (!level) {
        send_page(res, 404, WebPage::not_found(context, QString::fromStdString(req.path)));
        return;
    }
    send_page(res, 200, _service.page(page_key("level", QString::number(level->id), context), [&] {
        return LevelWebPage::render(*level, _level_stats(*level), context);
    }));
}

void SiteApi::_on_level_picture(const Request &req, Response &res)
{
    const std::optional<qint64> id = id_from_text(req.matches[1].str());
    const std::optional<LevelRecord> level = id ? _store.level(*id) : std::nullopt;
    if (!level) {
        fail(res, 404, Id::picture_missing);
        return;
    }
    // Falls through to the drawn picture unless there is a cover, its file is within the size
    // limit and it can be attached. The order matters: set_file comes last because it already
    // changes the response.
    const QString path = level->cover_type.isEmpty() ? QString() : _store.cover_file(*id);
    if (!path.isEmpty() && QFileInfo(path).size() <= _options.rules.upload_limits.max_cover_bytes
        && res.set_file(QFile::encodeName(path).toStdString(), level->cover_type.toStdString())) {
        res.status = 200;
        res.set_header("Cache-Control", "public, max-age=3600");
        return;
    }
    // No cover: the level's track, drawn as the program draws it; the
    // placeholder only for a package that cannot be read.
    const QByteArray png = _pictures.picture(*id, _store.package_file(*id));
    res.status = 200;
    // Kept for an hour, where a cover under /cover/ is kept for a day.
    res.set_header("Cache-Control", "public, max-age=3600");
    // Empty bytes mean that nothing could be drawn. The placeholder is a character array, so its
    // size includes the closing zero, which must not be sent; hence the 1 taken off.
    if (!png.isEmpty())
        res.set_content(png.constData(), size_t(png.size()), "image/png");
    else
        res.set_content(PLACEHOLDER_PICTURE, sizeof(PLACEHOLDER_PICTURE) - 1, "image/svg+xml");
}

void SiteApi::_on_search_page(const Request &req, Response &res)
{
    const WebPage::Context context = page_context(req);
    const std::optional<QString> raw = utf8(req.get_param_value("q"));
    QString problem;
    QString query;
    // The same rules as in _list, but the refusal becomes a text on an HTML page in that page's
    // language. `query` is set only in the second test, so one that cannot be decoded or shown
    // stays empty and is not echoed.
    if (!raw || !printable(*raw, false))
        problem = SiteMessages::text(Id::query_bad, context.lang);
    else if (query = raw->trimmed(); char_count(query) > MAX_QUERY_CHARS)
        problem = SiteMessages::text(Id::query_too_long, context.lang, {MAX_QUERY_CHARS});
    if (!problem.isEmpty()) {
        // The refused query is put back into the page, cut to 128 UTF-16 units. That is room for
        // 64 characters even when each takes two units.
        send_page(res, 400, SearchPage::render(query.left(MAX_QUERY_CHARS * 2), {}, 1, problem, context));
        return;
    }
    qint64 page = 1;
    if (req.has_param("page")) {
        const std::optional<qint64> p = id_from_text(req.get_param_value("page"));
        // A bad page number falls back to page 1 instead of being refused as in _list: someone who
        // mistyped an address still sees results.
        page = p && *p <= MAX_PAGE ? *p : 1;
    }
    // The listing under it is cached; the page of every query asked is not
    // kept, so strangers' queries cannot fill the page cache.
    LevelPage found;
    // An empty query does not search, which would list every level; the empty result makes the
    // page show its prompt.
    if (!query.isEmpty())
        found = _service.list_levels(query, LevelOrder::newest, (page - 1) * SearchPage::PAGE_SIZE,
                                     SearchPage::PAGE_SIZE);
    send_page(res, 200, SearchPage::render(query, found, page, QString(), context));
}

void SiteApi::_on_style(const Request &, Response &res)
{
    // Built on the first request and shared by later ones; C++ guarantees that concurrent first
    // calls initialise a static local only once.
    static const QByteArray css = WebPage::style_sheet();
    res.status = 200;
    res.set_header("Cache-Control", "public, max-age=86400");
    res.set_content(css.constData(), size_t(css.size()), "text/css; charset=utf-8");
}

void SiteApi::_on_cover(const Request &req, Response &res)
{
    const std::optional<qint64> id = id_from_text(req.matches[1].str());
    const std::optional<LevelRecord> level = id ? _store.level(*id) : std::nullopt;
    // The path is non-empty only when the level was found and has a cover. The condition below
    // depends on this: it tests the path first and reads level->cover_type last.
    const QString path = level && !level->cover_type.isEmpty() ? _store.cover_file(*id) : QString();
    if (path.isEmpty() || QFileInfo(path).size() > _options.rules.upload_limits.max_cover_bytes
        || !res.set_file(QFile::encodeName(path).toStdString(), level->cover_type.toStdString())) {
        // A cover that is absent, too large or unreadable is a 404 here, where the picture address
        // would draw one instead.
        fail(res, 404, Id::picture_missing);
        return;
    }
    res.status = 200;
    res.set_header("Cache-Control", "public, max-age=86400");
}
