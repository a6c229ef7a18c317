#include "level_trash.h"

#include "format/level_package.h"
#include "format/log_text.h"
#include "format/safe_save.h"
#include "prefs/folder_tools.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The stamp of an entry folder "<ms>-<n>"; -1 when the name is none of ours.
qint64 stamp_of(const QString &entry_name)
{
    const qsizetype dash = entry_name.indexOf(u'-');
    bool ok = false;
    const qint64 ms = entry_name.left(dash).toLongLong(&ok);
    return ok && dash > 0 ? ms : -1;
}

} // namespace

LevelTrash::LevelTrash(QString dir) : _dir(std::move(dir)) {}

std::optional<LevelTrash::Entry> LevelTrash::put(const QString &folder, qint64 now_ms) const
{
    const QFileInfo level(folder);
    if (!level.isDir() || level.isSymLink())
        return std::nullopt;
    QDir trash(_dir);
    if (!QDir().mkpath(_dir))
        return std::nullopt;
    // A folder of its own per entry: two levels of one name (deleted,
    // made again, deleted again) never meet in the trash.
    QString entry_dir;
    for (int n = 0; n < 1000; ++n) {
        const QString name = QString::number(now_ms) + u'-' + QString::number(n);
        if (trash.mkdir(name)) {
            entry_dir = trash.filePath(name);
            break;
        }
    }
    if (entry_dir.isEmpty())
        return std::nullopt;
    const QString from = level.absoluteFilePath();
    const QString to = entry_dir + u'/' + level.fileName();
    // One rename: a copy and a delete could leave the level in both places,
    // or in neither, at a crash. Across file systems it fails instead, and
    // the level stays.
    if (const int rc = SafeSave::rename_over(from, to); rc != 0) {
        qCCritical(lc_level).noquote() << u"无法移入回收站: "_s + QString::number(rc);
        QDir().rmdir(entry_dir);
        return std::nullopt;
    }
    SafeSave::sync_path(level.absolutePath());
    SafeSave::sync_path(entry_dir);
    return Entry{to, from};
}

bool LevelTrash::restore(const Entry &entry) const
{
    const QFileInfo held(entry.trash_path);
    if (!held.isDir()) {
        qCCritical(lc_level).noquote() << u"无法从回收站恢复: "_s + LogText::escaped(entry.original_path);
        return false;
    }
    // rename(2) would put a folder over an empty one of the same name, so a
    // level made meanwhile under that name is looked for first.
    const QFileInfo target(entry.original_path);
    if (target.exists() || target.isSymLink()) {
        qCCritical(lc_level).noquote() << u"无法从回收站恢复: "_s + LogText::escaped(entry.original_path);
        return false;
    }
    QDir().mkpath(target.absolutePath());
    if (const int rc = SafeSave::rename_over(entry.trash_path, entry.original_path); rc != 0) {
        qCCritical(lc_level).noquote() << u"无法从回收站恢复: "_s + QString::number(rc);
        return false;
    }
    SafeSave::sync_path(target.absolutePath());
    QDir().rmdir(held.absolutePath());
    return true;
}

int LevelTrash::empty(qint64 now_ms, qint64 keep_ms) const
{
    QDir trash(_dir);
    if (!trash.exists())
        return 0;
    int removed = 0;
    const QStringList entries = trash.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : entries) {
        const qint64 stamp = stamp_of(name);
        if (keep_ms > 0 && stamp >= 0 && stamp > now_ms - keep_ms)
            continue;
        const QString path = trash.filePath(name);
        const QFileInfo info(path);
        const bool gone = info.isDir() && !info.isSymLink() ? FolderTools::delete_folder_recursive(path)
                                                            : QFile::remove(path);
        removed += gone ? 1 : 0;
    }
    return removed;
}
