/*
 * Carries one HTTP request from sending to its result record. start() arms a timer and sends the
 * first hop; reply data then passes through _take_body() into memory or a temporary file, and
 * _on_finished() follows a redirect, commits the download or builds the record. A time limit, a
 * caller's abort or an oversized body sets a flag or error number and aborts the reply, and the
 * finished signal that follows sorts out the cause. Results leave through _finish(), which takes
 * effect once, emits the record and schedules the object's deletion.
 */
#include "ove_call.h"

#include "format/safe_save.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#include <QSslError>
#endif

#include <unistd.h>

Q_LOGGING_CATEGORY(lc_net, "nimbrel.net")

using namespace Qt::StringLiterals;

namespace {

QString origin_of(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https"_s ? 443 : 80);
    return scheme + u"://"_s + url.host().toLower() + u':' + QString::number(port);
}

bool is_http(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http"_s || scheme == u"https"_s);
}

bool is_2xx(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

OveCall::OveCall(QNetworkAccessManager *manager, Shape shape, QObject *parent)
    : QObject(parent)
    , _manager(manager)
    , _shape(std::move(shape))
{
    _time_limit.setSingleShot(true);
    connect(&_time_limit, &QTimer::timeout, this, &OveCall::_on_time_limit);
}

OveCall::~OveCall()
{
    // The signals are cut before abort(), which can emit finished at once and would call back into
    // an object being destroyed.
    if (_reply) {
        _reply->disconnect(this);
        _reply->abort();
        _reply->deleteLater();
    }
    _drop_file();
}

QVariantMap OveCall::transport_failure(int status, int error_number)
{
    return {{u"ok"_s, false},
            {u"code"_s, status},
            {u"error"_s, u"网络异常 (%1)"_s.arg(error_number)}};
}

void OveCall::start(const Outgoing &out)
{
    _out = out;
    _origin = origin_of(out.url);
    // Started here and not in _send(), so all redirect hops share one limit instead of each
    // getting a fresh one.
    _time_limit.start(out.time_limit_ms);
    _send(out.url, out.method, out.body);
}

void OveCall::fail_soon(const QVariantMap &result)
{
    // The zero timer gives the caller time to connect to finished; with this as its context, the
    // callback is dropped if the call is deleted first.
    QTimer::singleShot(0, this, [this, result] { _finish(result); });
}

void OveCall::abort()
{
    if (_finished || !_reply)
        return;
    // Set before abort(), because finished can arrive inside that call and _on_finished() reads
    // the flag to tell this cause from others.
    _aborted = true;
    _reply->abort();
}

void OveCall::_send(const QUrl &url, const QByteArray &method, const QByteArray &body)
{
    QNetworkRequest req(url);
    // Redirects are followed here, hop by hop, so that each hop decides
    // afresh whether the bearer token may go with it.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Replies are neither read from nor written to a cache, and cookies are neither sent nor
    // stored, so the headers in _out are what identifies the caller.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
#if QT_CONFIG(ssl)
    if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        req.setSslConfiguration(ssl);
    }
#endif
    // Compared with the first address, not the previous hop: a redirect elsewhere drops the token,
    // and a later one back to the first origin carries it again.
    const bool same_origin = origin_of(url) == _origin;
    for (const auto &[name, value] : std::as_const(_out.headers)) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0 && !same_origin)
            continue;
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0 && body.isEmpty())
            continue;
        req.setRawHeader(name, value);
    }
    // Compressed replies would be inflated by the HTTP client before any
    // bound of ours sees them.
    req.setRawHeader("Accept-Encoding", "identity");

    QNetworkReply *reply = nullptr;
    if (method == "GET")
        reply = _manager->get(req);
    else
        reply = _manager->post(req, body);
    _reply = reply;
    _body.clear();
    // With a bounded buffer the network side waits when writing the file falls behind, instead of
    // piling the download up in memory.
    if (!_out.download_to.isEmpty())
        reply->setReadBufferSize(256 * 1024);
    connect(reply, &QNetworkReply::readyRead, this, &OveCall::_on_ready_read);
    connect(reply, &QNetworkReply::finished, this, &OveCall::_on_finished);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 done, qint64 total) {
        // A report of 0 of 0 says nothing and is dropped; otherwise a total of zero or less is
        // passed on as -1, meaning unknown.
        if (done > 0 || total > 0)
            emit progress(done, total > 0 ? total : -1);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 done, qint64 total) {
        emit progress(done, total > 0 ? total : -1);
    });
