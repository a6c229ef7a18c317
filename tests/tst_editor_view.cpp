#include "editor/cell_model.h"
#include "editor/editor_view_state.h"
#include "editor/event_check.h"
#include "editor/overview_image.h"
#include "editor/overview_waveform.h"
#include "editor_fixture.h"
#include "format/map_row.h"
#include "look/i18n.h"
#include "media/music_analysis.h"
#include "media/music_player.h"
#include "play/play_controller.h"
#include "play/row_time.h"
#include "prefs/ui_prefs.h"
#include "screens/app_context.h"
#include "screens/editor.h"
#include "screens/message_box.h"
#include "screens/project.h"
#include "test_support.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Letters for cells: "." empty, "a"/"b" two floors, "O" a floor with an
// obstacle, "o" an obstacle over a hole.
const QHash<QChar, QString> CELLS = {
    {u'.', u"00000000+01000000"_s}, {u'a', u"00010000+01000000"_s}, {u'b', u"00020000+01000000"_s},
    {u'O', u"00010000+01010000"_s}, {u'o', u"00000000+01010000"_s},
};
const quint32 FLOOR_A = 10000;
const quint32 FLOOR_B = 20000;
const quint32 BLOCK = 1010000;

/// A map from rows of letters (row 0 first); rows shorter than the lanes
/// are filled with empty cells.
QString map_of(const QStringList &rows)
{
    QStringList lines;
    for (const QString &row : rows) {
        QStringList cells;
        for (int lane = 0; lane < MapRow::WIDTH; ++lane)
            cells.append(CELLS.value(lane < row.size() ? row.at(lane) : u'.'));
        lines.append(cells.join(u' '));
    }
    return lines.join(u'\n');
}

QStringList plain_rows(int count)
{
    return QStringList(count, QString());
}

/// The colour drawn in the middle of a lane's band on line y, and at its edge.
QRgb middle(const QImage &image, int lane, int y)
{
    return image.pixel(OverviewImage::LANES_X + lane * OverviewImage::LANE_PX + OverviewImage::LANE_PX / 2 - 1, y);
}
QRgb edge(const QImage &image, int lane, int y)
{
    return image.pixel(OverviewImage::LANES_X + lane * OverviewImage::LANE_PX, y);
}
bool event_mark(const QImage &image, int y)
{
    return image.pixel(OverviewImage::MARKS_X + 1, y) == OverviewImage::EVENT_COLOUR;
}
bool checkpoint_mark(const QImage &image, int y)
{
    return image.pixel(0, y) == OverviewImage::CHECKPOINT_COLOUR;
}

/// A track of `seconds` that is silent but for full-scale sound over
/// [loud_from, loud_to).
MusicAnalysis track_loud_between(double seconds, double loud_from, double loud_to)
{
    MusicAnalysis a;
    a.ok = true;
    a.seconds = seconds;
    const auto bins = size_t(std::lround(seconds * MusicEnvelope::BINS_PER_SECOND));
    a.envelope.peak.assign(bins, 0);
    a.envelope.rms.assign(bins, 0);
    for (size_t i = 0; i < bins; ++i) {
        const double t = double(i) / MusicEnvelope::BINS_PER_SECOND;
        if (t >= loud_from && t < loud_to) {
            a.envelope.peak[i] = 255;
            a.envelope.rms[i] = 180;
        }
    }
    return a;
}

/// Whether anything of the waveform lies on line y.
bool waveform_on(const QImage &image, int y)
{
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, y)) != 0)
            return true;
    }
    return false;
}

} // namespace

/// How the editor shows a level besides its cells: the overview strip's
/// picture (what each line shows, how it follows edits, its marks, the
/// rows under the pointer), the zoom and going to a row.
class TestEditorView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void overview_lines_data();
    void overview_lines();
    void overview_follows_edits();
    void overview_marks();
    void overview_rows_under_pointer_data();
    void overview_rows_under_pointer();
    void overview_waveform_rows_data();
    void overview_waveform_rows();
    void overview_waveform_without_music();
    void zoom_keys_and_labels();
    void zoom_kept_between_levels();
    void zoom_by_wheel();
    void go_to_row_data();
    void go_to_row();
    void grid_positions_of_rows();
    void piece_names_data();
    void piece_names();
    void keys_place_on_cursor();
    void event_values_data();
    void messages_wait_their_turn();
    void event_values();

