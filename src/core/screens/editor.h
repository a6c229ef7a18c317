#pragma once

#include "editor/editor_document.h"
#include "editor/editor_view_state.h"
#include "screens/editor_music.h"
#include "screens/project.h"
#include "screens/screen_layer.h"
#include "screens/text_clipboard.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <optional>

class AppContext;
class ClearCheckPanel;
class MessageBox;
class ProjList;
class UiPrefs;

/// The level editor screen: opens a level from its card, shows the grid
/// and the palette, places what the palette selects on the cells pressed
/// or dragged over, undoes and redoes, saves (by hand, every minute when
/// something changed, on leaving and before the program quits), and holds
/// the settings popup and the events column. The rules on the level itself
/// are the EditorDocument's; this object adds the screen's state, its texts
/// and its messages.
class Editor : public ScreenLayer
{
    Q_OBJECT
    Q_MOC_INCLUDE("screens/clear_check_panel.h")
    Q_PROPERTY(CellModel *cells READ cells CONSTANT)
    Q_PROPERTY(EditorMusic *music READ music CONSTANT)
    Q_PROPERTY(QString level_name READ level_name NOTIFY level_changed)
    Q_PROPERTY(QVariantList floor_options READ floor_options NOTIFY options_changed)
    Q_PROPERTY(QVariantList obstacle_options READ obstacle_options NOTIFY options_changed)
    Q_PROPERTY(int selected_option_type READ selected_option_type NOTIFY selection_changed)
    Q_PROPERTY(QString selected_option_info READ selected_option_info NOTIFY selection_changed)
    Q_PROPERTY(QString selected_key READ selected_key NOTIFY selection_changed)
    Q_PROPERTY(bool dirty READ dirty NOTIFY dirty_changed)
    Q_PROPERTY(bool can_undo READ can_undo NOTIFY history_changed)
    Q_PROPERTY(bool can_redo READ can_redo NOTIFY history_changed)
    Q_PROPERTY(bool glass_layout READ glass_layout NOTIFY glass_layout_changed)
    Q_PROPERTY(bool settings_visible READ settings_visible NOTIFY popups_changed)
    Q_PROPERTY(bool music_dialog_visible READ music_dialog_visible NOTIFY popups_changed)
    Q_PROPERTY(double speed_value READ speed_value NOTIFY speed_changed)
    Q_PROPERTY(double min_speed_value READ min_speed_value CONSTANT)
    Q_PROPERTY(double max_speed_value READ max_speed_value CONSTANT)
    Q_PROPERTY(QString music_caption READ music_caption NOTIFY music_changed)
    Q_PROPERTY(bool new_editor READ new_editor NOTIFY prefs_changed)
    Q_PROPERTY(int beat_rows READ beat_rows NOTIFY prefs_changed)
    Q_PROPERTY(QStringList event_lines READ event_lines NOTIFY events_changed)
    /// The "bg" picker's colours: maps of `code` and `name` (a key of the
    /// translation table, shown through I18n).
    Q_PROPERTY(QVariantList bg_swatches READ bg_swatches CONSTANT)
    Q_PROPERTY(int row_total READ row_total NOTIFY rows_changed)
    Q_PROPERTY(QString rows_caption READ rows_caption NOTIFY rows_changed)
    Q_PROPERTY(int scroll_step READ scroll_step NOTIFY scroll_changed)
    Q_PROPERTY(int cursor_row READ cursor_row NOTIFY area_changed)
    Q_PROPERTY(int cursor_lane READ cursor_lane NOTIFY area_changed)
    Q_PROPERTY(bool has_area READ has_area NOTIFY area_changed)
    Q_PROPERTY(int area_row READ area_row NOTIFY area_changed)
    Q_PROPERTY(int area_rows READ area_rows NOTIFY area_changed)
    Q_PROPERTY(int area_lane READ area_lane NOTIFY area_changed)
    Q_PROPERTY(int area_lanes READ area_lanes NOTIFY area_changed)
    Q_PROPERTY(QString area_caption READ area_caption NOTIFY area_changed)
    Q_PROPERTY(ClearCheckPanel *clear_check READ clear_check CONSTANT)
    /// The zoom and the overview strip's picture.
    Q_PROPERTY(EditorViewState *view READ view CONSTANT)
public:
    /// Seconds between autosaves.
    static constexpr int AUTOSAVE_MS = 60'000;
    /// Pixels the held scroll buttons move the grid per frame.
    static constexpr int SCROLL_STEP = 20;

