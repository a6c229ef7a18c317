#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTemporaryDir>
#include <QtMessageHandler>

#include <memory>

#include "test_files.h"

#include "prefs/data_folder.h"

class AppContext;

/// Runs a step of a test (a helper that checks with QVERIFY and friends)
/// and leaves the test function at once when the step failed.
#define STEP(call)                                                                                           \
    do {                                                                                                     \
        call;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

/// Collects console lines while it lives, so tests can check the texts the
/// program prints.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &text) const;
    int count(const QString &text) const;
    void clear();

private:
    QtMessageHandler _previous;
};

/// A fresh user data folder. Its projects/ folder exists, as after a first
/// start, so no example levels appear.
class TempDataDir
{
public:
    TempDataDir();
    ~TempDataDir();
    QString path() const { return _dir.path(); }
    DataFolder folder() const { return DataFolder(_dir.path()); }
    QString projects() const { return folder().projects_dir(); }
    /// A run's context over this folder with the default site, made on
    /// first use and kept as long as the folder.
    AppContext &context();
    QString file(const QString &relative) const { return _dir.path() + u'/' + relative; }
    void write(const QString &relative, const QByteArray &content) const;

private:
    QTemporaryDir _dir;
    std::unique_ptr<AppContext> _context;
};

/// Scratch space for one test process: the blur baker's shader cache and
/// the XDG cache, config and data homes point into a fresh folder, so no two
/// runs (nor a run and the user's own program) share compiled shaders or
/// settings. Make it before the first window.
class IsolatedRun
{
public:
    IsolatedRun();
    ~IsolatedRun();
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
};
