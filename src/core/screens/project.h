#pragma once

#include "level/level_data.h"
#include "level/level_pictures.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class MusicPlayer;

/// One level's card in the level list, on top of the level's data: the
/// name and summary line it shows, its menu, the buttons that hand the
/// level to the editor or play mode, and the level's music player. The
/// level data itself (LevelData) is shared with the editor and play mode.
class Project : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString level_name READ level_name WRITE set_level_name NOTIFY level_name_changed)
    Q_PROPERTY(QString path READ path WRITE set_path NOTIFY path_changed)
    Q_PROPERTY(QString map READ map WRITE set_map NOTIFY map_changed)
    Q_PROPERTY(QVariantMap info READ info WRITE set_info NOTIFY info_changed)
    Q_PROPERTY(QVariantList events READ events WRITE set_events NOTIFY events_changed)
    Q_PROPERTY(int row_count READ row_count NOTIFY row_count_changed)
    Q_PROPERTY(QString origin READ origin WRITE set_origin NOTIFY origin_changed)
    Q_PROPERTY(QString meta_text READ meta_text NOTIFY meta_text_changed)
    Q_PROPERTY(MusicPlayer *music_player READ music_player CONSTANT)
    Q_PROPERTY(bool menu_visible READ menu_visible NOTIFY menu_visible_changed)
    Q_PROPERTY(QString picture READ picture NOTIFY picture_changed)
    Q_PROPERTY(QString detail_text READ detail_text NOTIFY detail_text_changed)
    Q_PROPERTY(QString picture_name READ picture_name NOTIFY detail_text_changed)
public:
    /// The music file, relative to the project folder.
    static const QString music_path;

    explicit Project(QObject *parent = nullptr);
    explicit Project(LevelData level, QObject *parent = nullptr);

    /// The level behind the card. The editor changes it in place and then
    /// asks the card for update_meta() and update_file(). A card from a scan
    /// holds only its folder, settings and origin until load_content().
    const LevelData &level() const { return _level; }
    LevelData &level() { return _level; }

    /// Whether the map and the events are in memory. A list of 2,000 cards
    /// holds only what the cards show; a level's map and events are read
    /// when it is opened, renamed or saved.
    bool content_loaded() const { return _content_loaded; }
    /// Forgets the map and the events until load_content() reads them again.
    void drop_content();
    /// The map and events of `read` (the same level read elsewhere, say on
    /// another thread) become the card's content, as load_content() would.
    void take_content(const LevelData &read);
    /// Reads the map and the events from the package when they are not in
    /// memory; the settings, folder and origin held stay. False (and
    /// nothing changed) when the package no longer reads as a level.
    bool load_content();

    QString level_name() const { return _level_name; }
    void set_level_name(const QString &name);
    QString path() const { return _level.path; }
    void set_path(const QString &path);
    /// The map in its stored (canonical) form; a text set here is read at
    /// once by the map rule.
    QString map() const { return _level.map.text(); }
    void set_map(const QString &map);
    void set_level_map(const LevelMap &map);
    /// The settings as a record of the four keys; a record set here is
    /// normalised at once.
    QVariantMap info() const { return _level.settings.to_json().toVariantMap(); }
    void set_info(const QVariantMap &info);
    void set_settings(const LevelSettings &settings);
    /// The event records as stored.
    QVariantList events() const;
    void set_events(const QVariantList &events);
    int row_count() const { return _row_count; }
    QString origin() const { return _level.origin; }
    void set_origin(const QString &origin);
    /// Made when first read: a list of thousands of cards composes only
    /// the lines of the cards on screen.
    QString meta_text() const;
    MusicPlayer *music_player() const { return _music_player; }

    /// The picture of the level's track (LevelPicture) as an image address;
    /// "" until it is drawn.
    QString picture() const { return LevelPictures::data_url(_level.picture); }
    /// The level's length: its rows and the seconds they take at its speed
    /// ("1200 行 · 171 秒"); "" while unknown.
    QString length_text() const;
    /// When the package was last written, in the local time ("最后修改 2026-12-30").
    QString changed_text() const;
    /// The two above joined, as the card's last line shows them.
    QString detail_text() const;
    /// What a screen reader calls the picture, in the language in force.
    QString picture_name() const;
    /// Where the card's picture comes from; with none it shows none. A card
    /// whose map is in memory and has no picture yet gets one at once.
    void set_pictures(std::shared_ptr<LevelPictures> pictures);
    /// Draws the picture again from the map in memory (after a save).
    void redraw_picture();

    /// A file size for the card: "1.5 MB", "12 KB", "800 B".
    static QString size_text(qint64 bytes);

    /// Re-announces the name so the card shows it.
    void update_level_name();
    /// Rebuilds the card's summary line (speed, music, origin, size).
    void update_meta();
    /// Size of the package, 0 when it is missing or unreadable: as of its
    /// last reading or saving when known, else from the disk.
    qint64 zip_size() const { return _level.package_size >= 0 ? _level.package_size : _level.zip_size(); }

    /// Saves the package and loads the music into the player
    /// (LevelData::update_file), then refreshes the summary line. True when
    /// data.zip now holds the new content. A card whose content cannot be
    /// read back writes nothing: an empty map must never replace a level.
    bool update_file();
    /// The map's rows for play mode; row_count becomes the last row holding
    /// anything but empty cells.
    const LevelMap &get_grids_info();
    /// Leaves `<path>/music` existing and empty.
    bool reset_music_dir() { return _level.reset_music_dir(); }
    /// Makes `source` the level's music; works also when it already is.
    bool load_music(const QString &source_music_path) { return _level.load_music(source_music_path); }

    // The card menu (rename, upload, remove), shown centred on the screen.
    bool menu_visible() const { return _menu_visible; }
    Q_INVOKABLE void open_menu();
    Q_INVOKABLE void hide_menu();
    /// "上线到网站": needs a site account; the upload dialog comes with the
    /// online service.
    Q_INVOKABLE void upload_pressed();

    Q_INVOKABLE void edit_pressed() { emit enter_editor(this); }
    Q_INVOKABLE void play_pressed() { emit enter_play(this); }
    Q_INVOKABLE void remove_pressed();
    Q_INVOKABLE void set_name_pressed();

signals:
    void enter_editor(Project *sender);
    void enter_play(Project *sender);
    void remove(Project *sender);
    void set_name(Project *sender);

    void level_name_changed();
    void path_changed();
    void map_changed();
    void info_changed();
    void events_changed();
    void row_count_changed();
    void origin_changed();
    void meta_text_changed();
    void menu_visible_changed();
    void picture_changed();
    void detail_text_changed();
    void upload_requested(Project *sender);

private:
    void _set_row_count(int count);
    QString _compose_meta() const;

    QString _level_name;
    LevelData _level;
    int _row_count = 0;
    mutable QString _meta_text;
    mutable bool _meta_stale = true; ///< not composed since the last update_meta
    MusicPlayer *_music_player = nullptr;
    bool _menu_visible = false;
    bool _content_loaded = true;
    std::shared_ptr<LevelPictures> _pictures;
};
