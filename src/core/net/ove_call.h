#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

Q_DECLARE_LOGGING_CATEGORY(lc_net)

/// One site request in flight, from its start to its result record: follows
/// redirects itself (so the bearer token never reaches another origin),
/// bounds the reply in time and size, streams a download into a temporary
/// file that replaces the target only when the whole body arrived, and
/// reports the transfer's progress. Made by OveApi; it removes itself once
/// `finished` has been sent, so hold it in a QPointer past that point.
class OveCall : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    /// Turns the raw reply record into what the caller receives.
    using Shape = std::function<QVariantMap(const QVariantMap &raw)>;

    /// What one request sends.
    struct Outgoing
    {
        QByteArray method;     ///< "GET" or "POST"
        QUrl url;
        /// In the order they are sent; "Authorization" goes only to `url`'s
        /// origin, "Content-Type" only with a body.
        Headers headers;
        QByteArray body;
        QString download_to;   ///< the reply body goes to this file when not empty
        int time_limit_ms = 25000;
    };

    /// Largest reply body kept in memory; the site's JSON replies are a few
    /// kilobytes, a page of levels some tens.
    static constexpr qint64 MAX_REPLY_BYTES = qint64(8) * 1024 * 1024;
    /// Largest download written to a file: far above any level package the
    /// site accepts, far below what would fill a phone's storage.
    static constexpr qint64 MAX_DOWNLOAD_BYTES = qint64(256) * 1024 * 1024;
    static constexpr int MAX_REDIRECTS = 8;
    /// Error numbers of our own transport failures, beside the HTTP client's:
    /// a body larger than allowed, a download that could not be written.
    static constexpr int ERROR_TOO_LARGE = 299;
    static constexpr int ERROR_FILE = 201;

    OveCall(QNetworkAccessManager *manager, Shape shape, QObject *parent = nullptr);
    ~OveCall() override;

    /// Sends the request; the result comes through `finished` later, never
    /// before the caller is back in the event loop.
    void start(const Outgoing &out);
    /// Completes at once, later in the event loop, with `result` as it is
    /// (for requests that cannot start at all).
    void fail_soon(const QVariantMap &result);
    /// Stops the transfer; the result is a transport failure.
    void abort();
    bool is_finished() const { return _finished; }
    /// The record `finished` carried, empty before.
    QVariantMap result() const { return _result; }

    static QVariantMap transport_failure(int status, int error_number);
    /// The raw record of a reply that came whole with an HTTP status: `ok`
    /// for a 2xx status, `code`, the body as `bytes` and as UTF-8 `text`.
    static QVariantMap reply_record(int status, const QByteArray &body);

signals:
    /// Bytes moved so far and the whole, -1 while the whole is unknown:
    /// the request body while it is sent, then the reply body.
    void progress(qint64 done, qint64 total);
    void finished(const QVariantMap &result);

private:
    void _send(const QUrl &url, const QByteArray &method, const QByteArray &body);
    void _on_ready_read();
    void _on_finished();
    void _on_time_limit();
    void _fail_own(int error_number);
    bool _follow_redirect(int status);
    bool _take_body();
    bool _write_file(const QByteArray &chunk);
    bool _commit_file();
    void _drop_file();
    void _finish(const QVariantMap &raw);

    QPointer<QNetworkAccessManager> _manager;
    Shape _shape;
    QPointer<QNetworkReply> _reply;
    Outgoing _out;
    QString _origin;
    QTimer _time_limit;
    QByteArray _body;
    std::unique_ptr<QFile> _file;
    QString _temp_path;
    qint64 _file_bytes = 0;
    int _redirects = 0;
    int _own_error = 0;
    bool _timed_out = false;
    bool _aborted = false;
    bool _finished = false;
    QVariantMap _result;
};
