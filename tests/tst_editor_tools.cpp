#include "editor/beat_fit.h"
#include "editor/editor_document.h"
#include "editor/kept_rows.h"
#include "format/level_package.h"
#include "media/music_analysis.h"
#include "media/music_player.h"
#include "format/piece_table.h"
#include "look/i18n.h"
#include "screens/app_context.h"
#include "screens/editor.h"
#include "screens/message_box.h"
#include "screens/project.h"
#include "screens/text_clipboard.h"
#include "table/item_table.h"
#include "editor_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

using Area = EditorDocument::Area;
Q_DECLARE_METATYPE(EditorDocument::Area)

namespace {

// Single letters stand for cells in the fixtures: "." the empty cell,
// "a"/"b" two floors, "L"/"R" the left and right forms of the obstacle
// that has two, "O" an obstacle that has one form.
const QHash<QChar, QString> CELLS = {
    {u'.', u"00000000+01000000"_s}, {u'a', u"00010000+01000000"_s}, {u'b', u"00020000+01000000"_s},
    {u'L', u"00010000+01020000"_s}, {u'R', u"00010000+01020100"_s}, {u'O', u"00010000+01010000"_s},
};

/// A map from rows of letters, the first string being row 0.
QString map_of(const QStringList &rows)
{
    QStringList lines;
    for (const QString &row : rows) {
        QStringList cells;
        for (const QChar c : row)
            cells.append(CELLS.value(c));
        lines.append(cells.join(u' '));
    }
    return lines.join(u'\n');
}

/// The map's rows as letters, row 0 first ("?" for a cell of no letter).
QStringList letters(const LevelMap &map)
{
    QStringList out;
    for (qsizetype r = 0; r < map.size(); ++r) {
        QString row;
        for (qsizetype i = 0; i < map.row_size(r); ++i)
            row += CELLS.key(map.cell(r, i).text(), u'?');
        out.append(row);
    }
    return out;
}

QJsonObject event_at(int row)
{
    return {{u"row"_s, row}, {u"type"_s, u"shake"_s}, {u"value"_s, QString::number(row)}};
}

QList<int> event_rows(const QList<LevelEvent> &events)
{
    QList<int> out;
    for (const LevelEvent &e : events)
        out.append(e.row());
    return out;
}

/// A track with a steady beat at `bpm` from `first_beat` seconds.
MusicAnalysis steady_beat(double first_beat, double bpm, double seconds)
{
    MusicAnalysis a;
    a.ok = true;
    a.seconds = seconds;
    const double period = 60.0 / bpm;
    const int beats = int((seconds - first_beat) / period) + 1;
    a.tempo = {{first_beat, period, beats}};
    for (int n = 0; n < beats; ++n)
        a.beats.push_back(first_beat + n * period);
    return a;
}

/// A clipboard of its own, standing for the system one that two copies
/// of the program (or another program) share.
class SharedClipboard : public TextClipboard
{
public:
    QString text() const override { return held; }
    void set_text(const QString &text) override { held = text; }
    QString held;
};

} // namespace

/// The editor's area tools without a display: the area and its keys,
/// copy, cut, paste (also of text from elsewhere), delete, mirror, flip,
/// rows inserted and deleted with their events, fill, erase and pick, each
/// one undo step.
class TestEditorTools : public QObject, protected EditorSuiteParts
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mirror_rule_data();
    void mirror_rule();
    void actions_data();
    void actions();
    void rows_with_events_data();
    void rows_with_events();
    void speed_fit_is_one_step();
    void area_keys();
    void area_caption_in_three_languages();
    void clipboard_between_levels();
    void clipboard_text_from_elsewhere_data();
    void clipboard_text_from_elsewhere();
    void bad_clipboard_text_data();
    void bad_clipboard_text();
    void erase_and_pick();
    void long_level_from_a_section();
    void kept_rows_read_back_data();
    void kept_rows_read_back();
    void packed_bytes_from_elsewhere_refused();

