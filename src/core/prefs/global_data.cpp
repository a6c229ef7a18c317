#include "global_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_global, "nimbrel.global")

const QString GlobalData::version = u"v1.0 Build 1321"_s;
const QString GlobalData::DEFAULT_SITE = u"http://localhost:8765"_s;

QString GlobalData::official_website = GlobalData::DEFAULT_SITE;
QString GlobalData::api_base = GlobalData::DEFAULT_SITE + u"/api"_s;

QString GlobalData::token;
QString GlobalData::account_name;

bool GlobalData::ui_glass = true;
QString GlobalData::ui_bg = u"web"_s;
QString GlobalData::lang = u"zh"_s;
bool GlobalData::fx_blur = true;
bool GlobalData::experimental_new_editor = false;
int GlobalData::editor_beat_rows = 0;
bool GlobalData::play_checkpoints = true;

QVariantMap GlobalData::downloaded_levels;
QString GlobalData::s_data_dir;

namespace {

const QString UI_FILE = u"ui.cfg"_s;
const QString ACCOUNT_FILE = u"account.cfg"_s;
const QString DOWNLOADS_FILE = u"downloads.cfg"_s;

// A preference file counts only when it exists and parses; otherwise the
// values in memory stay as they are.
bool readable_settings(const QString &path, QSettings &s)
{
    return QFileInfo::exists(path) && s.status() == QSettings::NoError;
}

bool to_bool(const QVariant &v, bool fallback)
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

int to_int(const QVariant &v, int fallback)
{
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// Rewrites one preference file with exactly the given keys. QSettings writes
// through a temporary file that replaces the old one, so a crash mid-save
// leaves the previous file intact.
void write_settings(const QString &path, const QString &section,
                    const QList<QPair<QString, QVariant>> &values, bool owner_only)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (owner_only) {
        // Create the file private before anything is written to it; the
        // replacing save keeps the permissions of the file it replaces.
        QFile f(path);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QSettings s(path, QSettings::IniFormat);
    s.clear();
    s.beginGroup(section);
    for (const auto &kv : values)
        s.setValue(kv.first, kv.second);
    s.endGroup();
    s.sync();
    if (owner_only)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

void GlobalData::set_site(const QString &site_url)
{
    QString site = site_url.trimmed();
    while (site.endsWith(u'/'))
        site.chop(1);
    official_website = site;
    api_base = site + u"/api"_s;
}

QString GlobalData::site_host()
{
    const QUrl url(official_website);
    const QString host = url.host();
    if (host.isEmpty())
        return official_website;
    return url.port() > 0 ? host + u':' + QString::number(url.port()) : host;
}

void GlobalData::set_data_dir(const QString &dir)
{
    s_data_dir = QDir(dir).absolutePath();
}

QString GlobalData::data_dir()
{
    if (s_data_dir.isEmpty())
        s_data_dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return s_data_dir;
}

QString GlobalData::user_path(const QString &relative)
{
    return data_dir() + u'/' + relative;
}

QString GlobalData::projects_dir()
{
    return user_path(u"projects"_s);
}

void GlobalData::reset_to_defaults()
{
    token.clear();
    account_name.clear();
    ui_glass = true;
    ui_bg = u"web"_s;
    lang = u"zh"_s;
    fx_blur = true;
    experimental_new_editor = false;
    editor_beat_rows = 0;
    play_checkpoints = true;
    downloaded_levels.clear();
}

void GlobalData::load_ui_prefs()
{
    const QString path = user_path(UI_FILE);
    QSettings s(path, QSettings::IniFormat);
    if (!readable_settings(path, s))
        return;
    s.beginGroup(u"ui"_s);
    ui_glass = to_bool(s.value(u"glass"_s), true);
    ui_bg = s.value(u"bg"_s, u"web"_s).toString();
    lang = s.value(u"lang"_s, u"zh"_s).toString();
    fx_blur = to_bool(s.value(u"fx_blur"_s), true);
    experimental_new_editor = to_bool(s.value(u"new_editor"_s), false);
    editor_beat_rows = to_int(s.value(u"beat_rows"_s), 0);
    play_checkpoints = to_bool(s.value(u"checkpoints"_s), true);
    s.endGroup();
}

void GlobalData::save_ui_prefs()
{
    write_settings(user_path(UI_FILE), u"ui"_s,
                   {{u"glass"_s, ui_glass},
                    {u"bg"_s, ui_bg},
                    {u"lang"_s, lang},
                    {u"fx_blur"_s, fx_blur},
                    {u"new_editor"_s, experimental_new_editor},
                    {u"beat_rows"_s, editor_beat_rows},
                    {u"checkpoints"_s, play_checkpoints}},
                   false);
}

void GlobalData::load_account()
{
    const QString path = user_path(ACCOUNT_FILE);
    QSettings s(path, QSettings::IniFormat);
    if (!readable_settings(path, s))
        return;
    token = s.value(u"account/token"_s).toString();
    account_name = s.value(u"account/name"_s).toString();
}

void GlobalData::save_account(const QString &new_token, const QString &name)
{
    token = new_token;
    account_name = name;
    write_settings(user_path(ACCOUNT_FILE), u"account"_s,
                   {{u"token"_s, token}, {u"name"_s, account_name}}, true);
}

void GlobalData::clear_account()
{
    save_account(QString(), QString());
}

bool GlobalData::has_account()
{
    return !token.trimmed().isEmpty();
}

void GlobalData::load_downloads()
{
    const QString path = user_path(DOWNLOADS_FILE);
    QSettings s(path, QSettings::IniFormat);
    if (!readable_settings(path, s))
        return;
    const QVariant items = s.value(u"dl/items"_s, QVariantMap());
    if (items.typeId() == QMetaType::QVariantMap)
        downloaded_levels = items.toMap();
}

void GlobalData::save_downloads()
{
    write_settings(user_path(DOWNLOADS_FILE), u"dl"_s,
                   {{u"items"_s, downloaded_levels}}, false);
}

bool GlobalData::is_downloaded(qint64 level_id)
{
    return downloaded_levels.contains(QString::number(level_id));
}

void GlobalData::mark_downloaded(qint64 level_id, const QString &local_path)
{
    downloaded_levels.insert(QString::number(level_id), local_path);
    save_downloads();
}

QString GlobalData::bg_path()
{
    return ui_bg == u"classic"_s ? u":/assets/background/bg.png"_s : u":/assets/ui/bg_web.jpg"_s;
}

QImage GlobalData::bg_texture()
{
    const QString path = bg_path();
    QImage img(path);
    if (!img.isNull())
        return img;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        return {};
    if (img.loadFromData(bytes, "JPEG") || img.loadFromData(bytes, "PNG"))
        return img;
    return {};
}

QStringList GlobalData::filter_files_in_directory(const QString &path, const QString &rule)
{
    QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        return {};
    const QRegularExpression re(rule);
    QStringList out;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (QString name : names) {
        if (!re.match(name).hasMatch())
            continue;
        if (name.endsWith(u".import"_s))
            name.chop(7);
        if (!out.contains(name))
            out.append(name);
    }
    return out;
}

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
        if (fi.isSymLink()) {
            if (!QFile::remove(entry))
                return ClearResult::Failed;
        } else if (fi.isDir()) {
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

bool GlobalData::delete_folder_recursive(const QString &path)
{
    const QFileInfo top(path);
    if (top.isSymLink())
        return QFile::remove(path); // the link goes, its target stays
    if (!top.isDir() || !QDir(path).isReadable()) {
        qCCritical(lc_global).noquote() << u"无法打开: "_s + path;
        return false;
    }
    if (clear_folder(path) == ClearResult::Failed) {
        qCCritical(lc_global).noquote() << u"删除失败: "_s + path;
        return false;
    }
    QDir parent = top.absoluteDir();
    if (!parent.exists())
        return false;
    return parent.rmdir(top.fileName());
}