    /// Keeps its layout and beat-grid choices in `context`'s preferences,
    /// saves new levels in its data folder and reports in its message box.
    Editor(AppContext &context, ProjList *proj_list, const QVariantMap *table, QObject *parent = nullptr);

    EditorDocument *document() { return &_doc; }
    /// "检查关卡": the clear check of the level as it stands.
    ClearCheckPanel *clear_check() const { return _clear_check; }
    EditorMusic *music() { return &_music; }
    /// "对齐节拍": the speed fitted to the music's beats, a beat every
    /// fit_rows_per_beat() rows (the beat grid's rows, else DEFAULT_FIT_ROWS).
    Q_INVOKABLE void _on_fit_to_beats_pressed();
    static constexpr int DEFAULT_FIT_ROWS = 4;
    int fit_rows_per_beat() const;
    CellModel *cells() { return _doc.cells(); }
    EditorViewState *view() { return &_view; }
    OverviewImage *overview() { return _view.overview(); }
    const CellModel *cells() const { return _doc.cells(); }
    Project *current_project() const { return _current_project; }
    QString level_name() const;
    QVariantList floor_options() const;
    QVariantList obstacle_options() const;
    int selected_option_type() const { return _selected_option_type; }
    QString selected_option_info() const { return _selected_option_info; }
    QString selected_key() const { return _selected_key; }
    bool dirty() const { return _doc.dirty(); }
    bool can_undo() const { return _doc.can_undo(); }
    bool can_redo() const { return _doc.can_redo(); }
    bool glass_layout() const { return _glass_layout; }
    bool settings_visible() const { return _settings_visible; }
    bool music_dialog_visible() const { return _music_dialog_visible; }
    double speed_value() const;
    /// The control's range in cells per second: the speeds play moves at.
    static constexpr double MIN_SPEED_VALUE = 0.01;
    static double min_speed_value() { return MIN_SPEED_VALUE; }
    static double max_speed_value();
    QString music_caption() const;
    bool new_editor() const;
    int beat_rows() const;
    QStringList event_lines() const;
    int row_total() const { return int(_doc.cells()->map().size()); }
    QString rows_caption() const;
    int scroll_step() const;
    bool is_mouse_pressed() const { return _is_mouse_pressed; }
    int cursor_row() const { return int(_cursor_row); }
    int cursor_lane() const { return _cursor_lane; }
    const EditorDocument::Area &area() const { return _area; }
    bool has_area() const { return !_area.is_empty(); }
    int area_row() const { return int(_area.row); }
    int area_rows() const { return int(_area.rows); }
    int area_lane() const { return _area.lane; }
    int area_lanes() const { return _area.lanes; }
    /// "12 行 × 3 道" in the language in force; empty without an area.
    QString area_caption() const;
    /// Where copies go and pastes come from; the system clipboard unless a
    /// test gives another (the editor does not own it).
    void set_clipboard(TextClipboard *clipboard) { _clipboard = clipboard ? clipboard : &_own_clipboard; }

    /// Where the palette icons are listed from (the packaged folders unless
    /// a test points elsewhere).
    void set_icon_folders(const QString &floor_dir, const QString &obstacle_dir);

    /// Start-up: the glass layout when the preference is on, the palette,
    /// the autosave timer.
    void _build_screen();

    // Opening (the level list's open_editor)
    Q_INVOKABLE void _on_open_editor(QObject *project);
    QString checking_project(Project *project);
    void display_map();
    void prepare_option();
    void _clean();
    void _on_error(const QString &text);
    void _on_game_start();

    // Palette, cells, pointer
    Q_INVOKABLE void _on_option_pressed(bool is_floor, int index);
    /// A press on the cell at this position of the grid's model.
    Q_INVOKABLE void _on_cell_pressed(int position);
    /// Any left button event, wherever it lands: a press begins a stroke,
    /// the release ends it, and what the stroke painted is one undo step.
    Q_INVOKABLE void pointer_button(bool pressed);
    /// The pointer moved over the cell at this position (-1: no cell).
    Q_INVOKABLE void pointer_over(int position);
    Q_INVOKABLE void _on_up_button_down() { _set_scroll(_map_up_moving, true); }
    Q_INVOKABLE void _on_up_button_up() { _set_scroll(_map_up_moving, false); }
    Q_INVOKABLE void _on_down_button_down() { _set_scroll(_map_down_moving, true); }
    Q_INVOKABLE void _on_down_button_up() { _set_scroll(_map_down_moving, false); }