private:
    /// Opens a level of these rows (and events) in the editor.
    Project *_open(const QString &name, const QStringList &rows, const QJsonArray &events = {});
    QStringList _rows() const { return letters(_editor->cells()->map()); }

    SharedClipboard _clipboard;
};

void TestEditorTools::initTestCase()
{
    MusicPlayer::set_backend_enabled(false);
}

void TestEditorTools::init()
{
    QVERIFY(set_up_editor());
    _clipboard.held.clear();
    _editor->set_clipboard(&_clipboard);
}

void TestEditorTools::cleanup()
{
    tear_down_editor();
}

Project *TestEditorTools::_open(const QString &name, const QStringList &rows, const QJsonArray &events)
{
    Project *card = _fx->card(_fx->put_level(name, EditorFixture::header(name), map_of(rows), events));
    if (!card)
        return nullptr;
    _editor->_on_open_editor(card);
    return _editor->current_project() == card ? card : nullptr;
}

void TestEditorTools::mirror_rule_data()
{
    // Every obstacle of the packaged table, and what it is in a mirror.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("mirrored");
    QTest::newRow("no obstacle") << u"01000000"_s << u"01000000"_s;
    QTest::newRow("block") << u"01010000"_s << u"01010000"_s;
    QTest::newRow("two-lane piece, left form") << u"01020000"_s << u"01020100"_s;
    QTest::newRow("two-lane piece, right form") << u"01020100"_s << u"01020000"_s;
    QTest::newRow("mid-air bar") << u"01030000"_s << u"01030000"_s;
    QTest::newRow("rising piece") << u"01040000"_s << u"01040000"_s;
    QTest::newRow("following piece") << u"01050000"_s << u"01050000"_s;
    QTest::newRow("first-row piece") << u"01060000"_s << u"01060000"_s;
    QTest::newRow("not in the table") << u"01990000"_s << u"01990000"_s;
}

void TestEditorTools::mirror_rule()
{
    QFETCH(QString, code);
    QFETCH(QString, mirrored);
    const PieceTable pieces = PieceTable::from_table(_fx->table());
    const quint32 value = quint32(CellCode::code_value(code));
    QCOMPARE(CellCode::code_text(pieces.mirrored_obstacle(value)), mirrored);
    QCOMPARE(pieces.mirrored_obstacle(pieces.mirrored_obstacle(value)), value);
    // The table holds every code named above but the last.
    QCOMPARE(pieces.obstacle(value) != nullptr, code != u"01990000"_s);
}

void TestEditorTools::actions_data()
{
    // Each action on the level below, with the area (row, rows, lane,
    // lanes) in force, and the rows it leaves (row 0 first). Floors never
    // change in a mirror: every floor of the table has one form.
    QTest::addColumn<QString>("action");
    QTest::addColumn<Area>("area");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("fill, floor") << u"fill"_s << Area{0, 2, 0, 2} << QStringList{u"bbL...."_s, u"bbO...R"_s, u"b......"_s};
    QTest::newRow("delete cells") << u"delete"_s << Area{0, 2, 0, 3} << QStringList{u"......."_s, u"......R"_s, u"b......"_s};
    QTest::newRow("mirror whole rows") << u"mirror"_s << Area{0, 2, 0, 7} << QStringList{u"....Rba"_s, u"L...O.."_s, u"b......"_s};
    QTest::newRow("mirror three lanes") << u"mirror"_s << Area{0, 1, 0, 3} << QStringList{u"Rba...."_s, u"..O...R"_s, u"b......"_s};
    QTest::newRow("flip") << u"flip"_s << Area{0, 3, 0, 2} << QStringList{u"b.L...."_s, u"..O...R"_s, u"ab....."_s};
    QTest::newRow("cut") << u"cut"_s << Area{1, 1, 2, 5} << QStringList{u"abL...."_s, u"......."_s, u"b......"_s};
    QTest::newRow("insert rows") << u"insert"_s << Area{0, 1, 0, 1} << QStringList{u"abL...."_s, u"......."_s, u"..O...R"_s, u"b......"_s};
    QTest::newRow("delete rows") << u"delete rows"_s << Area{1, 2, 3, 1} << QStringList{u"abL...."_s};
    QTest::newRow("delete every row") << u"delete rows"_s << Area{0, 3, 0, 7} << QStringList{u"......."_s};
    QTest::newRow("paste over") << u"copy, paste"_s << Area{0, 2, 0, 2} << QStringList{u"abL...."_s, u"..O...R"_s, u"ab....."_s, u"......."_s};
}

