#include "global_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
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
const QString SCRATCH_PREFIX = u".prefs-"_s;
// What a killed save leaves in a level folder: the temp of each file we
// write there through a temporary name.
const QStringList LEVEL_TEMPS = {u"data.zip.tmp"_s, u"origin.txt.tmp"_s, u"music.mp3.tmp"_s};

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

// Rewrites one preference file with exactly the given keys. QSettings owns
// the text layout (escaping, typed values such as the download map), so it
// renders the file in a private scratch folder; the bytes then reach the
// target the one way user data is written, through SafeSave, which needs no
// lock file. The scratch folder is made fresh inside the data folder (0700):
// the lock file QSettings makes while it renders can never be a stale one
// to wait for, and should we be killed half-way, what is left (a copy of
// the token, perhaps) lies where the next start and clear_account remove it,
// not in the system's temp folder.
SaveResult write_settings(const QString &path, const QString &section,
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

void remove_pref_leftovers(const QString &data_dir, const QStringList &files)
{
    const QDir dir(data_dir);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        const QString name = fi.fileName();
        if (name.startsWith(SCRATCH_PREFIX) && fi.isDir() && !fi.isSymLink()) {
            GlobalData::delete_folder_recursive(fi.absoluteFilePath());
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

SaveResult reported(const SaveResult &result)
{
    // The error names the file and the system's reason; values never reach it.
    if (!result.ok)
        qCWarning(lc_global).noquote() << u"保存设置失败: "_s + result.error;
    return result;
}

// What the change signals were last raised for.
struct UiSnapshot
{
    bool glass = true;
    QString bg = u"web"_s;
    QString lang = u"zh"_s;
    bool fx_blur = true;
    bool new_editor = false;
    int beat_rows = 0;
    bool checkpoints = true;
    friend bool operator==(const UiSnapshot &, const UiSnapshot &) = default;
};

struct Announced
{
    UiSnapshot ui;
    QString token;
    QString account_name;
    QVariantMap downloads;
};

Announced &announced()
{
    static Announced a;
    return a;
}

UiSnapshot current_ui()
{
    return {GlobalData::ui_glass, GlobalData::ui_bg, GlobalData::lang, GlobalData::fx_blur,
            GlobalData::experimental_new_editor, GlobalData::editor_beat_rows, GlobalData::play_checkpoints};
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
    announce_changes();
}

GlobalDataNotifier *GlobalData::notifier()
{
    static GlobalDataNotifier n;
    return &n;
}

void GlobalData::announce_changes()
{
    Announced &a = announced();
    const UiSnapshot ui = current_ui();
    const bool ui_changed = !(ui == a.ui);
    const bool account_changed = token != a.token || account_name != a.account_name;
    const bool downloads_changed = downloaded_levels != a.downloads;
    // Stored before anything is raised: a receiver may save again.
    a.ui = ui;
    a.token = token;
    a.account_name = account_name;
    a.downloads = downloaded_levels;
    if (ui_changed)
        emit notifier()->prefs_changed();
    if (account_changed)
        emit notifier()->account_changed();
    if (downloads_changed)
        emit notifier()->downloads_changed();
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
    announce_changes();
}

bool GlobalData::lang_chosen()
{
    const QString path = user_path(UI_FILE);
    QSettings s(path, QSettings::IniFormat);
    return readable_settings(path, s) && s.contains(u"ui/lang"_s);
}

SaveResult GlobalData::save_ui_prefs()
{
    const SaveResult result = reported(write_settings(user_path(UI_FILE), u"ui"_s,
                                                      {{u"glass"_s, ui_glass},
                                                       {u"bg"_s, ui_bg},
                                                       {u"lang"_s, lang},
                                                       {u"fx_blur"_s, fx_blur},
                                                       {u"new_editor"_s, experimental_new_editor},
                                                       {u"beat_rows"_s, editor_beat_rows},
                                                       {u"checkpoints"_s, play_checkpoints}},
                                                      SafeSave::DEFAULT_PERMISSIONS));
    // After the write: a receiver may read the file again (the level list
    // re-reads the account). Raised whether or not the write succeeded, as
    // the values in memory are the ones in force.
    announce_changes();
    return result;
}

void GlobalData::load_account()
{
    const QString path = user_path(ACCOUNT_FILE);
    QSettings s(path, QSettings::IniFormat);
    if (!readable_settings(path, s))
        return;
    token = s.value(u"account/token"_s).toString();
    account_name = s.value(u"account/name"_s).toString();
    announce_changes();
}

SaveResult GlobalData::save_account(const QString &new_token, const QString &name)
{
    token = new_token;
    account_name = name;
    // Owner-only from its first byte: the file holds the login token.
    const SaveResult result = reported(write_settings(user_path(ACCOUNT_FILE), u"account"_s,
                                                      {{u"token"_s, token}, {u"name"_s, account_name}},
                                                      SafeSave::OWNER_ONLY));
    announce_changes();
    return result;
}

SaveResult GlobalData::clear_account()
{
    const SaveResult result = save_account(QString(), QString());
    // Interrupted saves may have left copies of the token beside the file
    // or in a scratch folder: a sign-out leaves none.
    remove_pref_leftovers(data_dir(), {ACCOUNT_FILE});
    return result;
}

void GlobalData::remove_leftovers()
{
    remove_pref_leftovers(data_dir(), {UI_FILE, ACCOUNT_FILE, DOWNLOADS_FILE});
    const QDir projects(projects_dir());
    const QFileInfoList levels = projects.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &level : levels) {
        for (const QString &temp : LEVEL_TEMPS) {
            const QString path = level.absoluteFilePath() + u'/' + temp;
            const QFileInfo fi(path);
            if (fi.isSymLink() || fi.isFile())
                QFile::remove(path);
        }
    }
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
    announce_changes();
}

SaveResult GlobalData::save_downloads()
{
    const SaveResult result = reported(write_settings(user_path(DOWNLOADS_FILE), u"dl"_s,
                                                      {{u"items"_s, downloaded_levels}},
                                                      SafeSave::DEFAULT_PERMISSIONS));
    announce_changes();
    return result;
}

bool GlobalData::is_downloaded(qint64 level_id)
{
    return downloaded_levels.contains(QString::number(level_id));
}

SaveResult GlobalData::mark_downloaded(qint64 level_id, const QString &local_path)
{
    downloaded_levels.insert(QString::number(level_id), local_path);
    return save_downloads();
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
