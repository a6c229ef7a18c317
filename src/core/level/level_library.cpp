#include "level_library.h"

#include "format/safe_save.h"
#include "prefs/global_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

const QStringList LevelLibrary::RESERVED_NAMES = {
    u"CON"_s,  u"PRN"_s,  u"AUX"_s,  u"NUL"_s,  u"COM1"_s, u"COM2"_s, u"COM3"_s, u"COM4"_s,
    u"COM5"_s, u"COM6"_s, u"COM7"_s, u"COM8"_s, u"COM9"_s, u"LPT1"_s, u"LPT2"_s, u"LPT3"_s,
    u"LPT4"_s, u"LPT5"_s, u"LPT6"_s, u"LPT7"_s, u"LPT8"_s, u"LPT9"_s, u"CLOCK$"_s};
const QString LevelLibrary::FORBIDDEN_CHARS = u"/\\:*?\"<>|\n\r\t"_s;
const QString LevelLibrary::FALLBACK_FOLDER = u"online_level"_s;

LevelLibrary::LevelLibrary() : _move(&SafeSave::rename_over) {}

QString LevelLibrary::projects_dir()
{
    return GlobalData::projects_dir();
}

QString LevelLibrary::project_signature()
{
    QDir dir(projects_dir());
    if (!dir.exists())
        return {};
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names.join(u',');
}

std::optional<QStringList> LevelLibrary::package_paths() const
{
    QDir dir(projects_dir());
    if (!dir.exists() || !dir.isReadable()) {
        qCWarning(lc_level).noquote()
            << u"Failed to open dir: "_s + dir.path() + u". This might mean that you don't have a project."_s;
        return std::nullopt;
    }
    QStringList out;
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &folder : folders)
        out.append(dir.filePath(folder) + u'/' + LevelPackage::package_name);
    return out;
}

std::optional<LevelData> LevelLibrary::read_level(const QString &zip_path) const
{
    const auto info = LevelPackage::read_json(zip_path, LevelPackage::info_entry);
    const auto map_text = LevelPackage::read_text(zip_path, LevelPackage::map_entry);
    if (!map_text || !info)
        return std::nullopt;

    LevelData level;
    level.path = QFileInfo(zip_path).absolutePath();
    level.settings = LevelSettings::normalize_info(*info);
    if (level.settings.name.isEmpty())
        level.settings.name = QFileInfo(level.path).fileName();
    level.map = LevelMap::parse(*map_text);
    if (LevelPackage::list_entries(zip_path).contains(LevelPackage::events_entry)) {
        if (const auto events = LevelPackage::read_json(zip_path, LevelPackage::events_entry))
            level.events = LevelEvent::list_from_entry(*events);
    }
    return level;
}

QString LevelLibrary::_clean_name(const QString &name)
{
    QString out = name.trimmed();
    out.removeIf([](QChar c) { return FORBIDDEN_CHARS.contains(c); });
    return out.trimmed();
}

bool LevelLibrary::_validate_project_name(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n.size() > NAME_MAX_LEN)
        return false;
    return !RESERVED_NAMES.contains(n.toUpper());
}

QString LevelLibrary::_safe_folder_name(const QString &title)
{
    QString out = title.trimmed();
    for (QChar &c : out) {
        if (FORBIDDEN_CHARS.contains(c))
            c = u'_';
    }
    out = out.trimmed();
    if (out.isEmpty())
        out = FALLBACK_FOLDER;
    if (out.size() > NAME_MAX_LEN)
        out.truncate(NAME_MAX_LEN);
    return out;
}

std::optional<LevelData> LevelLibrary::create(const QString &level_name) const
{
    const QString folder = projects_dir() + u'/' + level_name;
    if (QFileInfo::exists(folder))
        return std::nullopt;
    // A folder that cannot be made shows up as the package write failing.
    QDir().mkpath(folder);
    LevelData level;
    level.path = QDir(folder).absolutePath();
    level.settings = LevelSettings::for_new_level(level_name);
    level.map = LevelMap::filled(GlobalData::map_default_row);
    return level;
}

bool LevelLibrary::mark_origin(const QString &folder, const QString &origin) const
{
    if (LevelPackage::write_origin(folder, origin))
        return true;
    qCCritical(lc_level).noquote() << u"无法写入来源标记: "_s + folder;
    return false;
}

LevelLibrary::RenameResult LevelLibrary::rename(const LevelData &level, const QString &current_name,
                                                const QString &level_name) const
{
    using Status = RenameResult::Status;
    if (level_name == current_name)
        return {Status::same_name, {}, 0};
    if (QFileInfo::exists(projects_dir() + u'/' + level_name))
        return {Status::name_taken, {}, 0};
    const QFileInfo current(level.path);
    const QString parent_path = current.absolutePath();
    const QDir parent(parent_path);
    if (!parent.exists() || !parent.isReadable()) {
        qCCritical(lc_level).noquote() << u"无法打开父目录: "_s + parent_path;
        return {Status::parent_unreadable, {}, 0};
    }
    const QString target = parent.filePath(level_name);
    if (const int rc = SafeSave::rename_over(current.absoluteFilePath(), target); rc != 0) {
        qCCritical(lc_level).noquote() << u"重命名文件夹失败: "_s + QString::number(rc);
        return {Status::rename_failed, {}, rc};
    }
    SafeSave::sync_path(parent_path);
    if (level.map.is_empty()) {
        qCCritical(lc_level).noquote() << u"项目缺失: "_s + level_name;
        return {Status::level_incomplete, target, 0};
    }
    return {Status::renamed, target, 0};
}

std::optional<QString> LevelLibrary::take_download(const QString &zip_path, const QString &title) const
{
    const QString base = _safe_folder_name(title);
    QString folder = projects_dir() + u'/' + base;
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = projects_dir() + u'/' + base + u'_' + QString::number(n);
    QDir().mkpath(folder);
    folder = QDir(folder).absolutePath();
    const QString target = folder + u'/' + LevelPackage::package_name;

    // Only a rename(2) moves: a move that copies (another file system) must
    // leave the download in place, so it is done here by hand.
    if (_move(zip_path, target) == 0) {
        SafeSave::sync_path(folder);
        return target;
    }
    QFile in(zip_path);
    if (!in.open(QIODevice::ReadOnly)) {
        qCCritical(lc_level).noquote() << u"无法读取下载的关卡文件"_s;
        GlobalData::delete_folder_recursive(folder);
        return std::nullopt;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        qCCritical(lc_level).noquote() << u"无法读取下载的关卡文件"_s;
        GlobalData::delete_folder_recursive(folder);
        return std::nullopt;
    }
    if (!SafeSave::write(target, bytes).ok) {
        qCCritical(lc_level).noquote() << u"无法写入项目文件"_s;
        GlobalData::delete_folder_recursive(folder);
        return std::nullopt;
    }
    return target;
}

void LevelLibrary::drop_import(const QString &package_path) const
{
    qCCritical(lc_level).noquote() << u"导入失败：关卡文件格式不对"_s;
    GlobalData::delete_folder_recursive(QFileInfo(package_path).absolutePath());
}
