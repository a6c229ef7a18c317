/*
 * Captures Qt log messages and gives tests throwaway folders for data, caches and settings. A
 * LogCapture installs a handler that appends messages to one process-wide list, which its query
 * methods read, and puts the previous handler back when it ends. TempDataDir makes its AppContext
 * on first request.
 */
#include "test_support.h"

#include "look/blur_baker.h"
#include "screens/app_context.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {
// Qt takes a plain function as message handler, so the lines live here and not in LogCapture. The
// mutex is needed because any thread may log.
QMutex g_mutex;
QStringList g_lines;
} // namespace

static void capture_handler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    QMutexLocker lock(&g_mutex);
    g_lines.append(msg);
}

LogCapture::LogCapture()
{
    clear();
    _previous = qInstallMessageHandler(capture_handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(_previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

bool LogCapture::contains(const QString &text) const
{
    return count(text) > 0;
}

int LogCapture::count(const QString &text) const
{
    // Counts lines, not occurrences: the line "a a" adds 1 for "a". The loop runs over a copy, so
    // the lock is not held meanwhile.
    int n = 0;
    for (const QString &l : lines())
        n += l.contains(text) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

TempDataDir::TempDataDir()
{
    // A folder used before: only a first start (no projects/ yet) brings the
    // example levels, and the tests that want them remove this folder.
    QDir().mkpath(_dir.path() + QStringLiteral("/projects"));
}

TempDataDir::~TempDataDir() = default;

AppContext &TempDataDir::context()
{
    if (!_context)
        _context = std::make_unique<AppContext>(folder());
    return *_context;
}

void TempDataDir::write(const QString &relative, const QByteArray &content) const
{
    const QString p = file(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

IsolatedRun::IsolatedRun()
{
    for (const char *home : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        // XDG_CACHE_HOME, for example, points to a subfolder named xdg_cache_home.
        const QString dir = _dir.filePath(QString::fromLatin1(home).toLower());
        QDir().mkpath(dir);
        qputenv(home, QFile::encodeName(dir));
    }
    BlurBaker::set_cache_dir(_dir.filePath(QStringLiteral("shader-cache")));
}

IsolatedRun::~IsolatedRun()
{
    BlurBaker::set_cache_dir(QString());
}
