#pragma once

#include <QImage>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "format/safe_save.h"
#include "format/track_geometry.h"
#include "prefs/global_data_notifier.h"

Q_DECLARE_LOGGING_CATEGORY(lc_global)

/// Process-wide constants, interface preferences, the site account and the
/// download record, with the two folder utilities. Never instantiated; its
/// `notifier()` tells the screens when a preference, the account or the
/// download record changed.
class GlobalData
{
public:
    GlobalData() = delete;

    // Constants
    static constexpr int map_default_row = TrackGeometry::DEFAULT_ROWS;
    static constexpr int grid_side_len = TrackGeometry::CELL_SIZE;
    static constexpr double floor_thickness = TrackGeometry::FLOOR_THICKNESS;
    static constexpr int player_jump_len = TrackGeometry::JUMP_LENGTH;
    static constexpr double player_jump_height = TrackGeometry::JUMP_HEIGHT;
    static const QString version;
    static const QString DEFAULT_SITE;

    // Site address (a setting); the API base is the address followed by "/api".
    static QString official_website;
    static QString api_base;
    static void set_site(const QString &site_url);
    static QString site_host();

    // Account state
    static QString token;
    static QString account_name;

    // Interface preferences
    static bool ui_glass;
    static QString ui_bg;
    static QString lang;
    static bool fx_blur;
    static bool experimental_new_editor;
    static int editor_beat_rows;
    static bool play_checkpoints;

    // Download record: level id (decimal text) -> local path of its ZIP.
    static QVariantMap downloaded_levels;

    // The user data folder (set once at start-up, `--data-dir` or the default).
    static void set_data_dir(const QString &dir);
    static QString data_dir();
    static QString user_path(const QString &relative);
    static QString projects_dir();

    /// Puts every field back to its initial value (start of a run, tests).
    static void reset_to_defaults();

    /// Raises the change signals: the loads, saves and reset below call it;
    /// code that changes a field without saving it calls it itself.
    static GlobalDataNotifier *notifier();
    static void announce_changes();

    // Every save rewrites its whole file through SafeSave and returns what
    // happened; a failure is also logged (never with the token in it).
    static void load_ui_prefs();
    static SaveResult save_ui_prefs();
    /// Whether the interface preferences hold a language (one the user chose).
    static bool lang_chosen();
    static void load_account();
    static SaveResult save_account(const QString &new_token, const QString &name);
    /// Saves an empty account and removes every other copy of the token in
    /// the data folder (temporary files interrupted saves left behind).
    static SaveResult clear_account();
    /// Removes what interrupted saves left in the data folder: preference
    /// temps and scratch folders, and level folders' temps. Only the holder
    /// of the data folder's lock may call it (start-up does).
    static void remove_leftovers();
    static bool has_account();
    static void load_downloads();
    static SaveResult save_downloads();
    static bool is_downloaded(qint64 level_id);
    static SaveResult mark_downloaded(qint64 level_id, const QString &local_path);

    static QString bg_path();
    static QImage bg_texture();

    static QStringList filter_files_in_directory(const QString &path, const QString &rule);
    static bool delete_folder_recursive(const QString &path);

private:
    static QString s_data_dir;
};
