/*
 * Fixes the user data folder as one absolute path, builds the other paths from it, and sweeps out
 * temporary files that unfinished saves left there.
 */
#include "data_folder.h"

#include "prefs/pref_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// What a killed save leaves in a level folder: the temp of each file we
// write there through a temporary name.
const QStringList LEVEL_TEMPS = {u"data.zip.tmp"_s, u"origin.txt.tmp"_s, u"music.mp3.tmp"_s};

} // namespace

DataFolder DataFolder::system_default()
{
    return DataFolder(QString());
}

// Being absolute, the path keeps its meaning if the working directory changes later.
DataFolder::DataFolder(const QString &dir)
    : _path(QDir(dir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dir)
                .absolutePath())
{
}

QString DataFolder::user_path(const QString &relative) const
{
    return _path + u'/' + relative;
}

QString DataFolder::projects_dir() const
{
    return user_path(u"projects"_s);
}

bool DataFolder::make() const
{
    return QDir().mkpath(_path);
}

void DataFolder::remove_leftovers() const
{
    PrefFile::remove_leftovers(_path, {PrefFile::UI, PrefFile::ACCOUNT, PrefFile::DOWNLOADS});
    const QDir projects(projects_dir());
    // Linked level folders are left out, so the sweep does not delete files in a folder elsewhere.
    const QFileInfoList levels = projects.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &level : levels) {
        for (const QString &temp : LEVEL_TEMPS) {
            const QString path = level.absoluteFilePath() + u'/' + temp;
            const QFileInfo fi(path);
            // A dangling link is no file to isFile(), hence the separate test; removal takes the
            // link itself. A directory of that name stays.
            if (fi.isSymLink() || fi.isFile())
                QFile::remove(path);
        }
    }
}
