#pragma once

#include <QList>
#include <QProcess>
#include <QString>

#include <memory>

class QTemporaryDir;

/// nginx in front of site instances for tests: the repository's proxy
/// configuration (deploy/nginx/) in a server of its own on a free loopback
/// port, with the given instances as its upstream, its files in a
/// temporary folder.
class NginxFront
{
public:
    NginxFront();
    ~NginxFront();
    NginxFront(const NginxFront &) = delete;
    NginxFront &operator=(const NginxFront &) = delete;

    static QString program();
    /// `deploy` is the repository's deploy/nginx folder; `extra` goes into
    /// the server block (limits a case wants). False with `why`.
    bool start(const QString &deploy, const QList<int> &upstream_ports, QString *why, const QString &extra = {});
    int port() const { return _port; }
    void stop();

private:
    std::unique_ptr<QTemporaryDir> _dir;
    QProcess _process;
    int _port = 0;
};