    // History and saving
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    /// The shortcuts; true when the key acted (the caller then consumes it).
    Q_INVOKABLE bool handle_key(int key, int modifiers, bool auto_repeat);
    /// False when the write failed; the failure is shown even when silent.
    Q_INVOKABLE bool _on_save_pressed(bool silent = false);
    void _autosave();
    Q_INVOKABLE void _on_exit_pressed();
    /// "从这里试玩": the level as it stands, saved or not, goes to play mode
    /// with the ball on the row of the grid cell at `position` (the lowest
    /// row in view); the editor waits hidden, just as it was, until play
    /// mode hands it back.
    Q_INVOKABLE void play_from_here(int position);
    /// The cells as edited so far, and the level's settings and events.
    const LevelMap &edited_map() const { return _doc.cells()->map(); }
    const LevelData *edited_level() const { return _doc.level(); }
    /// Before the program quits (window closed, the phone's back request):
    /// the same silent save as leaving.
    void _on_about_to_quit();
    void _show_tip(const QString &title, const QString &body);

    // Settings popup
    Q_INVOKABLE void _on_setting();
    Q_INVOKABLE void _on_settings_cancel_pressed();
    Q_INVOKABLE void _on_speed_value_changed(double value);
    void set_music_name(const QString &name);
    Q_INVOKABLE void _on_music_selecter_pressed();
    Q_INVOKABLE void _on_music_dialog_file_selected(const QString &path);
    Q_INVOKABLE void _on_music_dialog_closed();
    Q_INVOKABLE void _on_new_editor_toggled(bool on);
    Q_INVOKABLE void _on_beat_rows_changed(int value);
    Q_INVOKABLE void append_rows();
    // Area tools. The area is a rectangle of rows and lanes between an
    // anchor and the keyboard cursor; each action below is one undo step.
    /// Puts the cursor on the cell at this position of the grid's model
    /// and drops the area; the area's anchor starts there.
    Q_INVOKABLE void set_cursor(int position);
    /// Moves the cursor to this cell, the area spanning from the anchor to it.
    Q_INVOKABLE void extend_area(int position);
    /// Moves the cursor by rows and lanes (clamped to the level); with
    /// `extend` the area spans from the anchor to it, else it goes.
    Q_INVOKABLE void move_cursor(int rows, int lanes, bool extend);
    Q_INVOKABLE void select_all();
    Q_INVOKABLE void clear_area();
    Q_INVOKABLE bool copy_area();
    Q_INVOKABLE bool cut_area();
    /// Pastes the clipboard's rows at the area's lowest row and leftmost
    /// lane, else at the cursor, else at the row of the grid cell at
    /// `view_position` (the lowest in view); the cursor then stands on the
    /// row above the pasted ones, so pasting again continues upwards.
    Q_INVOKABLE bool paste_area(int view_position = -1);
    /// Pastes the clipboard's rows after the last row.
    Q_INVOKABLE bool paste_at_end();
    /// Empties the area's cells (Delete).
    Q_INVOKABLE bool delete_area();
    Q_INVOKABLE bool mirror_area();
    Q_INVOKABLE bool flip_area();
    /// Puts `count` empty rows above the area (or the cursor's row).
    Q_INVOKABLE bool insert_rows(int count);
    /// Removes the rows the area covers, whatever its lanes.
    Q_INVOKABLE bool delete_rows();
    /// Fills the area with the palette choice.
    Q_INVOKABLE bool fill_area();
    /// Empties the cell at this position (right button, Alt+click).
    Q_INVOKABLE bool erase_cell(int position);
    /// Takes the cell's obstacle, or its floor when it has none, into the
    /// palette (middle button, the pick tool).
    Q_INVOKABLE bool pick_cell(int position);
    Q_INVOKABLE void remove_empty_rows();
    /// Ctrl+G's field: puts the cursor on the typed row and brings it into
    /// view; a text that names no row of the level gets a message.
    Q_INVOKABLE bool go_to_row(const QString &text);
    /// Brings a row into view (the overview strip, an event's line).
    Q_INVOKABLE void show_row(int row) { emit row_shown(row); }

