/*
 * Guards a data folder with a non-blocking flock on a file inside it. The open descriptor is the
 * lock: _fd is set only once flock has succeeded, and closing it gives the lock up. Start-up goes
 * through take_for_run, whose single static object keeps the descriptor open.
 */
#include "data_folder_lock.h"

#include "prefs/data_folder.h"
#include "format/log_text.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

DataFolderLock::~DataFolderLock()
{
    release();
}

bool DataFolderLock::take(const QString &folder)
{
    // A lock already held is given up first, even if the new attempt then fails.
    release();
    _error.clear();
    _busy = false;
    _cause.clear();
    QDir().mkpath(folder);
    const QString path = folder + u'/' + LOCK_FILE;
    // O_NOFOLLOW: a link planted under the name must not make us create or
    // lock a file elsewhere.
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor out of programs started from here; one that inherited it
    // would hold the lock after this process had ended.
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // ELOOP is how O_NOFOLLOW reports a symbolic link. unlink removes the link, not its target,
    // and the open is tried once more.
    if (fd < 0 && errno == ELOOP && ::unlink(native.constData()) == 0)
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        _cause = QString::fromLocal8Bit(std::strerror(errno));
        _error = u"Cannot lock the data folder %1: %2"_s.arg(LogText::escaped(folder), _cause);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since close may overwrite errno.
        const int code = errno;
        ::close(fd);
        _busy = code == EWOULDBLOCK;
        if (_busy)
            _error = u"Nimbrel is already running with the data folder %1. Close it first, "
                     "or start this copy with another --data-dir."_s.arg(LogText::escaped(folder));
        else {
            _cause = QString::fromLocal8Bit(std::strerror(code));
            _error = u"Cannot lock the data folder %1: %2"_s.arg(LogText::escaped(folder), _cause);
        }
        return false;
    }
    _fd = fd;
    return true;
}

// The file stays on disk: were it deleted, two processes could each lock a different file under
// the same name.
void DataFolderLock::release()
{
    if (_fd < 0)
        return;
    ::flock(_fd, LOCK_UN);
    ::close(_fd);
    _fd = -1;
}

DataFolderLock::RunLock DataFolderLock::take_for_run(const DataFolder &folder)
{
    // Held until the process ends; the system drops it then, however it ends.
    static DataFolderLock lock;
    RunLock result;
    result.folder = folder.path();
    if (!lock.take(result.folder)) {
        std::fprintf(stderr, "%s\n", qPrintable(lock.error()));
        result.busy = lock.busy();
        result.error = lock.error();
        result.cause = lock.cause();
        return result;
    }
    folder.remove_leftovers();
    result.ok = true;
    return result;
}
