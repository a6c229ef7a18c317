/*
 * Drives the level editor through the slots its screen calls and through the EditorDocument behind
 * them, then checks the map, the undo history, the message box and the package on disk. Most tests
 * go through _open(), which writes a level folder, makes its card and opens that card in the
 * editor. Qt Test runs init() and cleanup() around each test function and each data row, so the
 * editor and its fixture are set up anew there. Cells have two addresses: a number counted from
 * row 0 upwards, used by the document, and a model position counted from the top row down, used by
 * the screen's slots.
 */
#include "editor/cell.h"
#include "editor/bg_swatches.h"
#include "editor/cell_model.h"
#include "editor/editor_document.h"
#include "editor/event_check.h"
#include "format/level_package.h"
#include "look/i18n.h"
#include "media/music_player.h"
#include "screens/app_context.h"
#include "screens/editor.h"
#include "screens/main.h"
#include "screens/proj_list.h"
#include "screens/message_box.h"
#include "screens/project.h"
#include "table/item_table.h"
#include "editor_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The floor codes are what a press on palette option 1 and option 5 selects, so tests can mix
// presses with direct place() calls and compare against the same constants.
const QString FLOOR_A = u"00010000"_s; // palette key 0001
const QString FLOOR_B = u"00020000"_s; // palette key 0005
// Floor codes here begin with 00 and obstacle codes with 01; the same pair is the first folder of
// the picture's path. This is the code behind obstacle option 1.
const QString OBSTACLE_A = u"01010000"_s;

// Builds map text of the given number of rows, seven empty cells wide, with single spaces and no
// line feed at the end. Zero rows give an empty string.
QString empty_map(int rows)
{
    QStringList lines;
    for (int r = 0; r < rows; ++r)
        lines.append(QStringList(7, CellCode::EMPTY_TEXT).join(u' '));
    return lines.join(u'\n');
}

// Turns eight digits into the unsigned value that floor() and obstacle() are compared with. An
// empty floor has the value 0, hence the 0u in the checks below.
quint32 code(const QString &eight)
{
    return quint32(CellCode::code_value(eight));
}

} // namespace

/// The editor on its own, without a display: opening, placing, history,
/// saving, the settings and the events.
class TestEditor : public QObject, protected EditorSuiteParts
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void header_rule_data();
    void header_rule();
    void map_text_rule_data();
    void map_text_rule();
    void cell_paths();
    void grid_order();
    void opening_refuses_data();
    void opening_refuses();
    void failed_opening_leaves_no_level();
    void place_and_selection();
    void merge_rule_data();
    void merge_rule();
    void stroke_is_one_step();
    void large_step_announces_its_span();
    void many_small_steps_kept();
    void new_change_empties_redo();
    void clean_marker_across_undo();
    void shortcuts_data();
    void shortcuts();
    void drag_announces_changed_cells_only();
    void save_writes_editor_form();
    void an_edited_download_is_no_longer_the_sites();
    void save_failures_data();
    void save_failures();
    void reopen_a_b_a();
    void autosave();
    void exit_and_quit_save();
    void speed_control();
    void music_choice_data();
    void music_choice();
    void beat_rows();
    void palette_rule();
    void events();
    void event_form_values_data();
    void event_form_values();
    void event_edits_are_steps();
    void bg_swatches();
    void rows_added_and_removed();
    void events_follow_rows_data();
    void events_follow_rows();
    void held_scroll_buttons();
    void error_in_each_language_data();
    void error_in_each_language();
    void back_request_saves_before_quitting_data();
    void back_request_saves_before_quitting();

private:
    /// A level folder under projects/ holding a package with these entries.
    QString _put_level(const QString &name, const QJsonObject &info, const QString &map,
                       const QJsonArray &events = {});
    /// The card of a level folder, as the list makes it.
    Project *_card(const QString &folder);
    /// Opens a level in the editor; fails the test when it does not open.
    Project *_open(const QString &name, const QString &map = empty_map(300), const QJsonArray &events = {});

};

// Runs once before the first init(), so the switch is set before any editor of this suite exists.
void TestEditor::initTestCase()
{
    MusicPlayer::set_backend_enabled(false);
}

// A failed QVERIFY in init() makes Qt Test skip the test function, so the tests may use the editor
// and the box without checking that they were set up.
void TestEditor::init()
{
    QVERIFY(set_up_editor());
}

void TestEditor::cleanup()
{
    tear_down_editor();
}

QString TestEditor::_put_level(const QString &name, const QJsonObject &info, const QString &map,
                               const QJsonArray &events)
{
    return _fx->put_level(name, info, map, events);
}

Project *TestEditor::_card(const QString &folder)
{
    return _fx->card(folder);
}

// Writes a package with a plain header, makes its card and opens it. QTest::qFail() records the
// failure but does not leave the function, so nullptr is returned and the caller has to stop by
// itself, mostly with QVERIFY(_open(...)). The box's text goes into the failure message, since it
// holds the editor's reason for refusing.
Project *TestEditor::_open(const QString &name, const QString &map, const QJsonArray &events)
{
    const QString folder = _put_level(name, EditorFixture::header(name), map, events);
    Project *card = _card(folder);
    if (!card) {
        QTest::qFail("the level's package did not read", __FILE__, __LINE__);
        return nullptr;
    }
    _editor->_on_open_editor(card);
    // A refused opening leaves no current project and a hidden screen, so both are checked: the
    // card must be the current one and the editor must show.
    if (_editor->current_project() != card || !_editor->visible()) {
        QTest::qFail(qPrintable(u"the level did not open: "_s + _box->text()), __FILE__, __LINE__);
        return nullptr;
    }
    return card;
}

// A header needs exactly its four keys, each of the right JSON type. It may stand bare, under
// "info", or as the object inside an array. Speed may be whole or real, but digits in quotes are
// text and are refused.
void TestEditor::header_rule_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    // The four valid members without their braces, so that the rows can wrap them in different
    // ways or add a fifth key.
    const QByteArray fine = R"("name":"a","speed":14,"has_tee_box":false,"music_name":"")";
    QTest::newRow("wrapped, whole speed") << QByteArray("{\"info\":{" + fine + "}}") << true;
    QTest::newRow("flat") << QByteArray("{" + fine + "}") << true;
    QTest::newRow("array") << QByteArray("[{\"info\":{" + fine + "}}]") << true;
    QTest::newRow("real speed") << QByteArray(R"({"name":"a","speed":14.5,"has_tee_box":true,"music_name":"m"})") << true;
    QTest::newRow("fifth key") << QByteArray("{" + fine + ",\"extra\":1}") << false;
    QTest::newRow("three keys") << QByteArray(R"({"name":"a","speed":14,"has_tee_box":false})") << false;
    QTest::newRow("tee box as text") << QByteArray(R"({"name":"a","speed":14,"has_tee_box":"true","music_name":""})") << false;
    QTest::newRow("speed as text") << QByteArray(R"({"name":"a","speed":"14","has_tee_box":false,"music_name":""})") << false;
    QTest::newRow("music as number") << QByteArray(R"({"name":"a","speed":14,"has_tee_box":false,"music_name":3})") << false;
    // This parses as valid JSON, so the refusal comes from the header rule and not from the
    // parser.
    QTest::newRow("not an object") << QByteArray("[1]") << false;
}

void TestEditor::header_rule()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // QJsonDocument::object() gives an empty object for an array document, so the two shapes have
    // to be taken out by separate calls.
    const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    QCOMPARE(EditorDocument::check_header(value), ok);
}

// The one-line rows fit a rule of at most one empty piece when a line is split at single spaces.
// "a b " gives a, b and one empty piece and is taken; "a  b " gives two empty pieces and is
// refused, as is "a b  ".
void TestEditor::map_text_rule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows"); // -1: refused
    const QString a = u"00000000+01000000"_s;
    const QString b = u"00010000+01010000"_s;
    QTest::newRow("plain") << a + u' ' + b << 1;
    QTest::newRow("one trailing space") << a + u' ' + b + u' ' << 1;
    QTest::newRow("one double space") << a + u"  "_s + b << 1;
    QTest::newRow("double and trailing") << a + u"  "_s + b + u' ' << -1;
    QTest::newRow("two trailing spaces") << a + u' ' + b + u"  "_s << -1;
    QTest::newRow("leading space") << u' ' + a << 1;
    // Five lines come from this text, of which three are empty. Empty lines are dropped rather
    // than counted, which leaves 2 rows.
    QTest::newRow("empty lines give no row") << u"\n"_s + a + u"\n\n"_s + b + u"\n"_s << 2;
    QTest::newRow("malformed cell") << a + u" 0000000+01000000"_s << -1;
    QTest::newRow("letters") << u"0000000a+01000000"_s << -1;
    // With the tab left in, the two cells are a single piece that is no valid cell code.
    QTest::newRow("tab is no separator") << a + u'\t' + b << -1;
}

void TestEditor::map_text_rule()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    // An empty optional means refused, which the table writes as -1. The number of rows is
    // compared just for texts that were taken.
    const std::optional<LevelMap> map = EditorDocument::check_map_text(text);
    QCOMPARE(map.has_value(), rows >= 0);
    if (map)
        QCOMPARE(int(map->size()), rows);
}

// Checks how a code becomes picture paths and what a bad code does. The first three pairs of
// digits form the path, so 00010203 leads to 00/01/02.jpg and the last pair, 03, does not show in
// it.
void TestEditor::cell_paths()
{
    LogCapture log;
    const Cell cell(u"00010203+01020100"_s);
    QVERIFY(cell.created_successfully);
    QCOMPARE(cell.ground_path, u"assets/item/2D/00/01/02.jpg"_s);
    QCOMPARE(cell.obstacle_path, u"assets/item/2D/01/02/01.jpg"_s);
    Cell copy = cell;
    // A bad code gives an empty list and leaves the cell as it was, so a failed update cannot
    // leave a cell with half of a new code.
    QCOMPARE(copy.update_grid_path(u"bad"_s), QStringList());
    QCOMPARE(copy.code(), cell.code());
    QCOMPARE(Cell(u"0001+0100"_s).created_successfully, false);
    QVERIFY(log.contains(u"更新Cell路径失败"_s));
}

// Pins the mapping between cell numbers and model positions that the other tests build on. With
// three rows of seven, position 0 is row 2, lane 0, and position 20 is row 0, lane 6. Numbers grow
// with the row while positions grow down the screen; the lane is the same in both.
void TestEditor::grid_order()
{
    // Row 0 is the bottom line: the last positions of the model.
    QStringList lines;
    for (int r = 0; r < 3; ++r) {
        QStringList cells(7, CellCode::EMPTY_TEXT);
        // Lane 0 carries a recognisable floor and lane 6 the row's own index, so a mix-up of rows
        // or of left and right shows in the values read back.
        cells[0] = CellCode(code(FLOOR_A), CellCode::EMPTY_OBSTACLE).text();
        cells[6] = CellCode(r, CellCode::EMPTY_OBSTACLE).text();
        lines.append(cells.join(u' '));
    }
    CellModel model;
    model.reset(LevelMap::parse(lines.join(u'\n')), {}, {});
    QCOMPARE(model.count(), 21);
    for (int p = 0; p < model.count(); ++p) {
        const qsizetype n = model.number_at(p);
        // The two conversions must undo each other for each position, otherwise a press would
        // paint one cell and announce another.
        QCOMPARE(model.position_of(n), qsizetype(p));
        QCOMPARE(model.row_of(n), qsizetype(2 - p / 7));
        QCOMPARE(n % 7, qsizetype(p % 7));
    }
    QCOMPARE(model.cell(model.number_at(20)).floor(), 0u); // row 0, last lane
    // Position 14 is 2 * 7, the first lane of row 0. The label sits on the first lane alone, so
    // position 15 has none.
    QCOMPARE(model.data(model.index(14), CellModel::RowLabelRole).toString(), u"0"_s);
    QCOMPARE(model.data(model.index(15), CellModel::RowLabelRole).toString(), QString());
    QCOMPARE(model.data(model.index(7), CellModel::RowLabelRole).toString(), QString()); // row 1
    QCOMPARE(model.cell(model.number_at(6)).floor(), 2u);  // row 2 on top
    // Rows of other lengths keep their cells together in the same order.
    model.reset(LevelMap::parse(u"00000000+01000000\n00000001+01000000 00000002+01000000"_s), {}, {});
    // Row 0 has one cell and row 1 has two. The longer row comes first, left to right, and the
    // single cell of row 0 follows at position 2, so the order does not rest on rows of seven.
    QCOMPARE(model.cell(model.number_at(0)).floor(), 1u);
    QCOMPARE(model.cell(model.number_at(1)).floor(), 2u);
    QCOMPARE(model.cell(model.number_at(2)).floor(), 0u);
}

