#include "level_data.h"

#include "format/level_reader.h"
#include "format/log_text.h"
#include "format/safe_save.h"
#include "media/music_player.h"
#include "prefs/folder_tools.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

std::filesystem::path fs_path(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

std::optional<LevelData> LevelData::from_package(const QString &zip_path)
{
    std::optional<LevelReader::Content> content = LevelReader::read(zip_path);
    if (!content)
        return std::nullopt;
    LevelData level;
    level.path = QFileInfo(zip_path).absolutePath();
    level.settings = std::move(content->settings);
    if (level.settings.name.isEmpty())
        level.settings.name = QFileInfo(level.path).fileName();
    level.map = std::move(content->map);
    level.events = std::move(content->events);
    if (content->events_state == LevelReader::EventsState::unreadable)
        LevelPackage::keep_bad_copy(zip_path);
    return level;
}

QString LevelData::music_dir() const
{
    return path + u"/music"_s;
}

qint64 LevelData::zip_size() const
{
    if (path.isEmpty())
        return 0;
    const QFileInfo file(package_path());
    return file.isFile() ? file.size() : 0;
}

void LevelData::note_package_stat()
{
    const QFileInfo file(package_path());
    package_size = file.isFile() ? file.size() : 0;
    changed_ms = file.isFile() ? file.lastModified().toMSecsSinceEpoch() : 0;
}

bool LevelData::shown_before(const LevelData &a, const LevelData &b)
{
    if (a.changed_ms != b.changed_ms)
        return a.changed_ms > b.changed_ms;
    // The folder names are unique, so no two levels ever tie.
    return QStringView(a.path).sliced(a.path.lastIndexOf(u'/') + 1)
           < QStringView(b.path).sliced(b.path.lastIndexOf(u'/') + 1);
}

void LevelData::read_origin()
{
    origin = LevelPackage::read_origin(path);
    site_id = origin == ORIGIN_DOWN ? LevelPackage::read_site_id(path) : 0;
}

void LevelData::reload_from_package()
{
    const QString zip = package_path();
    if (const auto text = LevelPackage::read_text(zip, LevelPackage::map_entry)) {
        if (std::optional<LevelMap> read = LevelMap::parse_bounded(*text))
            map = std::move(*read);
    }
    if (const auto info = LevelPackage::read_json(zip, LevelPackage::info_entry))
        settings = LevelSettings::normalize_info(*info);
}

LevelPackage::RewriteResult LevelData::update_file(MusicPlayer &player) const
{
    const LevelPackage::RewriteResult saved = LevelPackage::rewrite(path, settings, map, events);
    if (saved.status == LevelPackage::RewriteStatus::write_failed) {
        qCCritical(lc_level).noquote() << u"写入存档失败: "_s + LogText::escaped(package_path());
        return saved;
    }
    if (saved.status == LevelPackage::RewriteStatus::replace_failed)
        qCCritical(lc_level).noquote() << u"替换存档失败: "_s + QString::number(saved.error_code);

    const QString music = music_file();
    if (QFileInfo::exists(music)) {
        QFile file(music);
        if (!file.open(QIODevice::ReadOnly)) {
            qCCritical(lc_level).noquote() << u"无法打开音频文件: "_s + LogText::escaped(music);
            return saved;
        }
        // Held in memory so the editor may replace the file while it plays.
        player.set_data(file.readAll());
    } else {
        player.clear();
        if (!settings.music_name.isEmpty())
            qCWarning(lc_level).noquote() << u"未找到项目中的音频资源: "_s + LogText::escaped(music);
    }
    return saved;
}

bool LevelData::reset_music_dir() const
{
    const QString dir = music_dir();
    const QFileInfo info(dir);
    if ((info.exists() || info.isSymLink()) && !FolderTools::delete_folder_recursive(dir))
        return false;
    return QDir().mkpath(dir);
}

namespace {

/// The music folder as a real folder: a link or a file in its place (not
/// ours to follow) goes first. False when it cannot be made.
bool real_music_dir(const QString &dir)
{
    const QFileInfo info(dir);
    if ((info.isSymLink() || (info.exists() && !info.isDir())) && !FolderTools::delete_folder_recursive(dir))
        return false;
    return QDir().mkpath(dir);
}

/// Everything in the music folder but its music file, which an older
/// version or a copy by hand may have left there.
void clear_music_dir_but(const QString &dir, const QString &keep)
{
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                          | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() == keep)
            continue;
        if (entry.isDir() && !entry.isSymLink())
            FolderTools::delete_folder_recursive(entry.filePath());
        else
            QFile::remove(entry.filePath());
    }
}

} // namespace

bool LevelData::load_music(const QString &source_music_path) const
{
    if (!QFileInfo(source_music_path).isFile()) {
        qCCritical(lc_level).noquote() << u"源音频文件不存在: "_s + LogText::escaped(source_music_path);
        return false;
    }
    // The source may be the level's own music.mp3, which resetting the
    // folder would delete; so it is copied out of the folder first.
    const QString temp = path + u"/music.mp3"_s + LevelPackage::temp_suffix;
    std::error_code ec;
    // A temp planted as a link would make the copy overwrite its target:
    // the name goes first, so the copy always makes a new file of its own.
    std::filesystem::remove(fs_path(temp), ec);
    std::filesystem::copy_file(fs_path(source_music_path), fs_path(temp),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        qCCritical(lc_level).noquote() << u"音频复制失败: "_s + QString::number(ec.value());
        QFile::remove(temp);
        return false;
    }
    SafeSave::sync_path(temp);
    // The old music stays until the new file takes its name in one step;
    // only then does the rest of the folder go. A crash or a failed rename
    // at any point leaves the level with one whole music file.
    if (!real_music_dir(music_dir())) {
        QFile::remove(temp);
        return false;
    }
    const int rc = SafeSave::rename_over(temp, music_file());
    if (rc != 0) {
        qCCritical(lc_level).noquote() << u"音频复制失败: "_s + QString::number(rc);
        QFile::remove(temp);
        return false;
    }
    clear_music_dir_but(music_dir(), QFileInfo(music_file()).fileName());
    SafeSave::sync_path(music_dir());
    return true;
}
