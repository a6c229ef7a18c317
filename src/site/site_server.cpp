#include "site_server.h"

#include "site_seed.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <httplib.h>

#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

// The library listens with a backlog of 5, so a burst of clients would
// see connections dropped before any worker is free. Listening again on
// the bound socket widens the queue; the socket is reached through a
// member pointer taken in a derived class, the one way C++ allows.
struct ListenQueue : httplib::Server
{
    static bool widen(httplib::Server &server, int backlog)
    {
        const socket_t sock = (server.*(&ListenQueue::svr_sock_)).load();
        return sock != INVALID_SOCKET && ::listen(sock, backlog) == 0;
    }
};

constexpr int LISTEN_BACKLOG = 1024;

} // namespace

SiteServer::SiteServer() = default;

SiteServer::~SiteServer()
{
    stop();
}

bool SiteServer::start(const Config &config, QString *error)
{
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (config.data_folder.isEmpty())
        return refuse(u"no data folder given"_s);
    if (!_store.open(config.data_folder, error))
        return false;
    const QString temp = _store.folder() + u"/tmp"_s;
    QDir(temp).removeRecursively(); // uploads a crash left half-read
    if (!QDir().mkpath(temp))
        return refuse(u"cannot create "_s + temp);

    SiteApi::Options options = config.options;
    options.temp_folder = temp;
    const SiteApi::Clock clock = config.clock ? config.clock : SiteApi::Clock([] {
        return QDateTime::currentSecsSinceEpoch();
    });
    if (!SiteSeed::seed(_store, clock()))
        return refuse(u"cannot seed the site's store in "_s + _store.folder());
    _api = std::make_unique<SiteApi>(_store, options, clock);
    if (!_api->prepare())
        return refuse(u"cannot bring the accounts of "_s + _store.folder() + u" up to date"_s);

    if (config.tls_cert.isEmpty() != config.tls_key.isEmpty())
        return refuse(u"--tls-cert and --tls-key go together"_s);
    if (!config.tls_cert.isEmpty()) {
        if (!QFile::exists(config.tls_cert) || !QFile::exists(config.tls_key))
            return refuse(u"the TLS certificate or key file does not exist"_s);
        auto tls = std::make_unique<httplib::SSLServer>(QFile::encodeName(config.tls_cert).constData(),
                                                        QFile::encodeName(config.tls_key).constData());
        if (!tls->is_valid())
            return refuse(u"the TLS certificate or key cannot be used"_s);
        _http = std::move(tls);
        _tls = true;
    } else {
        _http = std::make_unique<httplib::Server>();
    }
    _api->install(*_http);

    const std::string host = config.host.toStdString();
    if (config.port == 0) {
        _port = _http->bind_to_any_port(host);
        if (_port <= 0)
            return refuse(u"cannot listen on "_s + config.host);
    } else {
        if (config.port < 0 || config.port > 65535 || !_http->bind_to_port(host, config.port))
            return refuse(u"cannot listen on %1:%2"_s.arg(config.host).arg(config.port));
        _port = config.port;
    }
    ListenQueue::widen(*_http, LISTEN_BACKLOG);
    return true;
}

bool SiteServer::run()
{
    return _http && _http->listen_after_bind();
}

void SiteServer::stop()
{
    if (_http)
        _http->stop();
}
