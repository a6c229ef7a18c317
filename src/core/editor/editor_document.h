#pragma once

#include "editor/cell_model.h"
#include "editor/editor_history.h"
#include "editor/option.h"
#include "format/level_package.h"
#include "level/level_data.h"
#include "format/piece_table.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

/// The level being edited: its cells (as the grid's model), the undo and
/// redo history, the unsaved-changes flag, the palette, the event list and
/// the save back into the package. The level's settings and events are the
/// very records of the level's LevelData, edited in place; the cells stay
/// here until a save hands the map back.
class EditorDocument : public QObject
{
    Q_OBJECT
public:
    /// Rows a new level has, and how many the row controls add or remove.
    static constexpr int ROW_STEP = 40;
    static constexpr int MAX_BEAT_ROWS = 64;
    /// The palette's file rule: four digits and a dot.
    static inline const QString ICON_RULE = QStringLiteral("^\\d{4}\\.");

    // The opening's error texts.
    static inline const QString HEADER_ERROR = QStringLiteral("关卡信息有误。");
    static inline const QString CONTENT_ERROR = QStringLiteral("无法读取关卡内容。");

    /// A document whose levels without a folder are saved under
    /// `projects_dir` (the data folder's projects/).
    explicit EditorDocument(const QString &projects_dir, QObject *parent = nullptr);

    /// The header rule: exactly the four keys, "speed" a number, "has_tee_box"
    /// a boolean, "music_name" a text. Takes the settings entry as stored
    /// ({"info": {...}}, a flat object, or an array whose first object is one).
    static bool check_header(const QJsonValue &raw_info);
    /// The editor's rule for a map text: lines split at "\n", empty lines
    /// skipped, each line cut at single spaces with the first empty piece
    /// dropped (one trailing or one double space is fine, not both), every
    /// piece a cell code, within LevelMap's limits. Gives the rows, or nothing.
    static std::optional<LevelMap> check_map_text(QStringView text);
    /// Whether a packaged icon file loads as a picture (looked up once per path).
    static bool icon_loads(const QString &path);

    /// Opens `level` (the card's own LevelData, which must outlive the
    /// opening or be closed first): checks its header (the stored one when
    /// given, else the settings held), its cells and their icons. On success
    /// the history is cleared and the flag too, and "" comes back; else the
    /// error text, with no level open afterwards.
    QString open(LevelData *level, const QJsonValue &raw_info, const QVariantMap &table);
    /// Lets the level go (nothing is saved).
    void close();
    bool is_open() const { return _level != nullptr; }
    LevelData *level() const { return _level; }

    CellModel *cells() { return &_cells; }
    const CellModel *cells() const { return &_cells; }
    const EditorHistory &history() const { return _history; }
    bool dirty() const { return _dirty; }
    void set_dirty(bool dirty);

    /// One user action as one undo step: what is placed and what rows are
    /// replaced from begin to end (a stroke from press to release, a paste)
    /// undo and redo together. Outside, each change is a step of its own.
    void begin_step();
    void end_step();
    /// Puts `code` into one half of a cell, recorded for undo. False when
    /// it changes nothing (the cell already holds it) or the cell is not there.
    bool place(qsizetype number, EditorHistory::Field field, quint32 code);
    bool undo();
    bool redo();
    bool can_undo() const { return _history.can_undo(); }
    bool can_redo() const { return _history.can_redo(); }

    // Palette
    /// The icon files of a folder that pass the file rule, ".import" twins
    /// counted once, in name order.
    static QStringList list_icons(const QString &folder);
    /// Builds both option lists from the two folders. The errors, in order
    /// ("地板图标筛选失败", "障碍图标筛选失败", "Texture加载失败: " + path);
    /// the listing goes on past the first two, not past a failed load.
    QStringList prepare_option(const QString &floor_dir, const QString &obstacle_dir, const QString &url_prefix_floor,
                           const QString &url_prefix_obstacle);
    const QList<Option> &floor_options() const { return _floor_options; }
    const QList<Option> &obstacle_options() const { return _obstacle_options; }

    // Rows, each operation one undo step
    /// Whether the events on later rows move with a row operation, and
    /// those on rows it removes go (and come back on undo), or all stay
    /// where they are.
    enum class EventRule { stay, follow };
    /// Adds `rows` empty rows after the last one; how many came.
    int append_rows(int rows = ROW_STEP);
    /// Removes up to `max_rows` rows from the end while they are empty,
    /// keeping at least one; how many went. Events stay on their rows.
    int remove_empty_rows(int max_rows = ROW_STEP);
    /// Puts `rows` in place of `count` rows from `at` (`at` may be the row
    /// count, to append). False when nothing is open, `at` lies outside or
    /// nothing would change.
    bool replace_rows(qsizetype at, qsizetype count, const LevelMap &rows, EventRule events);