private:
    Project *_open(const QString &name, const QStringList &rows, const QJsonArray &events = {});
    OverviewImage *_overview() { return _editor->overview(); }

    std::unique_ptr<EditorFixture> _fx;
    Editor *_editor = nullptr;
};

void TestEditorView::initTestCase()
{
    MusicPlayer::set_backend_enabled(false);
}

void TestEditorView::init()
{
    _fx = std::make_unique<EditorFixture>();
    QVERIFY(!_fx->table().isEmpty());
    _editor = &_fx->editor();
}

void TestEditorView::cleanup()
{
    _editor = nullptr;
    _fx.reset();
}

Project *TestEditorView::_open(const QString &name, const QStringList &rows, const QJsonArray &events)
{
    Project *card = _fx->card(_fx->put_level(name, EditorFixture::header(name), map_of(rows), events));
    if (!card)
        return nullptr;
    _editor->_on_open_editor(card);
    return _editor->current_project() == card ? card : nullptr;
}

void TestEditorView::overview_lines_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("lane");
    QTest::addColumn<quint32>("floor");    // the band's edge
    QTest::addColumn<quint32>("obstacle"); // its middle; 0 for the floor's colour
    // Four rows on eight lines: two lines a row, the last row on top.
    const QStringList four = {u"a"_s, u".b"_s, u"..O"_s, u"...o"_s};
    QTest::newRow("top line: last row") << four << 8 << 0 << 3 << quint32(0) << BLOCK;
    QTest::newRow("second line: still the last row") << four << 8 << 1 << 3 << quint32(0) << BLOCK;
    QTest::newRow("obstacle over its floor") << four << 8 << 2 << 2 << FLOOR_A << BLOCK;
    QTest::newRow("plain floor") << four << 8 << 4 << 1 << FLOOR_B << quint32(0);
    QTest::newRow("bottom line: row 0") << four << 8 << 7 << 0 << FLOOR_A << quint32(0);
    QTest::newRow("hole") << four << 8 << 7 << 1 << quint32(0) << quint32(0);
    // 100 rows on 10 lines: a line stands for ten rows, and one obstacle
    // among them shows, as does one floor among holes.
    QStringList hundred = plain_rows(100);
    hundred[3] = u"..O"_s;
    hundred[95] = u"....b"_s;
    QTest::newRow("ten rows, one obstacle") << hundred << 10 << 9 << 2 << FLOOR_A << BLOCK;
    QTest::newRow("ten rows, one floor") << hundred << 10 << 0 << 4 << FLOOR_B << quint32(0);
    QTest::newRow("ten empty rows") << hundred << 10 << 5 << 2 << quint32(0) << quint32(0);
}

void TestEditorView::overview_lines()
{
    QFETCH(QStringList, rows);
    QFETCH(int, height);
    QFETCH(int, line);
    QFETCH(int, lane);
    QFETCH(quint32, floor);
    QFETCH(quint32, obstacle);
    QVERIFY(_open(u"L"_s, rows));
    _overview()->set_height(height);
    const QImage &image = _overview()->image();
    QCOMPARE(image.height(), height);
    QCOMPARE(image.width(), OverviewImage::STRIP_WIDTH);
    QCOMPARE(edge(image, lane, line), _overview()->floor_colour(floor));
    QCOMPARE(middle(image, lane, line), obstacle ? _overview()->obstacle_colour(obstacle)
                                                 : _overview()->floor_colour(floor));
}