void TestEditorTools::actions()
{
    QFETCH(QString, action);
    QFETCH(Area, area);
    QFETCH(QStringList, after);
    QVERIFY(_open(u"A"_s, {u"abL...."_s, u"..O...R"_s, u"b......"_s}));
    const QStringList before = _rows();
    // The area as a drag from one corner to the other spans it.
    const CellModel *cells = _editor->cells();
    const auto position = [cells](qsizetype row, int lane) {
        return int(cells->position_of(cells->map().row_start(row) + lane));
    };
    _editor->set_cursor(position(area.row, area.lane));
    _editor->extend_area(position(area.row + area.rows - 1, area.lane + area.lanes - 1));
    QCOMPARE(_editor->area(), area);
    _editor->_on_option_pressed(true, 5); // the palette's floor "0005", code 00020000
    bool acted = false;
    if (action == u"fill"_s)
        acted = _editor->fill_area();
    else if (action == u"delete"_s)
        acted = _editor->delete_area();
    else if (action == u"mirror"_s)
        acted = _editor->mirror_area();
    else if (action == u"flip"_s)
        acted = _editor->flip_area();
    else if (action == u"cut"_s)
        acted = _editor->cut_area();
    else if (action == u"insert"_s)
        acted = _editor->insert_rows(1);
    else if (action == u"delete rows"_s)
        acted = _editor->delete_rows();
    else if (action == u"copy, paste"_s) {
        // Copied from rows 0-1, pasted on row 2: the second row runs past
        // the end and adds one.
        QVERIFY(_editor->copy_area());
        _editor->set_cursor(position(2, 0));
        acted = _editor->paste_area();
    }
    QVERIFY(acted);
    QCOMPARE(_rows(), after);
    QCOMPARE(_editor->row_total(), after.size());
    QVERIFY(_editor->dirty());
    // One step, whatever it took.
    QCOMPARE(_editor->document()->history().undo_list().size(), 1);
    _editor->undo();
    QCOMPARE(_rows(), before);
    QVERIFY(!_editor->can_undo());
    _editor->redo();
    QCOMPARE(_rows(), after);
}

void TestEditorTools::rows_with_events_data()
{
    // Events on rows 0, 2, 4 and 6 of an 8-row level.
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("after");
    QTest::newRow("insert at row 0") << true << 0 << 3 << QList<int>{3, 5, 7, 9};
    QTest::newRow("insert on an event's row") << true << 4 << 2 << QList<int>{0, 2, 6, 8};
    QTest::newRow("insert at the end") << true << 8 << 5 << QList<int>{0, 2, 4, 6};
    QTest::newRow("delete rows with events") << false << 2 << 3 << QList<int>{0, 3};
    QTest::newRow("delete rows between events") << false << 5 << 1 << QList<int>{0, 2, 4, 5};
    QTest::newRow("delete the last rows") << false << 6 << 2 << QList<int>{0, 2, 4};
}