// Each level here has one fault: two in the header, one in the map text and two in pictures. The
// last two maps are well-formed text, so they pass the map rule and fail when the picture is
// looked up.
void TestEditor::opening_refuses_data()
{
    QTest::addColumn<QJsonObject>("info");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("error");
    QJsonObject fifth = EditorFixture::header(u"x"_s);
    fifth.insert(u"extra"_s, 1);
    QJsonObject tee_text = EditorFixture::header(u"x"_s);
    tee_text.insert(u"has_tee_box"_s, u"true"_s);
    QTest::newRow("fifth key") << fifth << empty_map(3) << EditorDocument::HEADER_ERROR;
    QTest::newRow("tee box text") << tee_text << empty_map(3) << EditorDocument::HEADER_ERROR;
    // Two good rows come before the bad one, so the opening has to refuse the map as a whole
    // instead of keeping the rows read so far.
    QTest::newRow("malformed cell") << EditorFixture::header(u"x"_s) << empty_map(2) + u"\n00000000+0100000x"_s
                                    << EditorDocument::CONTENT_ERROR;
    QTest::newRow("floor without icon") << EditorFixture::header(u"x"_s) << u"00990000+01000000"_s
                                        << u"地板Texture加载失败: assets/item/2D/00/99/00.jpg"_s;
    QTest::newRow("obstacle without icon") << EditorFixture::header(u"x"_s) << u"00000000+01990000"_s
                                           << u"障碍Texture加载失败: assets/item/2D/01/99/00.jpg"_s;
}

// Opens a faulty level and checks that the editor stays closed, names the reason in the box and
// the console, and holds no project afterwards.
void TestEditor::opening_refuses()
{
    QFETCH(QJsonObject, info);
    QFETCH(QString, map);
    QFETCH(QString, error);
    const QString folder = _put_level(u"bad"_s, info, map);
    const QByteArray before = file_bytes(folder + u"/data.zip"_s);
    Project *card = _card(folder);
    // The card is made even for these levels, so the refusal under test is the editor's own.
    QVERIFY(card);
    LogCapture log;
    _editor->_on_open_editor(card);
    QVERIFY(!_editor->visible());
    QCOMPARE(_editor->current_project(), nullptr);
    QVERIFY(_box->visible());
    QCOMPARE(_box->title(), u"无法打开关卡编辑器"_s);
    QCOMPARE(_box->text(), error);
    QCOMPARE(_box->font_size(), 22);
    QVERIFY(log.contains(u"Editor: "_s + error));
    // Nothing on disk changed, and nothing can be saved now.
    _editor->_on_save_pressed(true);
    QCOMPARE(file_bytes(folder + u"/data.zip"_s), before);
}

// Follows unsaved changes through two failures: an error while level A is open, and the refused
// opening of level B. A's edits must end up in A's package, B's package must keep its bytes, and
// afterwards no level may be left for a save to write to.
void TestEditor::failed_opening_leaves_no_level()
{
    Project *a = _open(u"A"_s);
    QVERIFY(a);
    _editor->_on_option_pressed(true, 1);
    // The last position is the bottom right cell: row 0, lane 6.
    _editor->_on_cell_pressed(_editor->cells()->count() - 1);
    QVERIFY(_editor->dirty());
    // An error while editing closes the editor and writes the changes into
    // their own level; the level stays open for the autosave.
    _editor->_on_error(u"x"_s);
    QCOMPARE(_editor->current_project(), a);
    QVERIFY(!_editor->dirty());
    QCOMPARE(LevelData::from_package(a->level().package_path())->map.cell(0, 6).floor(), code(FLOOR_A));
    // A change made while closed (the autosave's case) goes out before
    // another level is opened.
    _editor->document()->place(0, EditorHistory::Field::g, code(FLOOR_B));
    QJsonObject fifth = EditorFixture::header(u"B"_s);
    fifth.insert(u"extra"_s, 1);
    const QString b_folder = _put_level(u"B"_s, fifth, empty_map(2));
    const QByteArray b_before = file_bytes(b_folder + u"/data.zip"_s);
    _editor->_on_open_editor(_card(b_folder));
    // Opening B first writes A's pending change and then lets A go, so the refusal of B leaves no
    // current project at all.
    QCOMPARE(_editor->current_project(), nullptr);
    const std::optional<LevelData> a_saved = LevelData::from_package(a->level().package_path());
    QVERIFY(a_saved);
    // The row count tells the two levels apart: 300 rows are A's own, while B's two rows here
    // would mean that the wrong map was written.
    QCOMPARE(a_saved->map.size(), 300);
    QCOMPARE(a_saved->map.cell(0, 6).floor(), code(FLOOR_A));
    QCOMPARE(a_saved->map.cell(0, 0).floor(), code(FLOOR_B));
    // The next save or autosave writes nothing anywhere.
    const QByteArray a_bytes = file_bytes(a->level().package_path());
    // Both ways of saving are tried with no level open. Comparing whole files also catches a write
    // that would have put equal content into a new package.
    _editor->_autosave();
    _editor->_on_save_pressed(false);
    QCOMPARE(file_bytes(a->level().package_path()), a_bytes);
    QCOMPARE(file_bytes(b_folder + u"/data.zip"_s), b_before);
}

// Presses go by model position and need a chosen palette option first. The option holds a kind, 0
// for floor and 1 for obstacle, and a code; a press sets that half of the cell and leaves the
// other half alone.
void TestEditor::place_and_selection()
{
    QVERIFY(_open(u"L"_s));
    LogCapture log;
    const int bottom_right = _editor->cells()->count() - 1;
    // With nothing chosen a press must be harmless: a console line, no change and no dirty mark.
    _editor->_on_cell_pressed(bottom_right);
    QVERIFY(log.contains(u"No option selected."_s));
    QVERIFY(!_editor->dirty());

    _editor->_on_option_pressed(true, 1); // floor icon 0001
    QCOMPARE(_editor->selected_option_type(), 0);
    QCOMPARE(_editor->selected_option_info(), FLOOR_A);
    _editor->_on_cell_pressed(bottom_right);
    QCOMPARE(_editor->cells()->map().cell(0, 6).floor(), code(FLOOR_A));
    QCOMPARE(_editor->document()->history().undo_list().size(), 1);

    // The same code again changes and records nothing.
    _editor->_on_save_pressed(true);
    QVERIFY(!_editor->dirty());
    // The save above cleared the dirty mark but not the history. A press that recorded an equal
    // value would show as dirty again or as a second entry.
    _editor->_on_cell_pressed(bottom_right);
    QVERIFY(!_editor->dirty());
    QCOMPARE(_editor->document()->history().undo_list().size(), 1);

    _editor->_on_option_pressed(false, 1); // obstacle icon 0001
    QCOMPARE(_editor->selected_option_type(), 1);
    QCOMPARE(_editor->selected_option_info(), OBSTACLE_A);
    _editor->_on_cell_pressed(bottom_right);
    QCOMPARE(_editor->cells()->map().cell(0, 6).obstacle(), code(OBSTACLE_A));
    QCOMPARE(_editor->cells()->data(_editor->cells()->index(bottom_right), CellModel::HasObstacleRole).toBool(),
             true);

    // A palette icon the item table does not map keeps the selection and
    // closes the editor with the error.
    QVariantMap table = _fx->table();
    QVariantMap floors = table.value(u"FloorIconTo2D"_s).toMap();
    floors.remove(u"0005"_s);
    table.insert(u"FloorIconTo2D"_s, floors);
    _fx->table() = table;
    _editor->_on_option_pressed(true, 5);
    QCOMPARE(_box->text(), u"找不到图标对应的映射数据: 0005"_s);
    // The code is looked up before the selection changes, so the obstacle chosen earlier is still
    // there after the failed press.
    QCOMPARE(_editor->selected_option_info(), OBSTACLE_A);
    QVERIFY(!_editor->visible());
}

// Placements in a row on the same cell and the same half of it become one history entry that keeps
// the first old value and the last new one. Three floors therefore undo straight to the empty
// cell, while a floor and an obstacle stay two entries.
void TestEditor::merge_rule_data()
{
    QTest::addColumn<QStringList>("steps"); // "g:<code>" or "o:<code>" on one cell
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("after_one_undo"); // the cell's code
    const QString empty = CellCode::EMPTY_TEXT;
    QTest::newRow("floor three times") << QStringList{u"g:00010000"_s, u"g:00020000"_s, u"g:00030000"_s} << 1
                                       << empty;
    QTest::newRow("floor then obstacle") << QStringList{u"g:00010000"_s, u"o:01010000"_s} << 2
                                         << u"00010000+01000000"_s;
    // The merged entry stays even though its old and new values are equal, so there is still one
    // step to undo and that step shows no change.
    QTest::newRow("A to B and back") << QStringList{u"g:00010000"_s, u"g:00000000"_s} << 1 << empty;
}

// Places straight into the document without begin_step(), so the merging seen here is that of
// single placements and not of a pointer stroke.
void TestEditor::merge_rule()
{
    QFETCH(QStringList, steps);
    QFETCH(int, entries);
    QFETCH(QString, after_one_undo);
    QVERIFY(_open(u"M"_s));
    EditorDocument *doc = _editor->document();
    for (const QString &step : steps) {
        const auto field = step.startsWith(u'g') ? EditorHistory::Field::g : EditorHistory::Field::o;
        // A step is a letter, a colon and eight digits; sliced(2) drops the first two characters.
        doc->place(5, field, code(step.sliced(2)));
    }
    QCOMPARE(doc->history().undo_list().size(), entries);
    _editor->_on_save_pressed(true);
    QVERIFY(!_editor->dirty());
    _editor->undo();
    QVERIFY(_editor->dirty()); // even when the undo shows no change
    QCOMPARE(doc->cells()->cell(5).text(), after_one_undo);
}

