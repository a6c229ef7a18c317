#pragma once

#include <QString>

class DataFolder;

/// One running program per user data folder. Two copies writing the same
/// packages and preference files would each replace what the other just
/// wrote, so start-up takes an exclusive lock on `<data>/.lock` and keeps it
/// until the process ends. The lock is the system's (flock), not a lock
/// file's content: a copy that crashes or is killed releases it with its
/// last open file, so there is never a stale lock to wait for or remove.
class DataFolderLock
{
public:
    static inline const QString LOCK_FILE = QStringLiteral(".lock");

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    /// Takes the lock of `folder` (made when missing) without waiting.
    /// False when another process holds it, or the lock file cannot be
    /// opened; `error()` then says which.
    bool take(const QString &folder);
    void release();
    bool held() const { return _fd >= 0; }
    /// The sentence a second start prints before it leaves.
    QString error() const { return _error; }
    /// Whether the last refusal was another process holding the lock (and
    /// not a lock file that could not be opened).
    bool busy() const { return _busy; }
    /// The system's own words for a lock file that could not be opened or
    /// locked; empty when busy.
    QString cause() const { return _cause; }

    /// What start-up's attempt gave: on a refusal, why and for which folder,
    /// so the program can tell the user in a window, not only the console.
    struct RunLock
    {
        bool ok = false;
        bool busy = false; ///< another copy holds the folder
        QString folder;
        QString error;     ///< the console sentence
        QString cause;     ///< the system's words, when not busy
    };

    /// For start-up: takes the lock of the run's data folder for the rest
    /// of the process, then removes what earlier runs left half-done (only
    /// the holder may, as another copy's temporary files would be live).
    /// On failure prints `error()` on the console and returns `ok` false.
    static RunLock take_for_run(const DataFolder &folder);

private:
    int _fd = -1;
    bool _busy = false;
    QString _error;
    QString _cause;
};
