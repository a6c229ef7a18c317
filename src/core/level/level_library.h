#pragma once

#include "level/level_data.h"
#include "level/level_pictures.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/// The levels of this machine as folders under `projects/` of the user data
/// folder: the scan and its signature, reading a package into level data,
/// creating, renaming and importing folders, and the rules by which a typed
/// name or a downloaded title becomes a folder name. Failures are logged
/// under nimbrel.level with the texts the level list has always printed.
class LevelLibrary
{
public:
    /// Longest name a level may be given (the name dialog holds no more).
    static constexpr int NAME_MAX_LEN = 30;
    /// Device names some systems refuse as file names, in any letter case.
    static const QStringList RESERVED_NAMES;
    /// Characters a name loses, or a title gets "_" for: those that cannot
    /// stand in a folder name somewhere, and line breaks and tabs.
    static const QString FORBIDDEN_CHARS;
    /// The folder of a download whose title leaves nothing.
    static const QString FALLBACK_FOLDER;

    /// The move of a download into its new folder: 0, or the errno of a
    /// failure, after which the download is copied instead.
    using MoveStep = std::function<int(const QString &from, const QString &to)>;

    /// The library of the projects/ folder `projects_dir` (the data
    /// folder's, DataFolder::projects_dir).
    explicit LevelLibrary(const QString &projects_dir);

    QString projects_dir() const { return _projects_dir; }
    /// The sub-folders of projects/, sorted, joined with ","; "" when the
    /// folder cannot be opened. A change inside a folder leaves it alone.
    QString project_signature() const;
    /// The names that make up the signature, sorted as it sorts them.
    QStringList project_folder_names() const;
    /// `names` (sorted) with `name` added or taken out, kept sorted, so the
    /// list's own changes need no new listing of the folder.
    static void add_folder_name(QStringList &names, const QString &name);
    static void remove_folder_name(QStringList &names, const QString &name);
    /// The package of every sub-folder in listing order; nothing (and the
    /// warning "Failed to open dir: ...") when projects/ cannot be opened.
    std::optional<QStringList> package_paths() const;
    /// A package as level data: nothing unless the map reads as text and
    /// the settings as a JSON object or array. An empty stored name takes
    /// the folder's name; events come only from an events entry that is an
    /// object with an "events" array.
    std::optional<LevelData> read_level(const QString &zip_path) const;

    // Scan
    /// Whether the package of `level` holds exactly the entries a rewrite
    /// of it would write, byte for byte: then rewriting it changes nothing
    /// a reader can see, and costs two fsyncs and a rename for nothing.
    static bool package_is_canonical(const LevelData &level);
    /// Rewrites the package in its canonical form unless it already is in
    /// it; `rewritten` tells which happened. Logs a failed write or replace
    /// as a card's save does ("写入存档失败: ", "替换存档失败: ").
    static bool refresh_package(const LevelData &level, bool *rewritten = nullptr);

    struct ScanResult
    {
        bool folder_readable = false;
        /// The levels read, in the list's order (LevelData::shown_before),
        /// each with its origin mark, package size and time and its package
        /// already in canonical form, without their maps and events: what
        /// the scan holds grows with the number of levels, not with their
        /// size. Empty when they went to a batch receiver instead.
        QList<LevelData> levels;
        int rewritten = 0; ///< packages that were not yet canonical
        int examples_written = 0; ///< example levels made first (a first start)
    };
    /// Receives the levels of a scan as it reads them, a few at a time and
    /// in their final order; called on the scan's thread.
    using ScanBatch = std::function<void(QList<LevelData> levels)>;
    /// Reads every package under `dir` (a projects/ folder) into level data
    /// and makes each canonical. Each package is read from the disk once:
    /// one that already is canonical is checked from the bytes read and its
    /// map is not parsed; only one that is not is read in full and
    /// rewritten (keeping its modification time, and so its place in the
    /// list). Touches neither QObjects nor shared state, so it may run on
    /// any thread; stops early once `cancel` is set. With `batch`, the
    /// levels go there as they are read. Logs "Failed to open dir: ..." and
    /// "扫描添加项目失败: " as the list does.
    ScanResult scan(const QString &dir, const std::atomic<bool> *cancel = nullptr, const ScanBatch &batch = {}) const;
    /// The level of a package that is already canonical, from one reading
    /// of its bytes and without parsing its map; nothing when it is not
    /// canonical (or no level), which the full reading then decides.
    /// With `map_text`, the map entry's bytes (canonical text) go there.
    static std::optional<LevelData> read_canonical(const QString &zip_path, const QByteArray &zip_bytes,
                                                   QByteArray *map_text = nullptr);
    /// Where a scan takes the levels' pictures from; without, it draws none.
    void set_pictures(std::shared_ptr<LevelPictures> pictures) { _pictures = std::move(pictures); }
    const std::shared_ptr<LevelPictures> &pictures() const { return _pictures; }