// Cells painted between pointer_button(true) and pointer_button(false) form one history step,
// whatever their number. The test goes through whole strokes, an undo in the middle of a drag and
// a press whose release is lost, and counts the steps after each.
void TestEditor::stroke_is_one_step()
{
    QVERIFY(_open(u"St"_s));
    EditorDocument *doc = _editor->document();
    CellModel *cells = _editor->cells();
    // Counts how often the undo and redo buttons would have to be updated. The first painted cell
    // makes undo possible; the other seven join the same open step and change nothing about that.
    QSignalSpy availability(_editor, &Editor::history_changed);
    _editor->_on_option_pressed(true, 1);
    const int bottom = cells->count() - 7; // row 0, lane 0
    const int above = bottom - 7;          // row 1, lane 0
    _editor->pointer_button(true);
    for (int lane = 0; lane < 7; ++lane)
        _editor->pointer_over(bottom + lane);
    _editor->pointer_over(above);
    QVERIFY(_editor->can_undo()); // while the button is still down
    _editor->pointer_button(false);
    QCOMPARE(availability.size(), 1); // undo became possible once
    QCOMPARE(doc->history().undo_list().size(), 1);
    // Another stroke is another step.
    _editor->_on_option_pressed(true, 5);
    _editor->pointer_button(true);
    // Row 1, lane 1, a cell the first stroke did not touch, so undoing either stroke can be told
    // apart in the map.
    _editor->_on_cell_pressed(above + 1);
    _editor->pointer_button(false);
    QCOMPARE(doc->history().undo_list().size(), 2);

    _editor->undo();
    QCOMPARE(cells->map().cell(1, 1).floor(), 0u);
    QCOMPARE(cells->map().cell(1, 0).floor(), code(FLOOR_A));
    QVERIFY(_editor->can_redo());
    // One undo takes the whole drag back.
    QVERIFY(_editor->handle_key(int(Qt::Key_Z), Qt::ControlModifier, false));
    for (int lane = 0; lane < 7; ++lane)
        QCOMPARE(cells->map().cell(0, lane).floor(), 0u);
    QCOMPARE(cells->map().cell(1, 0).floor(), 0u);
    QVERIFY(!_editor->can_undo());
    // One redo brings back the first stroke alone, so row 1, lane 1 stays empty until the next
    // redo.
    QVERIFY(_editor->handle_key(int(Qt::Key_Y), Qt::ControlModifier, false));
    for (int lane = 0; lane < 7; ++lane)
        QCOMPARE(cells->map().cell(0, lane).floor(), code(FLOOR_A));
    QCOMPARE(cells->map().cell(1, 0).floor(), code(FLOOR_A));
    QCOMPARE(cells->map().cell(1, 1).floor(), 0u);

    // Undo in the middle of a drag takes back what it painted so far; the
    // rest of the drag is a step of its own.
    _editor->pointer_button(true);
    // Option 5 is still selected, so this drag paints FLOOR_B over the FLOOR_A of the first stroke
    // and the undo can be seen as a return to FLOOR_A.
    _editor->_on_cell_pressed(bottom);
    _editor->pointer_over(bottom + 1);
    _editor->undo();
    QCOMPARE(cells->map().cell(0, 0).floor(), code(FLOOR_A));
    QCOMPARE(cells->map().cell(0, 1).floor(), code(FLOOR_A));
    // The button is still down, so painting goes on after the undo and opens a new step. It also
    // empties the redo list, which drops the part just undone.
    _editor->pointer_over(bottom + 2);
    _editor->pointer_over(bottom + 3);
    _editor->pointer_button(false);
    _editor->undo();
    QCOMPARE(cells->map().cell(0, 2).floor(), code(FLOOR_A));
    QCOMPARE(cells->map().cell(0, 3).floor(), code(FLOOR_A));
    // The rest of the drag is undone already, so this takes back the first stroke and leaves row 0
    // empty.
    _editor->undo();
    QCOMPARE(cells->map().cell(0, 0).floor(), 0u);

    // A press that the screen never saw released ends its stroke when the
    // screen goes away.
    _editor->redo();
    _editor->pointer_button(true);
    _editor->_on_cell_pressed(bottom + 4);
    _editor->hide();
    _editor->show();
    _editor->_on_cell_pressed(bottom + 6);
    // The three steps are the first stroke brought back by redo, the press on lane 4, and the
    // press on lane 6. Had hide() left the stroke open, the last two would have shared one step
    // and the count would be 2.
    QCOMPARE(doc->history().undo_list().size(), 3);
}

// Checks how an undo tells the view what changed. A large step sends one dataChanged over the rows
// it spans, and a small one sends a signal per cell, so that neither 700 signals nor a needlessly
// wide repaint comes from it.
void TestEditor::large_step_announces_its_span()
{
    QVERIFY(_open(u"Sp"_s));
    EditorDocument *doc = _editor->document();
    CellModel *cells = _editor->cells();
    doc->begin_step();
    // Numbers 70 to 769 are 700 cells, or 100 full rows of seven from row 10 on.
    for (qsizetype n = 70; n < 70 + 700; ++n) // rows 10 to 109
        QVERIFY(doc->place(n, EditorHistory::Field::o, code(OBSTACLE_A)));
    doc->end_step();
    // Attached after the step is closed, so the placements are not counted.
    QSignalSpy changed(cells, &CellModel::dataChanged);
    QVERIFY(doc->undo());
    // One signal for the rows the step spans, not one per cell.
    QCOMPARE(changed.size(), 1);
    const int n = cells->count();
    // Row 109 is the topmost changed row and so has the smallest position. With 300 rows the count
    // is 2100, and the span runs from 2100 - 770 = 1330 to 2100 - 70 - 1 = 2029, which is 700
    // positions.
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), n - 110 * 7);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), n - 10 * 7 - 1);
    QCOMPARE(cells->map().cell(10, 0).obstacle(), CellCode::EMPTY_OBSTACLE);
    QCOMPARE(cells->map().cell(109, 6).obstacle(), CellCode::EMPTY_OBSTACLE);
    QCOMPARE(cells->data(cells->index(n - 110 * 7), CellModel::HasObstacleRole).toBool(), false);
    // A small step still names each cell.
    doc->begin_step();
    doc->place(0, EditorHistory::Field::g, code(FLOOR_A));
    // Number 8 is row 1, lane 1, so the two cells share neither row nor lane and no single signal
    // could name just them.
    doc->place(8, EditorHistory::Field::g, code(FLOOR_A));
    doc->end_step();
    changed.clear();
    QVERIFY(doc->undo());
    QCOMPARE(changed.size(), 2);
    // An undo walks the step backwards, so the cell placed last is announced first.
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), int(cells->position_of(8)));
    QCOMPARE(changed.at(1).at(0).toModelIndex().row(), int(cells->position_of(0)));
}

// Placements on different cells do not merge, so a thousand of them outside a stroke must give a
// thousand steps, and they must all be there to undo and redo.
void TestEditor::many_small_steps_kept()
{
    QVERIFY(_open(u"S"_s));
    EditorDocument *doc = _editor->document();
    // Far more taps than the old count of 60, each its own step.
    for (int n = 0; n < 1000; ++n)
        QVERIFY(doc->place(n, EditorHistory::Field::g, code(FLOOR_A)));
    QCOMPARE(doc->history().undo_list().size(), 1000);
    // undo() returns false once nothing is left, which ends the loop.
    while (doc->undo()) { }
    for (int n = 0; n < 1000; ++n)
        QCOMPARE(doc->cells()->cell(n).floor(), 0u);
    QCOMPARE(doc->history().redo_list().size(), 1000);
}

// After an undo, redo is possible until something new is placed. The new placement starts another
// line of history, in which replaying the undone step on top would give a map that never existed.
void TestEditor::new_change_empties_redo()
{
    QVERIFY(_open(u"R"_s));
    EditorDocument *doc = _editor->document();
    doc->place(1, EditorHistory::Field::g, code(FLOOR_A));
    doc->place(2, EditorHistory::Field::g, code(FLOOR_A));
    QVERIFY(doc->undo());
    QCOMPARE(doc->history().redo_list().size(), 1);
    QVERIFY(doc->redo());
    QCOMPARE(doc->cells()->cell(2).floor(), code(FLOOR_A));
    QVERIFY(doc->undo());
    doc->place(3, EditorHistory::Field::g, code(FLOOR_B));
    QVERIFY(doc->history().redo_list().isEmpty());
    QVERIFY(!doc->redo());
}

// The dirty mark follows the saved state and not the length of the history. Undoing past a save
// makes the level differ from its package again, and saving in that state must leave the redo list
// usable.
void TestEditor::clean_marker_across_undo()
{
    Project *card = _open(u"C"_s);
    QVERIFY(card);
    EditorDocument *doc = _editor->document();
    QSignalSpy dirty(_editor, &Editor::dirty_changed);
    doc->place(3, EditorHistory::Field::g, code(FLOOR_A));
    QVERIFY(_editor->dirty());
    _editor->_on_save_pressed(true);
    QVERIFY(!_editor->dirty());
    // Undo past the save: the level differs from the package again.
    _editor->undo();
    QVERIFY(_editor->dirty());
    QVERIFY(_editor->can_redo());
    _editor->_on_save_pressed(true);
    QVERIFY(!_editor->dirty());
    // The package holds the undone state, so the save wrote the map as shown and not the newest
    // entry of the history.
    QCOMPARE(LevelData::from_package(card->level().package_path())->map.cell(0, 3).floor(), 0u);
    // Redo after that save: changed again, and the history is all there.
    _editor->redo();
    QVERIFY(_editor->dirty());
    // One signal per turn of the mark: placed, saved, undone, saved, redone. A repeated signal
    // without a change would raise the count above 5.
    QCOMPARE(dirty.size(), 5);
    QVERIFY(_editor->can_undo());
    QVERIFY(!_editor->can_redo());
    _editor->_on_save_pressed(true);
    QCOMPARE(LevelData::from_package(card->level().package_path())->map.cell(0, 3).floor(), code(FLOOR_A));
}

// Control and Meta count alike. Shift turns Z into redo and makes no difference to Y and S.
// Without Control or Meta the keys do nothing, and the auto-repeat of a held key is ignored, so
// holding Ctrl+Z takes back a single step.
void TestEditor::shortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QString>("effect"); // undo, redo, save, none
    const int ctrl = Qt::ControlModifier;
    const int meta = Qt::MetaModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << false << u"undo"_s;
    QTest::newRow("Meta+Z") << int(Qt::Key_Z) << meta << false << u"undo"_s;
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << (ctrl | shift) << false << u"redo"_s;
    QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << ctrl << false << u"redo"_s;
    QTest::newRow("Ctrl+Shift+Y") << int(Qt::Key_Y) << (ctrl | shift) << false << u"redo"_s;
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << false << u"save"_s;
    QTest::newRow("Meta+Shift+S") << int(Qt::Key_S) << (meta | shift) << false << u"save"_s;
    QTest::newRow("Z") << int(Qt::Key_Z) << 0 << false << u"none"_s;
    QTest::newRow("Y") << int(Qt::Key_Y) << 0 << false << u"none"_s;
    QTest::newRow("Shift+S") << int(Qt::Key_S) << shift << false << u"none"_s;
    QTest::newRow("Ctrl+Z repeated") << int(Qt::Key_Z) << ctrl << true << u"none"_s;
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << ctrl << false << u"none"_s;
}

