#pragma once

#include <QProcess>
#include <QStringList>

/// A nimbrel-site program run by a test, on a port it picks itself.
class SiteProcess
{
public:
    SiteProcess() = default;
    ~SiteProcess();
    SiteProcess(const SiteProcess &) = delete;
    SiteProcess &operator=(const SiteProcess &) = delete;

    /// Starts the program with `arguments` (and --port 0 unless they name
    /// one) without waiting for it.
    void start(const QString &program, const QStringList &arguments);
    /// Waits until it says where it serves; false when it ended or said
    /// nothing in time (its output is in `log()` then).
    bool wait_serving(int timeout_ms = 30'000);
    int port() const { return _port; }
    qint64 pid() const { return _process.processId(); }
    /// kill -9: no chance to finish anything.
    void kill_hard();
    /// SIGTERM, then waits for the end.
    bool stop();
    QString log() const { return _log; }

private:
    QProcess _process;
    QString _log;
    int _port = 0;
};
