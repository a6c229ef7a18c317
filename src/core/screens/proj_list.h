#pragma once

#include "level/level_library.h"
#include "level/level_trash.h"
#include "screens/card_list_model.h"
#include "screens/phrase.h"
#include "screens/screen_layer.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class AppContext;
class Project;
class QThread;


/// The level list screen: the levels on this machine as cards in two tabs
/// (made here, downloaded), the name dialog, the account line and the
/// online panel. What happens to folders and packages when a level is
/// scanned, created, renamed or imported is the LevelLibrary's.
class ProjList : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(bool is_open_proj READ is_open_proj WRITE set_is_open_proj NOTIFY is_open_proj_changed)
    Q_PROPERTY(QString current_tab READ current_tab NOTIFY grid_changed)
    Q_PROPERTY(QList<QObject *> visible_cards READ visible_cards NOTIFY grid_changed)
    /// The same cards as a list model that changes by the rows that changed.
    Q_PROPERTY(CardListModel *cards READ cards NOTIFY grid_changed)
    /// Each tab's cards, both kept up to date, so a switch of tabs changes
    /// no rows: the view of each tab keeps its cards.
    Q_PROPERTY(CardListModel *mine_cards READ mine_cards CONSTANT)
    Q_PROPERTY(CardListModel *down_cards READ down_cards CONSTANT)
    Q_PROPERTY(bool has_visible_cards READ has_visible_cards NOTIFY grid_changed)
    Q_PROPERTY(QString account_line READ account_line NOTIFY account_line_changed)
    Q_PROPERTY(QString bg_source READ bg_source NOTIFY bg_source_changed)
    Q_PROPERTY(bool name_dialog_open READ name_dialog_open NOTIFY name_dialog_changed)
    Q_PROPERTY(QString name_dialog_title READ name_dialog_title NOTIFY name_dialog_changed)
    Q_PROPERTY(QString name_dialog_initial READ name_dialog_initial NOTIFY name_dialog_changed)
    Q_PROPERTY(int name_dialog_serial READ name_dialog_serial NOTIFY name_dialog_serial_changed)
    Q_PROPERTY(QString name_hint READ name_hint NOTIFY name_dialog_changed)
    Q_PROPERTY(QObject *online_panel READ online_panel NOTIFY online_panel_changed)
    /// The upload dialog of the card whose "上线到网站" opened it, while it is open.
    Q_PROPERTY(QObject *upload_dialog READ upload_dialog NOTIFY upload_dialog_changed)
    Q_PROPERTY(int name_max_len READ name_max_len CONSTANT)
    /// How many characters the name dialog's field takes: more than a name
    /// holds, so a longer one is shortened with a note, never cut unseen.
    Q_PROPERTY(int name_input_max_len READ name_input_max_len CONSTANT)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanning_changed)
    /// What the name dialog will make of the text typed so far: the
    /// characters it leaves out, or that it shortens the name; "" when the
    /// text is taken as it is.
    Q_PROPERTY(QString name_note READ name_note NOTIFY name_note_changed)
    /// The confirmation a card's "删除关卡" opens, naming the level.
    Q_PROPERTY(bool remove_dialog_open READ remove_dialog_open NOTIFY remove_dialog_changed)
    Q_PROPERTY(QString remove_dialog_title READ remove_dialog_title NOTIFY remove_dialog_changed)
    Q_PROPERTY(QString remove_dialog_text READ remove_dialog_text NOTIFY remove_dialog_changed)
    /// "已删除「…」" while the last removed level can still be brought back.
    Q_PROPERTY(QString undo_notice READ undo_notice NOTIFY undo_notice_changed)
