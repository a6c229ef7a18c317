#pragma once

#include "format/level_event.h"
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/level_settings.h"

#include <QList>
#include <QString>

#include <optional>

class MusicPlayer;

/// Everything on disk about one level, in memory: its folder, settings, map,
/// events and origin mark, and the operations on its package and music
/// folder. The card (Project), the editor and play mode share one of these.
class LevelData
{
public:
    /// The music file, relative to the project folder.
    static inline const QString MUSIC_PATH = QStringLiteral("/music/music.mp3");
    static inline const QString ORIGIN_MINE = QStringLiteral("mine");
    static inline const QString ORIGIN_DOWN = QStringLiteral("down");

    QString path; ///< the project folder, without a final separator
    LevelSettings settings;
    LevelMap map;
    QList<LevelEvent> events; ///< as read or as the editor left them, unsorted
    QString origin = ORIGIN_MINE;
    /// The site's number of a downloaded level (LevelPackage::read_site_id),
    /// 0 for the player's own levels and downloads from before it was kept.
    qint64 site_id = 0;
    /// The package's size and modification time (ms since the epoch) as of
    /// its last reading or saving, so a list of thousands of levels shows
    /// and orders them without asking the disk again; -1 and 0 when unknown.
    qint64 package_size = -1;
    qint64 changed_ms = 0;
    /// The picture of the map (LevelPictures) and its rows up to the last
    /// piece, kept when
    /// the map itself is dropped, so a card shows both without reading the
    /// package again; empty and -1 until drawn.
    QByteArray picture;
    int shown_rows = -1;

    /// The level a package holds (LevelReader::read), its folder being the
    /// package's, named after the folder when the settings give no name.
    /// When the events entry is there but cannot be read, the level comes
    /// without events, and the package is first kept as it was in
    /// `data.zip.bad` beside it, since the next save drops them.
    static std::optional<LevelData> from_package(const QString &zip_path);

    QString package_path() const { return path + u'/' + LevelPackage::package_name; }
    QString music_file() const { return path + MUSIC_PATH; }
    QString music_dir() const;
    /// Size of the package, 0 when it is missing or unreadable.
    qint64 zip_size() const;
    /// Takes the package's size and modification time from the disk.
    void note_package_stat();
    /// The list's order: the newest change first, then by folder name, so
    /// the order is the same at every start.
    static bool shown_before(const LevelData &a, const LevelData &b);
    /// Takes the origin mark and the site's number from the folder again.
    void read_origin();
    /// Reads the map and the settings from the package again, each when it
    /// reads as text and as a JSON object or array respectively.
    void reload_from_package();

    /// Saves the package (settings, the map in its canonical form, events)
    /// in one crash-safe replace, then puts the level's music file, if
    /// there is one, into `player`. Failures are logged: "写入存档失败: "
    /// with the package path (the old package stays and nothing else is
    /// done), "替换存档失败: " with the error code (the music still loads),
    /// "无法打开音频文件: " and "未找到项目中的音频资源: " with the music path.
    LevelPackage::RewriteResult update_file(MusicPlayer &player) const;

    /// Leaves `<path>/music` existing and empty.
    bool reset_music_dir() const;
    /// Makes `source_music_path` the level's music; works also when it
    /// already is. Logs "源音频文件不存在: " or "音频复制失败: ".
    bool load_music(const QString &source_music_path) const;
};