void TestEditorView::overview_follows_edits()
{
    // Kinds are told apart: two floors, a hole and an obstacle differ.
    QVERIFY(_open(u"E"_s, plain_rows(1000)));
    OverviewImage *overview = _overview();
    const QList<QRgb> kinds = {overview->floor_colour(FLOOR_A), overview->floor_colour(FLOOR_B),
                               overview->floor_colour(0), overview->obstacle_colour(BLOCK)};
    for (int i = 0; i < kinds.size(); ++i) {
        for (int j = i + 1; j < kinds.size(); ++j)
            QVERIFY2(kinds[i] != kinds[j], qPrintable(u"kinds %1 and %2"_s.arg(i).arg(j)));
    }
    overview->set_height(500); // two rows a line
    QCOMPARE(overview->image().height(), 500);
    QCOMPARE(overview->last_drawn_lines(), 500);
    QSignalSpy changed(overview, &OverviewImage::changed);
    // One cell placed: only the lines of its row are drawn again.
    _editor->_on_option_pressed(true, 1); // floor 0001
    _editor->_on_cell_pressed(int(_editor->cells()->position_of_row(600, 4)));
    QCOMPARE(changed.size(), 1);
    overview->image();
    QVERIFY2(overview->last_drawn_lines() <= 3, qPrintable(QString::number(overview->last_drawn_lines())));
    const int line = int(overview->y_of_row(600));
    QCOMPARE(edge(overview->image(), 4, line), overview->floor_colour(FLOOR_A));
    // A stroke over many rows waits for the picture to be read, then
    // draws the lines it touched once.
    _editor->pointer_button(true);
    for (int row = 100; row < 140; ++row)
        _editor->pointer_over(int(_editor->cells()->position_of_row(row, 2)));
    _editor->pointer_button(false);
    overview->image();
    QVERIFY2(overview->last_drawn_lines() <= 23, qPrintable(QString::number(overview->last_drawn_lines())));
    QCOMPARE(edge(overview->image(), 2, int(overview->y_of_row(120))), overview->floor_colour(FLOOR_A));
    _editor->undo();
    // Undone, the hole is back.
    _editor->undo();
    QCOMPARE(edge(overview->image(), 4, line), overview->floor_colour(0));
    // Rows put in move everything above them: the whole picture is drawn.
    _editor->redo();
    _editor->set_cursor(int(_editor->cells()->position_of_row(100, 4)));
    QVERIFY(_editor->insert_rows(500));
    overview->image();
    QCOMPARE(overview->last_drawn_lines(), 500);
    QCOMPARE(edge(overview->image(), 4, int(overview->y_of_row(600))), overview->floor_colour(0));
    QCOMPARE(edge(overview->image(), 4, int(overview->y_of_row(1100))), overview->floor_colour(FLOOR_A));
}

void TestEditorView::overview_marks()
{
    QJsonArray events;
    for (int row : {5, 70})
        events.append(QJsonObject{{u"row"_s, row}, {u"type"_s, u"shake"_s}, {u"value"_s, u"0.2"_s}});
    QVERIFY(_open(u"M"_s, plain_rows(100), events));
    OverviewImage *overview = _overview();
    overview->set_height(100); // one line a row: line 99 - r is row r
    QVERIFY(_fx->context().prefs().play_checkpoints());
    for (int row = 0; row < 100; ++row) {
        const int y = 99 - row;
        QCOMPARE(event_mark(overview->image(), y), row == 5 || row == 70);
        QCOMPARE(checkpoint_mark(overview->image(), y), row > 0 && row % PlayController::CHECKPOINT_STEP == 0);
    }
    // An event added shows at once; checkpoints go when play has them off.
    _editor->_add_event(u"33"_s, 2, u"0.5"_s);
    QVERIFY(event_mark(overview->image(), 99 - 33));
    QVERIFY(_fx->context().prefs().set_play_checkpoints(false).ok);
    QVERIFY(_open(u"M2"_s, plain_rows(100)));
    overview->set_height(100);
    QVERIFY(!checkpoint_mark(overview->image(), 99 - 40));
    QVERIFY(!event_mark(overview->image(), 99 - 5));
}

void TestEditorView::overview_rows_under_pointer_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::newRow("fewer rows than lines") << 7 << 300;
    QTest::newRow("as many") << 300 << 300;
    QTest::newRow("many rows a line") << 20000 << 613;
}

void TestEditorView::overview_rows_under_pointer()
{
    QFETCH(int, rows);
    QFETCH(int, height);
    QVERIFY(_open(u"P"_s, plain_rows(rows)));
    OverviewImage *overview = _overview();
    overview->set_height(height);
    // The top is the last row, the bottom row 0, outside is clamped.
    QCOMPARE(overview->row_at(0), rows - 1);
    QCOMPARE(overview->row_at(height - 0.01), 0);
    QCOMPARE(overview->row_at(-50), rows - 1);
    QCOMPARE(overview->row_at(height + 50), 0);
    // Every row's top edge leads back to it, and rows go down the strip.
    qsizetype last = rows;
    for (int row = rows - 1; row >= 0; row -= std::max(1, rows / 97)) {
        const double y = overview->y_of_row(row);
        QCOMPARE(overview->row_at(y + 1e-6), row);
        QVERIFY(row < last);
        last = row;
    }
    qsizetype above = rows - 1;
    for (double y = 0; y < height; y += 0.5) {
        const qsizetype row = overview->row_at(y);
        QVERIFY(row <= above);
        QVERIFY(row >= 0);
        above = row;
    }
}