#if QT_CONFIG(ssl)
    connect(reply, &QNetworkReply::sslErrors, this, [](const QList<QSslError> &errors) {
        // Never ignored: the transfer fails with the handshake error.
        for (const QSslError &e : errors)
            qCWarning(lc_net).noquote() << "证书校验失败:" << e.errorString();
    });
#endif
}

void OveCall::_on_time_limit()
{
    if (_finished || !_reply)
        return;
    _timed_out = true;
    _reply->abort();
}

void OveCall::_fail_own(int error_number)
{
    // The first error is kept, and it is stored before abort(): a nested _on_finished() then
    // reports it, and _take_body() refuses to read on.
    if (_own_error == 0)
        _own_error = error_number;
    if (_reply)
        _reply->abort();
}

bool OveCall::_take_body()
{
    // An aborted reply is closed and can no longer be read, though _on_finished() still calls
    // here.
    if (!_reply || _own_error || !_reply->isOpen())
        return false;
    const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a 2xx body goes to the file. An error page for a download is kept in memory, so its
    // text still reaches the record.
    if (!_out.download_to.isEmpty() && is_2xx(status)) {
        while (_reply->bytesAvailable() > 0) {
            const QByteArray chunk = _reply->read(64 * 1024);
            if (chunk.isEmpty())
                break;
            if (!_write_file(chunk))
                return false;
        }
        return true;
    }
    // Checked before reading, so _body never grows past the bound: exactly 8388608 bytes pass, one
    // more fails.
    const qint64 available = _reply->bytesAvailable();
    if (_body.size() + available > MAX_REPLY_BYTES) {
        _fail_own(ERROR_TOO_LARGE);
        return false;
    }
    _body += _reply->readAll();
    return true;
}

void OveCall::_on_ready_read()
{
    _take_body();
}

// Opens the temporary file on first use, then appends the chunk. An empty chunk just makes sure
// the file exists, which _commit_file() relies on.
bool OveCall::_write_file(const QByteArray &chunk)
{
    if (!_file) {
        _temp_path = SafeSave::temp_path(_out.download_to);
        const int fd = SafeSave::open_locked_temp(_temp_path, SafeSave::DEFAULT_PERMISSIONS);
        if (fd < 0) {
            qCWarning(lc_net).noquote() << "无法写入下载文件:" << _temp_path;
            // Forgotten so that _drop_file() does not remove a file this call failed to open.
            _temp_path.clear();
            _fail_own(ERROR_FILE);
            return false;
        }
        _file = std::make_unique<QFile>();
        // From here on the QFile closes the descriptor; if open() fails it has not taken it over,
        // so it is closed by hand.
        if (!_file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            _file.reset();
            _drop_file();
            _fail_own(ERROR_FILE);
            return false;
        }
    }
    if (chunk.isEmpty())
        return true;
    // Counted before writing, so the chunk that crosses the limit never reaches the file.
    _file_bytes += chunk.size();
    if (_file_bytes > MAX_DOWNLOAD_BYTES) {
        _fail_own(ERROR_TOO_LARGE);
        return false;
    }
    if (_file->write(chunk) != chunk.size()) {
        qCWarning(lc_net).noquote() << "无法写入下载文件:" << _temp_path;
        _fail_own(ERROR_FILE);
        return false;
    }
    return true;
}

bool OveCall::_commit_file()
{
    // A 2xx reply with an empty body has written nothing yet; this creates the empty file to put
    // in place.
    if (!_write_file({}))
        return false;
    // Buffered bytes are forced out first, so a write error shows up while the old target is still
    // untouched.
    if (!_file->flush()) {
        _drop_file();
        return false;
    }
    _file->close();
    _file.reset();
    const SaveResult r = SafeSave::replace(_temp_path, _out.download_to);
    if (!r.ok) {
        qCWarning(lc_net).noquote() << "无法写入下载文件:" << r.error;
        _drop_file();
        return false;
    }
    // The file now belongs to the target path; with the name cleared, the _drop_file() in
    // _finish() has nothing to remove.
    _temp_path.clear();
    return true;
}

