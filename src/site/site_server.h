#pragma once

#include "http_limits.h"
#include "site_api.h"
#include "site_store.h"

#include <QString>

#include <memory>

class HttpServer;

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
        /// The SQLite site's folder; with a `database`, the folder of the
        /// package and cover files every instance shares.
        QString data_folder;
        /// Empty for the embedded store in `data_folder`; a
        /// "postgresql://" address for a database server that several
        /// instances share.
        QString database;
        /// Connections to the database server this instance keeps at most.
        int database_connections = 8;
        /// This instance's name among those sharing a database: its own
        /// temporary files are in tmp/NAME. Empty: host and port.
        QString instance;
        QString tls_cert;
        QString tls_key;
        SiteApi::Clock clock; ///< empty: the system clock
        SiteApi::Options options;
        HttpLimits limits;
    };

    SiteServer();
    ~SiteServer();
    SiteServer(const SiteServer &) = delete;
    SiteServer &operator=(const SiteServer &) = delete;

    /// Opens and seeds the store, binds the address and begins to serve;
    /// false with `error` when any of it fails.
    bool start(const Config &config, QString *error);
    /// The bound port (the chosen one when the config said 0).
    int port() const { return _port; }
    bool is_tls() const { return _tls; }
    /// Returns once stop() has ended serving; false when there was nothing
    /// to serve.
    bool run();
    /// Safe from any thread; run() returns soon after.
    void stop();

    SiteStore &store() { return *_store; }
    QString data_folder() const { return _data_folder; }
    /// Where uploads being read are kept; cleared at start, and only this
    /// instance's.
    QString temp_folder() const { return _temp_folder; }

private:
    std::unique_ptr<SiteStore> _store;
    QString _data_folder;
    QString _temp_folder;
    std::unique_ptr<SiteApi> _api;
    std::unique_ptr<HttpServer> _http;
    int _port = 0;
    bool _tls = false;
};