    // Names
    // Every name and title is first put in NFC and loses the characters no
    // name may hold (TextRules::is_unsafe: controls, line separators,
    // bidirectional controls): a NUL would cut the path short in every
    // system call, the others make a name print differently from what it is.
    /// A typed name without surrounding whitespace and forbidden characters.
    static QString _clean_name(const QString &name);
    /// What a typed name becomes, and why it differs from what was typed.
    struct TypedName
    {
        QString name;       ///< cleaned, then cut to NAME_MAX_LEN at a whole character
        QStringList removed; ///< the characters cleaning took out, each once, as shown to the user
        bool shortened = false; ///< the cleaned name was longer than NAME_MAX_LEN
    };
    static TypedName take_typed_name(const QString &typed);
    /// Not empty, at most NAME_MAX_LEN UTF-16 units, not only dots, not a
    /// reserved name, and already clean (no forbidden or unsafe character).
    static bool validate_project_name(const QString &name);
    /// The folder name of a downloaded title: forbidden characters become
    /// "_", cut to NAME_MAX_LEN at a whole character, FALLBACK_FOLDER when
    /// nothing (or only dots) is left.
    static QString _safe_folder_name(const QString &title);
    /// Whether projects/ holds an entry that is `name` up to letter case and
    /// composition, other than `except` (a level's own folder).
    bool _folder_taken(const QString &name, const QString &except = {}) const;
    /// A folder name as two names that are one folder on some system
    /// compare: composed and case-folded.
    static QString folded(const QString &name);
    static QSet<QString> folded_names(const QStringList &names);

    // Creation
    /// The level data of a new level called `level_name` in its new folder
    /// (made with its parents): default settings, map_default_row empty
    /// rows. Nothing when the name is invalid or taken (in any letter case).
    /// With `taken` (the folded names of projects/ the caller keeps), only
    /// the one name is looked up on the disk, not the whole folder.
    std::optional<LevelData> create(const QString &level_name, const QSet<QString> *taken = nullptr) const;
    /// Writes the origin mark; logs "无法写入来源标记: " and the folder on failure.
    bool mark_origin(const QString &folder, const QString &origin) const;

    // Renaming
    struct RenameResult
    {
        enum class Status {
            same_name,         ///< nothing to do
            invalid_name,      ///< the new name is not a valid name
            name_taken,        ///< a folder of the new name exists
            parent_unreadable, ///< logged "无法打开父目录: "
            rename_failed,     ///< logged "重命名文件夹失败: " with error_code
            level_incomplete,  ///< moved, but the level has no map; logged "项目缺失: "
            renamed,
        };
        Status status = Status::same_name;
        QString path;       ///< the new folder once it moved
        int error_code = 0; ///< errno of a failed rename
        bool moved() const { return status == Status::level_incomplete || status == Status::renamed; }
    };
    /// Moves the folder of `level` (now shown as `current_name`) to
    /// `projects/<level_name>`; the origin mark, music and package move with it.
    RenameResult rename(const LevelData &level, const QString &current_name, const QString &level_name,
                        const QSet<QString> *taken = nullptr) const;

    // Import
    /// Puts a downloaded package into a new folder named after `title`
    /// ("_2", "_3" … while taken) and gives its package path. The download
    /// is moved when it can be; otherwise it is copied and stays where it
    /// was. Nothing when it can be neither ("无法读取下载的关卡文件",
    /// "无法写入项目文件" logged, the new folder removed).
    std::optional<QString> take_download(const QString &zip_path, const QString &title,
                                         const QSet<QString> *taken = nullptr) const;
    /// The package taken in is no level: logs "导入失败：关卡文件格式不对" and
    /// removes its folder with everything in it.
    void drop_import(const QString &package_path) const;
    struct ImportResult
    {
        enum class Status { imported, no_room, not_a_level };
        Status status = Status::no_room;
        LevelData level; ///< the level as it now lies in its folder, when imported
    };
    /// The whole import of a download, made to run off the interface thread:
    /// take_download, a bounded read, a canonical rewrite when the package
    /// needs one (with its fsync), the origin mark "down" and, when given,
    /// the site's number of the level (LevelPackage::write_site_id).
    ImportResult import_download(const QString &zip_path, const QString &title, const QSet<QString> &taken,
                                 qint64 site_id = 0) const;
    /// Tests replace the move to see the copy at work.
    void set_move_step(MoveStep step) { _move = std::move(step); }

private:
    /// _folder_taken, or with `taken` the set and one look at the disk.
    bool _name_taken(const QString &name, const QString &except, const QSet<QString> *taken) const;

    QString _projects_dir;
    MoveStep _move;
    std::shared_ptr<LevelPictures> _pictures;
};
