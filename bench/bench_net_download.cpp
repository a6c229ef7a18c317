// Peak memory of the site client while it downloads a level package: a
// 100 KB package against a 10 MB one, each downloaded by a fresh client
// process from a server process of its own on loopback, so that neither
// the server's buffers nor an earlier run count. The download streams to
// its file, so the two peaks should differ by far less than the 10 MB.
//
//   build/bench/bench_net_download            both sizes, the table
//   build/bench/bench_net_download --serve N  (internal) a server of N bytes
//   build/bench/bench_net_download --client P (internal) one download from port P
#include "net/ove_api.h"
#include "prefs/account.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

qint64 status_kb(const QByteArray &key)
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

/// Serves `size` bytes to every request, a chunk at a time as the socket
/// drains, so the server holds one chunk however large the package.
int serve(qint64 size)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    std::printf("%d\n", int(server.serverPort()));
    std::fflush(stdout);
    const QByteArray chunk(64 * 1024, 'P');
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            auto *left = new qint64(size);
            auto feed = [s, left, &chunk] {
                while (*left > 0 && s->bytesToWrite() < 256 * 1024) {
                    const qint64 n = qMin<qint64>(*left, chunk.size());
                    s->write(chunk.constData(), n);
                    *left -= n;
                }
            };
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, size, feed] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: "
                         + QByteArray::number(size) + "\r\n\r\n");
                feed();
            });
            QObject::connect(s, &QTcpSocket::bytesWritten, s, feed);
            QObject::connect(s, &QTcpSocket::disconnected, s, [s, left] {
                delete left;
                s->deleteLater();
            });
        }
    });
    return QCoreApplication::exec();
}

int client(int port)
{
    QTemporaryDir dir;
    Account account{DataFolder(dir.path())};
    account.save(u"bench"_s, QString());
    const OveApi api(SiteAddress(u"http://127.0.0.1:%1"_s.arg(port)), &account);
    const QString to = dir.filePath(u"download/1.zip"_s);
    const qint64 before = status_kb("VmHWM");
    QElapsedTimer clock;
    clock.start();
    QVariantMap result;
    api.download_level(1, to, nullptr, [&](const QVariantMap &r) {
        result = r;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    const qint64 ms = clock.elapsed();
    std::printf("%d %lld %lld %lld %lld\n", result.value(u"ok"_s).toBool() ? 1 : 0,
                result.value(u"size"_s).toLongLong(), before, status_kb("VmHWM"), ms);
    return result.value(u"ok"_s).toBool() ? 0 : 1;
}

struct Run
{
    bool ok = false;
    qint64 size = 0;
    qint64 hwm_before_kb = 0;
    qint64 hwm_after_kb = 0;
    qint64 ms = 0;
};

Run measure(const QString &self, qint64 size)
{
    Run run;
    QProcess server;
    server.start(self, {u"--serve"_s, QString::number(size)});
    if (!server.waitForReadyRead(10000))
        return run;
    const int port = server.readLine().trimmed().toInt();
    QProcess c;
    c.start(self, {u"--client"_s, QString::number(port)});
    c.waitForFinished(60000);
    const QList<QByteArray> f = c.readAllStandardOutput().trimmed().split(' ');
    server.kill();
    server.waitForFinished(5000);
    if (f.size() != 5)
        return run;
    run.ok = f[0] == "1";
    run.size = f[1].toLongLong();
    run.hwm_before_kb = f[2].toLongLong();
    run.hwm_after_kb = f[3].toLongLong();
    run.ms = f[4].toLongLong();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"--serve"_s)
        return serve(args[2].toLongLong());
    if (args.size() == 3 && args[1] == u"--client"_s)
        return client(args[2].toInt());

    const QString self = QFileInfo(args[0]).absoluteFilePath();
    const qint64 small = 100 * 1024;
    const qint64 large = 10 * 1024 * 1024;
    const int rounds = 3;
    qint64 peak_small = 0;
    qint64 peak_large = 0;
    std::printf("%-10s %-6s %12s %14s %14s %8s\n", "package", "round", "bytes", "peak before KB", "peak after KB",
                "ms");
    for (int round = 1; round <= rounds; ++round) {
        for (const qint64 size : {small, large}) {
            const Run r = measure(self, size);
            if (!r.ok || r.size != size) {
                std::printf("download of %lld bytes failed\n", size);
                return 1;
            }
            std::printf("%-10s %-6d %12lld %14lld %14lld %8lld\n", size == small ? "100 KB" : "10 MB", round, r.size,
                        r.hwm_before_kb, r.hwm_after_kb, r.ms);
            qint64 &peak = size == small ? peak_small : peak_large;
            peak = qMax(peak, r.hwm_after_kb);
        }
    }
    const qint64 diff = peak_large - peak_small;
    std::printf("peak memory, 10 MB minus 100 KB download: %lld KB (bound 5120 KB): %s\n", diff,
                diff <= 5 * 1024 ? "within" : "OVER");
    return diff <= 5 * 1024 ? 0 : 1;
}
