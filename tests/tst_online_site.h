/*
 * Runs the site as a child process and hands tests its URL once a TCP connection to it succeeds.
 * start() picks a port, launches the process and polls that port; a process that exits or stays
 * silent is stopped, and the next try takes another port. url() means something only after start()
 * has returned true, because the port is 0 before that. The destructor calls stop(), so a test
 * that fails midway leaves no process behind.
 */
#pragma once

// The real community site for the online panels' tests: nimbrel-site
// started on 127.0.0.1 at a free port with its own data folder, stopped
// with the fixture. Builds without the site target skip cleanly.

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef NIMBREL_SITE_BIN
// Both branches define the same two constants, so code using them compiles either way and tests
// the flag at run time.
inline constexpr bool ONLINE_SITE_BUILT = true;
inline const char *const ONLINE_SITE_BIN = NIMBREL_SITE_BIN;
#else
inline constexpr bool ONLINE_SITE_BUILT = false;
inline const char *const ONLINE_SITE_BIN = "";
#endif

class OnlineSite
{
public:
    ~OnlineSite() { stop(); }

    /// Starts the site; false (and `error`) when it did not answer in time.
    bool start()
    {
        if (!ONLINE_SITE_BUILT) {
            error = QStringLiteral("nimbrel-site is not built");
            return false;
        }
        _data = std::make_unique<QTemporaryDir>();
        // The port is only known to be free at the moment it is probed. Another program may take
        // it before the site binds it, hence several tries.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = free_port();
            _process = std::make_unique<QProcess>();
            _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            _process->start(QString::fromLocal8Bit(ONLINE_SITE_BIN),
                            // Every test signs up from this one address.
                            {QStringLiteral("--registrations-per-hour"), QStringLiteral("10000"),
                             QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                             QString::number(port), QStringLiteral("--data"), _data->path()});
            // A program that cannot be launched at all fails on any port, so this case returns
            // without another try.
            if (!_process->waitForStarted(10000)) {
                error = QStringLiteral("nimbrel-site did not start: ") + _process->errorString();
                return false;
            }
            if (wait_listening())
                return true;
            stop();
        }
        error = QStringLiteral("nimbrel-site did not listen");
        return false;
    }

    void stop()
    {
        if (!_process)
            return;
        if (_process->state() != QProcess::NotRunning) {
            // The site gets five seconds to end by itself before it is killed.
            _process->terminate();
            if (!_process->waitForFinished(5000)) {
                _process->kill();
                _process->waitForFinished(2000);
            }
        }
        _process.reset();
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    QString data_dir() const { return _data ? _data->path() : QString(); }

    quint16 port = 0;
    QString error;

private:
    // Port 0 lets the system choose. The probe closes on return, which frees the number for the
    // site but does not reserve it.
    static quint16 free_port()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    bool wait_listening()
    {
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            // An early exit, for instance over a taken port, ends the wait at once instead of
            // using up the 15 seconds.
            if (_process->state() == QProcess::NotRunning)
                return false;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    std::unique_ptr<QTemporaryDir> _data;
    std::unique_ptr<QProcess> _process;
};
