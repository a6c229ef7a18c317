/*
 * Runs an nginx of its own on a loopback port, passing requests on to one or more local servers.
 * Starting it writes a configuration into a new temporary folder, around two files included from
 * the deploy folder, and then waits until the port accepts connections. A failure returns false
 * with the reason in why, which must point to a string. nginx stays in the foreground as a child
 * process, so stopping it, which the destructor also does, is a matter of ending that process.
 */
#include "nginx_front.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

/// A loopback port nobody listens on now.
int free_port()
{
    // Binding to port 0 makes the system choose, and getsockname() tells which port it was. The
    // socket never listens and is closed again, so nginx can take the port. The result is 0 when
    // either call fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Only tries to connect and sends nothing, so it shows that nginx listens, not that a server
// behind it works.
bool answers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

} // namespace

NginxFront::NginxFront() = default;

NginxFront::~NginxFront()
{
    stop();
}

QString NginxFront::program()
{
    return QFileInfo(u"/usr/sbin/nginx"_s).isExecutable() ? u"/usr/sbin/nginx"_s : QString();
}

bool NginxFront::start(const QString &deploy, const QList<int> &upstream_ports, QString *why, const QString &extra)
{
    if (program().isEmpty()) {
        *why = u"nginx is not installed (/usr/sbin/nginx)"_s;
        return false;
    }
    _dir = std::make_unique<QTemporaryDir>();
    _port = free_port();
    const QString d = _dir->path();
    // One line for each port: 8001 and 8002 give two servers, and one that fails is passed over
    // for a second.
    QString upstream;
    for (const int p : upstream_ports)
        upstream += u"        server 127.0.0.1:%1 max_fails=1 fail_timeout=1s;\n"_s.arg(p);
    // nginx's workers take the master's user when it is root; its own
    // default ("nobody") could not use the temporary folder.
    const QString conf = (::geteuid() == 0 ? u"user root;\n"_s : QString())
        + u"worker_processes 2;\n"
          "daemon off;\n"
          "pid %1/nginx.pid;\n"
          "error_log %1/error.log warn;\n"
          "events { worker_connections 4096; }\n"
          "http {\n"
          "    access_log off;\n"
          "    client_body_temp_path %1/body;\n"
          "    proxy_temp_path %1/proxy;\n"
          "    fastcgi_temp_path %1/fastcgi;\n"
          "    uwsgi_temp_path %1/uwsgi;\n"
          "    scgi_temp_path %1/scgi;\n"
          "    include %2/nimbrel-site-http.conf;\n"
          "    upstream nimbrel_site {\n%3        keepalive 32;\n    }\n"
          "    server {\n"
          "        listen 127.0.0.1:%4;\n"
          "%5\n"
          "        include %2/nimbrel-site-proxy.conf;\n"
          "    }\n"
          "}\n"_s.arg(d, QFileInfo(deploy).absoluteFilePath(), upstream, QString::number(_port), extra);
    QFile f(d + u"/nginx.conf"_s);
    if (!f.open(QIODevice::WriteOnly) || f.write(conf.toUtf8()) < 0) {
        *why = u"cannot write the nginx configuration"_s;
        return false;
    }
    f.close();
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(program(), {u"-p"_s, d, u"-c"_s, d + u"/nginx.conf"_s});
    // Up to 100 tries, 50 ms apart, so about 5 seconds. An nginx that has already exited ends the
    // wait early.
    for (int i = 0; i < 100; ++i) {
        if (answers(_port))
            return true;
        if (_process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    // Early complaints, such as a bad configuration, may appear only in the process output, later
    // ones in the log, so the reason joins both.
    QFile log(d + u"/error.log"_s);
    log.open(QIODevice::ReadOnly);
    *why = u"nginx did not start: "_s + QString::fromLocal8Bit(_process.readAll() + log.readAll());
    return false;
}

void NginxFront::stop()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.terminate(); // SIGTERM: nginx's fast shutdown
    if (!_process.waitForFinished(10'000)) {
        _process.kill();
        _process.waitForFinished(5'000);
    }
}
