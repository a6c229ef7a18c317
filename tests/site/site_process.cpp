/*
 * Runs the site program as a child process and learns its port from the line it prints once it
 * serves. Output is read only inside wait_serving(), so port() and log() tell nothing new until
 * that is called after start().
 */
#include "site_process.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <csignal>

using namespace Qt::StringLiterals;

SiteProcess::~SiteProcess()
{
    if (_process.state() != QProcess::NotRunning)
        stop();
}

void SiteProcess::start(const QString &program, const QStringList &arguments)
{
    QStringList args = arguments;
    if (!args.contains(u"--port"_s))
        args << u"--port"_s << u"0"_s;
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(program, args);
}

bool SiteProcess::wait_serving(int timeout_ms)
{
    static const QRegularExpression serving(u"^nimbrel-site: serving https?://[^ ]*:(\\d+) "_s);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
        // Only whole lines are matched, so an announcement that arrives in two pieces is not
        // missed.
        while (_process.canReadLine()) {
            const QString line = QString::fromLocal8Bit(_process.readLine());
            _log += line;
            const QRegularExpressionMatch m = serving.match(line);
            if (m.hasMatch()) {
                _port = m.captured(1).toInt();
                return true;
            }
        }
        if (_process.state() == QProcess::NotRunning) {
            // Keeps a last line that has no newline, which canReadLine() would never report.
            _log += QString::fromLocal8Bit(_process.readAll());
            return false;
        }
        _process.waitForReadyRead(200);
    }
    return false;
}

void SiteProcess::kill_hard()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(_process.processId()), SIGKILL);
    _process.waitForFinished(10'000);
}

bool SiteProcess::stop()
{
    if (_process.state() == QProcess::NotRunning)
        return true;
    _process.terminate();
    if (_process.waitForFinished(20'000))
        return true;
    kill_hard();
    return false;
}
