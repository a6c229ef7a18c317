/*
 * Lists a folder's files by pattern and deletes whole folder trees. Deletion empties the folder
 * depth first through clear_folder, then removes the folder itself, and stops at the first entry
 * that cannot be removed.
 */
#include "folder_tools.h"

#include "prefs/pref_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

enum class ClearResult { Ok, Failed };

// Removes what a folder holds. A symbolic link is removed as an entry of its
// own and never followed, so nothing outside the folder is touched.
ClearResult clear_folder(const QString &path)
{
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        const QString entry = fi.absoluteFilePath();
        // Tested before isDir(), which follows links and would send the recursion into the target.
        if (fi.isSymLink()) {
            if (!QFile::remove(entry))
                return ClearResult::Failed;
        } else if (fi.isDir()) {
            // An unreadable subfolder is passed over without failing here. It stays in place, so
            // the removal of the top folder fails at the end and the caller still gets false.
            if (!QDir(entry).isReadable())
                continue;
            if (clear_folder(entry) == ClearResult::Failed)
                return ClearResult::Failed;
            QDir().rmdir(entry);
        } else if (!QFile::remove(entry)) {
            return ClearResult::Failed;
        }
    }
    return ClearResult::Ok;
}

} // namespace

QStringList FolderTools::filter_files_in_directory(const QString &path, const QString &rule)
{
    QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        return {};
    const QRegularExpression re(rule);
    QStringList out;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (QString name : names) {
        // The pattern may match anywhere in the name unless it is anchored, and it sees the name
        // with its suffix still on.
        if (!re.match(name).hasMatch())
            continue;
        if (name.endsWith(u".import"_s))
            name.chop(7);
        // When "a.png" and "a.png.import" both match, they give the same name, which is listed
        // once.
        if (!out.contains(name))
            out.append(name);
    }
    return out;
}

bool FolderTools::delete_folder_recursive(const QString &path)
{
    const QFileInfo top(path);
    if (top.isSymLink())
        return QFile::remove(path); // the link goes, its target stays
    if (!top.isDir() || !QDir(path).isReadable()) {
        qCCritical(lc_prefs).noquote() << u"无法打开: "_s + path;
        return false;
    }
    if (clear_folder(path) == ClearResult::Failed) {
        qCCritical(lc_prefs).noquote() << u"删除失败: "_s + path;
        return false;
    }
    QDir parent = top.absoluteDir();
    if (!parent.exists())
        return false;
    // Removes only an empty folder, so anything left inside makes the result false.
    return parent.rmdir(top.fileName());
}
