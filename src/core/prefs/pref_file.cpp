#include "pref_file.h"

#include "prefs/folder_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_prefs, "nimbrel.prefs")

namespace {

const QString SCRATCH_PREFIX = u".prefs-"_s;

// What an interrupted save of ours leaves beside a preference file: our own
// temp ("ui.cfg.tmp"), the lock file and six-letter temp of the QSettings
// saves of earlier versions ("ui.cfg.lock", "account.cfg.Ab12Cd").
bool is_pref_leftover(const QString &name, const QString &file)
{
    if (!name.startsWith(file + u'.'))
        return false;
    // The six random letters of a save's temp almost always hold a digit or
    // a capital; a word such as "backup" is a user's own copy and stays.
    static const QRegularExpression tail(u"^(tmp|lock|(?=[a-z]*[A-Z0-9])[A-Za-z0-9]{6})$"_s);
    return tail.match(name.mid(file.size() + 1)).hasMatch();
}

// QSettings owns the text layout (escaping, typed values such as the
// download map), so it renders the file in a private scratch folder; the
// bytes then reach the target the one way user data is written, through
// SafeSave, which needs no lock file. The scratch folder is made fresh
// inside the data folder (0700): the lock file QSettings makes while it
// renders can never be a stale one to wait for, and should we be killed
// half-way, what is left (a copy of the token, perhaps) lies where the next
// start and a sign-out remove it, not in the system's temp folder.
SaveResult render_and_save(const QString &path, const QString &section,
                           const QList<QPair<QString, QVariant>> &values, QFileDevice::Permissions permissions)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return {false, 0, u"cannot create the folder "_s + folder};
    QByteArray text;
    {
        QTemporaryDir scratch(folder + u'/' + SCRATCH_PREFIX + u"XXXXXX"_s);
        if (!scratch.isValid())
            return {false, 0, u"cannot render "_s + path + u": "_s + scratch.errorString()};
        const QString rendered = scratch.filePath(QFileInfo(path).fileName());
        // Made first with the final permissions: QSettings' own save then
        // keeps them instead of the umask's (a token is never readable by
        // others, not even here).
        {
            QFile pre(rendered);
            if (!pre.open(QIODevice::WriteOnly) || !pre.setPermissions(permissions))
                return {false, 0, u"cannot render "_s + path + u": "_s + pre.errorString()};
        }
        {
            QSettings s(rendered, QSettings::IniFormat);
            s.beginGroup(section);
            for (const auto &kv : values)
                s.setValue(kv.first, kv.second);
            s.endGroup();
            s.sync();
            if (s.status() != QSettings::NoError)
                return {false, 0, u"cannot render "_s + path};
        }
        QFile in(rendered);
        if (!in.open(QIODevice::ReadOnly))
            return {false, 0, u"cannot render "_s + path + u": "_s + in.errorString()};
        text = in.readAll();
    }
    return SafeSave::write(path, text, permissions);
}

} // namespace

bool PrefFile::readable(const QString &path, const QSettings &s)
{
    return QFileInfo::exists(path) && s.status() == QSettings::NoError;
}

bool PrefFile::to_bool(const QVariant &v, bool fallback)
{
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true"_s || text == u"1"_s)
        return true;
    if (text == u"false"_s || text == u"0"_s)
        return false;
    return fallback;
}

int PrefFile::to_int(const QVariant &v, int fallback)
{
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

SaveResult PrefFile::write(const QString &path, const QString &section,
                           const QList<QPair<QString, QVariant>> &values, QFileDevice::Permissions permissions)
{
    const SaveResult result = render_and_save(path, section, values, permissions);
    // The error names the file and the system's reason; values never reach it.
    if (!result.ok)
        qCWarning(lc_prefs).noquote() << u"保存设置失败: "_s + result.error;
    return result;
}

void PrefFile::remove_leftovers(const QString &data_dir, const QStringList &files)
{
    const QDir dir(data_dir);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        const QString name = fi.fileName();
        if (name.startsWith(SCRATCH_PREFIX) && fi.isDir() && !fi.isSymLink()) {
            FolderTools::delete_folder_recursive(fi.absoluteFilePath());
            continue;
        }
        for (const QString &file : files) {
            if (is_pref_leftover(name, file) && (fi.isFile() || fi.isSymLink())) {
                QFile::remove(fi.absoluteFilePath());
                break;
            }
        }
    }
}
