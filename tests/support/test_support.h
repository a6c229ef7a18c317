#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtMessageHandler>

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

/// A fresh user data folder that GlobalData points at, with the in-memory
/// preferences put back to their defaults.
class TempDataDir
{
public:
    TempDataDir();
    QString path() const { return _dir.path(); }
    QString file(const QString &relative) const { return _dir.path() + u'/' + relative; }
    void write(const QString &relative, const QByteArray &content) const;

private:
    QTemporaryDir _dir;
};