void TestEditorTools::rows_with_events()
{
    QFETCH(bool, insert);
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(QList<int>, after);
    QStringList level;
    for (int r = 0; r < 8; ++r)
        level.append(r % 2 ? u"......."_s : u"a......"_s);
    Project *card = _open(u"E"_s, level, {event_at(0), event_at(2), event_at(4), event_at(6)});
    QVERIFY(card);
    const QList<LevelEvent> before = card->level().events;
    EditorDocument *doc = _editor->document();
    QVERIFY(insert ? doc->insert_rows(row, count) : doc->delete_rows(row, count));
    QCOMPARE(event_rows(card->level().events), after);
    QCOMPARE(_editor->row_total(), insert ? 8 + count : 8 - count);
    // Each event keeps the row it was on: its value names it.
    for (const LevelEvent &e : card->level().events) {
        const int original = e.value().toInt();
        QCOMPARE(_editor->cells()->map().row(e.row()), MapRow::parse(map_of({level.at(original)})));
    }
    QVERIFY(doc->undo());
    QCOMPARE(card->level().events, before);
    QCOMPARE(_rows(), letters(LevelMap::parse(map_of(level))));
    QVERIFY(doc->redo());
    QCOMPARE(event_rows(card->level().events), after);
}

void TestEditorTools::speed_fit_is_one_step()
{
    // A fit of the speeds to the beats (the level's speed and its fit
    // event together) is one undo step, undone and redone whole, and an
    // event added after it outlives its undo.
    Project *card = _open(u"F"_s, QStringList(40, u"......."_s), {event_at(3)});
    QVERIFY(card);
    EditorDocument *doc = _editor->document();
    const double speed = card->level().settings.speed;
    const QList<LevelEvent> events = card->level().events;
    QVERIFY(doc->place(0, EditorHistory::Field::g, 10000));
    const qsizetype steps = doc->history().undo_list().size();
    const BeatFit::Result fit =
        BeatFit::fit(card->level().settings, events, steady_beat(0.6, 120.0, 30.0), 2);
    QVERIFY2(fit.ok, qPrintable(fit.error));
    QVERIFY(fit.settings.speed != speed);
    QSignalSpy speed_shown(_editor, &Editor::speed_changed);
    QVERIFY(doc->set_speeds(fit.settings.speed, fit.events));
    QCOMPARE(doc->history().undo_list().size(), steps + 1);
    QCOMPARE(card->level().settings.speed, fit.settings.speed);
    QCOMPARE(card->level().events, fit.events);
    QVERIFY(doc->dirty());
    QVERIFY(speed_shown.size() >= 1);
    // The same speeds again are no step.
    QVERIFY(!doc->set_speeds(fit.settings.speed, fit.events));
    QCOMPARE(doc->history().undo_list().size(), steps + 1);

    speed_shown.clear();
    _editor->undo();
    QCOMPARE(card->level().settings.speed, speed);
    QCOMPARE(card->level().events, events);
    QVERIFY(speed_shown.size() >= 1);
    QCOMPARE(_editor->cells()->map().cell(0, 0).floor(), quint32(10000)); // the step before stays
    _editor->redo();
    QCOMPARE(card->level().settings.speed, fit.settings.speed);
    QCOMPARE(card->level().events, fit.events);

    // An event added since (no step of its own) stays through undo and redo.
    QVERIFY(doc->add_event(u"30"_s, 2, u"0.5"_s));
    const LevelEvent added = card->level().events.constLast();
    _editor->undo();
    QCOMPARE(card->level().settings.speed, speed);
    QList<LevelEvent> expected = events;
    expected.append(added);
    QCOMPARE(card->level().events, expected);
    _editor->redo();
    QCOMPARE(card->level().settings.speed, fit.settings.speed);
    QCOMPARE(card->level().events.size(), fit.events.size() + 1);
    QVERIFY(card->level().events.contains(added));
    for (const LevelEvent &e : fit.events)
        QVERIFY(card->level().events.contains(e));
    QVERIFY(std::is_sorted(card->level().events.begin(), card->level().events.end(),
                           [](const LevelEvent &a, const LevelEvent &b) { return a.row() < b.row(); }));
}

