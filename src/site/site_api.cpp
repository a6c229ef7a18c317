#include "site_api.h"

#include "forwarded_for.h"
#include "home_page.h"
#include "site_crypto.h"
#include "upload_check.h"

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

constexpr qint64 MAX_ID = (qint64(1) << 53) - 1; // the largest whole number a JSON reader keeps exact
constexpr int MAX_QUERY_CHARS = 64;
constexpr int MAX_PAGE = 1'000'000;
constexpr int MAX_TOKEN_HEADER = 256;
constexpr int NOTICE_LIMIT = 50;

// --- replies

void reply(HttpResponse &res, int status, QJsonObject body)
{
    if (!body.contains(u"ok"_s))
        body.insert(u"ok"_s, status >= 200 && status < 300);
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json; charset=utf-8");
}

void fail(HttpResponse &res, int status, const QString &error)
{
    reply(res, status, QJsonObject{{u"ok"_s, false}, {u"error"_s, error}, {u"code"_s, status}});
}

void fail_store(HttpResponse &res)
{
    fail(res, 500, u"服务器出错了，请稍后再试"_s);
}

QString time_text(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyy-MM-dd HH:mm"_s);
}

// --- reading what the client sent

/// Strict UTF-8 only: a query or form field that is not is refused, never
/// guessed at.
std::optional<QString> utf8(const std::string &bytes)
{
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
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    qint64 v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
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
    if (!std::isfinite(d) || d != std::floor(d) || d < 1 || d > double(MAX_ID))
        return std::nullopt;
    return qint64(d);
}

