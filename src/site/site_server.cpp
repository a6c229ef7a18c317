#include "site_server.h"

#include "http_server.h"
#include "pg_store.h"
#include "site_seed.h"
#include "sqlite_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

std::optional<std::string> read_pem(const QString &path)
{
    QFile file(path);
    // A certificate chain is a few kilobytes; a key less.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return std::nullopt;
    return file.readAll().toStdString();
}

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
    if (config.port < 0 || config.port > 65535)
        return refuse(u"cannot listen on %1:%2"_s.arg(config.host).arg(config.port));
    _data_folder = QFileInfo(config.data_folder).absoluteFilePath();
    if (config.database.isEmpty()) {
        auto store = std::make_unique<SqliteStore>();
        if (!store->open(_data_folder, error))
            return false;
        _store = std::move(store);
        // The folder is this process's alone: whatever is in tmp/ a crash left.
        _temp_folder = _data_folder + u"/tmp"_s;
    } else if (PgStore::is_address(config.database)) {
        auto store = std::make_unique<PgStore>();
        PgStore::Options pool;
        pool.connections = config.database_connections;
        if (!store->open(config.database, _data_folder, pool, error))
            return false;
        _store = std::move(store);
        // Other instances share the folder: this one clears only its own
        // uploads in progress.
        // By default the address it serves, which no other instance has; a
        // port picked at start has no such name, so the process's ID stands in.
        const QString name = !config.instance.isEmpty() ? config.instance
            : config.port != 0 ? u"%1-%2"_s.arg(config.host).arg(config.port)
                               : u"%1-pid%2"_s.arg(config.host).arg(QCoreApplication::applicationPid());
        if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.'))
            return refuse(u"the instance name may not hold / or start with a dot"_s);
        _temp_folder = _data_folder + u"/tmp/"_s + name;
    } else {
        return refuse(u"the database address must start with postgresql://"_s);
    }
    QDir(_temp_folder).removeRecursively(); // uploads a crash left half-read
    if (!QDir().mkpath(_temp_folder))
        return refuse(u"cannot create "_s + _temp_folder);

    SiteApi::Options options = config.options;
    options.temp_folder = _temp_folder;
    const SiteApi::Clock clock = config.clock ? config.clock : SiteApi::Clock([] {
        return QDateTime::currentSecsSinceEpoch();
    });
    // Instances that start at once on an empty database seed in turn; the
    // second finds the first one's marks and adds nothing.
    if (!_store->run_exclusive(u"seed"_s, [&] { return SiteSeed::seed(*_store, clock()); }))
        return refuse(u"cannot seed the site's store in "_s + _data_folder);
    _api = std::make_unique<SiteApi>(*_store, options, clock);
    if (!_api->prepare())
        return refuse(u"cannot bring the accounts of "_s + _data_folder + u" up to date"_s);

    if (config.tls_cert.isEmpty() != config.tls_key.isEmpty())
        return refuse(u"--tls-cert and --tls-key go together"_s);
    _http = std::make_unique<HttpServer>();
    _http->set_limits(config.limits);
    _http->set_temp_folder(QFile::encodeName(_temp_folder).toStdString());
    if (!config.tls_cert.isEmpty()) {
        if (!QFile::exists(config.tls_cert) || !QFile::exists(config.tls_key))
            return refuse(u"the TLS certificate or key file does not exist"_s);
        const std::optional<std::string> cert = read_pem(config.tls_cert);
        const std::optional<std::string> key = read_pem(config.tls_key);
        if (!cert || !key)
            return refuse(u"the TLS certificate or key cannot be read"_s);
        _http->set_tls(*cert, *key);
        _tls = true;
    }
    _api->install(*_http);

    std::string why;
    if (!_http->listen(config.host.toStdString(), config.port, &why))
        return refuse(QString::fromStdString(why));
    _port = _http->port();
    return true;
}

bool SiteServer::run()
{
    if (!_http || _port <= 0)
        return false;
    _http->wait();
    return true;
}

void SiteServer::stop()
{
    if (_http)
        _http->stop();
}