void TestEditorTools::area_keys()
{
    QVERIFY(_open(u"K"_s, QStringList(12, u"......."_s)));
    const int shift = Qt::ShiftModifier;
    const int ctrl = Qt::ControlModifier;
    QVERIFY(!_editor->has_area());
    // The first arrow puts the cursor on row 0; Shift+arrows span from it.
    QVERIFY(_editor->handle_key(Qt::Key_Right, 0, false));
    QCOMPARE(_editor->cursor_row(), 0);
    QVERIFY(_editor->handle_key(Qt::Key_Right, 0, false));
    QCOMPARE(_editor->cursor_lane(), 1);
    for (int i = 0; i < 3; ++i)
        QVERIFY(_editor->handle_key(Qt::Key_Up, shift, i > 0));
    QVERIFY(_editor->handle_key(Qt::Key_Right, shift, false));
    QCOMPARE(_editor->area(), (Area{0, 4, 1, 2}));
    QCOMPARE(_editor->area_caption(), u"4 行 × 2 道"_s);
    // The cursor stays inside the level.
    for (int i = 0; i < 9; ++i)
        QVERIFY(_editor->handle_key(Qt::Key_Right, shift, false));
    QCOMPARE(_editor->area(), (Area{0, 4, 1, 6}));
    QVERIFY(_editor->handle_key(Qt::Key_Escape, 0, false));
    QVERIFY(!_editor->has_area());
    // With no area, Escape is left to the view (it leaves the editor).
    QVERIFY(!_editor->handle_key(Qt::Key_Escape, 0, false));
    QVERIFY(_editor->handle_key(Qt::Key_A, ctrl, false));
    QCOMPARE(_editor->area(), (Area{0, 12, 0, 7}));
    QCOMPARE(_editor->area_caption(), u"12 行 × 7 道"_s);
    // Insert opens as many rows above the area as it has; Ctrl+Delete
    // takes the area's rows away again.
    QVERIFY(_editor->handle_key(Qt::Key_Insert, 0, false));
    QCOMPARE(_editor->row_total(), 24);
    QVERIFY(_editor->handle_key(Qt::Key_Delete, ctrl, false));
    QCOMPARE(_editor->row_total(), 12);
    QVERIFY(!_editor->has_area());
    QVERIFY(_editor->handle_key(Qt::Key_Z, ctrl, false));
    QCOMPARE(_editor->row_total(), 24);
}

void TestEditorTools::area_caption_in_three_languages()
{
    QVERIFY(_open(u"L"_s, QStringList(12, u"......."_s)));
    _editor->set_cursor(int(_editor->cells()->position_of(0)));
    _editor->extend_area(int(_editor->cells()->position_of(11 * 7 + 2)));
    QCOMPARE(_editor->area_caption(), u"12 行 × 3 道"_s);
    I18n::set_lang(u"zh_hant"_s);
    QCOMPARE(_editor->area_caption(), u"12 行 × 3 道"_s);
    I18n::set_lang(u"en"_s);
    QCOMPARE(_editor->area_caption(), u"12 rows × 3 lanes"_s);
}

void TestEditorTools::clipboard_between_levels()
{
    // Copied in one level, pasted in another: the clipboard's text is all
    // they share, as between two copies of the program.
    QVERIFY(_open(u"From"_s, {u"abL...."_s, u"..O...R"_s}));
    _editor->select_all();
    QVERIFY(_editor->copy_area());
    QCOMPARE(_clipboard.held, map_of({u"abL...."_s, u"..O...R"_s}));
    auto second = std::make_unique<Editor>(*_context, nullptr, &_fx->table());
    second->_build_screen();
    SharedClipboard other;
    other.held = _clipboard.held;
    second->set_clipboard(&other);
    Editor *first = std::exchange(_editor, second.get());
    QVERIFY(_open(u"To"_s, QStringList(3, u"......."_s)));
    _editor->set_cursor(int(_editor->cells()->position_of(2 * 7 + 2)));
    QVERIFY(_editor->paste_area());
    // Pasted from lane 2 on: cells past the last lane are left out; the
    // second row runs past the end and adds one.
    QCOMPARE(_rows(), (QStringList{u"......."_s, u"......."_s, u"..abL.."_s, u"....O.."_s}));
    QCOMPARE(_editor->cursor_row(), 3);
    _editor = first;
}

