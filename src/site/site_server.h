#pragma once

#include "site_api.h"
#include "sqlite_store.h"

#include <QString>

#include <memory>

namespace httplib {
class Server;
}

/// One running site: the store in its data folder, seeded on first use, the
/// API on an HTTP (or, given a certificate and key, HTTPS) server bound to
/// one address. The program runs one; tests run one on a thread.
class SiteServer
{
public:
    struct Config
    {
        QString host = QStringLiteral("127.0.0.1");
        int port = 8765; ///< 0 picks a free port
        QString data_folder;
        QString tls_cert;
        QString tls_key;
        SiteApi::Clock clock; ///< empty: the system clock
        SiteApi::Options options;
    };

    SiteServer();
    ~SiteServer();
    SiteServer(const SiteServer &) = delete;
    SiteServer &operator=(const SiteServer &) = delete;

    /// Opens and seeds the store and binds the address; false with `error`
    /// when any of it fails. Nothing is served until run().
    bool start(const Config &config, QString *error);
    /// The bound port (the chosen one when the config said 0).
    int port() const { return _port; }
    bool is_tls() const { return _tls; }
    /// Serves until stop(); false when serving failed.
    bool run();
    /// Safe from any thread; run() returns soon after.
    void stop();

    SiteStore &store() { return _store; }
    QString data_folder() const { return _store.folder(); }

private:
    SqliteStore _store;
    std::unique_ptr<SiteApi> _api;
    std::unique_ptr<httplib::Server> _http;
    int _port = 0;
    bool _tls = false;
};