// Leaves one step to undo and one to redo, so that each effect shows in a different cell: undo
// clears cell 0, redo fills cell 1, and a save or an ignored key changes neither.
void TestEditor::shortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, repeat);
    QFETCH(QString, effect);
    QVERIFY(_open(u"K"_s));
    EditorDocument *doc = _editor->document();
    doc->place(0, EditorHistory::Field::g, code(FLOOR_A));
    doc->place(1, EditorHistory::Field::g, code(FLOOR_A));
    QVERIFY(doc->undo()); // one to undo, one to redo
    // Closed beforehand, so that a visible box afterwards can come from the save alone.
    _box->close();
    const bool acted = _editor->handle_key(key, modifiers, repeat);
    // The return value tells whether the key was used; it must be false for keys the editor leaves
    // alone.
    QCOMPARE(acted, effect != u"none"_s);
    QCOMPARE(doc->cells()->cell(0).floor(), effect == u"undo"_s ? 0u : code(FLOOR_A));
    QCOMPARE(doc->cells()->cell(1).floor(), effect == u"redo"_s ? code(FLOOR_A) : 0u);
    // Saving by key is not silent and shows the box, which no other key does.
    QCOMPARE(_box->visible(), effect == u"save"_s);
    if (effect == u"save"_s) {
        QCOMPARE(_box->title(), u"已保存"_s);
        QCOMPARE(_box->font_size(), 20);
        QCOMPARE(_box->text(), u"关卡《K》已保存"_s);
    }
    // Hidden, the editor takes no keys.
    _editor->hide();
    // There is still a step to undo in most rows, so the refusal comes from the hidden screen and
    // not from an empty history.
    QVERIFY(!_editor->handle_key(int(Qt::Key_Z), Qt::ControlModifier, false));
}

// Painting by pointer must announce just the cells whose code changed, one signal per cell and no
// model reset, because a reset would make the view build its cells again in the middle of a drag.
void TestEditor::drag_announces_changed_cells_only()
{
    QVERIFY(_open(u"D"_s));
    CellModel *cells = _editor->cells();
    QSignalSpy changed(cells, &CellModel::dataChanged);
    QSignalSpy reset(cells, &CellModel::modelReset);
    _editor->_on_option_pressed(true, 1);
    const int bottom = cells->count() - 7;
    _editor->pointer_over(bottom); // not pressed: nothing
    _editor->pointer_button(true);
    for (int lane = 0; lane < 7; ++lane)
        _editor->pointer_over(bottom + lane);
    _editor->pointer_over(bottom + 3); // crossing a painted cell again changes nothing
    _editor->pointer_button(false);
    // The button is up again, so moving over row 1 paints nothing; the count of 7 and the floor
    // check on row 1 below depend on that.
    _editor->pointer_over(bottom - 7);
    QCOMPARE(changed.size(), 7);
    QCOMPARE(reset.size(), 0);
    for (int i = 0; i < 7; ++i) {
        const QModelIndex from = changed.at(i).at(0).toModelIndex();
        const QModelIndex to = changed.at(i).at(1).toModelIndex();
        // Equal first and last indexes mean that the signal covers a single cell. They arrive in
        // the order in which the pointer crossed the lanes.
        QCOMPARE(from, to);
        QCOMPARE(from.row(), bottom + i);
        QCOMPARE(cells->map().cell(0, i).floor(), code(FLOOR_A));
    }
    QCOMPARE(cells->map().cell(1, 0).floor(), 0u);
    // A press whose release came while the screen was away paints nothing later.
    _editor->pointer_button(true);
    _editor->hide();
    _editor->show();
    _editor->pointer_over(bottom - 7);
    QCOMPARE(cells->map().cell(1, 0).floor(), 0u);
}

// Checks the exact form of a saved package: the entries and their order, the spaces and line feeds
// of the map text, and a header and events that come back as they went in.
void TestEditor::save_writes_editor_form()
{
    const QJsonArray events = {QJsonObject{{u"row"_s, 4}, {u"type"_s, u"wait"_s}, {u"value"_s, u""_s}}};
    const QString folder = _put_level(u"W"_s, EditorFixture::header(u"W"_s, 16.0), empty_map(300), events);
    Project *card = _card(folder);
    QVERIFY(card);
    _editor->_on_open_editor(card);
    QVERIFY(_editor->visible());
    // Position 0 is the top left cell, which is row 299, lane 0. The document wants a number,
    // hence the conversion.
    _editor->document()->place(_editor->cells()->number_at(0), EditorHistory::Field::g, code(FLOOR_A));
    _editor->_on_save_pressed(false);
    QCOMPARE(_box->title(), u"已保存"_s);
    QVERIFY(!_editor->dirty());

    const QString zip = folder + u"/data.zip"_s;
    QCOMPARE(LevelPackage::list_entries(zip),
             (QStringList{u"info.ovei"_s, u"map.ove"_s, u"events.ovei"_s}));
    const QString map = *LevelPackage::read_text(zip, u"map.ove"_s);
    const QStringList lines = map.split(u'\n');
    QCOMPARE(lines.size(), 301); // 300 lines, each ended by a line feed
    QVERIFY(lines.constLast().isEmpty());
    for (int i = 0; i < 300; ++i) {
        // A cell is 8 + 1 + 8 = 17 characters and is followed by one space, also at the end of the
        // line, so seven cells take 126. The map rule above accepts that one trailing space when
        // the file is read again.
        QCOMPARE(lines.at(i).size(), 7 * 18);
        QVERIFY(lines.at(i).endsWith(u' '));
    }
    QVERIFY(lines.at(299).startsWith(u"00010000+01000000 "_s)); // the top line is the last row
    QCOMPARE(LevelPackage::read_json(zip, u"info.ovei"_s)->toObject().value(u"info"_s).toObject(),
             EditorFixture::header(u"W"_s, 16.0));
    QCOMPARE(LevelPackage::read_json(zip, u"events.ovei"_s)->toObject(), (QJsonObject{{u"events"_s, events}}));
    // The package is first written beside the old one under this name and then renamed, so a
    // finished save leaves no such file behind.
    QVERIFY(!QFileInfo::exists(zip + u".tmp"_s));
    // The card holds what was saved.
    QCOMPARE(card->level().map.cell(299, 0).floor(), code(FLOOR_A));
}

// A downloaded level carries the site's id in a file in its folder. The id must survive a save
// without changes and must go, both from the card and from the disk, once the content differs. The
// origin mark is separate and stays.
void TestEditor::an_edited_download_is_no_longer_the_sites()
{
    const QString folder = _put_level(u"D"_s, EditorFixture::header(u"D"_s), empty_map(40), {});
    QVERIFY(LevelPackage::write_origin(folder, LevelData::ORIGIN_DOWN));
    QVERIFY(LevelPackage::write_site_id(folder, 17));
    Project *card = _card(folder);
    QVERIFY(card);
    card->set_origin(LevelData::ORIGIN_DOWN);
    // The card is made to agree with the folder before the test starts, so that later checks can
    // compare the two.
    card->level().site_id = LevelPackage::read_site_id(folder);
    QCOMPARE(card->level().site_id, qint64(17));

    // Opened and left unchanged (leaving saves too): still the site's level.
    _editor->_on_open_editor(card);
    QVERIFY(_editor->visible());
    _editor->_on_save_pressed(true);
    QCOMPARE(LevelPackage::read_site_id(folder), qint64(17));
    QCOMPARE(card->level().site_id, qint64(17));

    // Changed and saved: its runs are no longer the site level's.
    _editor->document()->place(_editor->cells()->number_at(0), EditorHistory::Field::g, code(FLOOR_A));
    _editor->_on_save_pressed(true);
    QVERIFY(!_editor->dirty());
    QCOMPARE(card->level().site_id, qint64(0));
    QCOMPARE(LevelPackage::read_site_id(folder), qint64(0));
    // Beside reading as 0, the file itself has to be gone.
    QVERIFY(!QFileInfo::exists(folder + u'/' + LevelPackage::site_id_name));
    // Still marked as a download: the edit cuts the tie to the site's id but not the record of
    // where the level came from.
    QCOMPARE(card->origin(), LevelData::ORIGIN_DOWN);
}

void TestEditor::save_failures_data()
{
    QTest::addColumn<bool>("rename_fails");
    QTest::newRow("temporary file cannot be written") << false;
    QTest::newRow("rename fails") << true;
}

// A save writes data.zip.tmp and then renames it over data.zip. The two rows block one of these
// moves each. In both the old content has to survive, the level has to stay dirty, and the same
// edits have to be saved once the way is free.
void TestEditor::save_failures()
{
    QFETCH(bool, rename_fails);
    Project *card = _open(u"F"_s);
    QVERIFY(card);
    const QString zip = card->level().package_path();
    const QString tmp = zip + u".tmp"_s;
    QByteArray old_bytes;
    if (rename_fails) {
        // A folder holding a file where the package was: no rename can replace it.
        old_bytes = file_bytes(zip);
        QVERIFY(QFile::rename(zip, zip + u".orig"_s));
        // A directory with something in it cannot be replaced by renaming a file onto it. The real
        // package waits under .orig until the end of the test.
        QVERIFY(QDir().mkpath(zip));
        QFile keep(zip + u"/keep"_s);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write(old_bytes);
    } else {
        // A folder holding a file where the temporary file goes.
        QVERIFY(QDir().mkpath(tmp));
        QFile keep(tmp + u"/keep"_s);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        // Writing the temporary file fails first, so the package itself is never touched and can
        // be compared at its usual place.
        old_bytes = file_bytes(zip);
    }
    _editor->document()->place(3, EditorHistory::Field::g, code(FLOOR_A));
    QVERIFY(_editor->dirty());
    LogCapture log;
    QVERIFY(!_editor->_on_save_pressed(true)); // failures show even in silent saves
    QVERIFY(_editor->dirty());                 // the edits wait for a write that works
    QVERIFY(_box->visible());
    QCOMPARE(_box->title(), u"保存失败"_s);
    if (rename_fails) {
        QVERIFY(_box->text().startsWith(u"替换存档出错："_s));
        QVERIFY(log.contains(u"写入存档失败: "_s));
        QCOMPARE(file_bytes(zip + u"/keep"_s), old_bytes); // the old one untouched
        QVERIFY(QFileInfo(tmp).isFile());                  // the new content kept beside it
        // The temporary file is a complete package with its three entries, so the edits could be
        // recovered from it.
        QCOMPARE(LevelPackage::list_entries(tmp).size(), 3);
    } else {
        QCOMPARE(_box->text(), u"无法写入临时文件：\n"_s + zip);
        QVERIFY(log.contains(u"保存失败: "_s + zip));
        QCOMPARE(file_bytes(zip), old_bytes);
    }
    // An error closing the editor now: its save fails too, and says so.
    _box->close();
    // An error closes the editor and tries to save on the way out. That save meets the same
    // obstacle, so there are two messages to show.
    _editor->_on_error(u"x"_s);
    QVERIFY(_editor->dirty());
    // The save's own failure first, then the editor's closing, in turn.
    QCOMPARE(_box->title(), u"保存失败"_s);
    // Messages wait their turn: closing the first brings up the second, whose ending tells the
    // user that the changes were not saved.
    _box->close();
    QVERIFY(_box->text().endsWith(u"\n\n修改未能保存"_s));
    // Once the obstacle is gone the same edits reach the disk.
    if (rename_fails) {
        QVERIFY(QDir(zip).removeRecursively());
        QVERIFY(QFile::rename(zip + u".orig"_s, zip));
    } else {
        QVERIFY(QDir(tmp).removeRecursively());
    }
    // The document kept the level and its edits although the screen was closed by the error, so a
    // plain save is enough here.
    QVERIFY(_editor->_on_save_pressed(true));
    QVERIFY(!_editor->dirty());
    QCOMPARE(LevelData::from_package(zip)->map.cell(0, 3).floor(), code(FLOOR_A));
}