void TestEditorTools::clipboard_text_from_elsewhere_data()
{
    // Texts other programs put there: the package's map rule reads them.
    QTest::addColumn<QString>("text");
    const QString a = CELLS.value(u'a');
    const QString b = CELLS.value(u'b');
    QTest::newRow("line feeds") << a + u' ' + b + u'\n' + b;
    QTest::newRow("carriage returns and a last line end") << a + u' ' + b + u"\r\n"_s + b + u"\r\n"_s;
    QTest::newRow("tabs and runs of spaces, blank lines") << u"  "_s + a + u"\t  "_s + b + u"\n\n\n"_s + b + u"  "_s;
}

void TestEditorTools::clipboard_text_from_elsewhere()
{
    QFETCH(QString, text);
    QVERIFY(_open(u"T"_s, QStringList(1, u"......."_s)));
    _clipboard.held = text;
    QVERIFY(_editor->paste_area());
    QCOMPARE(_rows(), (QStringList{u"ab....."_s, u"b......"_s}));
    QVERIFY(!_box->visible());
}

void TestEditorTools::bad_clipboard_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString a = CELLS.value(u'a');
    QTest::newRow("prose") << u"hello there"_s << u"剪贴板第 1 行的“hello”不是格子代码，没有粘贴。"_s;
    QTest::newRow("a bad cell on line 2")
        << a + u'\n' + a + u" 0001000+01000000"_s << u"剪贴板第 2 行的“0001000+01000000”不是格子代码，没有粘贴。"_s;
    QTest::newRow("markup shown as it is") << u"<b>x</b>"_s << u"剪贴板第 1 行的“<b>x</b>”不是格子代码，没有粘贴。"_s;
    QTest::newRow("nothing") << u" \n\t\n"_s << u"剪贴板里没有地图的格子，没有粘贴。"_s;
    QTest::newRow("a row past the limit")
        << QStringList(LevelMap::MAX_ROW_CELLS + 1, a).join(u' ') << u"剪贴板里的格子太多，没有粘贴。"_s;
}

void TestEditorTools::bad_clipboard_text()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QVERIFY(_open(u"B"_s, QStringList(2, u"a......"_s)));
    const QStringList before = _rows();
    _clipboard.held = text;
    QVERIFY(!_editor->paste_area());
    QVERIFY(!_editor->paste_at_end());
    QCOMPARE(_rows(), before);
    QVERIFY(!_editor->can_undo());
    QVERIFY(!_editor->dirty());
    QCOMPARE(_box->title(), u"无法粘贴"_s);
    QCOMPARE(_box->text(), message);
}

void TestEditorTools::erase_and_pick()
{
    QVERIFY(_open(u"P"_s, {u"abO...."_s}));
    const CellModel *cells = _editor->cells();
    // The pick takes an obstacle over its floor, a floor where there is none.
    QVERIFY(_editor->pick_cell(int(cells->position_of(2))));
    QCOMPARE(_editor->selected_option_type(), 1);
    QCOMPARE(_editor->selected_option_info(), u"01010000"_s);
    QVERIFY(_editor->pick_cell(int(cells->position_of(1))));
    QCOMPARE(_editor->selected_option_type(), 0);
    QCOMPARE(_editor->selected_option_info(), u"00020000"_s);
    QCOMPARE(_editor->selected_key(), u"0005"_s);
    QVERIFY(_editor->erase_cell(int(cells->position_of(2))));
    QCOMPARE(_rows(), QStringList{u"ab....."_s});
    QVERIFY(!_editor->erase_cell(int(cells->position_of(2)))); // already empty: no step
    _editor->undo();
    QCOMPARE(_rows(), QStringList{u"abO...."_s});
}

