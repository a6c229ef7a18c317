#include "safe_save.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

mode_t mode_of(QFileDevice::Permissions p)
{
    mode_t m = 0;
    if (p & QFileDevice::ReadOwner)
        m |= S_IRUSR;
    if (p & QFileDevice::WriteOwner)
        m |= S_IWUSR;
    if (p & QFileDevice::ReadGroup)
        m |= S_IRGRP;
    if (p & QFileDevice::WriteGroup)
        m |= S_IWGRP;
    if (p & QFileDevice::ReadOther)
        m |= S_IROTH;
    if (p & QFileDevice::WriteOther)
        m |= S_IWOTH;
    return m;
}

} // namespace

SaveResult SaveResult::failure(const QString &what, int code)
{
    return {false, code, what + u": "_s + QString::fromLocal8Bit(std::strerror(code))};
}

QString SafeSave::temp_path(const QString &target)
{
    return target + u".tmp"_s;
}

int SafeSave::open_locked_temp(const QString &temp, QFileDevice::Permissions permissions)
{
    const QByteArray temp_name = native(temp);
    // A second copy of the program may save the same file at the same time.
    // Each writer holds a lock on the temp from opening it to renaming it, and
    // checks after locking that the name still means the file it holds (the
    // other writer may have renamed it away meanwhile). A temp left by a crash
    // is simply taken over; one that is a symbolic link or has other names
    // (planted to make us overwrite a file elsewhere) is removed, never
    // written through.
    // Each lost race means the other writer finished a save, so retrying is
    // progress; a busy machine can lose many in a row, so the bound is time
    // (a planted name that keeps coming back still ends in an error).
    int last_error = EBUSY;
    const QDeadlineTimer give_up(5000);
    for (int attempt = 0; attempt < 16 || !give_up.hasExpired(); ++attempt) {
        // Non-blocking only for the open itself: a FIFO planted at the name
        // would otherwise hold us there until someone reads it.
        const int fd = ::open(temp_name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                              mode_of(permissions));
        if (fd < 0) {
            last_error = errno;
            if ((last_error == ELOOP || last_error == ENXIO) && ::unlink(temp_name.constData()) == 0)
                continue;
            return -last_error;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 || ::lstat(temp_name.constData(), &named) != 0
            || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        if (!S_ISREG(held.st_mode) || held.st_nlink != 1) {
            // Not ours to truncate: another name of the same file would see it.
            ::unlink(temp_name.constData());
            ::close(fd);
            continue;
        }
        return fd;
    }
    return -last_error;
}

SaveResult SafeSave::write(const QString &target, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    const QString temp = temp_path(target);
    const QByteArray temp_name = native(temp);
    const int fd = open_locked_temp(temp, permissions);
    if (fd < 0 && fd != -EBUSY)
        return SaveResult::failure(u"cannot create "_s + temp, -fd);
    if (fd < 0)
        return {false, EBUSY, u"cannot lock "_s + temp};
    // Before the first byte: a private file is never readable by others, and
    // a stale temp may carry another mode.
    int error = 0;
    if (::fchmod(fd, mode_of(permissions)) != 0 || ::ftruncate(fd, 0) != 0)
        error = errno;
    qint64 done = 0;
    while (error == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp_name.constData());
        ::close(fd);
        return SaveResult::failure(u"cannot write "_s + temp, error);
    }
    // Renamed while still locked, so no other writer touches it in between.
    const int rc = rename_over(temp, target);
    ::close(fd);
    if (rc != 0)
        return SaveResult::failure(u"cannot replace "_s + target, rc);
    sync_path(QFileInfo(target).absolutePath());
    return SaveResult::success();
}

SaveResult SafeSave::write_with(const QString &target, const std::function<bool(const QString &temp)> &fill)
{
    // The writer opens the temp by name, which is ours while we hold its lock.
    const QString temp = temp_path(target);
    return write_with_file(target, [&fill, &temp](QFile &) { return fill(temp); });
}

SaveResult SafeSave::write_with_file(const QString &target, const std::function<bool(QFile &temp)> &fill,
                                     QFileDevice::Permissions permissions, bool *written)
{
    if (written)
        *written = false;
    const QString temp = temp_path(target);
    const QByteArray temp_name = native(temp);
    const int fd = open_locked_temp(temp, permissions);
    if (fd < 0)
        return SaveResult::failure(u"cannot create "_s + temp, -fd);
    int error = 0;
    if (::fchmod(fd, mode_of(permissions)) != 0 || ::ftruncate(fd, 0) != 0)
        error = errno;
    bool filled = false;
    if (error == 0) {
        // The writer gets the locked file itself, so nothing it does can
        // reach another file through the name.
        QFile file;
        if (file.open(fd, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
            filled = fill(file);
            if (file.isOpen())
                filled = file.flush() && filled;
            file.close();
        }
    }
    // The name must still be ours after the writer is done with it.
    struct stat held {}, named {};
    if (error == 0 && filled
        && (::fstat(fd, &held) != 0 || ::lstat(temp_name.constData(), &named) != 0 || held.st_ino != named.st_ino
            || held.st_dev != named.st_dev))
        filled = false;
    if (error == 0 && filled && ::fsync(fd) != 0)
        error = errno;
    if (error != 0 || !filled) {
        ::unlink(temp_name.constData());
        ::close(fd);
        return error != 0 ? SaveResult::failure(u"cannot write "_s + temp, error)
                          : SaveResult{false, 0, u"cannot write "_s + temp};
    }
    if (written)
        *written = true;
    // Renamed while still locked, so no other writer touches it in between.
    const int rc = rename_over(temp, target);
    ::close(fd);
    if (rc != 0)
        return {false, rc, u"cannot replace "_s + target + u": "_s + QString::fromLocal8Bit(std::strerror(rc))};
    sync_path(QFileInfo(target).absolutePath());
    return SaveResult::success();
}

SaveResult SafeSave::replace(const QString &temp, const QString &target)
{
    if (!sync_path(temp)) {
        const int code = errno;
        QFile::remove(temp);
        return SaveResult::failure(u"cannot flush "_s + temp, code);
    }
    // The temp is kept when the rename fails: it is then the only copy of
    // the new content, and the next save of the target replaces it.
    if (const int rc = rename_over(temp, target); rc != 0)
        return SaveResult::failure(u"cannot replace "_s + target, rc);
    // Makes the rename itself survive a power cut.
    sync_path(QFileInfo(target).absolutePath());
    return SaveResult::success();
}

bool SafeSave::sync_path(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    errno = code;
    return synced;
}

int SafeSave::rename_over(const QString &from, const QString &to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return errno;
    return 0;
}
