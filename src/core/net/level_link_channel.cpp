#include "level_link_channel.h"

#include "net/level_link.h"
#include "net/ove_call.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

using namespace Qt::StringLiterals;

LevelLinkChannel::LevelLinkChannel(QObject *parent)
    : QObject(parent)
    , _server(new QLocalServer(this))
{
    // Only the user's own programs may hand us an address.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &LevelLinkChannel::_on_new_connection);
}

LevelLinkChannel::~LevelLinkChannel() = default;

QString LevelLinkChannel::name_for(const QString &data_folder)
{
    // The folder exists by the time either side asks (the lock is in it).
    const QString canonical = QFileInfo(data_folder).canonicalFilePath();
    const QByteArray key =
        (canonical.isEmpty() ? QDir::cleanPath(QFileInfo(data_folder).absoluteFilePath()) : canonical).toUtf8();
    const QString stem =
        u"nimbrel-"_s + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
    // The runtime folder is the user's alone; without one the system's
    // temporary folder, where the socket's own rights keep others out.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? stem : runtime + u'/' + stem;
}

bool LevelLinkChannel::listen(const QString &name)
{
    QLocalServer::removeServer(name);
    if (_server->listen(name))
        return true;
    qCWarning(lc_net).noquote() << u"Level addresses from a second start cannot be taken: "_s + _server->errorString();
    return false;
}

bool LevelLinkChannel::listening() const
{
    return _server->isListening();
}

bool LevelLinkChannel::send(const QString &name, qint64 level_id, int timeout_ms)
{
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeout_ms))
        return false;
    socket.write(LevelLink::of(level_id).toLatin1() + '\n');
    if (!socket.waitForBytesWritten(timeout_ms))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeout_ms);
    return true;
}

void LevelLinkChannel::_on_new_connection()
{
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
        // One that never finishes its line is not waited for.
        QTimer::singleShot(READ_TIMEOUT_MS, socket, [socket] { socket->abort(); socket->deleteLater(); });
        // What came with the connection is there already.
        _read(socket);
    }
}

void LevelLinkChannel::_read(QLocalSocket *socket)
{
    // One line, no longer than an address can be.
    const qint64 limit = LevelLink::MAX_CHARS + 1;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > limit) {
            qCWarning(lc_net) << "Dropped a level address from a second start: too long";
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const QByteArray line = socket->readLine(limit + 1);
    socket->abort();
    socket->deleteLater();
    if (!line.endsWith('\n')) {
        qCWarning(lc_net) << "Dropped a level address from a second start: too long";
        return;
    }
    const std::optional<qint64> id = LevelLink::parse(QString::fromLatin1(line.chopped(1)));
    if (!id) {
        // Not echoed: it could be anything.
        qCWarning(lc_net) << "Dropped a second start's argument that is not a level address";
        return;
    }
    emit level_requested(*id);
}
