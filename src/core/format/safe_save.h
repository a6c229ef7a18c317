#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

class QFile;

/// What a save reports to its caller: `ok`, or an `error` text made of what
/// failed and the system's reason, with the errno kept for log lines that
/// quote the code.
struct SaveResult
{
    bool ok = false;
    int error_code = 0;
    QString error;

    static SaveResult success() { return {true, 0, {}}; }
    static SaveResult failure(const QString &what, int code);
};

/// The one way user data reaches the disk: the new content goes to a
/// temporary file beside the target ("<target>.tmp"), is flushed to the
/// disk, and then replaces the target in one rename(2), after which the
/// folder is flushed too. A crash at any point leaves either the old file or
/// the new one, never a mix and never none.
class SafeSave
{
public:
    SafeSave() = delete;

    static constexpr QFileDevice::Permissions DEFAULT_PERMISSIONS =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    static constexpr QFileDevice::Permissions OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    static QString temp_path(const QString &target);

    /// Replaces `target` with `bytes`. The file gets `permissions` from its
    /// first byte on (a private file is never readable by others, not even
    /// half-written).
    static SaveResult write(const QString &target, const QByteArray &bytes,
                            QFileDevice::Permissions permissions = DEFAULT_PERMISSIONS);

    /// For writers that must produce the file themselves (a ZIP library):
    /// `fill` writes the temporary path it is given and returns false on
    /// failure; the result is then flushed and put in place like `write`.
    static SaveResult write_with(const QString &target, const std::function<bool(const QString &temp)> &fill);

    /// The same, with `fill` writing the temporary file through `temp`, which
    /// is open for reading and writing, empty, and locked against a second
    /// writer; `fill` must not reopen it by name. `written`, when given, says
    /// whether the temporary file was complete, i.e. whether a failure came
    /// from the replace (the temporary file then stays, as with `replace`).
    static SaveResult write_with_file(const QString &target, const std::function<bool(QFile &temp)> &fill,
                                      QFileDevice::Permissions permissions = DEFAULT_PERMISSIONS,
                                      bool *written = nullptr);

    /// Opens `temp` for writing and locks it, taking over a temporary file
    /// left by a crash but never a symbolic link or a file with more than one
    /// name (those are removed first). Returns the descriptor, or -errno.
    static int open_locked_temp(const QString &temp, QFileDevice::Permissions permissions);

    /// Puts an already written temporary file over `target` in one step:
    /// flushes it, renames it, flushes the folder. When the rename fails the
    /// temporary file stays, holding the new content until the next save.
    static SaveResult replace(const QString &temp, const QString &target);

    /// Flushes a written file (or a folder's entry list) to the disk.
    static bool sync_path(const QString &path);
    /// rename(2): replaces `to` in one step. Returns 0 or errno.
    static int rename_over(const QString &from, const QString &to);
};
