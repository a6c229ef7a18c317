/*
 * Builds the requests to the level site's PHP pages and turns their replies into QVariantMaps with
 * an "ok" entry. The endpoint methods fill in a path and fields, mostly through _json_call, and
 * end in _start, which checks the thread, URL and method and then runs an OveCall. A shape
 * function given to that call turns the raw reply into what the caller's callback receives.
 * Requests that cannot be made go through _refused, so the callback gets its failure record in the
 * same form. Requests run on the application's thread, where the one shared network manager lives.
 */
#include "ove_api.h"

#include "format/json_scan.h"
#include "format/log_text.h"
#include "format/app_version.h"
#include "format/upload_rules.h"
#include "prefs/account.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

QByteArray json_text(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

/// The reply as a JSON object, when it is one within the bounds we read
/// strangers' JSON with.
std::optional<QJsonObject> json_object(const QByteArray &text)
{
    JsonScan::Limits limits;
    limits.max_bytes = OveCall::MAX_REPLY_BYTES;
    // The bounded scan comes first, so text it refuses never reaches Qt's parser.
    const auto root = JsonScan::root(text, limits);
    if (!root)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

QByteArray body_of(const QVariantMap &res)
{
    // Raw bytes win whenever the entry is present, even if empty; the decoded text is used only
    // when there is no such entry.
    const auto it = res.constFind(u"bytes"_s);
    if (it != res.constEnd())
        return it->toByteArray();
    return res.value(u"text"_s).toString().toUtf8();
}

/// A token as it may stand in a header line: printable ASCII only, so a
/// damaged account file cannot add lines of its own to a request.
bool token_fits_header(const QString &token)
{
    // The range starts at 0x21, so a space is refused as well as line breaks: "ab cd" fails, and
    // so does an empty token.
    for (const QChar c : token) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return !token.isEmpty();
}

OveCall::Headers parse_headers(const QStringList &lines)
{
    OveCall::Headers out;
    for (const QString &line : lines) {
        // Only the first colon splits the line, so a value may contain colons itself. A line with
        // no colon, or nothing before it, is skipped.
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        out.append({line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toUtf8()});
    }
    return out;
}

bool on_app_thread()
{
    // Without an application object there is no such thread, so the answer is false.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString url_for_log(const QUrl &url)
{
    // A user name or password inside the URL stays out of the log.
    return LogText::escaped(url.toDisplayString(QUrl::RemoveUserInfo));
}

} // namespace

// The account may be null; headers() then leaves out the token and requests go unsigned.
OveApi::OveApi(const SiteAddress &site, const Account *account) : _site(site), _account(account) {}

void OveApi::set_time_limits(double request_seconds, double upload_seconds)
{
    // Zero or a negative number brings back the default. Fractions count, as the limits become
    // milliseconds later: 1.5 gives 1500.
    _request_limit = request_seconds > 0 ? request_seconds : TIMEOUT;
    _upload_limit = upload_seconds > 0 ? upload_seconds : UPLOAD_TIMEOUT;
}

QNetworkAccessManager *OveApi::manager()
{
    // One manager serves all instances. The application owns it, and the QPointer turns null when
    // it is destroyed, so no dangling pointer is handed out. It is created only on the
    // application's thread; a call from another thread before that gets null.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared && on_app_thread()) {
        shared = new QNetworkAccessManager(QCoreApplication::instance());
        // With this policy the manager does not follow a redirect itself, so it does not carry the
        // request's token on to another address.
        shared->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return shared;
}

QString OveApi::url_of(const QString &path) const
{
    // Slashes are trimmed on both sides so that exactly one joins them: base "x/api//" and path
    // "/auth.php" give "x/api/auth.php".
    QString base = _site.api_base();
    while (base.endsWith(u'/'))
        base.chop(1);
    qsizetype start = 0;
    while (start < path.size() && path.at(start) == u'/')
        ++start;
    return base + u'/' + path.mid(start);
}

QStringList OveApi::headers(bool auth, bool json) const
{
    QStringList lines{u"User-Agent: OVE-Client/"_s + AppVersion::TEXT};
    if (json)
        lines.append(u"Content-Type: application/json"_s);
    if (_language)
        lines.append(u"Accept-Language: "_s + accept_language(_language()));
    if (auth && _account && _account->signed_in()) {
        // Surrounding blanks are trimmed before the check, so a trailing newline does not spoil a
        // good token. One that still does not fit is left out and logged without its text, and the
        // request goes out unsigned.
        const QString token = _account->token().trimmed();
        if (token_fits_header(token))
            lines.append(u"Authorization: Bearer "_s + token);
        else
            qCWarning(lc_net) << "登录凭据含有无效字符，未随请求发送";
    }
    return lines;
}

QString OveApi::accept_language(const QString &lang)
{
    // The others as second choices: a site that lacks one still answers in a language the reader knows.
    if (lang == u"en"_s)
        return u"en, zh-CN;q=0.5"_s;
    if (lang == u"zh_hant"_s)
        return u"zh-TW, zh-CN;q=0.8, en;q=0.5"_s;
    // Any language other than the two above, unknown ones included, asks for simplified Chinese
    // first.
    return u"zh-CN, en;q=0.5"_s;
}

// Shapes a reply whose body should be a JSON object. With a good status the object is passed on
// unchanged, so its own "ok" may still be false and callers must look at it. With a bad status the
// result has "ok" false and an "error" text: a failed reply holding {"error":"x","code":5} keeps
// both fields, while one without a usable reason gets the transport's error or a general one.
QVariantMap OveApi::as_dict(const QVariantMap &res)
{
    const bool status_ok = res.value(u"ok"_s).toBool();
    const auto obj = json_object(body_of(res));
    if (obj && status_ok)
        return obj->toVariantMap();
    // The site's own reason only when it is one: a text with something in
    // it, not a number, a null or blanks a user would be shown as nothing.
    if (obj && !obj->value(u"error"_s).toString().trimmed().isEmpty()) {
        QVariantMap out = obj->toVariantMap();
        // Overwrites the site's own "ok", which must not report success when the status failed.
        out.insert(u"ok"_s, false);
        return out;
    }
    if (status_ok)
        return {{u"ok"_s, false}, {u"error"_s, u"返回内容无法解析"_s}};
    const QString error = res.value(u"error"_s).toString();
    return {{u"ok"_s, false}, {u"error"_s, error.isEmpty() ? u"请求失败"_s : error}};
}

// Encodes the UTF-8 bytes for use as a query value, so "a b&c" becomes "a%20b%26c" and cannot
// start another parameter.
QString OveApi::percent_encoded(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

// Delivers a failure without sending anything. On the application's thread it returns a call that
// reports the given record; on any other thread it returns null, so callers must not rely on the
// pointer.
OveCall *OveApi::_refused(const QVariantMap &result, QObject *context, Done done)
{
    if (!on_app_thread()) {
        // Nowhere to run a request: the record goes back on the caller's
        // own thread, as soon as it can take it.
        if (done) {
            // The queued call is dropped if the context is destroyed first. Without a context,
            // done runs right here, before this method returns.
            if (context)
                QMetaObject::invokeMethod(context, [done, result] { done(result); }, Qt::QueuedConnection);
            else
                done(result);
        }
        return nullptr;
    }
    auto *call = new OveCall(manager(), {}, manager());
    if (done)
        QObject::connect(call, &OveCall::finished, context ? context : call, [done](const QVariantMap &r) { done(r); });
    // Connected above first, so the result cannot be emitted before the callback listens.
    call->fail_soon(result);
    return call;
}

// The common way out for requests. The shape may be empty, and the callback then gets the raw
// record.
OveCall *OveApi::_start(const OveCall::Outgoing &out, OveCall::Shape shape, QObject *context, Done done)
{
    QNetworkAccessManager *nam = on_app_thread() ? manager() : nullptr;
    if (!nam)
        return _refused({{u"ok"_s, false}, {u"error"_s, u"无法访问场景树"_s}}, context, done);
    const QString scheme = out.url.scheme().toLower();
    // Qt's own error numbers are reused in the message: 301 for an unusable URL, 302 for a method
    // other than GET or POST.
    int refusal = 0;
    if (!out.url.isValid() || out.url.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s))
        refusal = QNetworkReply::ProtocolUnknownError;
    else if (out.method != "GET" && out.method != "POST")
        refusal = QNetworkReply::ProtocolInvalidOperationError;
    if (refusal) {
        qCWarning(lc_net).noquote() << u"请求创建失败 (%1):"_s.arg(refusal) << url_for_log(out.url);
        return _refused({{u"ok"_s, false}, {u"error"_s, u"请求创建失败 (%1)"_s.arg(refusal)}}, context, done);
    }
    const QUrl url = out.url;
    // Holds copies of the URL and shape, as it runs long after this method has returned. It logs
    // from the raw record, so the transport's error is seen even when the shape replaces it.
    auto logged = [url, shape = std::move(shape)](const QVariantMap &raw) {
        if (!raw.value(u"ok"_s).toBool() && raw.contains(u"error"_s))
            qCWarning(lc_net).noquote() << raw.value(u"error"_s).toString() + u':' << url_for_log(url);
        return shape ? shape(raw) : raw;
    };
    auto *call = new OveCall(nam, logged, nam);
    // With a context, the callback runs on its behalf and is disconnected when it is destroyed, so
    // a closed page is not called back. Otherwise the call itself is the receiver.
    if (done)
        QObject::connect(call, &OveCall::finished, context ? context : call, [done](const QVariantMap &r) { done(r); });
    call->start(out);
    return call;
}

OveCall *OveApi::request(const QString &method, const QString &path, const QByteArray &body, bool auth,
                         const QString &download_to, QObject *context, Done done) const
{
    OveCall::Outgoing out;
    // Upper case here lets "get" pass the check in _start, which compares the exact bytes.
    out.method = method.toUpper().toLatin1();
    out.url = QUrl(url_of(path));
    // A non-empty body is announced as JSON, so callers must pass JSON text.
    out.headers = parse_headers(headers(auth, !body.isEmpty()));
    out.body = body;
    out.download_to = download_to;
    out.time_limit_ms = int(_request_limit * 1000);
    return _start(out, {}, context, std::move(done));
}

OveCall *OveApi::_json_call(const QString &method, const QString &path, const QVariantMap &body, bool auth,
                            QObject *context, Done done) const
{
    // Only a GET without fields goes out with no body. A POST without fields still sends "{}", and
    // with it the JSON content type, as checkin does.
    const QByteArray text = body.isEmpty() && method == u"GET"_s ? QByteArray()
                                                                  : json_text(QJsonObject::fromVariantMap(body));
    OveCall::Outgoing out;
    out.method = method.toLatin1();
    out.url = QUrl(url_of(path));
    out.headers = parse_headers(headers(auth, !text.isEmpty()));
    out.body = text;
    out.time_limit_ms = int(_request_limit * 1000);
    return _start(out, &OveApi::as_dict, context, std::move(done));
}

OveCall *OveApi::login(const QString &account, const QString &password, QObject *context, Done done) const
{
    // Sent without a token, so an account still signed in plays no part in the new login.
    return _json_call(u"POST"_s, u"auth.php"_s,
                      {{u"action"_s, u"login"_s}, {u"account"_s, account}, {u"password"_s, password}}, false,
                      context, std::move(done));
}

OveCall *OveApi::register_account(const QString &account, const QString &password, const QString &email,
                                  QObject *context, Done done) const
{
    return _json_call(u"POST"_s, u"auth.php"_s,
                      {{u"action"_s, u"register"_s},
                       {u"account"_s, account},
                       {u"password"_s, password},
                       {u"email"_s, email}},
                      false, context, std::move(done));
}

OveCall *OveApi::logout(QObject *context, Done done) const
{
    return _json_call(u"POST"_s, u"auth.php"_s, {{u"action"_s, u"logout"_s}}, true, context, std::move(done));
}

OveCall *OveApi::me(QObject *context, Done done) const
{
    return _json_call(u"GET"_s, u"client.php?action=me"_s, {}, true, context, std::move(done));
}

OveCall *OveApi::checkin(QObject *context, Done done) const
{
    return _json_call(u"POST"_s, u"checkin.php"_s, {}, true, context, std::move(done));
}

OveCall *OveApi::update_email(const QString &email, const QString &password, QObject *context, Done done) const
{
    // Needs the password as well as the token.
    return _json_call(u"POST"_s, u"user.php?action=update_email"_s,
                      {{u"email"_s, email}, {u"password"_s, password}}, true, context, std::move(done));
}

OveCall *OveApi::site_info(QObject *context, Done done) const
{
    return _json_call(u"GET"_s, u"site.php"_s, {}, false, context, std::move(done));
}

OveCall *OveApi::notices(QObject *context, Done done) const
{
    return _json_call(u"GET"_s, u"client.php?action=notices"_s, {}, false, context, std::move(done));
}

OveCall *OveApi::list_levels(int page, const QString &query, const QString &sort, QObject *context, Done done) const
{
    // The sort text goes in last because its percent codes could look like place markers: a "%20"
    // put in earlier could be taken for one by the next arg(). The query is appended with + for
    // the same reason.
    QString path = u"client.php?action=list&page=%1&sort=%2"_s.arg(page).arg(percent_encoded(sort));
    // A query of blanks alone is left out, but any other is sent as typed, outer blanks included.
    if (!query.trimmed().isEmpty())
        path += u"&q="_s + percent_encoded(query);
    return _json_call(u"GET"_s, path, {}, true, context, std::move(done));
}

OveCall *OveApi::level_info(qint64 level_id, QObject *context, Done done) const
{
    return _json_call(u"GET"_s, u"client.php?action=level&id=%1"_s.arg(level_id), {}, true, context,
                      std::move(done));
}

OveCall *OveApi::buy(qint64 level_id, QObject *context, Done done) const
{
    return _json_call(u"POST"_s, u"client.php?action=buy"_s, {{u"id"_s, level_id}}, true, context,
                      std::move(done));
}

OveCall *OveApi::like_level(qint64 level_id, bool like, QObject *context, Done done) const
{
    return _json_call(u"POST"_s, u"client.php?action=like"_s, {{u"id"_s, level_id}, {u"like"_s, like}}, true, context,
                      std::move(done));
}

OveCall *OveApi::report_run(qint64 level_id, int progress, QObject *context, Done done) const
{
    // Progress is sent as given; keeping it in range is up to the caller.
    return _json_call(u"POST"_s, u"client.php?action=report"_s, {{u"id"_s, level_id}, {u"progress"_s, progress}}, true,
                      context, std::move(done));
}

OveCall *OveApi::collections_mine(QObject *context, Done done) const
{
    return _json_call(u"GET"_s, u"collection.php?action=mine"_s, {}, true, context, std::move(done));
}

OveCall *OveApi::collection_create(const QString &title, const QString &desc, QObject *context, Done done) const
{
    // The collection calls that change something name their action in the JSON body, while those
    // that read name it in the query string.
    return _json_call(u"POST"_s, u"collection.php"_s,
                      {{u"action"_s, u"create"_s}, {u"title"_s, title}, {u"description"_s, desc}}, true, context,
                      std::move(done));
}

OveCall *OveApi::collection_add(qint64 collection_id, qint64 level_id, QObject *context, Done done) const
{
    return _json_call(u"POST"_s, u"collection.php"_s,
                      {{u"action"_s, u"add"_s}, {u"id"_s, collection_id}, {u"level_id"_s, level_id}}, true,
                      context, std::move(done));
}

OveCall *OveApi::collection_levels(qint64 collection_id, QObject *context, Done done) const
{
    return _json_call(u"GET"_s, u"collection.php?action=levels&id=%1"_s.arg(collection_id), {}, true, context,
                      std::move(done));
}

OveCall *OveApi::collection_remove(qint64 collection_id, qint64 level_id, QObject *context, Done done) const
{
    return _json_call(u"POST"_s, u"collection.php"_s,
                      {{u"action"_s, u"remove"_s}, {u"id"_s, collection_id}, {u"level_id"_s, level_id}}, true,
                      context, std::move(done));
}

OveCall *OveApi::download_level(qint64 level_id, const QString &to_path, QObject *context, Done done) const
{
    const QFileInfo target(to_path);
    QDir().mkpath(target.absolutePath());
    // Clears the target, so a file found there afterwards comes from this download. A link whose
    // target is missing does not count as existing, hence the second test; remove() takes away the
    // link, not what it points to.
    if (target.exists() || target.isSymLink())
        QFile::remove(to_path);

    OveCall::Outgoing out;
    out.method = "GET";
    out.url = QUrl(url_of(u"level/?action=download&id=%1"_s.arg(level_id)));
    out.headers = parse_headers(headers(true, false));
    out.download_to = to_path;
    out.time_limit_ms = int(_request_limit * 1000);
    // Runs once the transfer has ended and judges the file on disk, not just the status. The path
    // is captured by value because the caller's string may be gone by then.
    auto shape = [to_path](const QVariantMap &raw) -> QVariantMap {
        if (!raw.value(u"ok"_s).toBool()) {
            // A failing status never reaches the file: its body was kept,
            // so the site's own reason (and its code) reach the caller.
            const QVariantMap decoded = as_dict(raw);
            const QString error = decoded.value(u"error"_s).toString();
            QVariantMap out{{u"ok"_s, false}, {u"error"_s, error.isEmpty() ? u"下载失败"_s : error}};
            // Copied only when present, so a caller can tell a missing code from a code of 0.
            if (decoded.contains(u"code"_s))
                out.insert(u"code"_s, decoded.value(u"code"_s));
            return out;
        }
        if (!QFileInfo::exists(to_path))
            return {{u"ok"_s, false}, {u"error"_s, u"文件没有写入成功"_s}};
        QFile file(to_path);
        if (!file.open(QIODevice::ReadOnly))
            return {{u"ok"_s, false}, {u"error"_s, u"无法读取下载的文件"_s}};
        const qint64 size = file.size();
        file.close();
        // Too short to be a package, so it is removed and no later step can mistake it for a
        // level.
        if (size < MIN_PACKAGE_BYTES) {
            QFile::remove(to_path);
            return {{u"ok"_s, false}, {u"error"_s, u"下载到的文件不完整"_s}};
        }
        return {{u"ok"_s, true}, {u"size"_s, size}};
    };
    return _start(out, shape, context, std::move(done));
}

OveCall *OveApi::upload_level(const QByteArray &zip_bytes, const QString &file_name, const Fields &fields,
                              const QString &cover_path, QObject *context, Done done) const
{
    QByteArray cover_bytes;
    bool with_cover = false;
    // A path that is empty or names no file means an upload without a cover, not an error.
    if (!cover_path.isEmpty() && QFileInfo(cover_path).isFile()) {
        // Measured before it is read, and never read past the limit: a
        // file that grows meanwhile is refused as well.
        const qint64 max_cover = UploadLimits().max_cover_bytes;
        QFile cover(cover_path);
        if (cover.size() > max_cover)
            return _refused({{u"ok"_s, false}, {u"code"_s, 0}, {u"error"_s, u"封面太大"_s}}, context, done);
        if (cover.open(QIODevice::ReadOnly)) {
            // The one extra byte tells a cover exactly at the limit from a longer one: with a
            // limit of 100, reading 100 bytes passes and reading 101 is refused.
            cover_bytes = cover.read(max_cover + 1);
            if (cover_bytes.size() > max_cover)
                return _refused({{u"ok"_s, false}, {u"code"_s, 0}, {u"error"_s, u"封面太大"_s}}, context, done);
            with_cover = true;
        } else {
            // An unreadable cover is only logged; the level is still uploaded, without it.
            qCWarning(lc_net).noquote() << "无法读取封面:" << LogText::escaped(cover_path);
        }
    }
    QList<QByteArray> contents{zip_bytes, cover_bytes};
    // Uses the same conversion as build(), so the bytes searched for the boundary are the ones
    // sent.
    for (const auto &[name, value] : fields)
        contents.append(MultipartBody::value_text(value));
    const QString boundary = MultipartBody::safe_boundary(MultipartBody::make_boundary(), contents);

    OveCall::Outgoing out;
    out.method = "POST";
    out.url = QUrl(url_of(u"level/index.php?action=upload"_s));
    // No JSON content type here: the form needs its own line, naming the very boundary used in the
    // body.
    out.headers = parse_headers(headers(true, false));
    out.headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()});
    out.body = MultipartBody::build(boundary, fields, zip_bytes, file_name, QFileInfo(cover_path).fileName(),
                                    cover_bytes, with_cover);
    // Uploads have their own limit, set apart from the one for other requests.
    out.time_limit_ms = int(_upload_limit * 1000);
    return _start(out, &OveApi::upload_result, context, std::move(done));
}

QVariantMap OveApi::upload_result(const QVariantMap &raw)
{
    const int code = raw.value(u"code"_s).toInt();
    const auto obj = json_object(body_of(raw));
    // Success needs both a good status and the site's own "ok": a good status with {"ok":false}
    // counts as failed, and the site's object stays in "data" for the caller to read the reason. A
    // body that is no JSON object fails too, with "data" empty.
    const bool ok = raw.value(u"ok"_s).toBool() && obj && obj->value(u"ok"_s).toBool();
    QVariantMap out{{u"ok"_s, ok},
                    {u"code"_s, code},
                    {u"text"_s, raw.value(u"text"_s).toString()},
                    {u"data"_s, obj ? obj->toVariantMap() : QVariantMap()}};
    // A transfer that failed says why, beside the empty data.
    if (!raw.contains(u"bytes"_s) && raw.contains(u"error"_s))
        out.insert(u"error"_s, raw.value(u"error"_s));
    return out;
}
