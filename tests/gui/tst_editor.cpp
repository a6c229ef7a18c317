#include "a11y_support.h"
#include "app_suite.h"
#include "screens/app_context.h"
#include "editor/cell_model.h"
#include "format/level_package.h"
#include "gui_support.h"
#include "i18n/translation_walk.h"
#include "media/music_player.h"
#include "prefs/ui_prefs.h"
#include "play/play_controller.h"
#include "screens/editor.h"
#include "screens/main.h"
#include "screens/play_scene.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "test_support.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {
const quint32 FLOOR_0001 = 10000; // "00010000", palette icon 0001
}

/// The editor in the real interface: opened from a card, painted with the
/// pointer, undone, saved with the keyboard, left and opened again; events
/// in the glass layout; the window closed right after an edit.
class TestEditorGui : public AppSuite
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void paint_undo_save_reopen();
    void drag_from_palette_and_scroll_buttons();
    void row_operations_undo();
    void area_tools_save_reopen();
    void glass_layout_events();
    void event_edit_and_colour_picker();
    void close_window_keeps_edit();
    void play_from_here_and_back();
    void overview_zoom_and_rows();
    void screenshots();

private:
    void start(bool glass_editor = false);
    void open_list();
    void add_level(const QString &name);
    void open_editor();
    QPointF cell_centre(int position);
    QQuickItem *grid() { return find_item(w(), u"Grid"_s); }
    Editor *editor() const { return _ui->main->editor(); }
    void shot(const QString &name);
    /// A long level of pieces and events, as the list's first card.
    void fill_long_level(int rows);
    /// The grid's rows in view as the map reports them.
    int view_row(const char *which);
};

void TestEditorGui::initTestCase()
{
    // The undo and redo buttons are read as a screen reader reads them.
    a11y_activate();
    begin_suite();
}

void TestEditorGui::init()
{
    new_data();
}

void TestEditorGui::cleanup()
{
    end_function();
}

void TestEditorGui::start(bool glass_editor)
{
    if (glass_editor) {
        QVERIFY(UiPrefs(_data->folder()).set_experimental_new_editor(true).ok);
    }
    STEP(launch());
    _ui->main->set_quit_handler([] {});
}

void TestEditorGui::shot(const QString &name)
{
    const QString out = qEnvironmentVariable("NIMBREL_SHOTS");
    if (out.isEmpty())
        return;
    QDir().mkpath(out);
    QTest::qWait(400);
    w()->grabWindow().save(out + u"/editor_"_s + name + u".png"_s);
}

void TestEditorGui::open_list()
{
    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
}

void TestEditorGui::add_level(const QString &name)
{
    _ui->main->proj_list()->_create_project(name);
    QTRY_VERIFY(QFileInfo::exists(_data->file(u"projects/"_s + name + u"/data.zip"_s)));
    REQUIRE_ITEM(card_name, w(), u"LevelName"_s);
}

void TestEditorGui::open_editor()
{
    CLICK_ITEM(w(), u"Edit"_s);
    QTRY_VERIFY(editor()->visible());
    QVERIFY(!_ui->main->proj_list()->visible());
    REQUIRE_ITEM(g, w(), u"Grid"_s);
    // Row 0 is in view at the bottom right after opening.
    QTRY_VERIFY(g->property("atYEnd").toBool());
}

QPointF TestEditorGui::cell_centre(int position)
{
    QQuickItem *g = grid();
    if (!g)
        return {};
    const int cols = 7;
    const qreal cw = g->property("cellWidth").toReal();
    const qreal ch = g->property("cellHeight").toReal();
    const qreal x = (position % cols) * cw + cw / 2 - g->property("contentX").toReal();
    const qreal y = (position / cols) * ch + ch / 2 - g->property("contentY").toReal();
    return g->mapToScene(QPointF(x, y));
}