// Goes from A to B and back to A. Nothing of B, whether its ten rows, its speed or its history,
// may show in A afterwards, and A's edit must have been saved on leaving.
void TestEditor::reopen_a_b_a()
{
    const QString a_folder = _put_level(u"A"_s, EditorFixture::header(u"A"_s, 15.5, u""_s), empty_map(300));
    const QString b_folder = _put_level(u"B"_s, EditorFixture::header(u"B"_s, 20.0), empty_map(10));
    Project *a = _card(a_folder);
    Project *b = _card(b_folder);
    const LevelSettings a_settings = a->level().settings;
    _editor->_on_open_editor(a);
    QVERIFY(_editor->visible());
    _editor->_on_option_pressed(true, 1);
    _editor->_on_cell_pressed(_editor->cells()->count() - 7);
    _editor->_on_exit_pressed();
    QVERIFY(!_editor->visible());
    _editor->_on_open_editor(b);
    QCOMPARE(_editor->row_total(), 10);
    // The control shows half of the stored speed: 20.0 becomes 10.0 here, and 15.5 becomes 7.75
    // below.
    QCOMPARE(_editor->speed_value(), 10.0);
    _editor->_on_exit_pressed();
    _editor->_on_open_editor(a);
    QCOMPARE(_editor->current_project(), a);
    QCOMPARE(_editor->row_total(), 300);
    QCOMPARE(_editor->cells()->map().cell(0, 0).floor(), code(FLOOR_A));
    // Compared in the card and on disk, because a control still holding B's value could write it
    // into A in either place.
    QCOMPARE(a->level().settings, a_settings);
    QCOMPARE(LevelData::from_package(a_folder + u"/data.zip"_s)->settings, a_settings);
    QCOMPARE(_editor->speed_value(), 7.75);
    // The new opening let the old history go.
    QVERIFY(_editor->document()->history().undo_list().isEmpty());
}

// The autosave writes only when the level is dirty, and a speed change does not set that mark.
// Once a cell has changed, the save takes the current settings along with it.
void TestEditor::autosave()
{
    Project *card = _open(u"T"_s);
    QVERIFY(card);
    const QString zip = card->level().package_path();
    const QByteArray before = file_bytes(zip);
    LogCapture log;
    // A speed change alone is written by the next save, not by a tick.
    _editor->_on_speed_value_changed(9.0);
    _editor->_autosave();
    QCOMPARE(file_bytes(zip), before);
    QVERIFY(!log.contains(u"[autosave]"_s));
    _editor->document()->place(0, EditorHistory::Field::g, code(FLOOR_A));
    _editor->_autosave();
    QVERIFY(log.contains(u"[autosave] T"_s));
    QVERIFY(!_box->visible()); // silent
    const std::optional<LevelData> saved = LevelData::from_package(zip);
    // Twice the 9.0 set on the control: the speed waited in the card until the cell change caused
    // a write.
    QCOMPARE(saved->settings.speed, 18.0);
    QCOMPARE(saved->map.cell(0, 0).floor(), code(FLOOR_A));
    // Hidden editors autosave too.
    _editor->hide();
    _editor->document()->place(1, EditorHistory::Field::g, code(FLOOR_A));
    // Cleared so that the line counted next can come from the hidden editor's save alone.
    log.clear();
    _editor->_autosave();
    QCOMPARE(log.count(u"[autosave] T"_s), 1);
}

// Quitting and leaving the editor both save without asking and without a box when the write works.
// Each is given an edit of its own, and the package is read back after it.
void TestEditor::exit_and_quit_save()
{
    Project *card = _open(u"Q"_s);
    QVERIFY(card);
    // A direct placement, so this and the obstacle further down are two entries in the history.
    _editor->document()->place(2, EditorHistory::Field::g, code(FLOOR_B));
    _editor->_on_about_to_quit();
    QCOMPARE(LevelData::from_package(card->level().package_path())->map.cell(0, 2).floor(), code(FLOOR_B));
    _editor->document()->place(4, EditorHistory::Field::o, code(OBSTACLE_A));
    _editor->_on_exit_pressed();
    QVERIFY(!_editor->visible());
    QVERIFY(!_box->visible());
    QCOMPARE(LevelData::from_package(card->level().package_path())->map.cell(0, 4).obstacle(), code(OBSTACLE_A));
    // The history stays past the save.
    QCOMPARE(_editor->document()->history().undo_list().size(), 2);
}

// The control counts in half of the stored speed and shows two decimals. Setting it to the value
// it already shows must not round the stored number, and values beyond the limits must be brought
// inside them.
void TestEditor::speed_control()
{
    const QString folder = _put_level(u"V"_s, EditorFixture::header(u"V"_s, 14.003), empty_map(5));
    Project *card = _card(folder);
    _editor->_on_open_editor(card);
    QVERIFY(_editor->visible());
    // The control shows 7.00 (hundredths); taking that value back keeps
    // the stored speed exactly.
    _editor->_on_speed_value_changed(std::round(_editor->speed_value() * 100) / 100);
    QCOMPARE(card->level().settings.speed, 14.003);
    _editor->_on_speed_value_changed(7.25);
    QCOMPARE(card->level().settings.speed, 14.5);
    // The control stays inside what play moves at: a speed it sets is
    // never replaced by the default when the level plays.
    for (const double asked : {1000000.0, 600.0, 0.0, -3.0}) {
        _editor->_on_speed_value_changed(asked);
        const LevelSettings &settings = card->level().settings;
        QCOMPARE(settings.playable_speed(), settings.speed);
    }
    _editor->_on_speed_value_changed(1000000.0);
    QCOMPARE(card->level().settings.speed, LevelSettings::MAX_PLAYABLE_SPEED);
    QCOMPARE(_editor->speed_value(), Editor::max_speed_value());
    // None of these changes marks the level dirty, in line with the autosave test.
    QVERIFY(!_editor->dirty());
}

// The file must end in .mp3 in any mix of cases and have a name in front of it. Just the last
// suffix is cut off, so my.song.mp3 becomes my.song and track.mp3.wav is refused.
void TestEditor::music_choice_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name"); // empty: refused, the old music stays
    QTest::newRow("track.mp3") << u"track.mp3"_s << u"track"_s;
    QTest::newRow("upper-case suffix") << u"Track.MP3"_s << u"Track"_s;
    QTest::newRow("mixed-case suffix") << u"a.Mp3"_s << u"a"_s;
    QTest::newRow("dots in the name") << u"my.song.mp3"_s << u"my.song"_s;
    QTest::newRow("no suffix") << u"track"_s << u""_s;
    QTest::newRow("other suffix") << u"track.mp3.wav"_s << u""_s;
    QTest::newRow("suffix only") << u".mp3"_s << u""_s;
    QTest::newRow("missing file") << u"gone.mp3"_s << u""_s;
}

// Chooses a file with an earlier music in place. A valid choice replaces the name, the caption and
// the stored file together; a refused one must leave all three as they were and say so.
void TestEditor::music_choice()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    Project *card = _open(u"Mu"_s);
    QVERIFY(card);
    QCOMPARE(_editor->music_caption(), u"选取音乐:  无"_s);
    // An earlier music file, which a refused choice must leave in place.
    QDir().mkpath(card->level().music_dir());
    QFile old(card->level().music_file());
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    card->level().settings.music_name = u"old"_s;

    // The files hold the same bytes in each row, so the outcome depends on the name, or on the
    // file being absent as for gone.mp3.
    const QString source = _data->file(u"in/"_s + file);
    if (file != u"gone.mp3"_s)
        _data->write(u"in/"_s + file, "ID3 new");
    // The slot takes a URL in text form, as a file dialog gives it, and not a plain path.
    _editor->_on_music_dialog_file_selected(QUrl::fromLocalFile(source).toString());
    const bool taken = !name.isEmpty();
    QCOMPARE(card->level().settings.music_name, taken ? name : u"old"_s);
    QCOMPARE(_editor->music_caption(), u"选取音乐:  "_s + (taken ? name : u"old"_s));
    // The same path is read in both cases: the chosen file is copied over the earlier one and is
    // not kept under its own name.
    QCOMPARE(file_bytes(card->level().music_file()), taken ? QByteArray("ID3 new") : QByteArray("old"));
    // A refusal is said, not silent.
    QCOMPARE(_box->visible(), !taken);
    if (!taken)
        QCOMPARE(_box->title(), u"无法使用该音乐"_s);
    // Like the speed, the music does not set the dirty mark.
    QVERIFY(!_editor->dirty());
}

// A beat of n tints the rows whose index divides by n, and 0 turns the tint off. The value is kept
// in the user's preferences and limited to 0 to 64.
void TestEditor::beat_rows()
{
    QVERIFY(_open(u"Be"_s));
    CellModel *cells = _editor->cells();
    // Asks by row: number row * 7 is the row's first cell, which still has to be turned into a
    // position for the model.
    const auto beat = [cells](int row) {
        return cells->data(cells->index(int(cells->position_of(row * 7))), CellModel::BeatRole).toBool();
    };
    QVERIFY(!beat(0));
    _editor->_on_beat_rows_changed(4);
    QCOMPARE(_context->prefs().editor_beat_rows(), 4);
    QVERIFY(beat(0) && beat(4) && beat(8) && !beat(1) && !beat(3) && !beat(5));
    // A tinted cell gets its floor picture through another source address; its code stays the
    // same, so placing works as on other rows.
    const QString tinted = cells->data(cells->index(int(cells->position_of(4 * 7))), CellModel::FloorSourceRole)
                               .toString();
    QVERIFY2(tinted.startsWith(CellModel::TINT_URL), qPrintable(tinted));
    // Every cell still takes placements.
    _editor->_on_option_pressed(true, 1);
    _editor->_on_cell_pressed(int(cells->position_of(4 * 7)));
    QCOMPARE(cells->map().cell(4, 0).floor(), code(FLOOR_A));
    // Out of range on either side: 99 becomes 64, and -1 becomes 0, which removes the tint.
    _editor->_on_beat_rows_changed(99);
    QCOMPARE(_editor->beat_rows(), 64);
    _editor->_on_beat_rows_changed(-1);
    QCOMPARE(_editor->beat_rows(), 0);
    QVERIFY(!beat(0));
}

// The palette is built from the picture files of two folders. A name counts when it is four digits
// followed by .jpg; its digits are the key that the item table is asked for.
void TestEditor::palette_rule()
{
    const QByteArray jpg = file_bytes(u":/assets/icon/editor/floor/0001.jpg"_s);
    QVERIFY(!jpg.isEmpty());
    // Besides two good names there are ones with five digits, with three digits and with a letter
    // in front. The .import entry must not list 0001 a second time.
    for (const QString &name : {u"0001.jpg"_s, u"0001.jpg.import"_s, u"00012.jpg"_s, u"001.jpg"_s, u"0002.jpg"_s,
                                u"x0003.jpg"_s})
        _data->write(u"icons/floor/"_s + name, jpg);
    _data->write(u"icons/obstacle/0000.jpg"_s, jpg);
    const QStringList listed = EditorDocument::list_icons(_data->file(u"icons/floor"_s));
    QCOMPARE(listed, (QStringList{u"0001.jpg"_s, u"0002.jpg"_s}));
    _editor->set_icon_folders(_data->file(u"icons/floor"_s), _data->file(u"icons/obstacle"_s));
    _editor->prepare_option();
    QCOMPARE(_editor->floor_options().size(), 2);
    QCOMPARE(_editor->floor_options().at(0).toMap().value(u"key"_s).toString(), u"0001"_s);
    QVERIFY(!_box->visible());
    // A picture that does not load stops the building with its error.
    _data->write(u"icons/floor/0003.jpg"_s, "not a picture");
    _editor->prepare_option();
    QCOMPARE(_box->text(), u"Texture加载失败: "_s + _data->file(u"icons/floor/0003.jpg"_s));
    // The two good pictures come before the broken one in order and stay. Building stops there, so
    // the obstacles, which follow the floors, are left empty.
    QCOMPARE(_editor->floor_options().size(), 2);
    QVERIFY(_editor->obstacle_options().isEmpty());
    // No icon at all.
    _box->close();
    // A folder that does not exist gives the same message as one without a fitting picture would:
    // no floor icon was found.
    _editor->set_icon_folders(_data->file(u"none"_s), _data->file(u"icons/obstacle"_s));
    _editor->prepare_option();
    QCOMPARE(_box->text(), u"地板图标筛选失败"_s);
}