void TestEditorView::overview_waveform_rows_data()
{
    // A level rolled at 15 units a second, 7.5 rows a second, with a
    // stretch of loud music. Its rows are worked out by hand: a speed event
    // runs half a row before its row's centre at the end of a tick, so row
    // 10's switch to 30 (15 rows a second) comes on row 9.5 at tick 76, and
    // row 100's on row 99.5 at tick 796.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("event_row"); // -1: none
    QTest::addColumn<double>("track");
    QTest::addColumn<double>("loud_from");
    QTest::addColumn<double>("loud_to");
    QTest::addColumn<double>("first_row");
    QTest::addColumn<double>("last_row");
    const double tick = PlayController::TICK;
    QTest::newRow("two lines a row") << 100 << 200 << -1 << 12.0 << 2.0 << 2.4 << 15.0 << 18.0;
    QTest::newRow("two lines a row, faster before it")
        << 100 << 200 << 10 << 12.0 << 2.0 << 2.4 << 9.5 + (2.0 - 76 * tick) * 15.0 << 9.5 + (2.4 - 76 * tick) * 15.0;
    QTest::newRow("five rows a line") << 1000 << 200 << -1 << 60.0 << 20.0 << 24.0 << 150.0 << 180.0;
    QTest::newRow("five rows a line, faster before it")
        << 1000 << 200 << 100 << 60.0 << 20.0 << 24.0 << 99.5 + (20.0 - 796 * tick) * 15.0
        << 99.5 + (24.0 - 796 * tick) * 15.0;
    // The track ends on row 30, well before the level does.
    QTest::newRow("shorter than the level") << 100 << 300 << -1 << 4.0 << 0.0 << 4.0 << 0.0 << 30.0;
}

void TestEditorView::overview_waveform_rows()
{
    // The music's loud part lies on the lines of the rows the ball crosses
    // while it plays, through the speed events; nothing on the others, and
    // nothing beside the lanes.
    QFETCH(int, rows);
    QFETCH(int, height);
    QFETCH(int, event_row);
    QFETCH(double, track);
    QFETCH(double, loud_from);
    QFETCH(double, loud_to);
    QFETCH(double, first_row);
    QFETCH(double, last_row);
    QVERIFY(_open(u"W"_s, plain_rows(rows)));
    _overview()->set_height(height);
    LevelSettings settings;
    settings.speed = 15.0;
    QList<LevelEvent> events;
    if (event_row >= 0)
        events.append(LevelEvent(event_row, u"speed"_s, u"30"_s));
    const MusicAnalysis music = track_loud_between(track, loud_from, loud_to);
    const QImage image = OverviewWaveform::draw(*_overview(), &music, RowTime(settings, events));
    QCOMPARE(image.size(), QSize(OverviewImage::STRIP_WIDTH, height));
    // A line stands for a row or a share of one, or for several rows: one
    // row either side of the loud part (and a line's rows) may go either way.
    const double margin = std::ceil(double(rows) / height) + 1.0;
    int loud_lines = 0;
    for (int y = 0; y < height; ++y) {
        const double row = double(_overview()->row_at(y + 0.5));
        const bool on = waveform_on(image, y);
        loud_lines += on ? 1 : 0;
        if (row >= first_row + margin && row <= last_row - margin)
            QVERIFY2(on, qPrintable(u"row %1 (line %2) is loud but drawn silent"_s.arg(row).arg(y)));
        if (row < first_row - margin || row > last_row + margin)
            QVERIFY2(!on, qPrintable(u"row %1 (line %2) is silent but drawn loud"_s.arg(row).arg(y)));
        for (const int x : {0, OverviewImage::LANES_X - 1, OverviewImage::MARKS_X, OverviewImage::STRIP_WIDTH - 1})
            QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    }
    // The loud rows take as many lines as the picture gives them.
    const double expected = (last_row - first_row) * height / rows;
    QVERIFY2(qAbs(loud_lines - expected) <= 2.0 * height / rows + 2.0,
             qPrintable(u"%1 loud lines, %2 expected"_s.arg(loud_lines).arg(expected)));
    // Full scale reaches across every lane; the RMS level lies brighter
    // inside the peak.
    const int y = int(_overview()->y_of_row(qsizetype(std::round((first_row + last_row) / 2.0)))) + 1;
    QVERIFY(waveform_on(image, y));
    const QRgb outer = image.pixel(OverviewImage::LANES_X, y);
    const QRgb inner = image.pixel(OverviewImage::LANES_X + MapRow::WIDTH * OverviewImage::LANE_PX / 2, y);
    QVERIFY(qAlpha(outer) > 0);
    QVERIFY(qAlpha(image.pixel(OverviewImage::MARKS_X - 1, y)) > 0);
    QVERIFY(qAlpha(inner) > qAlpha(outer));
}