void TestEditorTools::long_level_from_a_section()
{
    // The keys a maker presses to make 1,200 rows of a 40-row section at
    // the start of a 300-row level.
    QStringList level(300, u"......."_s);
    for (int r = 0; r < 40; ++r)
        level[r] = r % 4 ? u"aaa...."_s : u"ab.O.L."_s;
    QVERIFY(_open(u"Long"_s, level));
    const QStringList section = level.mid(0, 40);
    const int shift = Qt::ShiftModifier;
    const int ctrl = Qt::ControlModifier;
    _editor->set_cursor(int(_editor->cells()->position_of(0)));
    for (int i = 0; i < 39; ++i)
        QVERIFY(_editor->handle_key(Qt::Key_Up, shift, i > 0));
    for (int i = 0; i < 6; ++i)
        QVERIFY(_editor->handle_key(Qt::Key_Right, shift, i > 0));
    QCOMPARE(_editor->area_caption(), u"40 行 × 7 道"_s);
    QVERIFY(_editor->handle_key(Qt::Key_C, ctrl, false));
    QVERIFY(_editor->handle_key(Qt::Key_Escape, 0, false));
    QVERIFY(_editor->handle_key(Qt::Key_Up, 0, false));
    for (int i = 0; i < 6; ++i)
        QVERIFY(_editor->handle_key(Qt::Key_Left, 0, false));
    for (int i = 0; i < 29; ++i)
        QVERIFY(_editor->handle_key(Qt::Key_V, ctrl, false));
    QCOMPARE(_editor->row_total(), 1200);
    const QStringList rows = _rows();
    for (int from = 0; from < 1200; from += 40)
        QCOMPARE(rows.mid(from, 40), section);
    // Each paste is a step of its own.
    QCOMPARE(_editor->document()->history().undo_list().size(), 29);
}

void TestEditorTools::kept_rows_read_back_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("odd_token");
    QTest::addColumn<bool>("packed");
    QTest::newRow("a few rows, kept plain") << 3 << false << false;
    QTest::newRow("many rows, packed") << 5000 << false << true;
    QTest::newRow("many rows with a token that is no code") << 5000 << true << true;
}

void TestEditorTools::kept_rows_read_back()
{
    QFETCH(int, rows);
    QFETCH(bool, odd_token);
    QFETCH(bool, packed);
    QStringList lines;
    quint32 seed = 7;
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int i = 0; i < MapRow::WIDTH; ++i) {
            seed = seed * 1103515245u + 12345u;
            cells.append(CELLS.values().at(int((seed >> 16) % quint32(CELLS.size()))));
        }
        lines.append(cells.join(u' '));
    }
    if (odd_token)
        lines[rows / 2] += u" x+y"_s;
    const LevelMap map = LevelMap::parse(lines.join(u'\n'));
    const KeptRows kept(map);
    QCOMPARE(kept.is_packed(), packed);
    QCOMPARE(kept.size(), map.size());
    QCOMPARE(kept.rows(), map);
    QCOMPARE(kept.rows().text(), map.text());
    if (packed)
        QVERIFY2(kept.byte_size() < map.byte_size() / 2,
                 qPrintable(u"%1 of %2"_s.arg(kept.byte_size()).arg(map.byte_size())));
}

void TestEditorTools::packed_bytes_from_elsewhere_refused()
{
    const QByteArray good = LevelMap::filled(3).packed();
    QVERIFY(LevelMap::from_packed(good));
    QVERIFY(!LevelMap::from_packed(QByteArray()));
    QVERIFY(!LevelMap::from_packed(good.left(good.size() / 2)));
    QVERIFY(!LevelMap::from_packed(qCompress(QByteArray(40, '\xff'))));
}

QTEST_GUILESS_MAIN(TestEditorTools)
#include "tst_editor_tools.moc"
