#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;

/// One request as it arrived on the wire.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; ///< path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool has(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;
};

/// What the server does with a request.
struct HttpReply
{
    enum class Mode {
        normal,   ///< status, headers, body, and the connection stays open
        stall,    ///< never answers
        drop,     ///< closes the connection without a word
        trickle,  ///< a 200 head, then one byte of the body every 100 ms, never done
        truncate, ///< a head announcing more than the body, the body, then closes
    };
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Mode mode = Mode::normal;

    static HttpReply json(int status, const QByteArray &body);
    static HttpReply redirect(int status, const QByteArray &location);
};

/// A tiny HTTP/1.1 server on 127.0.0.1 at a free port for the client's
/// tests that need a server to misbehave on purpose: it keeps every request
/// it was sent and answers each through `handler`.
class TestHttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;

    explicit TestHttpServer(Handler handler = {}, QObject *parent = nullptr);
    bool listen();
    /// HTTPS with the given certificate and key (PEM files).
    bool listen_tls(const QString &cert_path, const QString &key_path);
    quint16 port() const { return _server->serverPort(); }
    /// "http://127.0.0.1:<port>" ("https" after listen_tls)
    QString base() const;

    Handler handler;
    QList<HttpRequest> requests;

private:
    void _on_new_connection();
    void _on_ready_read(QTcpSocket *socket);
    void _answer(QTcpSocket *socket, const HttpRequest &request);

    std::unique_ptr<QTcpServer> _server;
    bool _tls = false;
    QHash<QTcpSocket *, QByteArray> _buffers;
};
