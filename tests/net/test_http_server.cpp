/*
 * Accepts connections on the loopback address, collects incoming bytes per socket until a whole
 * request is there, records it and answers it through the handler's reply. The reply's mode
 * decides whether the answer is proper, missing, cut short or endless. An entry in _buffers marks
 * a socket as still being served: whoever ends a connection removes it, and the reading loop stops
 * on that. One of the two listen calls has to come before the port or base address is asked for.
 */
#include "test_http_server.h"

#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

// Tells a header sent with an empty value from one that was not sent, which header() cannot do.
// Names are compared without regard to case.
bool HttpRequest::has(const QByteArray &name) const
{
    for (const auto &[n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Gives the first match when a name was sent more than once, and an empty value when it is
// missing.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

HttpReply HttpReply::json(int status, const QByteArray &body)
{
    HttpReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = body;
    return r;
}

// The location is sent as given, so a test can pass a bare path as well as a full address.
HttpReply HttpReply::redirect(int status, const QByteArray &location)
{
    HttpReply r;
    r.status = status;
    r.headers = {{"Location", location}};
    r.body = "moved";
    return r;
}

TestHttpServer::TestHttpServer(Handler h, QObject *parent)
    : QObject(parent)
    , handler(std::move(h))
{
}

bool TestHttpServer::listen()
{
    _server = std::make_unique<QTcpServer>();
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::_on_new_connection);
    // Port 0 lets the system choose a free one; port() tells which it became.
    return _server->listen(QHostAddress::LocalHost, 0);
}

// Returns false before a server exists when either file cannot be opened, so port() and base() may
// be used after success only.
bool TestHttpServer::listen_tls(const QString &cert_path, const QString &key_path)
{
    QFile cert(cert_path);
    QFile key(key_path);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
    conf.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(conf);
    _server = std::move(server);
    _tls = true;
    // With TLS this signal comes once the handshake is through, so a refused handshake leaves no
    // socket and no recorded request.
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::_on_new_connection);
    return _server->listen(QHostAddress::LocalHost, 0);
}

QString TestHttpServer::base() const
{
    return (_tls ? u"https://127.0.0.1:%1"_s : u"http://127.0.0.1:%1"_s).arg(port());
}

void TestHttpServer::_on_new_connection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        socket->setParent(this);
        _buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _on_ready_read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

// Requests may arrive in pieces or several at once. An incomplete one stays in the buffer and is
// parsed afresh when more bytes come; after a complete one the loop looks for the next.
void TestHttpServer::_on_ready_read(QTcpSocket *socket)
{
    QByteArray &buf = _buffers[socket];
    buf += socket->readAll();
    for (;;) {
        const qsizetype head_end = buf.indexOf("\r\n\r\n");
        if (head_end < 0)
            return;
        const QList<QByteArray> lines = buf.left(head_end).split('\n');
        HttpRequest req;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        req.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            req.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // The 4 is the blank line that ends the head. With a head of 100 bytes and a
        // Content-Length of 2, 106 bytes have to be there before the request counts as complete.
        if (buf.size() < head_end + 4 + length)
            return;
        req.body = buf.mid(head_end + 4, length);
        buf.remove(0, head_end + 4 + length);
        // Recorded before it is answered, so requests that are stalled or dropped are counted too.
        requests.append(req);
        _answer(socket, req);
        // _answer() may have removed the entry that buf refers to, so this has to be checked
        // before buf is used again.
        if (!_buffers.contains(socket))
            return;
    }
}

void TestHttpServer::_answer(QTcpSocket *socket, const HttpRequest &request)
{
    const HttpReply reply = handler ? handler(request) : HttpReply::json(404, R"({"ok":false,"error":"no"})");
    if (reply.mode == HttpReply::Mode::stall)
        return;
    if (reply.mode == HttpReply::Mode::drop) {
        // Removed before the abort, so the reading loop finds the socket gone and stops.
        _buffers.remove(socket);
        socket->abort();
        socket->deleteLater();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
    for (const auto &[n, v] : reply.headers)
        head += n + ": " + v + "\r\n";
    if (reply.mode == HttpReply::Mode::trickle) {
        // At one byte every 100 ms the announced length would take more than 115 days, so the
        // client has to give up by itself.
        head += "Content-Length: 100000000\r\n\r\n";
        socket->write(head);
        auto *timer = new QTimer(socket);
        QPointer<QTcpSocket> s = socket;
        connect(timer, &QTimer::timeout, socket, [s] {
            if (s && s->state() == QAbstractSocket::ConnectedState)
                s->write("x");
        });
        timer->start(100);
        return;
    }
    // A body of 5000 bytes is announced as 6000 when truncating, so the close below comes 1000
    // bytes early.
    const qsizetype announced = reply.mode == HttpReply::Mode::truncate ? reply.body.size() + 1000 : reply.body.size();
    head += "Content-Length: " + QByteArray::number(announced) + "\r\n\r\n";
    socket->write(head + reply.body);
    if (reply.mode == HttpReply::Mode::truncate) {
        socket->flush();
        _buffers.remove(socket);
        socket->disconnectFromHost();
    }
}