// Works on the events column: what it lists, what the form adds or refuses, how entries are
// removed by index, and what a save writes. The list is kept in order of rows, so an index can
// stand for another event after each addition.
void TestEditor::events()
{
    const QJsonArray stored = {
        QJsonObject{{u"row"_s, 5}, {u"type"_s, u"bg"_s}, {u"value"_s, u"#112233"_s}},
        QJsonObject{{u"row"_s, 20}, {u"type"_s, u"wait"_s}, {u"value"_s, u"1"_s}},
    };
    const QString folder = _put_level(u"E"_s, EditorFixture::header(u"E"_s), empty_map(30), stored);
    Project *card = _card(folder);
    _editor->_on_open_editor(card);
    QVERIFY(_editor->visible());
    QVERIFY(_editor->event_lines().isEmpty()); // the classic layout has no column
    _editor->open_event_panel();
    QVERIFY(_editor->glass_layout());
    QCOMPARE(_editor->event_lines(), (QStringList{u"5 · 背景色 · #112233"_s, u"20 · 事件 · 1"_s}));
    QVERIFY(!_editor->dirty());

    // Blanks around the row and the value are dropped. Type 1 is speed, and the new event goes
    // between those on rows 5 and 20.
    _editor->_add_event(u" 10 "_s, 1, u" 30 "_s);
    QVERIFY(_editor->dirty());
    // Rows outside the level and values play cannot use are told, not added.
    _editor->_add_event(u"-3"_s, 2, u"0.5"_s);
    QVERIFY(_box->visible());
    QCOMPARE(_box->text(), u"行号要在 0 到 29 之间。"_s);
    _box->close();
    // The plus sign is accepted in a number, so what is refused here is the row 400 in a level of
    // 30 rows.
    _editor->_add_event(u"+400"_s, 7, u"#fff"_s);
    QVERIFY(_box->visible());
    _box->close();
    // A row that is no whole number is no row of the level either.
    _editor->_add_event(u"abc"_s, 0, u"#fff"_s);
    QVERIFY(_box->visible());
    QCOMPARE(_box->text(), u"行号要在 0 到 29 之间。"_s);
    _box->close();
    QCOMPARE(_editor->event_lines().size(), 3);
    // The picker has no type 7. An index outside its list is taken as the background colour, as
    // the line for row 12 shows.
    _editor->_add_event(u"+12"_s, 7, u"#fff"_s);
    // Speeds show in cells per second, the stored number beside.
    QCOMPARE(_editor->event_lines(),
             (QStringList{u"5 · 背景色 · #112233"_s, u"10 · 速度 · 15.00 格/秒（30）"_s, u"12 · 背景色 · #fff"_s,
                          u"20 · 事件 · 1"_s}));
    // Neither index exists, and both calls must leave the four events alone.
    _editor->_remove_event(9);
    _editor->_remove_event(-1);
    QCOMPARE(_editor->event_lines().size(), 4);
    _editor->_remove_event(0);
    QCOMPARE(_editor->event_lines().first(), u"10 · 速度 · 15.00 格/秒（30）"_s);

    _editor->_on_save_pressed(true);
    const auto saved = LevelPackage::read_json(folder + u"/data.zip"_s, u"events.ovei"_s)->toObject();
    const QJsonArray list = saved.value(u"events"_s).toArray();
    QCOMPARE(list.size(), 3);
    // The row is saved as a number and the value as text without its blanks. The shown 15.00 cells
    // per second appears nowhere in the file.
    QCOMPARE(list.at(0).toObject(),
             (QJsonObject{{u"row"_s, 10}, {u"type"_s, u"speed"_s}, {u"value"_s, u"30"_s}}));
    QCOMPARE(list.at(2).toObject(), stored.at(1).toObject()); // kept as read
}

void TestEditor::event_form_values_data()
{
    // What the events form takes, typed as a user types it, on a level of
    // 30 rows (the fastest speed play takes is 1000, 500 cells/s). A type
    // of -1 is the edit of an event whose type the picker lacks ("wait").
    QTest::addColumn<int>("type_index");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message"); // empty: taken
    const QString bad_row = u"行号要在 0 到 29 之间。"_s;
    const QString bad_bg = u"背景色要写成颜色代码（如 #203a70）或颜色名（如 navy）。"_s;
    const QString bad_speed = u"速度要是大于 0、不超过 1000 的数（即 500 格/秒）。"_s;
    const QString bad_shake = u"震动要写秒数，0.05 到 60 之间。"_s;
    const QString bad_wait = u"等待要写不小于 0 的秒数。"_s;
    QTest::newRow("bg code") << 0 << u"7"_s << u"#203a70"_s << QString();
    QTest::newRow("bg short code, blanks") << 0 << u" 7 "_s << u" fff "_s << QString();
    QTest::newRow("bg with alpha") << 0 << u"7"_s << u"#203a70cc"_s << QString();
    QTest::newRow("bg name") << 0 << u"7"_s << u"navy"_s << QString();
    QTest::newRow("bg five digits") << 0 << u"7"_s << u"#12345"_s << bad_bg;
    QTest::newRow("bg name behind #") << 0 << u"7"_s << u"#navy"_s << bad_bg;
    QTest::newRow("bg empty") << 0 << u"7"_s << u""_s << bad_bg;
    QTest::newRow("speed") << 1 << u"7"_s << u"18"_s << QString();
    // Exponents are read as numbers, so this is a speed of 100.
    QTest::newRow("speed, exponent") << 1 << u"7"_s << u"1e2"_s << QString();
    QTest::newRow("speed, the fastest") << 1 << u"7"_s << u"1000"_s << QString();
    QTest::newRow("speed past the fastest") << 1 << u"7"_s << u"1000.5"_s << bad_speed;
    QTest::newRow("speed 0") << 1 << u"7"_s << u"0"_s << bad_speed;
    QTest::newRow("speed below 0") << 1 << u"7"_s << u"-2"_s << bad_speed;
    QTest::newRow("speed with a unit") << 1 << u"7"_s << u"18km"_s << bad_speed;
    QTest::newRow("speed empty") << 1 << u"7"_s << u""_s << bad_speed;
    QTest::newRow("shake") << 2 << u"7"_s << u"0.3"_s << QString();
    // Both ends of the range from 0.05 to 60 are valid; the rows 0.01 and 61 lie just outside.
    QTest::newRow("shake, the shortest") << 2 << u"7"_s << u"0.05"_s << QString();
    QTest::newRow("shake, the longest") << 2 << u"7"_s << u"60"_s << QString();
    QTest::newRow("shake too short") << 2 << u"7"_s << u"0.01"_s << bad_shake;
    QTest::newRow("shake too long") << 2 << u"7"_s << u"61"_s << bad_shake;
    QTest::newRow("shake as a word") << 2 << u"7"_s << u"long"_s << bad_shake;
    QTest::newRow("shake with a unit") << 2 << u"7"_s << u"2s"_s << bad_shake;
    QTest::newRow("wait") << -1 << u"7"_s << u"2"_s << QString();
    QTest::newRow("wait 0") << -1 << u"7"_s << u"0"_s << QString();
    QTest::newRow("wait below 0") << -1 << u"7"_s << u"-1"_s << bad_wait;
    QTest::newRow("wait as a word") << -1 << u"7"_s << u"soon"_s << bad_wait;
    QTest::newRow("row 0") << 0 << u"0"_s << u"#fff"_s << QString();
    // Row 29 is the last of 30, as rows count from 0, and a plus sign in front is allowed.
    QTest::newRow("row, the last") << 0 << u"+29"_s << u"#fff"_s << QString();
    QTest::newRow("row past the end") << 0 << u"30"_s << u"#fff"_s << bad_row;
    QTest::newRow("row below 0") << 0 << u"-1"_s << u"#fff"_s << bad_row;
    QTest::newRow("row as a word") << 0 << u"abc"_s << u"#fff"_s << bad_row;
    QTest::newRow("row with decimals") << 0 << u"1.5"_s << u"#fff"_s << bad_row;
    QTest::newRow("row empty") << 0 << u""_s << u"#fff"_s << bad_row;
    // Too large for an int, so the conversion itself fails; it must lead to the row message and
    // not to some wrapped row.
    QTest::newRow("row past any number") << 0 << u"99999999999"_s << u"#fff"_s << bad_row;
}

// Sends the same input through both ways of the form, first adding and then editing in place. They
// have to agree on what is valid and on the message, and a refused input must leave the events
// untouched. Each accepted change is also undone and redone.
void TestEditor::event_form_values()
{
    QFETCH(int, type_index);
    QFETCH(QString, row);
    QFETCH(QString, value);
    QFETCH(QString, message);
    const QJsonArray stored = {
        QJsonObject{{u"row"_s, 5}, {u"type"_s, u"bg"_s}, {u"value"_s, u"#112233"_s}},
        QJsonObject{{u"row"_s, 20}, {u"type"_s, u"wait"_s}, {u"value"_s, u"1"_s}, {u"note"_s, u"kept"_s}},
    };
    Project *card = _open(u"Ev"_s, empty_map(30), stored);
    QVERIFY(card);
    _editor->open_event_panel();
    const QList<LevelEvent> before = card->level().events;
    const bool taken = message.isEmpty();
    const QString type = type_index < 0 ? LevelEvent::TYPE_WAIT : EditorDocument::event_type(type_index);
    // Finds an event with the typed row, the type and the value after trimming. Unusable events
    // are skipped first, since they have no valid row to ask for.
    const auto has = [&](const QList<LevelEvent> &events) {
        return std::any_of(events.begin(), events.end(), [&](const LevelEvent &e) {
            return e.is_usable() && e.row() == row.trimmed().toInt() && e.type() == type && e.value() == value.trimmed();
        });
    };

    // Added: the form's own types only.
    if (type_index >= 0) {
        _editor->_add_event(row, type_index, value);
        QCOMPARE(_box->visible(), !taken);
        if (taken) {
            QCOMPARE(card->level().events.size(), before.size() + 1);
            QVERIFY(has(card->level().events));
            // The addition is taken back, so that the edit below starts from the stored events and
            // its indexes still fit.
            QVERIFY(_editor->document()->undo());
        } else {
            QCOMPARE(_box->title(), u"无法添加事件"_s);
            QCOMPARE(_box->text(), message);
            _box->close();
        }
        QCOMPARE(card->level().events, before);
    }

    // Changed in place: the bg event, or the wait event keeping its type
    // and its other keys.
    const int index = type_index < 0 ? 1 : 0;
    // The form starts from the event as it is.
    const QVariantMap form = _editor->event_form(index).toMap();
    QCOMPARE(form.value(u"row"_s).toInt(), before.at(index).row());
    QCOMPARE(form.value(u"type_index"_s).toInt(), type_index < 0 ? -1 : 0);
    QCOMPARE(form.value(u"value"_s).toString(), before.at(index).value());
    // There are two events, so index 2 is past the end and gives a null value instead of an empty
    // form.
    QVERIFY(_editor->event_form(2).isNull());
    QCOMPARE(_editor->_edit_event(index, row, type_index, value), taken);
    QCOMPARE(_box->visible(), !taken);
    if (!taken) {
        QCOMPARE(_box->title(), u"无法修改事件"_s);
        QCOMPARE(_box->text(), message);
        QCOMPARE(card->level().events, before); // the old event stays
        return;
    }
    const QList<LevelEvent> after = card->level().events;
    QCOMPARE(after.size(), before.size());
    QVERIFY(has(after));
    QVERIFY(!after.contains(before.at(index)));
    if (type_index < 0) {
        const auto wait = std::find_if(after.begin(), after.end(), [](const LevelEvent &e) {
            return e.type() == LevelEvent::TYPE_WAIT;
        });
        // The note is a key the editor does not know. It must come through the edit, so the event
        // is changed in its own record and not built anew from row, type and value.
        QCOMPARE(wait->to_json().toObject().value(u"note"_s).toString(), u"kept"_s);
    }
    // Rows stay in order whatever row the event moved to.
    QVERIFY(std::is_sorted(after.begin(), after.end(),
                           [](const LevelEvent &a, const LevelEvent &b) { return a.row() < b.row(); }));
    QVERIFY(_editor->dirty());
    QVERIFY(_editor->document()->undo());
    QCOMPARE(card->level().events, before);
    QVERIFY(_editor->document()->redo());
    QCOMPARE(card->level().events, after);
}