    // Glass layout and events
    void _build_glass_layout();
    void _build_event_side();
    Q_INVOKABLE void open_event_panel() { _build_glass_layout(); }
    Q_INVOKABLE void _add_event(const QString &row_text, int type_index, const QString &value_text);
    Q_INVOKABLE void _remove_event(int index);
    /// Changes the event at this place of the list in place (one history
    /// step), after the same checks as an add; a refused edit keeps the old
    /// event, says why and gives false. A type index of -1 keeps the
    /// event's own type.
    Q_INVOKABLE bool _edit_event(int index, const QString &row_text, int type_index, const QString &value_text);
    /// The event at this place of the list for the form: `row`, `type_index`
    /// (-1 for a type the picker lacks) and `value`; null when there is none.
    /// (A var for QML, which reads its members by name.)
    Q_INVOKABLE QVariant event_form(int index) const;
    QVariantList bg_swatches() const;
    /// The place in bg_swatches of the colour a value gives, or -1.
    Q_INVOKABLE int bg_swatch_of(const QString &value) const;
    /// The message of a refused event, in the language shown, or empty
    /// when it may join the level.
    QString _event_problem(const QString &type, const QString &row_text, const QString &value) const;
    /// Brings the row of the event at this place of the list into view.
    Q_INVOKABLE void show_event(int index);
    void _refresh_event_list();

    /// Texts composed here, again in the language now in force.
    void refresh_lang();

signals:
    void error(const QString &text);
    void opened();
    void level_changed();
    void options_changed();
    void selection_changed();
    void dirty_changed();
    void history_changed();
    void glass_layout_changed();
    void popups_changed();
    void speed_changed();
    void music_changed();
    void prefs_changed();
    void events_changed();
    void rows_changed();
    void scroll_changed();
    void area_changed();
    /// The map should bring this row into view.
    void row_shown(int row);
    /// The keys moved the cursor: the map keeps it in view.
    void cursor_moved();
    /// Ctrl+G: the map should put the keys in its row field.
    void go_to_row_asked();
    /// play_from_here: play mode should open the edited level on `row`.
    void play_from_row(int row);

private:
    void _set_scroll(bool &flag, bool on);
    /// The palette entries of one kind: key, icon, name and hint.
    QVariantList _options(bool floor) const;
    /// The overview's event marks and checkpoint lines, from the level.
    void _update_overview_marks();
    /// The area from the anchor to the cursor; with `keep_area` false the
    /// area goes. Both are kept inside the level.
    void _set_area(bool keep_area);
    /// The cells the area tools act on: the area, else the cursor's cell.
    EditorDocument::Area _working_area() const;
    /// Reads the clipboard's rows, telling the user when it holds none.
    std::optional<LevelMap> _clip_rows();
    const PieceTable &_pieces();
    void _set_popups(bool settings, bool music);
    bool _icon_of_code_loads(bool floor, quint32 code) const;
    /// An error text in the language in force, its path or key kept.
    static QString _translated_error(const QString &text);
    /// The music's analysis, listening and fit follow the level.
    void _wire_music();
    void _apply_beat_tint();

    UiPrefs &_prefs;
    MessageBox &_messages;
    ProjList *_proj_list;
    const QVariantMap *_table;
    EditorDocument _doc;
    EditorViewState _view{_doc.cells()};
    EditorMusic _music;
    QPointer<Project> _current_project;
    QTimer _autosave_timer;
    QString _floor_dir;
    QString _obstacle_dir;
    int _selected_option_type = -1;
    QString _selected_option_info;
    QString _selected_key;
    bool _is_mouse_pressed = false;
    bool _map_up_moving = false;
    bool _map_down_moving = false;
    bool _glass_layout = false;
    bool _event_side_built = false;
    bool _settings_visible = false;
    bool _music_dialog_visible = false;
    bool _built = false;
    qsizetype _cursor_row = -1; ///< -1: no cursor yet
    int _cursor_lane = 0;
    qsizetype _anchor_row = 0;
    int _anchor_lane = 0;
    EditorDocument::Area _area;
    /// Where a paste right after a paste goes: above it (may be the row
    /// after the last); -1 once the cursor or the area moved.
    qsizetype _next_paste_row = -1;
    TextClipboard _own_clipboard;
    TextClipboard *_clipboard = &_own_clipboard;
    /// The rows last copied with their text, so pasting them again needs no reading.
    QString _copied_text;
    LevelMap _copied_rows;
    std::optional<PieceTable> _piece_table;
    ClearCheckPanel *_clear_check = nullptr;
};