void TestEditorView::overview_waveform_without_music()
{
    // No music, music that could not be analysed, an empty or a silent
    // track: the picture is clear.
    QVERIFY(_open(u"N"_s, plain_rows(100)));
    _overview()->set_height(200);
    const RowTime map;
    const MusicAnalysis silent = track_loud_between(20.0, 0.0, 0.0);
    MusicAnalysis empty;
    empty.ok = true;
    const MusicAnalysis loud = track_loud_between(20.0, 0.0, 20.0);
    const QList<std::pair<const char *, const MusicAnalysis *>> cases = {
        {"none", nullptr}, {"silent", &silent}, {"empty", &empty}, {"loud", &loud}};
    for (const auto &[name, music] : cases) {
        const QImage image = OverviewWaveform::draw(*_overview(), music, map);
        QCOMPARE(image.size(), QSize(OverviewImage::STRIP_WIDTH, 200));
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            drawn += waveform_on(image, y) ? 1 : 0;
        // The loud track shows that the check sees a drawing: on every line
        // but the lowest, the lower half of row 0, which the ball has
        // crossed before the run (and the music) begins.
        QVERIFY2(drawn == (music == &loud ? 199 : 0), qPrintable(u"%1: %2 lines"_s.arg(QLatin1StringView(name)).arg(drawn)));
    }
}

void TestEditorView::zoom_keys_and_labels()
{
    QVERIFY(_open(u"Z"_s, plain_rows(40)));
    EditorViewState *view = _editor->view();
    CellModel *cells = _editor->cells();
    const auto label = [cells](int row) {
        return cells->data(cells->index(cells->position_of_row(row, 0)), CellModel::RowLabelRole).toString();
    };
    QCOMPARE(view->cell_size(), EditorViewState::CELL_SIZES[EditorViewState::DEFAULT_ZOOM]);
    QCOMPARE(label(10), u"10"_s);
    QCOMPARE(label(3), QString());
    QSignalSpy zoomed(view, &EditorViewState::zoom_changed);
    // Ctrl+= and Ctrl++ grow the cells, Ctrl+- shrinks them; both stop at the ends.
    QVERIFY(_editor->handle_key(Qt::Key_Equal, Qt::ControlModifier, false));
    QCOMPARE(view->cell_size(), EditorViewState::CELL_SIZES[EditorViewState::DEFAULT_ZOOM + 1]);
    // The larger sizes number every row.
    QCOMPARE(label(3), u"3"_s);
    QCOMPARE(label(10), u"10"_s);
    for (int i = 0; i < 10; ++i)
        _editor->handle_key(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, false);
    QCOMPARE(view->cell_size(), EditorViewState::CELL_SIZES.back());
    QVERIFY(!view->can_zoom_in());
    for (int i = 0; i < 10; ++i)
        QVERIFY(_editor->handle_key(Qt::Key_Minus, Qt::ControlModifier, false));
    QCOMPARE(view->cell_size(), EditorViewState::CELL_SIZES.front());
    QVERIFY(!view->can_zoom_out());
    QVERIFY(view->can_zoom_in());
    QCOMPARE(label(3), QString());
    const qsizetype changes = zoomed.size();
    QVERIFY(!_editor->view()->can_zoom_out());
    _editor->handle_key(Qt::Key_Minus, Qt::ControlModifier, false);
    QCOMPARE(zoomed.size(), changes); // nothing smaller: no change announced
    // Without Ctrl the keys are no zoom.
    QVERIFY(!_editor->handle_key(Qt::Key_Equal, Qt::NoModifier, false));
    QCOMPARE(view->cell_size(), EditorViewState::CELL_SIZES.front());
    QCOMPARE(view->zoom_caption(), u"%1%"_s.arg(std::lround(100.0 * EditorViewState::CELL_SIZES.front()
                                                            / EditorViewState::CELL_SIZES[EditorViewState::DEFAULT_ZOOM])));
}

