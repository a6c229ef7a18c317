#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstdio>

/// What every fuzz target shares: a scratch folder for the files the
/// readers take by path (on a memory file system when there is one, so the
/// saves' flushes cost nothing), a quiet log, and a way to report a broken
/// promise as the crash libFuzzer keeps.
namespace fuzz_support {

inline const QString &scratch()
{
    static QTemporaryDir *dir = [] {
        // The readers log every refused input; the fuzzer's own output is
        // what matters.
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        const QString shm = QStringLiteral("/dev/shm");
        auto *d = new QTemporaryDir(QDir(shm).exists() ? shm + QStringLiteral("/nimbrel-fuzz-XXXXXX")
                                                       : QDir::tempPath() + QStringLiteral("/nimbrel-fuzz-XXXXXX"));
        return d;
    }();
    static const QString path = [] {
        // Gone when the run ends; a crash leaves it to look at. The folder
        // object is never destroyed, so it is still there at exit.
        std::atexit([] { QDir(dir->path()).removeRecursively(); });
        return dir->path();
    }();
    return path;
}

inline QString put(const QString &name, const char *data, size_t size)
{
    const QString path = scratch() + u'/' + name;
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data, qint64(size));
    return path;
}

[[noreturn]] inline void broken(const char *what)
{
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char *what)
{
    if (!ok)
        broken(what);
}

} // namespace fuzz_support