void TestEditorGui::paint_undo_save_reopen()
{
    STEP(start());
    STEP(open_list());
    STEP(add_level(u"Paint"_s));
    STEP(open_editor());
    CellModel *cells = editor()->cells();
    const int bottom = cells->count() - 7; // row 0, lane 0

    CLICK_ITEM(w(), u"FloorOption0001"_s);
    QCOMPARE(editor()->selected_option_info(), u"00010000"_s);
    // A drag across row 0 paints every cell crossed.
    QTest::mousePress(w(), Qt::LeftButton, Qt::NoModifier, cell_centre(bottom).toPoint());
    for (int lane = 0; lane < 7; ++lane) {
        for (int step = 0; step < 3; ++step) {
            const QPointF a = cell_centre(bottom + lane);
            QTest::mouseMove(w(), (a + QPointF(step * 15 - 15, 0)).toPoint());
        }
    }
    QTest::mouseRelease(w(), Qt::LeftButton, Qt::NoModifier, cell_centre(bottom + 6).toPoint());
    for (int lane = 0; lane < 7; ++lane)
        QCOMPARE(cells->map().cell(0, lane).floor(), FLOOR_0001);
    QCOMPARE(cells->map().cell(1, 0).floor(), 0u);
    // A tap on row 1 is a step of its own.
    QTest::mouseClick(w(), Qt::LeftButton, Qt::NoModifier, cell_centre(bottom - 7).toPoint());
    QCOMPARE(cells->map().cell(1, 0).floor(), FLOOR_0001);

    REQUIRE_A11Y(undo, w(), QAccessible::Button, u"撤销"_s);
    REQUIRE_A11Y(redo, w(), QAccessible::Button, u"重做"_s);
    // Qt 6.4 publishes no disabled state for Quick items: the control behind
    // the node tells whether it takes presses.
    const auto enabled = [](QAccessibleInterface *node) { return a11y_item(node) && a11y_item(node)->isEnabled(); };
    QVERIFY(enabled(undo));
    QVERIFY(!enabled(redo));
    QVERIFY(a11y_press(undo));
    QTRY_COMPARE(cells->map().cell(1, 0).floor(), 0u);
    QCOMPARE(cells->map().cell(0, 6).floor(), FLOOR_0001);
    QTRY_VERIFY(enabled(redo));
    // One Ctrl+Z takes the whole drag back.
    QTest::keyClick(w(), Qt::Key_Z, Qt::ControlModifier);
    for (int lane = 0; lane < 7; ++lane)
        QCOMPARE(cells->map().cell(0, lane).floor(), 0u);
    QTRY_VERIFY(!enabled(undo));
    // The grid shows them as the untouched row 2 is shown.
    QTRY_COMPARE(cells->data(cells->index(bottom + 3), CellModel::FloorSourceRole),
                 cells->data(cells->index(bottom - 14 + 3), CellModel::FloorSourceRole));
    shot(u"drag_undone"_s);
    // And one Ctrl+Shift+Z brings it back whole.
    QTest::keyClick(w(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    for (int lane = 0; lane < 7; ++lane)
        QCOMPARE(cells->map().cell(0, lane).floor(), FLOOR_0001);
    QCOMPARE(cells->map().cell(1, 0).floor(), 0u);
    QTRY_VERIFY(enabled(undo));
    QVERIFY(enabled(redo)); // the tap can still come back

    // Ctrl+S saves with the message.
    QTest::keyClick(w(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(_ui->main->message_box()->visible());
    QCOMPARE(_ui->main->message_box()->title(), u"已保存"_s);
    CLICK_ITEM(w(), u"Ok"_s);
    QTRY_VERIFY(!_ui->main->message_box()->visible());
    // Without the modifier the letter does nothing.
    QTest::keyClick(w(), Qt::Key_Z);
    QCOMPARE(cells->map().cell(0, 5).floor(), FLOOR_0001);

    CLICK_ITEM(w(), u"ExitButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    QVERIFY(!editor()->visible());

    STEP(open_editor());
    cells = editor()->cells();
    for (int lane = 0; lane < 7; ++lane)
        QCOMPARE(cells->map().cell(0, lane).floor(), FLOOR_0001);
    QCOMPARE(cells->map().cell(1, 0).floor(), 0u);
    // What the grid shows is what was painted.
    QTRY_COMPARE(cells->data(cells->index(bottom), CellModel::FloorSourceRole).toString(),
                 u"qrc:/assets/icon/editor/floor/0001.jpg"_s);
    const std::optional<LevelData> saved = LevelData::from_package(_data->file(u"projects/Paint/data.zip"_s));
    QVERIFY(saved);
    QCOMPARE(saved->map.cell(0, 5).floor(), FLOOR_0001);
    QCOMPARE(LevelPackage::list_entries(_data->file(u"projects/Paint/data.zip"_s)),
             (QStringList{u"info.ovei"_s, u"map.ove"_s, u"events.ovei"_s}));
}

void TestEditorGui::area_tools_save_reopen()
{
    // Select, copy, paste, mirror, insert rows and undo through the real
    // interface, save, open again and read the package.
    STEP(start());
    STEP(open_list());
    STEP(add_level(u"Area"_s));
    STEP(open_editor());
    CellModel *cells = editor()->cells();
    const int rows = editor()->row_total();
    const int bottom = cells->count() - 7; // row 0, lane 0
    CLICK_ITEM(w(), u"FloorOption0001"_s);
    QTest::mouseClick(w(), Qt::LeftButton, Qt::NoModifier, cell_centre(bottom).toPoint());
    QTest::mouseClick(w(), Qt::LeftButton, Qt::NoModifier, cell_centre(bottom + 1).toPoint());
    CLICK_ITEM(w(), u"ObstacleTab"_s);
    CLICK_ITEM(w(), u"ObstacleOption0002"_s);
    QCOMPARE(editor()->selected_option_info(), u"01020000"_s);
    QTest::mouseClick(w(), Qt::LeftButton, Qt::NoModifier, cell_centre(bottom + 2).toPoint());
    QCOMPARE(cells->map().cell(0, 2).obstacle(), 1020000u);

    // Shift+drag from row 0, lane 0 to row 1, lane 2 spans an area; it
    // paints nothing.
    QTest::mousePress(w(), Qt::LeftButton, Qt::ShiftModifier, cell_centre(bottom).toPoint());
    QTest::mouseMove(w(), cell_centre(bottom - 7 + 1).toPoint());
    QTest::mouseMove(w(), cell_centre(bottom - 7 + 2).toPoint());
    QTest::mouseRelease(w(), Qt::LeftButton, Qt::ShiftModifier, cell_centre(bottom - 7 + 2).toPoint());
    QCOMPARE(editor()->area(), (EditorDocument::Area{0, 2, 0, 3}));
    QCOMPARE(cells->map().cell(0, 0).obstacle(), CellCode::EMPTY_OBSTACLE);
    REQUIRE_ITEM(caption, w(), u"AreaCaption"_s);
    QCOMPARE(item_text(caption), u"2 行 × 3 道"_s);
    for (const QString &lang : {u"zh"_s, u"zh_hant"_s, u"en"_s}) {
        TranslationWalk::change_language(lang, _ui->main);
        shot(u"area_"_s + lang);
    }
    QTRY_COMPARE(item_text(caption), u"2 rows × 3 lanes"_s);
    TranslationWalk::change_language(u"zh"_s, _ui->main);

    const auto enabled = [](QAccessibleInterface *node) { return a11y_item(node) && a11y_item(node)->isEnabled(); };
    REQUIRE_A11Y(copy, w(), QAccessible::Button, u"复制"_s);
    QVERIFY(enabled(copy));
    QVERIFY(a11y_press(copy));
    QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith(u"00010000+01000000 00010000+01000000 00000000+01020000"_s));
    // Escape drops the area, the cursor goes to row 2, Ctrl+V pastes there.
    QTest::keyClick(w(), Qt::Key_Escape);
    QVERIFY(!editor()->has_area());
    QVERIFY(editor()->visible());
    QTest::keyClick(w(), Qt::Key_Up);
    QTest::keyClick(w(), Qt::Key_Left);
    QTest::keyClick(w(), Qt::Key_Left);
    QCOMPARE(editor()->cursor_row(), 2);
    QCOMPARE(editor()->cursor_lane(), 0);
    QTest::keyClick(w(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cells->map().row(2), cells->map().row(0));
    QCOMPARE(editor()->cursor_row(), 4);
    for (const QString &lang : {u"zh"_s, u"zh_hant"_s, u"en"_s}) {
        TranslationWalk::change_language(lang, _ui->main);
        shot(u"paste_"_s + lang);
    }
    TranslationWalk::change_language(u"zh"_s, _ui->main);

    // Mirror the whole level from its button: the two-lane piece turns
    // into its other form.
    QTest::keyClick(w(), Qt::Key_A, Qt::ControlModifier);
    REQUIRE_A11Y(mirror, w(), QAccessible::Button, u"左右镜像"_s);
    QVERIFY(a11y_press(mirror));
    QTRY_COMPARE(cells->map().cell(0, 4).obstacle(), 1020100u);
    QCOMPARE(cells->map().cell(2, 6).floor(), 10000u);
    // Insert opens as many rows above the area as it spans; undo closes them.
    QTest::keyClick(w(), Qt::Key_Escape);
    QTest::keyClick(w(), Qt::Key_Insert);
    QCOMPARE(editor()->row_total(), rows + 1);
    REQUIRE_A11Y(undo, w(), QAccessible::Button, u"撤销"_s);
    QVERIFY(a11y_press(undo));
    QTRY_COMPARE(editor()->row_total(), rows);

    QTest::keyClick(w(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(_ui->main->message_box()->visible());
    CLICK_ITEM(w(), u"Ok"_s);
    CLICK_ITEM(w(), u"ExitButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    STEP(open_editor());
    const std::optional<LevelData> saved = LevelData::from_package(_data->file(u"projects/Area/data.zip"_s));
    QVERIFY(saved);
    QCOMPARE(saved->map.size(), rows);
    for (const int row : {0, 2}) {
        QCOMPARE(saved->map.cell(row, 6).floor(), 10000u);
        QCOMPARE(saved->map.cell(row, 5).floor(), 10000u);
        QCOMPARE(saved->map.cell(row, 4).obstacle(), 1020100u);
        QCOMPARE(saved->map.cell(row, 0), CellCode());
    }
    QCOMPARE(saved->map.row(1).is_blank(), true);
    QCOMPARE(editor()->cells()->map(), saved->map);
}

void TestEditorGui::drag_from_palette_and_scroll_buttons()
{
    STEP(start());
    STEP(open_list());
    STEP(add_level(u"Drag"_s));
    STEP(open_editor());
    CellModel *cells = editor()->cells();
    const int bottom = cells->count() - 7;
    REQUIRE_ITEM(option, w(), u"FloorOption0002"_s);
    // The press begins on the palette and the drag goes on into the grid.
    const QPointF from = option->mapToScene(QPointF(option->width() / 2, option->height() / 2));
    QTest::mousePress(w(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    QTest::mouseMove(w(), (from + QPointF(40, 0)).toPoint());
    QTest::mouseMove(w(), cell_centre(bottom + 1).toPoint());
    QTest::mouseMove(w(), cell_centre(bottom + 2).toPoint());
    QTest::mouseRelease(w(), Qt::LeftButton, Qt::NoModifier, cell_centre(bottom + 2).toPoint());
    QCOMPARE(cells->map().cell(0, 1).floor(), 10100u);
    QCOMPARE(cells->map().cell(0, 2).floor(), 10100u);
    QCOMPARE(cells->map().cell(0, 0).floor(), 0u);

    // Held, the up button scrolls the grid up frame by frame; released, it stops.
    QQuickItem *g = grid();
    const qreal end_y = g->property("contentY").toReal();
    REQUIRE_ITEM(up, w(), u"UpButton"_s);
    const QPointF up_at = up->mapToScene(QPointF(up->width() / 2, up->height() / 2));
    QTest::mousePress(w(), Qt::LeftButton, Qt::NoModifier, up_at.toPoint());
    QTRY_VERIFY(g->property("contentY").toReal() < end_y - 100);
    QTest::mouseRelease(w(), Qt::LeftButton, Qt::NoModifier, up_at.toPoint());
    const qreal stopped = g->property("contentY").toReal();
    QTest::qWait(200);
    QCOMPARE(g->property("contentY").toReal(), stopped);
    // No painting while a button is held: the cells stay as they were.
    QCOMPARE(cells->map().cell(0, 1).floor(), 10100u);
}

void TestEditorGui::row_operations_undo()
{
    STEP(start());
    STEP(open_list());
    STEP(add_level(u"Rows"_s));
    STEP(open_editor());
    CellModel *cells = editor()->cells();
    CLICK_ITEM(w(), u"FloorOption0001"_s);
    QTest::mouseClick(w(), Qt::LeftButton, Qt::NoModifier, cell_centre(cells->count() - 7).toPoint());
    QCOMPARE(cells->map().cell(0, 0).floor(), FLOOR_0001);

    CLICK_ITEM(w(), u"SettingButton"_s);
    CLICK_ITEM(w(), u"AddRows"_s);
    QCOMPARE(editor()->row_total(), 340);
    CLICK_ITEM(w(), u"SettingsClose"_s);
    QTRY_VERIFY(!editor()->settings_visible());
    REQUIRE_ITEM(g, w(), u"Grid"_s);
    QTRY_COMPARE(g->property("count").toInt(), 340 * 7);
    // The 40 rows are one step: one Ctrl+Z takes them all, the painted
    // cell before them stays.
    QTest::keyClick(w(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor()->row_total(), 300);
    QTRY_COMPARE(g->property("count").toInt(), 300 * 7);
    QCOMPARE(cells->map().cell(0, 0).floor(), FLOOR_0001);
    QTRY_COMPARE(cells->data(cells->index(cells->count() - 7), CellModel::FloorSourceRole).toString(),
                 u"qrc:/assets/icon/editor/floor/0001.jpg"_s);
    QVERIFY(editor()->rows_caption().contains(u"300"_s));
    shot(u"rows_undone"_s);
    QTest::keyClick(w(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cells->map().cell(0, 0).floor(), 0u);
    QTest::keyClick(w(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(w(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(editor()->row_total(), 340);
    QTRY_COMPARE(g->property("count").toInt(), 340 * 7);
    QCOMPARE(cells->map().cell(0, 0).floor(), FLOOR_0001);
}

void TestEditorGui::glass_layout_events()
{
    STEP(start(true));
    STEP(open_list());
    STEP(add_level(u"Events"_s));
    STEP(open_editor());
    QVERIFY(editor()->glass_layout());
    REQUIRE_ITEM(right, w(), u"Right"_s);
    REQUIRE_ITEM(none, w(), u"NoEvents"_s, right);
    REQUIRE_ITEM(param, w(), u"ParamTitle"_s);
    REQUIRE_ITEM(row, w(), u"EventRow"_s);
    click_item(w(), row);
    type_text(w(), u"12"_s);
    REQUIRE_ITEM(value, w(), u"EventValue"_s);
    click_item(w(), value);
    type_text(w(), u"#223344"_s);
    CLICK_ITEM(w(), u"AddEvent"_s);
    REQUIRE_ITEM(line, w(), u"EventLine"_s);
    QCOMPARE(item_text(line), u"12 · 背景色 · #223344"_s);
    QVERIFY(!find_item(w(), u"NoEvents"_s));
    QVERIFY(editor()->dirty());
    CLICK_ITEM(w(), u"RemoveEvent"_s);
    QTRY_VERIFY(find_item(w(), u"NoEvents"_s));
    QVERIFY(!find_item(w(), u"EventLine"_s));
    // Ctrl+Z inside a text field is the editor's, not the field's.
    click_item(w(), row);
    QTest::keyClick(w(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(_ui->main->message_box()->visible());
    CLICK_ITEM(w(), u"Ok"_s);
    const auto events = LevelPackage::read_json(_data->file(u"projects/Events/data.zip"_s), u"events.ovei"_s);
    QVERIFY(events);
    QCOMPARE(events->toObject().value(u"events"_s).toArray().size(), 0);

    // The music button opens the file dialog in place of the settings.
    CLICK_ITEM(w(), u"SettingButton"_s);
    REQUIRE_ITEM(music, w(), u"MusicSelecter"_s);
    QCOMPARE(item_text(music), u"选取音乐:  无"_s);
    click_item(w(), music);
    QTRY_VERIFY(editor()->music_dialog_visible());
    QVERIFY(!editor()->settings_visible());
    const auto find_dialog = [this] {
        return QPointer<QObject>(_ui->engine->rootObjects().constFirst()->findChild<QObject *>(u"MusicDialog"_s));
    };
    QPointer<QObject> dialog = find_dialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(!editor()->music_dialog_visible());
    QTRY_VERIFY(!dialog); // made anew each time
    // A file chosen in the dialog becomes the level's music.
    _data->write(u"in/song.mp3"_s, "ID3 song");
    editor()->_on_music_selecter_pressed();
    QTRY_VERIFY((dialog = find_dialog()));
    QTRY_VERIFY(dialog->property("visible").toBool());
    // The dialog's own file list is Qt's; what it reports on a choice is
    // its selected file and its accepted signal.
    dialog->setProperty("selectedFile", QUrl::fromLocalFile(_data->file(u"in/song.mp3"_s)));
    QMetaObject::invokeMethod(dialog, "accepted");
    QTRY_VERIFY(!editor()->music_dialog_visible());
    QCOMPARE(editor()->current_project()->level().settings.music_name, u"song"_s);
    QTRY_VERIFY(QFileInfo::exists(_data->file(u"projects/Events/music/music.mp3"_s)));
}

void TestEditorGui::play_from_here_and_back()
{
    STEP(start());
    STEP(open_list());
    STEP(add_level(u"Try"_s));
    STEP(open_editor());
    CellModel *cells = editor()->cells();
    // Floor on every row, unsaved, then the view scrolled up by 40 rows.
    CLICK_ITEM(w(), u"FloorOption0001"_s);
    for (int row = 0; row < cells->map().size(); ++row)
        for (int lane = 0; lane < 7; ++lane)
            editor()->_on_cell_pressed(int(cells->position_of(row * 7 + lane)));
    QVERIFY(editor()->dirty());
    QQuickItem *g = grid();
    const qreal bottom_y = g->property("contentY").toReal();
    g->setProperty("contentY", bottom_y - 40 * g->property("cellHeight").toReal());

    CLICK_ITEM(w(), u"PlayFromHere"_s);
    QTRY_VERIFY(_ui->main->play()->visible());
    QVERIFY(!editor()->visible());
    PlayController *play = _ui->main->play()->controller();
    // The lowest row in view is row 40 (give or take the line cut by the edge).
    QVERIFY2(qAbs(play->start_row() - 40) <= 1, qPrintable(QString::number(play->start_row())));
    QCOMPARE(play->map_z(), -2.0 * play->start_row());
    // Nothing was written: the package still has the empty rows.
    const std::optional<LevelData> on_disk = LevelData::from_package(_data->file(u"projects/Try/data.zip"_s));
    QVERIFY(on_disk);
    QCOMPARE(on_disk->map.cell(0, 0).floor(), 0u);

    // Leaving play mode (the back request) returns to the editor as it was.
    _ui->main->close_level();
    QTRY_VERIFY(editor()->visible());
    QVERIFY(!_ui->main->play()->visible());
    QVERIFY(!_ui->main->proj_list()->visible());
    QVERIFY(editor()->dirty());
    QCOMPARE(cells->map().cell(0, 0).floor(), FLOOR_0001);
    QCOMPARE(g->property("contentY").toReal(), bottom_y - 40 * g->property("cellHeight").toReal());
}

void TestEditorGui::event_edit_and_colour_picker()
{
    // An event changed in place, its colour chosen from the swatches the
    // way a screen reader and a keyboard user choose it, and undone.
    STEP(start(true));
    STEP(open_list());
    STEP(add_level(u"Colours"_s));
    STEP(open_editor());
    REQUIRE_ITEM(row, w(), u"EventRow"_s);
    REQUIRE_ITEM(value, w(), u"EventValue"_s);
    click_item(w(), row);
    type_text(w(), u"3"_s);
    // Each swatch is a button named by its colour, checkable, unchecked
    // until the value is its colour.
    REQUIRE_A11Y(blue, w(), QAccessible::Button, u"背景色：深蓝"_s);
    QVERIFY(a11y_state(blue).checkable);
    QVERIFY(!a11y_state(blue).checked);
    QVERIFY(a11y_press(blue));
    QTRY_COMPARE(item_text(value), u"#203a70"_s);
    QTRY_VERIFY(a11y_state(blue).checked);
    CLICK_ITEM(w(), u"AddEvent"_s);
    REQUIRE_ITEM(line, w(), u"EventLine"_s);
    QTRY_COMPARE(item_text(find_item(w(), u"EventLine"_s)), u"3 · 背景色 · #203a70"_s);

    // The edit button fills the form with the event; from the value field
    // Tab reaches the swatches (past the change button), the arrows move
    // along them and Space presses.
    REQUIRE_A11Y(edit, w(), QAccessible::Button, u"编辑"_s);
    QVERIFY(a11y_press(edit));
    QTRY_VERIFY(find_item(w(), u"EditingCaption"_s));
    QTRY_COMPARE(item_text(value), u"#203a70"_s);
    QCOMPARE(item_text(row), u"3"_s);
    QTRY_VERIFY(value->hasActiveFocus());
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(w(), Qt::Key_Tab);
    QTRY_COMPARE(a11y_name(a11y_focused(w())), u"背景色：夜色"_s);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w(), Qt::Key_Right);
    QTRY_COMPARE(a11y_name(a11y_focused(w())), u"背景色：深绿"_s);
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_COMPARE(item_text(value), u"#1f6f4a"_s);
    REQUIRE_A11Y(green, w(), QAccessible::Button, u"背景色：深绿"_s);
    QTRY_VERIFY(a11y_state(green).checked);
    QVERIFY(!a11y_state(blue).checked);
    REQUIRE_A11Y(change, w(), QAccessible::Button, u"修改"_s);
    QVERIFY(a11y_press(change));
    QTRY_COMPARE(item_text(find_item(w(), u"EventLine"_s)), u"3 · 背景色 · #1f6f4a"_s);
    QTRY_VERIFY(!find_item(w(), u"EditingCaption"_s));
    QCOMPARE(editor()->event_lines().size(), 1);

    // The change is one step: undone and redone from the keyboard.
    QTest::keyClick(w(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(item_text(find_item(w(), u"EventLine"_s)), u"3 · 背景色 · #203a70"_s);
    QTest::keyClick(w(), Qt::Key_Y, Qt::ControlModifier);
    QTRY_COMPARE(item_text(find_item(w(), u"EventLine"_s)), u"3 · 背景色 · #1f6f4a"_s);

    // A value play could not use is told, and the event stays as it was.
    // (The list's lines are new ones since it changed.)
    REQUIRE_A11Y(edit_again, w(), QAccessible::Button, u"编辑"_s);
    QVERIFY(a11y_press(edit_again));
    QTRY_COMPARE(item_text(value), u"#1f6f4a"_s);
    value->setProperty("text", u"greenish"_s);
    REQUIRE_A11Y(change_again, w(), QAccessible::Button, u"修改"_s);
    QVERIFY(a11y_press(change_again));
    QTRY_VERIFY(_ui->main->message_box()->visible());
    QCOMPARE(_ui->main->message_box()->title(), u"无法修改事件"_s);
    QCOMPARE(_ui->main->message_box()->text(), u"背景色要写成颜色代码（如 #203a70）或颜色名（如 navy）。"_s);
    CLICK_ITEM(w(), u"Ok"_s);
    QCOMPARE(item_text(value), u"greenish"_s); // the form keeps what was typed
    QCOMPARE(editor()->event_lines(), QStringList{u"3 · 背景色 · #1f6f4a"_s});

    // The swatches speak the language shown; the side panel with the
    // picker in the three languages.
    const QList<std::pair<QString, QString>> names = {
        {u"zh"_s, u"背景色：深绿"_s}, {u"zh_hant"_s, u"背景色：深綠"_s}, {u"en"_s, u"Background: Deep green"_s}};
    for (const auto &[lang, name] : names) {
        TranslationWalk::change_language(lang, _ui->main);
        REQUIRE_ITEM(edit_button, w(), u"EditEvent"_s);
        click_item(w(), edit_button);
        QTRY_VERIFY(find_item(w(), u"EditingCaption"_s));
        REQUIRE_A11Y(named, w(), QAccessible::Button, name);
        QTRY_VERIFY(a11y_state(named).checked);
        const QString out = qEnvironmentVariable("NIMBREL_SHOTS");
        if (!out.isEmpty()) {
            QQuickItem *right = find_item(w(), u"Right"_s);
            QVERIFY(right);
            QDir().mkpath(out);
            QTest::qWait(400);
            const QRectF box = right->mapRectToScene(QRectF(0, 0, right->width(), right->height()));
            w()->grabWindow().copy(box.toAlignedRect()).save(out + u"/editor_event_picker_"_s + lang + u".png"_s);
        }
        CLICK_ITEM(w(), u"CancelEdit"_s);
    }
}

void TestEditorGui::close_window_keeps_edit()
{
    STEP(start());
    STEP(open_list());
    STEP(add_level(u"Close"_s));
    STEP(open_editor());
    const int bottom = editor()->cells()->count() - 7;
    CLICK_ITEM(w(), u"ObstacleTab"_s);
    CLICK_ITEM(w(), u"ObstacleOption0001"_s);
    QTest::mouseClick(w(), Qt::LeftButton, Qt::NoModifier, cell_centre(bottom + 3).toPoint());
    QCOMPARE(editor()->cells()->map().cell(0, 3).obstacle(), 1010000u);
    // The window's close button, right after the edit.
    w()->close();
    QTRY_VERIFY(!editor()->dirty());
    _ui.reset();

    // The next start finds the edit.
    STEP(start());
    STEP(open_list());
    STEP(open_editor());
    CellModel *cells = editor()->cells();
    QCOMPARE(cells->map().cell(0, 3).obstacle(), 1010000u);
    QVERIFY(cells->data(cells->index(bottom + 3), CellModel::HasObstacleRole).toBool());
}

void TestEditorGui::fill_long_level(int rows)
{
    Project *card = _ui->main->proj_list()->proj_list().constFirst();
    card->load_content();
    LevelMap map = LevelMap::filled(rows);
    for (int r = 0; r < rows; ++r) {
        map.set_cell(r, 3, CellCode(10000, CellCode::EMPTY_OBSTACLE));
        map.set_cell(r, (r / 6) % 7, CellCode(20000, r % 9 == 4 ? 1010000 : CellCode::EMPTY_OBSTACLE));
        if ((r / 120) % 2)
            map.set_cell(r, 6 - (r / 5) % 3, CellCode(30000, CellCode::EMPTY_OBSTACLE));
    }
    card->set_level_map(map);
    card->level().events = {LevelEvent(8, u"bg"_s, u"#203a70"_s), LevelEvent(300, u"speed"_s, u"18"_s),
                            LevelEvent(640, u"shake"_s, u"0.3"_s), LevelEvent(1100, u"wait"_s, u"1"_s)};
}

int TestEditorGui::view_row(const char *which)
{
    QQuickItem *map = find_item(w(), u"Map"_s);
    return map ? map->property(which).toInt() : -2;
}

void TestEditorGui::overview_zoom_and_rows()
{
    // The overview beside a 1,200-row level: a press there moves the grid,
    // a drag follows; the zoom changes the cells' size and keeps the rows in
    // view; Ctrl+G goes to a typed row; Escape in a text field leaves only
    // the field.
    STEP(start(true));
    STEP(open_list());
    STEP(add_level(u"Long Run"_s));
    STEP(fill_long_level(1200));
    STEP(open_editor());
    REQUIRE_A11Y(overview, w(), QAccessible::ScrollBar, u"关卡总览"_s);
    QQuickItem *strip = a11y_item(overview);
    QVERIFY(strip);
    QTRY_COMPARE(view_row("view_low_row"), 0);
    QVERIFY(view_row("view_high_row") > 0);
    // The top of the strip is the level's end.
    QTest::mouseClick(w(), Qt::LeftButton, {}, strip->mapToScene(QPointF(strip->width() / 2, 2)).toPoint());
    QTRY_VERIFY(view_row("view_high_row") >= 1190);
    // A drag to the middle brings the middle rows.
    const QPoint top = strip->mapToScene(QPointF(strip->width() / 2, 4)).toPoint();
    const QPoint middle = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2)).toPoint();
    QTest::mousePress(w(), Qt::LeftButton, {}, top);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(w(), top + (middle - top) * i / 5);
    QTest::mouseRelease(w(), Qt::LeftButton, {}, middle);
    QTRY_VERIFY(view_row("view_low_row") <= 600 && view_row("view_high_row") >= 600);
    QVERIFY(!editor()->dirty()); // the strip paints nothing
    if (!qEnvironmentVariableIsEmpty("NIMBREL_SHOTS")) {
        // The overview at the usual size and at a large and a small one.
        editor()->set_cursor(grid()->property("count").toInt() / 2);
        for (const QString &lang : {u"zh"_s, u"zh_hant"_s, u"en"_s}) {
            TranslationWalk::change_language(lang, _ui->main);
            shot(u"overview_"_s + lang);
            editor()->view()->zoom_in();
            editor()->view()->zoom_in();
            shot(u"zoom_large_"_s + lang);
            for (int i = 0; i < 4; ++i)
                editor()->view()->zoom_out();
            shot(u"zoom_small_"_s + lang);
            editor()->view()->set_zoom_index(EditorViewState::DEFAULT_ZOOM);
        }
        TranslationWalk::change_language(u"zh"_s, _ui->main);
        QTest::qWait(50); // the zoom's own centring first
        editor()->show_row(600);
    }

    // Zoom: the buttons, Ctrl+= and Ctrl+wheel; the middle row stays in view.
    QQuickItem *g = grid();
    const int small = int(g->property("cellWidth").toReal());
    const int shown_before = view_row("view_high_row") - view_row("view_low_row");
    QTest::keyClick(w(), Qt::Key_Equal, Qt::ControlModifier);
    QTRY_VERIFY(g->property("cellWidth").toReal() > small);
    QTRY_VERIFY(view_row("view_low_row") <= 600 && view_row("view_high_row") >= 600);
    QVERIFY(view_row("view_high_row") - view_row("view_low_row") < shown_before);
    REQUIRE_A11Y(zoom_out, w(), QAccessible::Button, u"缩小"_s);
    QVERIFY(a11y_press(zoom_out));
    QTRY_COMPARE(int(g->property("cellWidth").toReal()), small);
    QWheelEvent wheel(g->mapToScene(QPointF(20, 20)), w()->mapToGlobal(g->mapToScene(QPointF(20, 20))), {},
                      QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(w(), &wheel);
    QTRY_VERIFY(g->property("cellWidth").toReal() < small);

    // Ctrl+G: the row field takes the keys, Enter goes there.
    QTest::keyClick(w(), Qt::Key_G, Qt::ControlModifier);
    REQUIRE_ITEM(field, w(), u"GoToRowField"_s);
    QTRY_VERIFY(field->hasActiveFocus());
    type_text(w(), u"1000"_s);
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_COMPARE(editor()->cursor_row(), 1000);
    QTRY_VERIFY(view_row("view_low_row") <= 1000 && view_row("view_high_row") >= 1000);
    // The arrows move the cursor, and the grid keeps it in view.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(w(), Qt::Key_Down);
    QCOMPARE(editor()->cursor_row(), 960);
    QTRY_VERIFY(view_row("view_low_row") <= 960 && view_row("view_high_row") >= 960);
    // A screen reader hears the cursor's cell by row, lane and pieces.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(w(), Qt::Key_Left);
    REQUIRE_A11Y(cell, w(), QAccessible::Cell, u"第 960 行 第 1 道：空格 0000，无障碍"_s);
    QVERIFY(a11y_state(cell).focused);
    REQUIRE_A11Y(jump, w(), QAccessible::Cell, u"第 960 行 第 7 道：跳板 0005，无障碍"_s);
    QVERIFY(!a11y_state(jump).focused);

    // Escape in an event's field leaves the field, not the editor.
    REQUIRE_ITEM(value, w(), u"EventValue"_s);
    click_item(w(), value);
    QTRY_VERIFY(value->hasActiveFocus());
    QTest::keyClick(w(), Qt::Key_Escape);
    QVERIFY(editor()->visible());
    QTRY_VERIFY(!value->hasActiveFocus());
    // With nothing in front, Escape leaves.
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!editor()->visible());
}

void TestEditorGui::screenshots()
{
    // Classic and glass layouts in the three languages, beat grid on, events
    // listed. Saved when NIMBREL_SHOTS names a folder (tools/screenshots.sh).
    STEP(start(true));
    STEP(open_list());
    STEP(add_level(u"Sunrise Run"_s));
    Project *card = _ui->main->proj_list()->proj_list().constFirst();
    card->load_content();
    LevelMap map = card->level().map;
    for (int r = 0; r < map.size(); ++r) {
        map.set_cell(r, 3, CellCode(10000, CellCode::EMPTY_OBSTACLE));
        map.set_cell(r, (r / 6) % 7, CellCode(20000, r % 9 == 4 ? 1010000 : CellCode::EMPTY_OBSTACLE));
    }
    card->set_level_map(map);
    card->level().events = {LevelEvent(8, u"bg"_s, u"#203a70"_s), LevelEvent(16, u"speed"_s, u"18"_s),
                            LevelEvent(24, u"shake"_s, u"0.3"_s), LevelEvent(40, u"wait"_s, u"1"_s)};
    editor()->_on_beat_rows_changed(4);
    STEP(open_editor());
    CLICK_ITEM(w(), u"FloorOption0003"_s);
    QCOMPARE(editor()->event_lines().size(), 4);
    REQUIRE_ITEM(line, w(), u"EventLine"_s);
    for (const QString &lang : {u"zh"_s, u"zh_hant"_s, u"en"_s}) {
        TranslationWalk::change_language(lang, _ui->main);
        QTest::qWait(100);
        shot(u"glass_"_s + lang);
        editor()->_on_setting();
        QTRY_VERIFY(find_item(w(), u"Settings"_s));
        shot(u"settings_"_s + lang);
        editor()->_on_settings_cancel_pressed();
    }
    QCOMPARE(item_text(find_item(w(), u"SaveButton"_s)), u"Save"_s);
    QCOMPARE(item_text(find_item(w(), u"ExitButton"_s)), u"Save & Exit"_s);
    // The classic layout is the one a start without the switch shows.
    CLICK_ITEM(w(), u"ExitButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    _ui->context->prefs().set_experimental_new_editor(false);
    _ui.reset();
    STEP(start());
    STEP(open_list());
    STEP(open_editor());
    QVERIFY(!editor()->glass_layout());
    QVERIFY(!find_item(w(), u"Right"_s));
    for (const QString &lang : {u"zh"_s, u"zh_hant"_s, u"en"_s}) {
        TranslationWalk::change_language(lang, _ui->main);
        shot(u"classic_"_s + lang);
    }
}

QTEST_MAIN(TestEditorGui)
#include "tst_editor.moc"