void TestEditorView::zoom_kept_between_levels()
{
    QVERIFY(_open(u"A"_s, plain_rows(40)));
    _editor->view()->zoom_in();
    const int size = _editor->view()->cell_size();
    _editor->_on_exit_pressed();
    QVERIFY(_open(u"B"_s, plain_rows(12)));
    QCOMPARE(_editor->view()->cell_size(), size);
    QCOMPARE(_editor->cells()->label_every(), 1);
}

void TestEditorView::zoom_by_wheel()
{
    EditorViewState *view = _editor->view();
    const int start = view->zoom_index();
    // A touchpad's small steps add up to a notch; a notch either way is one step.
    view->zoom_by_wheel(40);
    view->zoom_by_wheel(40);
    QCOMPARE(view->zoom_index(), start);
    view->zoom_by_wheel(40);
    QCOMPARE(view->zoom_index(), start + 1);
    view->zoom_by_wheel(-240);
    QCOMPARE(view->zoom_index(), start - 1);
}

void TestEditorView::go_to_row_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row"); // -1: refused
    QTest::newRow("a row") << u"120"_s << 120;
    QTest::newRow("spaces around") << u"  7 "_s << 7;
    QTest::newRow("row 0") << u"0"_s << 0;
    QTest::newRow("the last row") << u"299"_s << 299;
    QTest::newRow("past the end") << u"300"_s << -1;
    QTest::newRow("below 0") << u"-1"_s << -1;
    QTest::newRow("a sign") << u"+5"_s << -1;
    QTest::newRow("not a number") << u"abc"_s << -1;
    QTest::newRow("exponent") << u"1e2"_s << -1;
    QTest::newRow("empty") << u""_s << -1;
    QTest::newRow("huge") << u"99999999999999"_s << -1;
}

void TestEditorView::go_to_row()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QVERIFY(_open(u"G"_s, plain_rows(300)));
    _editor->set_cursor(int(_editor->cells()->position_of_row(10, 5)));
    QSignalSpy shown(_editor, &Editor::row_shown);
    QCOMPARE(_editor->go_to_row(text), row >= 0);
    MessageBox &box = _fx->box();
    if (row < 0) {
        QVERIFY(shown.isEmpty());
        QVERIFY(box.visible());
        QVERIFY(box.text().contains(u"299"_s));
        QCOMPARE(_editor->cursor_row(), 10);
        return;
    }
    QVERIFY(!box.visible());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).at(0).toInt(), row);
    // The cursor goes there, in its lane, with no area left behind.
    QCOMPARE(_editor->cursor_row(), row);
    QCOMPARE(_editor->cursor_lane(), 5);
    QVERIFY(!_editor->has_area());
}

void TestEditorView::grid_positions_of_rows()
{
    QVERIFY(_open(u"R"_s, plain_rows(50)));
    CellModel *cells = _editor->cells();
    QCOMPARE(cells->lanes(), MapRow::WIDTH);
    // The grid's top line is the last row.
    QCOMPARE(cells->position_of_row(49, 0), 0);
    QCOMPARE(cells->position_of_row(0, 6), 50 * MapRow::WIDTH - 1);
    for (int row : {0, 1, 25, 49}) {
        for (int lane : {0, 3, 6}) {
            const int position = cells->position_of_row(row, lane);
            QCOMPARE(cells->row_at_position(position), row);
            QCOMPARE(cells->data(cells->index(position), CellModel::LaneRole).toInt(), lane);
        }
    }
    // Outside the level: kept to its rows and lanes.
    QCOMPARE(cells->position_of_row(500, 9), cells->position_of_row(49, 6));
    QCOMPARE(cells->row_at_position(-1), -1);
}