public:
    /// How long the undo notice stays after a level was removed.
    static constexpr int UNDO_MS = 8000;

    /// The levels of `context`'s data folder; its online panel and upload
    /// dialogs are given the same context.
    explicit ProjList(AppContext &context, QObject *parent = nullptr);
    ~ProjList() override;

    /// The item table the cards' pictures are drawn with; the next scan
    /// and every card from then on draw with it.
    void set_item_table(const QVariantMap &table);
    const std::shared_ptr<LevelPictures> &pictures() const { return _library.pictures(); }

    bool is_open_proj() const { return _is_open_proj; }
    /// True hides the list; false raises `to_proj_list` and enters the list.
    Q_INVOKABLE void set_is_open_proj(bool open);

    const QList<Project *> &proj_list() const { return _proj_list; }
    QString current_tab() const { return _current_tab; }
    QList<QObject *> visible_cards() const { return _tab_model().cards(); }
    bool has_visible_cards() const { return !_tab_model().cards().isEmpty(); }
    /// The cards of the tab in front.
    CardListModel *cards() { return &_tab_model(); }
    CardListModel *mine_cards() { return &_mine_cards; }
    CardListModel *down_cards() { return &_down_cards; }
    QString account_line() const { return _account_line; }
    QString bg_source() const { return _bg_source; }
    bool name_dialog_open() const { return _name_dialog_open; }
    QString name_dialog_title() const { return _name_dialog_title; }
    QString name_dialog_initial() const { return _name_dialog_initial; }
    int name_dialog_serial() const { return _name_dialog_serial; }
    QString name_hint() const { return _name_hint; }
    QObject *online_panel() const { return _online_panel; }
    QObject *upload_dialog() const { return _upload_dialog; }
    /// How many characters the name dialog's input holds.
    int name_max_len() const { return LevelLibrary::NAME_MAX_LEN; }
    int name_input_max_len() const { return 4 * LevelLibrary::NAME_MAX_LEN; }
    /// True from the start of a scan that rebuilds the cards until its
    /// cards are all in the list (`scan_finished`).
    bool scanning() const { return _scan_running; }
    QString name_note() const { return _name_note.text(); }
    bool remove_dialog_open() const { return !_remove_asked.isNull(); }
    QString remove_dialog_title() const;
    QString remove_dialog_text() const;
    QString undo_notice() const;
    /// The trash the list's removed levels go to (`trash/` of the data folder).
    LevelTrash trash() const;

    // Screen operations
    void _on_game_start();
    Q_INVOKABLE void enter_proj_list();
    Q_INVOKABLE void refresh_lang();
    Q_INVOKABLE void back() { emit return_to_start_intf(); }
    Q_INVOKABLE void select_tab(const QString &tab);
    Q_INVOKABLE void open_online_panel();
    /// Opens the online panel on the card of level `level_id` alone.
    void open_online_level(qint64 level_id);
    void refresh_grid();
    void refresh_account_line();
    /// Takes up the chosen background picture; a choice whose picture does
    /// not load leaves the shown one in place.
    Q_INVOKABLE void refresh_bg();

    // Cards
    /// A package as a new card whose package was just rewritten in its
    /// canonical form; none when it is no level.
    Project *path_to_project(const QString &zip_path);
    void add_project(Project *project);

    // Creation, renaming and import
    Q_INVOKABLE void _open_name_dialog(QObject *project);
    Q_INVOKABLE void _close_name_dialog();
    Q_INVOKABLE void _on_name_confirm(const QString &input);
    /// The name dialog's text changed: the note follows it.
    Q_INVOKABLE void _on_name_edited(const QString &input);
    void _create_project(const QString &level_name);
    void _rename_project(Project *project, const QString &level_name);
    Q_INVOKABLE void _on_online_import(const QString &zip_path, const QString &title, qint64 site_id = 0);
    /// Downloads still being moved into the library (off the interface thread).
    bool imports_running() const { return _imports_running > 0; }
    void _import_done(const QString &zip_path, LevelLibrary::ImportResult imported);

    // Removal
    /// The confirmation's "删除": the level goes to the trash, the undo notice shows.
    Q_INVOKABLE void _confirm_remove();
    Q_INVOKABLE void _cancel_remove();
    /// The undo notice's "撤销": the level comes back as it was, in its place.
    Q_INVOKABLE void undo_remove();
    /// The undo notice goes; the removed level stays in the trash until it is emptied.
    Q_INVOKABLE void _forget_removed();