    // Areas: a rectangle of rows and lanes. Each operation below is one
    // undo step, made as one row replacement of the rows it covers.
    struct Area
    {
        qsizetype row = 0;  ///< the lowest row
        qsizetype rows = 0; ///< how many rows, upwards
        int lane = 0;       ///< the leftmost lane
        int lanes = 0;      ///< how many lanes, rightwards
        bool is_empty() const { return rows <= 0 || lanes <= 0; }
        friend bool operator==(const Area &, const Area &) = default;
    };
    /// A bad clipboard text: where the first cell that is no cell code is.
    struct ClipCheck
    {
        std::optional<LevelMap> rows; ///< the rows, when every cell is a code
        qsizetype bad_line = -1;      ///< 0-based line of the first bad cell, -1 when none
        QString bad_token;            ///< that cell as written (cut short)
        bool too_large = false;       ///< past the map limits
    };
    /// The area cut to the level (rows that exist, lanes 0 to MapRow::WIDTH).
    Area clamped(const Area &area) const;
    /// The cells of an area, row by row from its lowest, each row its lanes
    /// from the left.
    LevelMap area_rows(const Area &area) const;
    /// The rows as clipboard text: the map's own row form.
    static QString clip_text(const LevelMap &rows);
    /// Reads clipboard text by the rule a package's map is read by (any line
    /// ends, tabs, runs of spaces; within the limits), and takes it only when
    /// every cell is a cell code and there is at least one.
    static ClipCheck check_clip_text(QStringView text);
    /// Puts `rows` with their lowest row on `row` and their first cell on
    /// `lane`; cells past the last lane are left out, rows past the level's
    /// end are added. False when nothing changed.
    bool paste(qsizetype row, int lane, const LevelMap &rows);
    /// Empties every cell of the area.
    bool clear_area(const Area &area);
    /// Puts `code` into one half of every cell of the area.
    bool fill_area(const Area &area, EditorHistory::Field field, quint32 code);
    /// Reverses the lanes of the area, every obstacle turning into its
    /// mirror image by the play table's rule (PieceTable::mirrored_obstacle).
    bool mirror_area(const Area &area, const PieceTable &pieces);
    /// Reverses the order of the area's rows.
    bool flip_area(const Area &area);
    /// Puts `count` empty rows at row `at` (the rows from `at` up move up),
    /// events moving with their rows.
    bool insert_rows(qsizetype at, qsizetype count);
    /// Removes `count` rows from `first`, keeping at least one row; the
    /// events on them go (and come back on undo), later ones move down.
    bool delete_rows(qsizetype first, qsizetype count);

    // Events
    /// Adds {"row", "type", "value"} when `row_text` is a whole number;
    /// types by picker index: 1 "speed", 2 "shake", others "bg". Keeps the
    /// list sorted by row.
    bool add_event(const QString &row_text, int type_index, const QString &value_text);
    bool remove_event(qsizetype index);

    // Speeds
    /// Puts in the level's speed (units per second) and its event list
    /// together, as one undo step: a fit of the speeds to the music. False
    /// when nothing changes.
    bool set_speeds(double speed, const QList<LevelEvent> &events);
    /// The name the list shows for an event type ("事件" for any other).
    /// The type the events form's picker index stands for ("bg", "speed", "shake").
    static QString event_type(int type_index);
    static QString type_name(const QString &type);

    // Saving
    struct SaveOutcome
    {
        LevelPackage::RewriteStatus status = LevelPackage::RewriteStatus::write_failed;
        int error_code = 0;
        QString package_path;
        bool ok() const { return status == LevelPackage::RewriteStatus::ok; }
    };
    /// Writes settings, the map in the editor's form and the events into
    /// the level's package (through data.zip.tmp, replaced in one step).
    /// The unsaved flag is cleared only when the write succeeded.
    SaveOutcome save();
    /// The folder a save writes to; empty when there is none.
    QString target_folder() const;

signals:
    void dirty_changed();
    /// Undo or redo became possible or impossible.
    void history_changed();
    void rows_changed();
    void events_changed();
    /// The level's own speed was set by set_speeds, an undo or a redo.
    void speeds_changed();

private:
    /// Plays a step forward (redo) or backward (undo).
    void _apply(const EditorHistory::Step &step, bool forward);
    void _apply_cells(const QList<EditorHistory::CellChange> &cells, bool forward);
    /// Replaces the rows and moves the events of a row change.
    void _apply_rows(const EditorHistory::RowChange &change, bool forward);
    void _apply_speeds(const EditorHistory::SpeedChange &change, bool forward);
    /// Moves the events of a row change that replaced `gone_rows` rows by
    /// `come_rows`; made for the first time, the events taken off removed
    /// rows are kept in `taken`.
    void _move_events(const EditorHistory::RowChange &change, qsizetype gone_rows, qsizetype come_rows, bool forward,
                      QList<std::pair<qsizetype, LevelEvent>> *taken);
    /// After the history changed: tells when undo or redo became possible
    /// or impossible.
    void _history_moved(bool could_undo, bool could_redo);
    /// The area's cells changed by `change` (called with each row's cells
    /// of the area) and put back as one step.
    template <typename F>
    bool _rewrite_area(const Area &area, F &&change);
    QString _check_icons(const LevelMap &map, const CellModel &icons) const;

    LevelData *_level = nullptr;
    QString _projects_dir;
    CellModel _cells;
    EditorHistory _history;
    bool _dirty = false;
    QList<Option> _floor_options;
    QList<Option> _obstacle_options;
};