/// A text member; nothing when it is missing or of another type.
std::optional<QString> text_member(const QJsonObject &body, const QString &key)
{
    const QJsonValue v = body.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

/// An action parameter as plain text, empty when missing.
QString action_of(const HttpRequest &req)
{
    return QString::fromStdString(req.get_param_value("action")).left(32);
}

std::optional<QString> form_text(const HttpRequest &req, const char *name)
{
    if (!req.has_file(name))
        return QString();
    return utf8(req.get_file_value(name).content);
}

/// The bytes of a form part, from memory or from the file it was streamed
/// to; callers have checked its size.
QByteArray form_file(const HttpRequest::FormPart &part)
{
    if (part.path.empty())
        return QByteArray::fromStdString(part.content);
    QFile file(QFile::decodeName(part.path.c_str()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SiteApi::SiteApi(SiteStore &store, Options options, Clock clock)
    : _store(store), _options(std::move(options)), _clock(std::move(clock)), _service(store, _options.rules, _clock)
{
    if (!_clock)
        _clock = [] { return QDateTime::currentSecsSinceEpoch(); };
    _options.page_size = std::clamp(_options.page_size, 1, 100);
}

qint64 SiteApi::_now() const
{
    return _clock();
}

int SiteApi::reward_for_streak(int streak)
{
    return std::min(30, 10 + 2 * (std::max(streak, 1) - 1));
}

size_t SiteApi::max_payload(const UploadRules::Limits &limits)
{
    return size_t(limits.max_package_bytes + limits.max_cover_bytes + 1024 * 1024);
}

void SiteApi::install(HttpServer &server)
{
    const auto route = [&server, this](const char *pattern, void (SiteApi::*handler)(const Request &, Response &),
                                       HttpServer::RouteOptions options) {
        const auto call = [this, handler](const Request &req, Response &res) { (this->*handler)(req, res); };
        server.route({"GET", "POST"}, pattern, call, options);
    };
    // Sign-ins, registrations and e-mail changes hash a password: they run
    // apart, so a flood of them never queues ahead of the listings.
    const HttpServer::RouteOptions quick;
    HttpServer::RouteOptions hashing;
    hashing.work = HttpServer::Work::hashing;
    HttpServer::RouteOptions upload;
    upload.max_body = (long long)max_payload(_options.rules.upload_limits);
    upload.upload = true;
    // Only a signed-in account's upload takes a slot and goes to disk.
    upload.admit = [this](const Request &req, Response &res) { return _require_account(req, res).has_value(); };
    route("/api/auth\\.php", &SiteApi::_on_auth, hashing);
    route("/api/client\\.php", &SiteApi::_on_client, quick);
    route("/api/checkin\\.php", &SiteApi::_on_checkin, quick);
    route("/api/user\\.php", &SiteApi::_on_user, hashing);
    route("/api/site\\.php", &SiteApi::_on_site, quick);
    route("/api/level(/|/index\\.php)?", &SiteApi::_on_level, upload);
    route("/api/collection\\.php", &SiteApi::_on_collection, quick);
    const auto page = [&server, this](const char *pattern, void (SiteApi::*handler)(const Request &, Response &)) {
        server.route({"GET"}, pattern, [this, handler](const Request &req, Response &res) { (this->*handler)(req, res); });
    };
    page("/", &SiteApi::_on_home);
    page("/index\\.html", &SiteApi::_on_home);
    page("/cover/(\\d{1,16})", &SiteApi::_on_cover);
    page("/levels/(\\d{1,16})/picture", &SiteApi::_on_picture);

    // Whatever the server refuses by itself (no such path, a body over the
    // limit, too many headers, a coded body, a busy upload queue) still
    // answers in JSON.
    server.set_error_handler([](const Request &, Response &res) {
        switch (res.status) {
        case 404: fail(res, 404, u"接口不存在"_s); break;
        case 413: fail(res, 413, u"请求内容太大"_s); break;
        case 414: fail(res, 414, u"请求地址太长"_s); break;
        case 415: fail(res, 415, u"请求内容不能压缩发送"_s); break;
        case 416: fail(res, 416, u"请求的范围超出了文件"_s); break;
        case 431: fail(res, 431, u"请求头太多或太长"_s); break;
        case 503: fail(res, 503, u"服务器正忙，请稍后再试"_s); break;
        case 500: fail(res, 500, u"服务器出错了，请稍后再试"_s); break;
        default: fail(res, res.status, u"请求无法处理"_s); break;
        }
    });
}

// --- shared steps

std::optional<QJsonObject> SiteApi::_json_body(const Request &req, Response &res)
{
    if (req.body.size() > size_t(MAX_JSON_BYTES)) {
        fail(res, 413, u"请求内容太大"_s);
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(res, 400, u"请求内容不是有效的 JSON 对象"_s);
        return std::nullopt;
    }
    return doc.object();
}

std::optional<AccountRecord> SiteApi::_optional_account(const Request &req, Response &res, bool *refused)
{
    *refused = false;
    if (!req.has_header("Authorization"))
        return std::nullopt;
    const std::string header = req.get_header_value("Authorization");
    static const std::string prefix = "Bearer ";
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
        fail(res, 401, u"登录已失效，请重新登录"_s);
    }
    return account;
}

std::optional<AccountRecord> SiteApi::_require_account(const Request &req, Response &res)
{
    bool refused = false;
    std::optional<AccountRecord> account = _optional_account(req, res, &refused);
    if (!account && !refused)
        fail(res, 401, u"请先登录"_s);
    return account;
}

QJsonObject SiteApi::_level_json(const LevelRecord &l, bool owned) const
{
    return QJsonObject{
        {LevelFields::ID, l.id},
        {LevelFields::TITLE, l.title},
        {LevelFields::AUTHOR, l.author},
        {LevelFields::DIFFICULTY, l.difficulty},
        {LevelFields::VERSION, l.version_tag},
        {LevelFields::SIZE, l.size},
        {LevelFields::DOWNLOADS, l.downloads},
        {LevelFields::DESCRIPTION, l.description},
        {LevelFields::PRICE, l.price},
        {LevelFields::OWNED, owned},
        {LevelFields::COVER, l.cover_type.isEmpty() ? QString() : u"/cover/%1"_s.arg(l.id)},
        {LevelFields::CREATED_AT, time_text(l.created_at)},
    };
}

// --- auth.php

void SiteApi::_on_auth(const Request &req, Response &res)
{
    if (req.method != "POST") {
        fail(res, 405, u"不支持这种请求方式"_s);
        return;
    }
    const std::optional<QJsonObject> body = _json_body(req, res);
    if (!body)
        return;
    const QString action = body->value(u"action"_s).toString();
    if (action == u"login")
        _login(req, *body, res);
    else if (action == u"register")
        _register(req, *body, res);
    else if (action == u"logout")
        _logout(req, res);
    else
        fail(res, 400, u"未知的操作"_s);
}

void SiteApi::_login(const Request &req, const QJsonObject &body, Response &res)
{
    const std::optional<QString> name = text_member(body, u"account"_s);
    const std::optional<QString> password = text_member(body, u"password"_s);
    if (!name || !password) {
        fail(res, 400, u"账号和密码都要填"_s);
        return;
    }
    const SiteService::SignIn in = _service.login(_client_address(req), *name, *password);
    if (!in.ok()) {
        fail(res, in.status, in.error);
        return;
    }
    reply(res, 200,
          QJsonObject{{u"ok"_s, true},
                      {u"token"_s, QString::fromLatin1(in.token)},
                      {u"account"_s, in.account.name},
                      {u"message"_s, u"登录成功"_s}});
}

QString SiteApi::_client_address(const Request &req) const
{
    return ForwardedFor::client(req.remote_addr, req.get_header_value("X-Forwarded-For"), _options.trusted_proxies);
}

void SiteApi::_register(const Request &req, const QJsonObject &body, Response &res)
{
    const std::optional<QString> password = text_member(body, u"password"_s);
    const SiteService::SignIn in =
        _service.register_account(_client_address(req), body.value(u"account"_s).toString(),
                                  password.value_or(QString()), body.value(u"email"_s).toString());
    if (!in.ok()) {
        fail(res, in.status, in.error);
        return;
    }
    reply(res, 200,
          QJsonObject{{u"ok"_s, true},
                      {u"token"_s, QString::fromLatin1(in.token)},
                      {u"account"_s, in.account.name},
                      {u"message"_s, u"注册成功"_s}});
}

void SiteApi::_logout(const Request &req, Response &res)
{
    if (!_require_account(req, res))
        return;
    const std::string header = req.get_header_value("Authorization");
    const QByteArray token = QByteArray::fromStdString(header.substr(7)).trimmed();
    if (!_store.remove_session(SiteCrypto::token_digest(token))) {
        fail_store(res);
        return;
    }
    reply(res, 200, QJsonObject{{u"ok"_s, true}, {u"message"_s, u"已退出登录"_s}});
}

// --- client.php

void SiteApi::_on_client(const Request &req, Response &res)
{
    const QString action = action_of(req);
    const bool get = req.method == "GET";
    if (action == u"me" || action == u"notices" || action == u"list" || action == u"stats") {
        if (!get) {
            fail(res, 405, u"不支持这种请求方式"_s);
            return;
        }
        if (action == u"me")
            _me(req, res);
        else if (action == u"notices")
            _notices(res);
        else if (action == u"stats")
            _stats(req, res);
        else
            _list(req, res);
    } else if (action == u"buy" || action == u"report" || action == u"like") {
        if (get) {
            fail(res, 405, u"不支持这种请求方式"_s);
            return;
        }
        if (action == u"buy")
            _buy(req, res);
        else
            _report_or_like(req, res, action == u"like");
    } else {
        fail(res, 400, u"未知的操作"_s);
    }
}

void SiteApi::_me(const Request &req, Response &res)
{
    const std::optional<AccountRecord> a = _require_account(req, res);
    if (!a)
        return;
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
    for (const NoticeRecord &n : _store.notices(NOTICE_LIMIT)) {
        list.append(QJsonObject{{u"id"_s, n.id},
                                {u"title"_s, n.title},
                                {u"pinned"_s, n.pinned},
                                {u"author"_s, n.author},
                                {u"createdAt"_s, time_text(n.created_at)},
                                {u"body"_s, n.body}});
    }
    reply(res, 200, QJsonObject{{u"ok"_s, true}, {u"notices"_s, list}});
}

void SiteApi::_list(const Request &req, Response &res)
{
    qint64 page = 1;
    if (req.has_param("page")) {
        const std::optional<qint64> p = id_from_text(req.get_param_value("page"));
        if (!p || *p > MAX_PAGE) {
            fail(res, 400, u"页码不对"_s);
            return;
        }
        page = *p;
    }
    const std::string sort = req.has_param("sort") ? req.get_param_value("sort") : std::string("new");
    if (sort != "new" && sort != "hot") {
        fail(res, 400, u"排序方式只能是 new 或 hot"_s);
        return;
    }
    const std::optional<QString> raw_query = utf8(req.get_param_value("q"));
    if (!raw_query || !printable(*raw_query, false)) {
        fail(res, 400, u"搜索内容不是有效的文字"_s);
        return;
    }
    const QString query = raw_query->trimmed();
    if (char_count(query) > MAX_QUERY_CHARS) {
        fail(res, 400, u"搜索内容太长（最多 64 个字）"_s);
        return;
    }
    bool refused = false;
    const std::optional<AccountRecord> account = _optional_account(req, res, &refused);
    if (refused)
        return;

    const LevelOrder order = sort == "hot" ? LevelOrder::hot : LevelOrder::newest;
    const int size = _options.page_size;
    LevelPage found = _service.list_levels(query, order, (page - 1) * size, size);
    const qint64 pages = std::max<qint64>(1, (found.total + size - 1) / size);
    if (page > pages) {
        // Past the end (the list shrank, or a hand-made address): the last page.
        page = pages;
        found = _service.list_levels(query, order, (page - 1) * size, size);
    }
    const QSet<qint64> owned = _service.owned(account ? &*account : nullptr, found.levels);
    QList<qint64> ids;
    for (const LevelRecord &l : found.levels)
        ids.append(l.id);
    const QHash<qint64, LevelCounts> counts = _store.counts_of(ids);
    const QSet<qint64> liked = account ? _store.liked_levels(account->id, ids) : QSet<qint64>();
    QJsonArray levels;
    for (const LevelRecord &l : found.levels) {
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

void SiteApi::_report_or_like(const Request &req, Response &res, bool like)
{
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    const std::optional<QJsonObject> body = _json_body(req, res);
    if (!body)
        return;
    const std::optional<qint64> id = id_from_json(body->value(u"id"_s));
    if (!id) {
        fail(res, 400, u"关卡 ID 不对"_s);
        return;
    }
    if (like && !body->value(u"like"_s).isBool()) {
        fail(res, 400, u"点赞只能是 true 或 false"_s);
        return;
    }
    LevelStats &stats = _service.level_stats();
    const LevelStats::Answer answer = like ? stats.set_like(account->id, *id, body->value(u"like"_s).toBool())
                                           : stats.report_run(account->id, *id, body->value(u"progress"_s));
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
    if (!id || !_store.level(*id)) {
        fail(res, id ? 404 : 400, id ? u"关卡不存在"_s : u"关卡 ID 不对"_s);
        return;
    }
    const LevelStats::Summary summary = _service.level_stats().summary(*id);
    QJsonArray best;
    for (const BestRun &run : summary.best)
        best.append(QJsonObject{{u"account"_s, run.account}, {u"progress"_s, run.progress}, {u"at"_s, time_text(run.at)}});
    QJsonObject out{{u"ok"_s, true}, {u"clearRate"_s, summary.clear_rate}, {u"best"_s, best}};
    LevelStats::add_to(out, summary.counts, false);
    out.remove(LevelFields::LIKED);
    reply(res, 200, out);
}

void SiteApi::_buy(const Request &req, Response &res)
{
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    const std::optional<QJsonObject> body = _json_body(req, res);
    if (!body)
        return;
    const std::optional<qint64> id = id_from_json(body->value(u"id"_s));
    if (!id) {
        fail(res, 400, u"关卡 ID 不对"_s);
        return;
    }
    const PurchaseOutcome out = _service.buy(*account, *id);
    switch (out.status) {
    case StoreStatus::ok:
        reply(res, 200,
              QJsonObject{{u"ok"_s, true},
                          {u"message"_s, u"下载"_s},
                          {u"charged"_s, out.charged},
                          {u"points"_s, out.points}});
        return;
    case StoreStatus::not_found: fail(res, 404, u"关卡不存在"_s); return;
    case StoreStatus::insufficient: {
        const std::optional<LevelRecord> level = _store.level(*id);
        const qint64 missing = level ? level->price - out.points : 0;
        fail(res, 402, missing > 0 ? u"积分不够，还差 %1 积分"_s.arg(missing) : u"积分不够"_s);
        return;
    }
    default: fail_store(res); return;
    }
}

// --- checkin.php, user.php, site.php

void SiteApi::_on_checkin(const Request &req, Response &res)
{
    if (req.method != "POST") {
        fail(res, 405, u"不支持这种请求方式"_s);
        return;
    }
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    const CheckinOutcome out = _service.check_in(*account, &SiteApi::reward_for_streak);
    if (out.status == StoreStatus::conflict) {
        fail(res, 409, u"今天已经签到过了"_s);
        return;
    }
    if (out.status != StoreStatus::ok) {
        fail_store(res);
        return;
    }
    reply(res, 200,
          QJsonObject{{u"ok"_s, true},
                      {u"message"_s, u"签到成功，获得 %1 积分（连签 %2 天）"_s.arg(out.reward).arg(out.streak)},
                      {u"reward"_s, out.reward},
                      {u"points"_s, out.points},
                      {u"streak"_s, out.streak},
                      {u"totalDays"_s, out.total_days}});
}

void SiteApi::_on_user(const Request &req, Response &res)
{
    if (action_of(req) != u"update_email") {
        fail(res, 400, u"未知的操作"_s);
        return;
    }
    if (req.method != "POST") {
        fail(res, 405, u"不支持这种请求方式"_s);
        return;
    }
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    const std::optional<QJsonObject> body = _json_body(req, res);
    if (!body)
        return;
    const QString email = body->value(u"email"_s).toString().trimmed();
    const std::optional<QString> password = text_member(*body, u"password"_s);
    if (email.isEmpty() || !password || password->isEmpty()) {
        fail(res, 400, u"邮箱和当前密码都要填"_s);
        return;
    }
    if (!SiteService::valid_email(email)) {
        fail(res, 400, u"邮箱格式不对"_s);
        return;
    }
    const QByteArray secret = password->toUtf8();
    if (secret.size() > 1024 || !SiteService::password_matches(*account, secret)) {
        fail(res, 403, u"当前密码不对"_s);
        return;
    }
    if (!_store.set_email(account->id, email)) {
        fail_store(res);
        return;
    }
    reply(res, 200, QJsonObject{{u"ok"_s, true}, {u"message"_s, u"邮箱已更新"_s}});
}

void SiteApi::_on_site(const Request &req, Response &res)
{
    if (req.method != "GET") {
        fail(res, 405, u"不支持这种请求方式"_s);
        return;
    }
    const SiteStats stats = _store.stats();
    QJsonObject body{{u"ok"_s, true},
                     {u"name"_s, u"Nimbrel 关卡社区"_s},
                     {u"levels"_s, stats.levels},
                     {u"users"_s, stats.accounts},
                     {u"notices"_s, stats.notices},
                     {u"pageSize"_s, _options.page_size}};
    const QJsonObject limits = _options.rules.upload_limits.published();
    for (auto it = limits.begin(); it != limits.end(); ++it)
        body.insert(it.key(), it.value());
    reply(res, 200, body);
}

// --- level/

void SiteApi::_on_level(const Request &req, Response &res)
{
    const QString action = action_of(req);
    if (action == u"download") {
        if (req.method != "GET") {
            fail(res, 405, u"不支持这种请求方式"_s);
            return;
        }
        _download(req, res);
    } else if (action == u"upload") {
        if (req.method != "POST") {
            fail(res, 405, u"不支持这种请求方式"_s);
            return;
        }
        _upload(req, res);
    } else {
        fail(res, 400, u"未知的操作"_s);
    }
}

void SiteApi::_download(const Request &req, Response &res)
{
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    const std::optional<qint64> id = id_from_text(req.get_param_value("id"));
    if (!id) {
        fail(res, 400, u"关卡 ID 不对"_s);
        return;
    }
    const std::optional<LevelRecord> level = _store.level(*id);
    if (!level) {
        fail(res, 404, u"关卡不存在"_s);
        return;
    }
    if (!_service.owned(&*account, {*level}).contains(level->id)) {
        fail(res, 403, u"还没有解锁这个关卡"_s);
        return;
    }
    const QString path = _store.package_file(*id);
    // Sent from the file as the connection takes it, never held whole.
    if (path.isEmpty() || !res.set_file(QFile::encodeName(path).toStdString(), "application/zip")) {
        qCWarning(lc_site).noquote() << "the package of level" << *id << "is missing:" << path;
        fail_store(res);
        return;
    }
    _store.count_download(*id);
    // What lets this account report its runs of the level.
    _store.note_download(account->id, *id, _now());
    res.status = 200;
    res.set_header("Content-Disposition", "attachment; filename=\"" + std::to_string(*id) + ".zip\"");
    res.set_header("Cache-Control", "no-store");
}

void SiteApi::_upload(const Request &req, Response &res)
{
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    if (!req.is_multipart_form_data()) {
        fail(res, 400, u"上传要用 multipart/form-data 表单"_s);
        return;
    }
    const std::optional<QString> title_raw = form_text(req, UploadRules::FIELD_TITLE.data());
    const std::optional<QString> desc_raw = form_text(req, UploadRules::FIELD_DESCRIPTION.data());
    const std::optional<QString> price_raw = form_text(req, UploadRules::FIELD_PRICE.data());
    const std::optional<QString> tag_raw = form_text(req, UploadRules::FIELD_VERSION_TAG.data());
    if (!title_raw || !desc_raw || !price_raw || !tag_raw) {
        fail(res, 400, u"表单里有不是 UTF-8 的文字"_s);
        return;
    }
    const SiteService::UploadForm form = _service.check_upload_form(*title_raw, *desc_raw, *price_raw, *tag_raw);
    if (!form.ok()) {
        fail(res, form.status, form.error);
        return;
    }
    if (!req.has_file(UploadRules::FIELD_FILE.data())) {
        fail(res, 400, u"没有收到关卡文件"_s);
        return;
    }
    // The server streamed both files to the temporary folder; each is read
    // only once its size is known to be within its limit.
    const HttpRequest::FormPart &file_part = req.get_file_value(UploadRules::FIELD_FILE.data());
    const SiteService::Answer quota = _service.check_upload_quota(account->id, file_part.size);
    if (!quota.ok()) {
        fail(res, quota.status, quota.error);
        return;
    }
    QByteArray cover;
    QString cover_type;
    if (req.has_file(UploadRules::FIELD_COVER.data())) {
        const HttpRequest::FormPart &cover_part = req.get_file_value(UploadRules::FIELD_COVER.data());
        if (cover_part.size > _options.rules.upload_limits.max_cover_bytes) {
            fail(res, 413, u"背景图太大（最多 %1 MB）"_s.arg(_options.rules.upload_limits.max_cover_bytes / (1024 * 1024)));
            return;
        }
        cover = form_file(cover_part);
        cover_type = UploadRules::cover_type(cover);
        if (cover_type.isEmpty()) {
            fail(res, 400, u"背景图只能是 JPEG、PNG 或 WebP 图片"_s);
            return;
        }
    }
    const UploadCheck::ReadSlot reading;
    const UploadCheck::PackageResult checked =
        file_part.path.empty()
            ? UploadCheck::check_package(QByteArray::fromStdString(file_part.content), _options.temp_folder)
            : UploadCheck::check_package_file(QFile::decodeName(file_part.path.c_str()), file_part.size);
    if (!checked.ok) {
        fail(res, checked.status, checked.error);
        return;
    }
    const QByteArray package = form_file(file_part);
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
    level.difficulty = checked.difficulty;
    level.cover_type = cover_type;
    level.created_at = _now();
    const std::optional<qint64> id = _service.add_level(level, package, cover);
    if (!id) {
        fail_store(res);
        return;
    }
    level.id = *id;
    reply(res, 200,
          QJsonObject{{u"ok"_s, true},
                      {u"id"_s, *id},
                      {u"message"_s, u"上传成功"_s},
                      {u"level"_s, _level_json(level, true)}});
}

// --- collection.php

void SiteApi::_on_collection(const Request &req, Response &res)
{
    const std::optional<AccountRecord> account = _require_account(req, res);
    if (!account)
        return;
    if (req.method == "GET") {
        if (action_of(req) != u"mine") {
            fail(res, 400, u"未知的操作"_s);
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
        if (char_count(title) < 2 || char_count(title) > 40 || !printable(title, false)) {
            fail(res, 400, u"合集名称要 2–40 个字"_s);
            return;
        }
        if (char_count(description) > 200 || !printable(description, true)) {
            fail(res, 400, u"合集简介最多 200 字"_s);
            return;
        }
        CollectionRecord c;
        c.owner_id = account->id;
        c.title = title;
        c.description = description;
        c.created_at = _now();
        const SiteService::CollectionAnswer made = _service.create_collection(c);
        if (made.status == StoreStatus::conflict) {
            fail(res, 409, u"合集太多了（最多 %1 个）"_s.arg(_service.options().collections_per_account));
            return;
        }
        if (made.status != StoreStatus::ok) {
            fail_store(res);
            return;
        }
        reply(res, 200, QJsonObject{{u"ok"_s, true}, {u"id"_s, made.id}, {u"message"_s, u"已新建合集"_s}});
    } else if (action == u"add") {
        const std::optional<qint64> collection_id = id_from_json(body->value(u"id"_s));
        const std::optional<qint64> level_id = id_from_json(body->value(u"level_id"_s));
        if (!collection_id || !level_id) {
            fail(res, 400, u"合集或关卡 ID 不对"_s);
            return;
        }
        if (!_store.level(*level_id)) {
            fail(res, 404, u"关卡不存在"_s);
            return;
        }
        switch (_service.add_to_collection(account->id, *collection_id, *level_id)) {
        case StoreStatus::ok:
            reply(res, 200, QJsonObject{{u"ok"_s, true}, {u"message"_s, u"已加入合集"_s}});
            return;
        case StoreStatus::conflict:
            reply(res, 200, QJsonObject{{u"ok"_s, true}, {u"message"_s, u"已经在合集里了"_s}});
            return;
        case StoreStatus::not_found: fail(res, 404, u"合集不存在"_s); return;
        case StoreStatus::forbidden: fail(res, 403, u"这不是你的合集"_s); return;
        default: fail_store(res); return;
        }
    } else {
        fail(res, 400, u"未知的操作"_s);
    }
}

// --- the pages for a browser

void SiteApi::_on_home(const Request &, Response &res)
{
    const QByteArray html = _service.home_page();
    res.status = 200;
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; frame-ancestors 'none'");
    res.set_content(html.constData(), size_t(html.size()), "text/html; charset=utf-8");
}

void SiteApi::_on_picture(const Request &req, Response &res)
{
    // The level's own cover when it has one, else its track drawn.
    const std::optional<qint64> id = id_from_text(req.matches[1].str());
    const std::optional<LevelRecord> level = id ? _store.level(*id) : std::nullopt;
    if (level && !level->cover_type.isEmpty()) {
        _on_cover(req, res);
        return;
    }
    const QByteArray png = level ? _pictures.picture(*id, _store.package_file(*id)) : QByteArray();
    if (png.isEmpty()) {
        fail(res, 404, u"没有这张图"_s);
        return;
    }
    res.status = 200;
    res.set_content(png.constData(), size_t(png.size()), "image/png");
    res.set_header("Cache-Control", "public, max-age=86400");
}

void SiteApi::_on_cover(const Request &req, Response &res)
{
    const std::optional<qint64> id = id_from_text(req.matches[1].str());
    const std::optional<LevelRecord> level = id ? _store.level(*id) : std::nullopt;
    const QString path = level && !level->cover_type.isEmpty() ? _store.cover_file(*id) : QString();
    if (path.isEmpty() || QFileInfo(path).size() > _options.rules.upload_limits.max_cover_bytes
        || !res.set_file(QFile::encodeName(path).toStdString(), level->cover_type.toStdString())) {
        fail(res, 404, u"没有这张图"_s);
        return;
    }
    res.status = 200;
    res.set_header("Cache-Control", "public, max-age=86400");
}