void TestEditorView::piece_names_data()
{
    // Every piece of the packaged table: its palette name comes from what
    // the table says it does, and the grid's cells carry the same.
    QTest::addColumn<bool>("floor");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("gap") << true << u"0000"_s << u"空格"_s;
    QTest::newRow("plain floor") << true << u"0001"_s << u"标准地板"_s;
    QTest::newRow("plain floor, other look") << true << u"0004"_s << u"标准地板"_s;
    QTest::newRow("jump board") << true << u"0005"_s << u"跳板"_s;
    QTest::newRow("moving floor") << true << u"0006"_s << u"活动地板"_s;
    QTest::newRow("falling floor") << true << u"0007"_s << u"塌落地板"_s;
    QTest::newRow("linked floor") << true << u"0008"_s << u"联动地板"_s;
    QTest::newRow("start floor") << true << u"0009"_s << u"起跑地板"_s;
    QTest::newRow("no obstacle") << false << u"0000"_s << u"无障碍"_s;
    QTest::newRow("block") << false << u"0001"_s << u"方块"_s;
    QTest::newRow("two-lane, left") << false << u"0002"_s << u"双道障碍（左）"_s;
    QTest::newRow("two-lane, right") << false << u"0003"_s << u"双道障碍（右）"_s;
    QTest::newRow("mid-air bar") << false << u"0004"_s << u"空中横杆"_s;
    QTest::newRow("rising") << false << u"0005"_s << u"升起障碍"_s;
    QTest::newRow("looping") << false << u"0006"_s << u"循环障碍"_s;
    QTest::newRow("start obstacle") << false << u"0007"_s << u"起跑障碍"_s;
}

void TestEditorView::piece_names()
{
    QFETCH(bool, floor);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QVERIFY(_open(u"N"_s, plain_rows(3)));
    const QVariantList options = floor ? _editor->floor_options() : _editor->obstacle_options();
    int index = -1;
    for (int i = 0; i < options.size(); ++i) {
        if (options.at(i).toMap().value(u"key"_s) == key)
            index = i;
    }
    QVERIFY(index >= 0);
    const QVariantMap entry = options.at(index).toMap();
    QCOMPARE(entry.value(u"name"_s).toString(), name);
    QVERIFY(!entry.value(u"hint"_s).toString().isEmpty());
    // Every name and hint is in the translation table.
    QVERIFY2(I18n::is_key(name), qPrintable(name));
    QVERIFY2(I18n::is_key(entry.value(u"hint"_s).toString()), qPrintable(entry.value(u"hint"_s).toString()));
    // Placed on a cell, the cell reads the same name and key.
    CellModel *cells = _editor->cells();
    const int position = cells->position_of_row(1, 2);
    _editor->_on_option_pressed(floor, index);
    _editor->_on_cell_pressed(position);
    const QModelIndex at = cells->index(position);
    if (floor) {
        QCOMPARE(cells->data(at, CellModel::FloorNameRole).toString(), name);
        QCOMPARE(cells->data(at, CellModel::FloorKeyRole).toString(), key);
    } else {
        QCOMPARE(cells->data(at, CellModel::ObstacleNameRole).toString(), name);
        QCOMPARE(cells->data(at, CellModel::ObstacleKeyRole).toString(), key == u"0000"_s ? QString() : key);
    }
}

void TestEditorView::keys_place_on_cursor()
{
    QVERIFY(_open(u"K"_s, plain_rows(10)));
    // With no cursor the keys do nothing.
    QVERIFY(!_editor->handle_key(Qt::Key_Space, Qt::NoModifier, false));
    _editor->_on_option_pressed(true, 1); // floor 0001
    _editor->set_cursor(_editor->cells()->position_of_row(2, 3));
    QVERIFY(_editor->handle_key(Qt::Key_Space, Qt::NoModifier, false));
    QCOMPARE(_editor->cells()->map().cell(2, 3).floor(), FLOOR_A);
    // The arrows move on; Enter places there, each a step of its own.
    QVERIFY(_editor->handle_key(Qt::Key_Up, Qt::NoModifier, false));
    QVERIFY(_editor->handle_key(Qt::Key_Return, Qt::NoModifier, false));
    QCOMPARE(_editor->cells()->map().cell(3, 3).floor(), FLOOR_A);
    QCOMPARE(_editor->document()->history().undo_list().size(), 2);
    // A held key does not repeat the placing.
    QVERIFY(_editor->handle_key(Qt::Key_Up, Qt::NoModifier, false));
    QVERIFY(_editor->handle_key(Qt::Key_Enter, Qt::NoModifier, true));
    QCOMPARE(_editor->cells()->map().cell(4, 3).floor(), quint32(0));
    _editor->undo();
    QCOMPARE(_editor->cells()->map().cell(3, 3).floor(), quint32(0));
    QCOMPARE(_editor->cells()->map().cell(2, 3).floor(), FLOOR_A);
}