void OveCall::_drop_file()
{
    if (_file) {
        _file->close();
        _file.reset();
    }
    if (!_temp_path.isEmpty()) {
        QFile::remove(_temp_path);
        _temp_path.clear();
    }
}

// Returns true when the reply has been dealt with, either by sending the next hop or by finishing
// with a failure. False leaves it to be reported as an ordinary reply, as with a 302 that has no
// Location.
bool OveCall::_follow_redirect(int status)
{
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return false;
    const QByteArray location = _reply->rawHeader("Location").trimmed();
    if (location.isEmpty())
        return false;
    const QUrl from = _reply->url();
    const QUrl target = from.resolved(QUrl::fromEncoded(location));
    // Eight redirects are followed; the ninth ends the call.
    if (++_redirects > MAX_REDIRECTS) {
        _finish(transport_failure(status, QNetworkReply::TooManyRedirectsError));
        return true;
    }
    // Going from https to http is refused, while http to https is allowed. A relative Location
    // such as "/b" keeps the scheme of the current hop.
    const bool downgrade = from.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0
                           && target.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0;
    if (!is_http(target) || downgrade) {
        _finish(transport_failure(status, QNetworkReply::InsecureRedirectError));
        return true;
    }
    // As browsers do: 307 and 308 repeat the request, the others fetch the
    // new place (a POST loses its body there).
    QByteArray method = _reply->operation() == QNetworkAccessManager::GetOperation ? "GET" : "POST";
    QByteArray body = _out.body;
    if (status != 307 && status != 308) {
        method = "GET";
        body.clear();
    }
    // Stored so that a body dropped by a 302 stays dropped if a 307 follows.
    _out.body = body;
    // This runs inside the old reply's finished signal, so the reply is detached and deleted later
    // rather than at once.
    _reply->disconnect(this);
    _reply->deleteLater();
    _reply = nullptr;
    _send(target, method, body);
    return true;
}

void OveCall::_on_finished()
{
    if (_finished || !_reply)
        return;
    // Picks up bytes that arrived after the last readyRead; this may itself set _own_error, which
    // is why the checks come after it.
    _take_body();
    QNetworkReply *reply = _reply;
    const QVariant status_attr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = status_attr.isValid() ? status_attr.toInt() : 0;
    const int err = reply->error();

    // These three causes all end in an aborted reply, whose own error would look the same, so the
    // flags are asked before reply->error().
    if (_own_error) {
        _finish(transport_failure(status, _own_error));
        return;
    }
    if (_timed_out) {
        _finish(transport_failure(status, QNetworkReply::TimeoutError));
        return;
    }
    if (_aborted) {
        _finish(transport_failure(status, QNetworkReply::OperationCanceledError));
        return;
    }
    // A status line came but the connection broke (or never came at all):
    // the HTTP client's errors below 200 are the transport's, the others
    // only restate the status.
    if (!status_attr.isValid() || (err > 0 && err < 200)) {
        _finish(transport_failure(status, err > 0 ? err : int(QNetworkReply::UnknownNetworkError)));
        return;
    }
    if (status >= 300 && status <= 399 && _follow_redirect(status))
        return;

    // The target is replaced only at this point, after the transport checks; a 404 skips the step
    // and leaves an existing file alone.
    if (!_out.download_to.isEmpty() && is_2xx(status) && !_commit_file()) {
        _finish(transport_failure(status, ERROR_FILE));
        return;
    }
    _finish(reply_record(status, _body));
}

QVariantMap OveCall::reply_record(int status, const QByteArray &body)
{
    return {{u"ok"_s, is_2xx(status)},
            {u"code"_s, status},
            {u"bytes"_s, body},
            {u"text"_s, QString::fromUtf8(body)}};
}

void OveCall::_finish(const QVariantMap &raw)
{
    if (_finished)
        return;
    // Set before anything else, so signals raised by the abort below or by receivers of finished
    // cannot complete the call twice.
    _finished = true;
    _time_limit.stop();
    _drop_file();
    if (_reply) {
        _reply->disconnect(this);
        if (_reply->isRunning())
            _reply->abort();
        _reply->deleteLater();
        _reply = nullptr;
    }
    _result = _shape ? _shape(raw) : raw;
    emit finished(_result);
    deleteLater();
}