signals:
    void return_to_start_intf();
    void open_editor(QObject *project);
    void open_play(QObject *project);
    void to_proj_list();
    void _has_project_remove();
    void is_open_proj_changed();
    void grid_changed();
    void account_line_changed();
    void bg_source_changed();
    void name_dialog_changed();
    void name_dialog_serial_changed();
    void online_panel_changed();
    void upload_dialog_changed();
    void scanning_changed();
    void name_note_changed();
    void remove_dialog_changed();
    void undo_notice_changed();
    /// A scan has settled: its cards are in the list, or the folder names
    /// were unchanged and the cards were kept.
    void scan_finished();

private:
    void _scan();
    void _start_scan_thread();
    void _on_scan_done(LevelLibrary::ScanResult result);
    void _take_scanned(int serial, QList<LevelData> levels);
    void _place(const QList<Project *> &cards);
    void _move_to_place(Project *project);
    qsizetype _sorted_position(const Project *project) const;
    int _row_in_tab(const Project *project) const;
    /// The model of the tab a card belongs to, and that of the tab in front.
    CardListModel &_model_of(const Project *project);
    const CardListModel &_tab_model() const;
    CardListModel &_tab_model();
    void _connect_card(Project *project);
    void _refresh_opened();
    void _hand_over_scanned();
    void _set_scan_running(bool running);
    void _note_folder_added(const QString &folder_path);
    void _note_folder_removed(const QString &folder_path);
    void _discard_cards();
    void _refresh_tabs(const QString &tab);
    void _show_card(Project *project);
    void _set_hint(const QString &hint);
    void _set_name_note(const Phrase &note);
    void _on_enter_editor(Project *project);
    void _on_enter_play(Project *project);
    void _on_remove(Project *project);
    void _on_set_name(Project *project);
    void _on_online_panel_closed();
    void _on_upload_requested(Project *project);

    AppContext &_context;
    LevelLibrary _library;
    bool _is_open_proj = false;
    QList<Project *> _proj_list;
    CardListModel _mine_cards;
    CardListModel _down_cards;
    QString _current_tab;
    QString _scan_signature;
    QStringList _scan_names; ///< the folder names behind _scan_signature
    bool _scan_running = false;
    int _scan_serial = 0; ///< a scan's results count only while it is the latest
    std::shared_ptr<std::atomic<bool>> _scan_cancel;
    QList<QThread *> _scan_threads; ///< scans and imports, waited for on destruction
    /// Imports run one at a time, in the order asked for: the next one must
    /// see the folder the last one made.
    struct ImportQueue
    {
        std::mutex lock;
        std::condition_variable turn;
        quint64 next_ticket = 0; ///< handed out on the interface thread only
        quint64 serving = 0;
    };
    std::shared_ptr<ImportQueue> _import_queue = std::make_shared<ImportQueue>();
    int _imports_running = 0;
    QList<LevelData> _scanned; ///< read, waiting to become cards
    qsizetype _scanned_next = 0;
    bool _scan_read_all = false; ///< the scan thread has sent its last levels
    QSet<QString> _made_while_scanning; ///< folders of levels made or imported during a scan
    QSet<QString> _folded_names; ///< _scan_names as compared for a new name
    QPointer<Project> _opened; ///< the card last handed to the editor or play mode
    QString _account_line;
    QString _bg_source;
    bool _name_dialog_open = false;
    QString _name_dialog_title;
    QString _name_dialog_initial;
    int _name_dialog_serial = 0;
    QString _name_hint;
    QPointer<Project> _name_dialog_project;
    Phrase _name_note;
    QPointer<Project> _remove_asked;
    struct Removed
    {
        Project *project = nullptr; ///< kept, unlisted, to come back exactly
        LevelTrash::Entry entry;
        qsizetype index = 0; ///< its place in the list
    };
    std::optional<Removed> _removed;
    QTimer _undo_timer;
    bool _trash_emptied = false; ///< by the first scan of this run
    QTimer _trash_timer;
    QPointer<QObject> _online_panel;
    QPointer<QObject> _upload_dialog;
};