void TestEditor::event_edits_are_steps()
{
    // Adding, changing and removing an event are each one step, between
    // the cell strokes around them; undone in turn, the level is as read.
    const QJsonArray stored = {QJsonObject{{u"row"_s, 5}, {u"type"_s, u"bg"_s}, {u"value"_s, u"#112233"_s}}};
    const QString folder = _put_level(u"St"_s, EditorFixture::header(u"St"_s), empty_map(30), stored);
    Project *card = _card(folder);
    _editor->_on_open_editor(card);
    _editor->open_event_panel();
    EditorDocument *doc = _editor->document();
    const QList<LevelEvent> read = card->level().events;
    const LevelMap map = _editor->cells()->map();
    QSignalSpy events_changed(_editor, &Editor::events_changed);

    QVERIFY(doc->place(0, EditorHistory::Field::g, code(FLOOR_A)));
    _editor->_add_event(u"10"_s, 1, u"18"_s);
    const QList<LevelEvent> added = card->level().events;
    QVERIFY(doc->place(1, EditorHistory::Field::g, code(FLOOR_A)));
    // The event on row 5 moves to row 12 and so changes places with the one on row 10. It is last
    // in the list from here on.
    QVERIFY(_editor->_edit_event(0, u"12"_s, 0, u"#203a70"_s)); // moves past row 10
    const QList<LevelEvent> changed = card->level().events;
    QCOMPARE(changed.constLast(), LevelEvent(12, u"bg"_s, u"#203a70"_s));
    // Index 0 is now the speed event on row 10, because of that move.
    _editor->_remove_event(0);
    QCOMPARE(card->level().events, (QList<LevelEvent>{LevelEvent(12, u"bg"_s, u"#203a70"_s)}));
    // Two cells, one addition, one change and one removal make five steps; the three that concern
    // events sent a signal each.
    QCOMPARE(doc->history().undo_list().size(), 5);
    QCOMPARE(events_changed.size(), 3);
    // A change to nothing new is no step.
    QVERIFY(_editor->_edit_event(0, u"12"_s, 0, u" #203a70 "_s));
    QCOMPARE(doc->history().undo_list().size(), 5);

    QVERIFY(_editor->document()->undo());
    QCOMPARE(card->level().events, changed);
    QVERIFY(_editor->document()->undo());
    QCOMPARE(card->level().events, added);
    QVERIFY(_editor->document()->undo()); // the second cell
    QCOMPARE(card->level().events, added);
    QVERIFY(_editor->document()->undo());
    QCOMPARE(card->level().events, read);
    QVERIFY(_editor->document()->undo());
    QCOMPARE(_editor->cells()->map(), map);
    QVERIFY(!_editor->can_undo());
    QCOMPARE(_editor->event_lines(), QStringList{u"5 · 背景色 · #112233"_s});
    for (int i = 0; i < 5; ++i)
        QVERIFY(_editor->document()->redo());
    QCOMPARE(card->level().events, (QList<LevelEvent>{LevelEvent(12, u"bg"_s, u"#203a70"_s)}));
    // A new event edit empties the redo list like any change.
    QVERIFY(_editor->document()->undo());
    _editor->_add_event(u"3"_s, 2, u"0.5"_s);
    QVERIFY(!_editor->can_redo());
    // What undo left is what a save writes.
    _editor->_on_save_pressed(true);
    const std::optional<LevelData> saved = LevelData::from_package(card->level().package_path());
    QVERIFY(saved);
    QCOMPARE(saved->events, card->level().events);
    QCOMPARE(saved->events.size(), 3);
}

// The swatches are fixed colours offered beside the text field. Codes must be valid and distinct,
// names must be known to the translation table, and a typed value must find its swatch by colour,
// however it is written.
void TestEditor::bg_swatches()
{
    // Every swatch is a colour a "bg" event takes, named in the table.
    const QList<BgSwatches::Swatch> &all = BgSwatches::all();
    QVERIFY(all.size() >= 6);
    QSet<QString> codes;
    for (qsizetype i = 0; i < all.size(); ++i) {
        QVERIFY(EventCheck::problem(LevelEvent::TYPE_BG, 0, 1, all.at(i).code).ok());
        QVERIFY2(I18n::is_key(all.at(i).name), qPrintable(all.at(i).name));
        // Finding its own index also shows that no earlier swatch has the same colour.
        QCOMPARE(BgSwatches::index_of(all.at(i).code), int(i));
        codes.insert(all.at(i).code);
    }
    QCOMPARE(codes.size(), all.size());
    // A value stands for a swatch when play reads the same colour from it.
    const QString code = all.at(1).code.mid(1);
    // The code without its # and in capitals is the same colour to play.
    QCOMPARE(BgSwatches::index_of(code.toUpper()), 1);
    // An alpha of ff is fully opaque, so these eight digits mean the same colour as the six
    // without it.
    QCOMPARE(BgSwatches::index_of(u" #"_s + code + u"ff "_s), 1);
    QCOMPARE(BgSwatches::index_of(u"#"_s + code + u"80"_s), -1); // see-through is another colour
    QCOMPARE(BgSwatches::index_of(u"navy"_s), -1);
    QCOMPARE(BgSwatches::index_of(u""_s), -1);
    // The screen offers them in that order.
    const QVariantList offered = _editor->bg_swatches();
    QCOMPARE(offered.size(), all.size());
    QCOMPARE(offered.at(1).toMap().value(u"code"_s).toString(), all.at(1).code);
    QCOMPARE(_editor->bg_swatch_of(all.at(2).code), 2);
}

// Appending and trimming rows are history steps like any other. The test paints into new rows,
// trims, walks the whole history back and forth, saves, and then tries operations that must not
// record anything.
void TestEditor::rows_added_and_removed()
{
    // An event on a row past the end stays where it is through every row
    // operation, as the end rows come and go.
    const QJsonArray stored = {
        QJsonObject{{u"row"_s, 5}, {u"type"_s, u"bg"_s}, {u"value"_s, u"#112233"_s}},
        QJsonObject{{u"row"_s, 330}, {u"type"_s, u"speed"_s}, {u"value"_s, u"20"_s}},
    };
    Project *card = _open(u"Ro"_s, empty_map(300), stored);
    QVERIFY(card);
    EditorDocument *doc = _editor->document();
    const QList<LevelEvent> events = card->level().events;
    const LevelMap opened = _editor->cells()->map();
    QSignalSpy inserted(_editor->cells(), &CellModel::rowsInserted);
    QSignalSpy removed(_editor->cells(), &CellModel::rowsRemoved);
    QSignalSpy rows(_editor, &Editor::rows_changed);

    _editor->append_rows();
    QCOMPARE(_editor->row_total(), 340);
    QCOMPARE(inserted.size(), 1);
    QVERIFY(_editor->dirty());
    QCOMPARE(doc->history().undo_list().size(), 1); // the new rows are a step
    QVERIFY(_editor->can_undo());
    // Paint in rows 320 and 310; trimming stops at the painted row.
    QVERIFY(doc->place(320 * 7 + 2, EditorHistory::Field::g, code(FLOOR_A)));
    QVERIFY(doc->place(310 * 7, EditorHistory::Field::g, code(FLOOR_A)));
    const LevelMap painted = _editor->cells()->map();
    _editor->remove_empty_rows();
    QCOMPARE(_editor->row_total(), 321);
    QCOMPARE(removed.size(), 1);
    // Undo brings the trimmed rows back exactly, redo trims them again.
    QVERIFY(doc->undo());
    QCOMPARE(_editor->cells()->map(), painted);
    QCOMPARE(_editor->cells()->count(), 340 * 7);
    QVERIFY(doc->redo());
    QCOMPARE(_editor->row_total(), 321);
    QVERIFY(doc->undo());
    QVERIFY(doc->undo()); // row 310
    QVERIFY(doc->undo()); // row 320
    QVERIFY(doc->undo()); // the 40 rows
    QCOMPARE(_editor->cells()->map(), opened);
    QCOMPARE(card->level().events, events);
    QVERIFY(!_editor->can_undo());
    // Appended, trimmed, untrimmed, trimmed, untrimmed, and the appended rows taken away: six
    // changes of the row count. The two cell undos in between do not count.
    QCOMPARE(rows.size(), 6); // every row change told the screen
    // The three steps are the 40 rows and the two painted cells, which stops just short of the
    // trim.
    for (int i = 0; i < 3; ++i)
        QVERIFY(doc->redo());
    QCOMPARE(_editor->cells()->map(), painted);
    QVERIFY(_editor->can_redo()); // the trim

    // A row operation empties the redo list like any change.
    QVERIFY(doc->undo()); // row 310
    // Row 310 is empty now but lies below the painted row 320, so the trim again stops at 321
    // rows; empty rows inside the level are kept.
    _editor->remove_empty_rows();
    QVERIFY(!_editor->can_redo());
    QCOMPARE(_editor->row_total(), 321);
    QCOMPARE(card->level().events, events);
    _editor->_on_save_pressed(true);
    const std::optional<LevelData> saved = LevelData::from_package(card->level().package_path());
    QCOMPARE(saved->map.size(), 321);
    QCOMPARE(saved->events, events);
    // Trimming nothing records nothing, nor does putting rows back as
    // they are or a place past the end; never below one row.
    const qsizetype steps = doc->history().undo_list().size();
    _editor->remove_empty_rows();
    QCOMPARE(_editor->row_total(), 321); // row 320 is painted
    using Rule = EditorDocument::EventRule;
    QVERIFY(!doc->replace_rows(320, 1, _editor->cells()->map().rows(320, 1), Rule::stay));
    // The level has 321 rows, so 321 would be the last place to insert at and 322 lies beyond it.
    QVERIFY(!doc->replace_rows(322, 0, LevelMap::filled(1), Rule::stay));
    QVERIFY(!doc->replace_rows(-1, 0, LevelMap::filled(1), Rule::follow));
    QCOMPARE(doc->history().undo_list().size(), steps);
    QVERIFY(doc->undo()); // the trim
    QVERIFY(doc->undo()); // row 320
    // With both painted cells undone the level is empty. Repeated trims go down to one row and
    // stop there.
    for (int i = 0; i < 10; ++i)
        _editor->remove_empty_rows();
    QCOMPARE(_editor->row_total(), 1);
}