void TestEditorView::event_values_data()
{
    // Each type's values as play reads them; the level has 100 rows.
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("speed") << u"speed"_s << 10 << u"18"_s << true;
    QTest::newRow("speed, decimals and blanks") << u"speed"_s << 10 << u" 2.5 "_s << true;
    QTest::newRow("speed, the fastest play takes") << u"speed"_s << 10 << u"1000"_s << true;
    QTest::newRow("speed past it") << u"speed"_s << 10 << u"1000.5"_s << false;
    QTest::newRow("speed 0") << u"speed"_s << 10 << u"0"_s << false;
    QTest::newRow("speed below 0") << u"speed"_s << 10 << u"-4"_s << false;
    QTest::newRow("speed as text") << u"speed"_s << 10 << u"abc"_s << false;
    QTest::newRow("speed with a unit") << u"speed"_s << 10 << u"18 km/h"_s << false;
    QTest::newRow("speed empty") << u"speed"_s << 10 << u""_s << false;
    QTest::newRow("bg code") << u"bg"_s << 0 << u"#203a70"_s << true;
    QTest::newRow("bg short code") << u"bg"_s << 0 << u"fff"_s << true;
    QTest::newRow("bg with alpha") << u"bg"_s << 0 << u"#203a70cc"_s << true;
    QTest::newRow("bg name") << u"bg"_s << 0 << u"navy"_s << true;
    QTest::newRow("bg five digits") << u"bg"_s << 0 << u"#12345"_s << false;
    QTest::newRow("bg no colour") << u"bg"_s << 0 << u"abc def"_s << false;
    QTest::newRow("shake") << u"shake"_s << 99 << u"0.3"_s << true;
    QTest::newRow("shake too short") << u"shake"_s << 99 << u"0.01"_s << false;
    QTest::newRow("shake too long") << u"shake"_s << 99 << u"600"_s << false;
    QTest::newRow("shake as text") << u"shake"_s << 99 << u"long"_s << false;
    QTest::newRow("wait") << u"wait"_s << 5 << u"1"_s << true;
    QTest::newRow("wait below 0") << u"wait"_s << 5 << u"-1"_s << false;
    QTest::newRow("row past the end") << u"bg"_s << 100 << u"#fff"_s << false;
    QTest::newRow("row below 0") << u"bg"_s << -1 << u"#fff"_s << false;
    QTest::newRow("other type: row only") << u"later"_s << 3 << u"anything"_s << true;
}

void TestEditorView::event_values()
{
    QFETCH(QString, type);
    QFETCH(int, row);
    QFETCH(QString, value);
    QFETCH(bool, ok);
    const EventCheck::Problem problem = EventCheck::problem(type, row, 100, value);
    QCOMPARE(problem.ok(), ok);
    if (ok)
        return;
    // Every message is a key of the translation table, its numbers apart.
    QVERIFY2(I18n::is_key(problem.key), qPrintable(problem.key));
    QCOMPARE(problem.key.count(u'%'), problem.args.size());
}

void TestEditorView::messages_wait_their_turn()
{
    // Two palette errors of one building: both are shown, one after the
    // other, and a message repeated while it waits is not shown twice.
    MessageBox &box = _fx->box();
    _editor->set_icon_folders(_fx->data().file(u"none"_s), _fx->data().file(u"none either"_s));
    _editor->prepare_option();
    QVERIFY(box.visible());
    QCOMPARE(box.text(), u"地板图标筛选失败"_s);
    QCOMPARE(box.waiting(), 1);
    _editor->prepare_option(); // the same two again
    QCOMPARE(box.waiting(), 1);
    box.close();
    QVERIFY(box.visible());
    QCOMPARE(box.text(), u"障碍图标筛选失败"_s);
    QCOMPARE(box.waiting(), 0);
    box.close();
    QVERIFY(!box.visible());
    // A flood keeps the newest few, not every one.
    for (int i = 0; i < 3 * MessageBox::MAX_WAITING; ++i)
        box.show_message(u"t"_s, QString::number(i));
    QCOMPARE(box.text(), u"0"_s);
    QCOMPARE(box.waiting(), MessageBox::MAX_WAITING);
    box.close();
    QCOMPARE(box.text(), QString::number(3 * MessageBox::MAX_WAITING - MessageBox::MAX_WAITING));
}

QTEST_GUILESS_MAIN(TestEditorView)
#include "tst_editor_view.moc"
