#pragma once

#include <QHash>
#include <QString>

#include <mutex>

/// Slows down password guessing: after MAX_FAILURES wrong passwords for one
/// account from one address within WINDOW_SECONDS, that address is refused
/// for that account until the window has passed. Keyed by address and
/// account together, so a stranger cannot lock the owner out from
/// elsewhere. Held in memory and bounded in size; safe from any thread.
class LoginThrottle
{
public:
    static constexpr int MAX_FAILURES = 10;
    static constexpr qint64 WINDOW_SECONDS = 15 * 60;
    static constexpr qsizetype MAX_ENTRIES = 100'000;

    /// Whether a sign-in may be tried now.
    bool allows(const QString &address, const QString &account, qint64 now);
    void record_failure(const QString &address, const QString &account, qint64 now);
    /// A right password ends the count.
    void record_success(const QString &address, const QString &account);

private:
    struct Entry
    {
        int failures = 0;
        qint64 window_start = 0;
    };
    static QString _key(const QString &address, const QString &account);
    void _prune(qint64 now);

    std::mutex _mutex;
    QHash<QString, Entry> _entries;
};