// With the rule "follow", an event below the changed rows stays, one on a replaced row goes, and
// one above moves by the rows put in minus the rows taken out. Replacing rows 2 and 3 by five
// moves the event on row 8 by 5 - 2 = 3 to row 11.
void TestEditor::events_follow_rows_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("count"); // rows replaced
    QTest::addColumn<int>("rows");  // rows put in their place
    QTest::addColumn<QList<int>>("after"); // the rows of the events afterwards, in list order
    // Events on rows 0, 2, 3, 3, 8 (one of them unusable, without a row,
    // which never moves), the list not sorted by row.
    QTest::newRow("insert above row 2") << 2 << 0 << 2 << QList<int>{4, 0, 5, 10, 5, -1};
    QTest::newRow("insert above row 3") << 3 << 0 << 2 << QList<int>{2, 0, 5, 10, 5, -1};
    QTest::newRow("delete rows 2 and 3") << 2 << 2 << 0 << QList<int>{0, 6, -1};
    QTest::newRow("replace rows 2-3 by 5") << 2 << 2 << 5 << QList<int>{0, 11, -1};
    // One row replaced by one moves nothing, yet the event on row 8 goes because its row was
    // replaced.
    QTest::newRow("replace row 8 in place") << 8 << 1 << 1 << QList<int>{2, 0, 3, 3, -1};
    QTest::newRow("append at the end") << 10 << 0 << 3 << QList<int>{2, 0, 3, 8, 3, -1};
}

// Replaces a block of rows and checks where the events end up, then undoes and redoes it. The undo
// has to bring back dropped events as they were read, with their place in the list, the row
// written as text and the keys the editor does not know.
void TestEditor::events_follow_rows()
{
    QFETCH(int, at);
    QFETCH(int, count);
    QFETCH(int, rows);
    QFETCH(QList<int>, after);
    const QJsonArray stored = {
        QJsonObject{{u"row"_s, 2}, {u"type"_s, u"bg"_s}, {u"value"_s, u"#010203"_s}, {u"note"_s, u"kept"_s}},
        QJsonObject{{u"row"_s, 0}, {u"type"_s, u"speed"_s}, {u"value"_s, u"16"_s}},
        QJsonObject{{u"row"_s, 3}, {u"type"_s, u"shake"_s}, {u"value"_s, u"1"_s}},
        QJsonObject{{u"row"_s, 8}, {u"type"_s, u"wait"_s}},
        QJsonObject{{u"row"_s, u"3"_s}, {u"type"_s, u"bg"_s}, {u"value"_s, u"#fff"_s}},
        QJsonObject{{u"type"_s, u"bg"_s}},
    };
    Project *card = _open(u"Ev"_s, empty_map(10), stored);
    QVERIFY(card);
    EditorDocument *doc = _editor->document();
    const QList<LevelEvent> before = card->level().events;
    doc->place(3 * 7 + 1, EditorHistory::Field::g, code(FLOOR_A)); // a cell on row 3
    const LevelMap map_before = _editor->cells()->map();
    QSignalSpy events_changed(_editor, &Editor::events_changed);

    QVERIFY(doc->replace_rows(at, count, LevelMap::filled(rows), EditorDocument::EventRule::follow));
    QCOMPARE(_editor->row_total(), 10 - count + rows);
    // One signal per row operation, also when rows are appended at the end and no event moves.
    QCOMPARE(events_changed.size(), 1);
    const auto rows_of = [](const QList<LevelEvent> &events) {
        QList<int> out;
        // -1 stands for an event without a usable row, as in the table of expected rows.
        for (const LevelEvent &e : events)
            out.append(e.is_usable() ? e.row() : -1);
        return out;
    };
    const QList<LevelEvent> moved = card->level().events;
    QCOMPARE(rows_of(moved), after);
    // Moved records keep their other keys.
    if (moved.size() == before.size() && after.constFirst() != rows_of(before).constFirst()) {
        const QJsonObject first = moved.constFirst().to_json().toObject();
        QCOMPARE(first.value(u"note"_s).toString(), u"kept"_s);
    }
    QVERIFY(doc->undo());
    QCOMPARE(card->level().events, before);
    QCOMPARE(_editor->cells()->map(), map_before);
    QVERIFY(doc->redo());
    QCOMPARE(card->level().events, moved);
    QCOMPARE(_editor->row_total(), 10 - count + rows);
    // An event added since is a step of its own: undone first, then the
    // row change, record for record.
    _editor->_add_event(u"1"_s, 0, u"#000000"_s);
    QCOMPARE(card->level().events.size(), moved.size() + 1);
    QVERIFY(doc->undo());
    QCOMPARE(card->level().events, moved);
    QVERIFY(doc->undo());
    QCOMPARE(card->level().events, before);
    QCOMPARE(_editor->cells()->map(), map_before);
    // Should the list change by a way that is no step, the undo still puts
    // the rest back on their rows.
    QVERIFY(doc->redo());
    // Writes into the card's list directly and so bypasses the history. Row 1 lies below each of
    // the changed blocks, so it must still be on row 1 after the undo.
    card->level().events.append(LevelEvent(1, u"bg"_s, u"#000000"_s));
    QVERIFY(doc->undo());
    QList<int> expected = rows_of(before);
    expected.append(1);
    QList<int> now = rows_of(card->level().events);
    // Compared as sorted lists, since the position of the extra event among the restored ones is
    // left open.
    std::sort(expected.begin(), expected.end());
    std::sort(now.begin(), now.end());
    QCOMPARE(now, expected);
    QCOMPARE(_editor->cells()->map(), map_before);
    // The cell painted before the operation undoes where it lies.
    QVERIFY(doc->undo());
    // The cell was placed by its number before the rows moved. With the row operation undone, that
    // number means row 3, lane 1 again.
    QCOMPARE(_editor->cells()->map().cell(3, 1).floor(), 0u);
}

// A positive step scrolls down and a negative one up. The two buttons are remembered apart, so
// letting go of one while the other is held returns to the other's direction instead of stopping.
void TestEditor::held_scroll_buttons()
{
    QCOMPARE(_editor->scroll_step(), 0);
    _editor->_on_down_button_down();
    QCOMPARE(_editor->scroll_step(), Editor::SCROLL_STEP);
    _editor->_on_up_button_down(); // both held: up wins
    QCOMPARE(_editor->scroll_step(), -Editor::SCROLL_STEP);
    _editor->_on_up_button_up();
    QCOMPARE(_editor->scroll_step(), Editor::SCROLL_STEP);
    _editor->_on_down_button_up();
    QCOMPARE(_editor->scroll_step(), 0);
}

// The same faults as in the refusal test, with the title and text expected in each language. The
// language affects the box, while the console line stays the same.
void TestEditor::error_in_each_language_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QJsonObject>("info");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QJsonObject fifth = EditorFixture::header(u"X"_s);
    fifth.insert(u"extra"_s, 1);
    const QString bad_cell = empty_map(2) + u"\n00000000+0100000x"_s;
    QTest::newRow("floor picture, en") << u"en"_s << EditorFixture::header(u"X"_s) << u"00990000+01000000"_s
                                       << u"Can't open the level editor"_s
                                       << u"Floor picture failed to load: assets/item/2D/00/99/00.jpg"_s;
    QTest::newRow("header, en") << u"en"_s << fifth << empty_map(3) << u"Can't open the level editor"_s
                                << u"Project header error."_s;
    QTest::newRow("header, zh") << u"zh"_s << fifth << empty_map(3) << u"无法打开关卡编辑器"_s << u"关卡信息有误。"_s;
    QTest::newRow("header, zh_hant") << u"zh_hant"_s << fifth << empty_map(3) << u"無法開啟關卡編輯器"_s
                                     << u"關卡資訊有誤。"_s;
    QTest::newRow("content, en") << u"en"_s << EditorFixture::header(u"X"_s) << bad_cell << u"Can't open the level editor"_s
                                 << u"Failed to parse Project content."_s;
    QTest::newRow("content, zh_hant") << u"zh_hant"_s << EditorFixture::header(u"X"_s) << bad_cell << u"無法開啟關卡編輯器"_s
                                      << u"無法讀取關卡內容。"_s;
}

// Sets the language before the opening, because the message is put into words when the error is
// shown.
void TestEditor::error_in_each_language()
{
    QFETCH(QString, lang);
    QFETCH(QJsonObject, info);
    QFETCH(QString, map);
    QFETCH(QString, title);
    QFETCH(QString, text);
    I18n::set_lang(lang);
    const QString folder = _put_level(u"X"_s, info, map);
    LogCapture log;
    _editor->_on_open_editor(_card(folder));
    QCOMPARE(_box->title(), title);
    QCOMPARE(_box->text(), text);
    // The leading 0099 picks out the row whose floor picture does not exist.
    if (lang == u"en"_s && map.startsWith(u"0099"_s)) // the console keeps the program's own text
        QVERIFY(log.contains(u"Editor: 地板Texture加载失败: assets/item/2D/00/99/00.jpg"_s));
    // The language is set through a static call and is not part of the editor, so it is put back
    // for the tests that follow.
    I18n::set_lang(u"zh"_s);
}

void TestEditor::back_request_saves_before_quitting_data()
{
    QTest::addColumn<bool>("back");
    QTest::newRow("phone's back request") << true;
    QTest::newRow("window closed") << false;
}

// Runs the whole program controller with a level that has an unsaved cell, and leaves by one of
// two ways. Both must save first and then ask to quit exactly once.
void TestEditor::back_request_saves_before_quitting()
{
    QFETCH(bool, back);
    // The fixture's editor is dropped and the pointer cleared, so that one editor is left to work
    // on the level and nothing here reaches for the old one.
    _fx->drop_editor(); // the controller makes its own
    _editor = nullptr;
    Main main(*_context);
    int quits = 0;
    // Counts the requests in place of ending the process, which would stop the test as well.
    main.set_quit_handler([&quits] { ++quits; });
    main.startup();
    main.proj_list()->_create_project(u"Quit"_s);
    Project *card = main.proj_list()->proj_list().constLast();
    // Emitting the card's signal takes the same way as a press on its edit button, from the list
    // through the controller to the editor.
    card->edit_pressed();
    QVERIFY(main.editor()->visible());
    main.editor()->_on_option_pressed(true, 1);
    main.editor()->_on_cell_pressed(main.editor()->cells()->count() - 1);
    QVERIFY(main.editor()->dirty());
    if (back)
        main.back_request();
    else
        main.close_request();
    QCOMPARE(quits, 1);
    QVERIFY(!main.editor()->dirty());
    // Read from disk, since a clean mark alone would not prove that the cell was written.
    const std::optional<LevelData> saved = LevelData::from_package(card->level().package_path());
    QVERIFY(saved);
    QCOMPARE(saved->map.cell(0, 6).floor(), code(FLOOR_A));
}

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
