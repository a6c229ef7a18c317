// The editor's work on a long level, against reading the level at all:
//   build/bench/bench_editor
// - read+normalise: LevelData::from_package of a 20,000-row package (what the
//   level list does before the editor sees the level);
// - editor open: the editor's own opening of that level (header and cell
//   checks, icons, the cell model), the level already read;
// - save: a whole save from the editor (map text, package, hand-over to the
//   card), and the package write alone with the same bytes, so the
//   difference is the save's work beyond the write;
// - undo+redo of one step: a step of 10,000 cells (a long stroke, later a
//   paste) against a step of one cell, and against painting the same
//   10,000 cells in the first place (paint), on a 20,000-row level;
// - area tools, against editor map text (the text of the whole 20,000-row
//   map, the baseline): select all + copy of the 20,000 rows; a paste of
//   10,000 rows into them (from text another program put there, and
//   again from this editor's own copy) and its undo; and 200 such pastes
//   kept for undo, their history's bytes and the process's growth reported
//   as counters (patterned rows, then rows of random cells);
// - overview waveform: the music laid over the overview strip, drawn whole
//   from a 4-minute track's envelope at a strip's height, against drawing
//   the strip's picture whole (overview draw).
#include "format/level_package.h"
#include "media/music_player.h"
#include "screens/app_context.h"
#include "editor/overview_image.h"
#include "editor/overview_waveform.h"
#include "media/music_analysis.h"
#include "play/row_time.h"
#include "screens/editor.h"
#include "screens/message_box.h"
#include "screens/project.h"
#include "screens/text_clipboard.h"
#include "table/item_table.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct Fixture
{
    QTemporaryDir dir;
    AppContext context{DataFolder(dir.path())};
    QString folder;
    QVariantMap table;
    std::optional<LevelData> level;

    explicit Fixture(int rows)
    {
        table = ItemTable::create_table(dir.path());
        folder = dir.path() + u"/projects/long"_s;
        QDir().mkpath(folder);
        // A level that looks like a real one: a path of floors, some obstacles.
        QStringList lines;
        lines.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            QStringList cells(7, CellCode::EMPTY_TEXT);
            cells[r % 7] = u"00010000+01000000"_s;
            if (r % 5 == 0)
                cells[(r + 3) % 7] = u"00020000+01010000"_s;
            lines.append(cells.join(u' '));
        }
        const QJsonObject info{{u"name"_s, u"long"_s}, {u"speed"_s, 14.0}, {u"has_tee_box"_s, false},
                               {u"music_name"_s, u""_s}};
        LevelPackage::rewrite(folder, info, lines.join(u'\n'), QJsonArray());
        level = LevelData::from_package(folder + u"/data.zip"_s);
    }
};

Fixture &fixture(int rows)
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    auto &f = made[rows];
    if (!f)
        f = std::make_unique<Fixture>(rows);
    return *f;
}

void BM_read_normalise(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    for (auto _ : state) {
        auto read = LevelData::from_package(f.folder + u"/data.zip"_s);
        benchmark::DoNotOptimize(read);
    }
}

void BM_editor_open(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    Editor editor(f.context, nullptr, &f.table);
    for (auto _ : state) {
        state.PauseTiming();
        Project card(*f.level);
        state.ResumeTiming();
        editor._on_open_editor(&card);
        if (!editor.visible())
            state.SkipWithError("the level did not open");
        state.PauseTiming();
        editor._clean();
        state.ResumeTiming();
    }
}

void BM_editor_save(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    Editor editor(f.context, nullptr, &f.table);
    Project card(*f.level);
    editor._on_open_editor(&card);
    for (auto _ : state) {
        editor.document()->place(0, EditorHistory::Field::g, 10000);
        editor._on_save_pressed(true);
        editor.document()->undo();
    }
}

/// Cells spread over the level the way a long stroke or a paste is: runs
/// of whole rows, every half of them.
qsizetype stroke_cell(qsizetype i)
{
    return (i / 7) * 2 * 7 + i % 7;
}

/// The 20,000-row level open in an editor of its own.
struct OpenLevel
{
    Fixture &f;
    Editor editor{f.context, nullptr, &f.table};
    Project card{*f.level};
    EditorDocument *doc = editor.document();
    explicit OpenLevel(int rows = 20000) : f(fixture(rows)) { editor._on_open_editor(&card); }
};

void BM_undo_redo_step(benchmark::State &state)
{
    OpenLevel open;
    EditorDocument *doc = open.doc;
    const qsizetype cells = state.range(0);
    doc->begin_step();
    for (qsizetype i = 0; i < cells; ++i)
        doc->place(stroke_cell(i), EditorHistory::Field::o, 1010000);
    doc->end_step();
    if (doc->history().undo_list().size() != 1)
        state.SkipWithError("the stroke is not one step");
    for (auto _ : state) {
        doc->undo();
        doc->redo();
    }
    state.counters["cells"] = double(cells);
}

void BM_paint_stroke(benchmark::State &state)
{
    OpenLevel open;
    EditorDocument *doc = open.doc;
    const qsizetype cells = state.range(0);
    quint32 code = 1010000;
    for (auto _ : state) {
        code = code == 1010000 ? 1020000 : 1010000;
        doc->begin_step();
        for (qsizetype i = 0; i < cells; ++i)
            doc->place(stroke_cell(i), EditorHistory::Field::o, code);
        doc->end_step();
    }
    state.counters["cells"] = double(cells);
}

void BM_package_write(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    const QJsonObject info = f.level->settings.to_json();
    const QString map = f.level->map.editor_text();
    for (auto _ : state)
        LevelPackage::rewrite(f.folder, info, map, QJsonArray());
}

void BM_editor_map_text(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    for (auto _ : state) {
        QString text = f.level->map.editor_text();
        benchmark::DoNotOptimize(text);
    }
}

/// The clipboard as the benchmark's own text: the platform's clipboard is
/// not the editor's work.
class BenchClipboard : public TextClipboard
{
public:
    QString text() const override { return held; }
    void set_text(const QString &text) override { held = text; }
    QString held;
};

void BM_select_copy(benchmark::State &state)
{
    OpenLevel open;
    BenchClipboard clipboard;
    open.editor.set_clipboard(&clipboard);
    for (auto _ : state) {
        open.editor.select_all();
        open.editor.copy_area();
        state.PauseTiming();
        state.counters["copied_rows"] = double(clipboard.held.count(u'\n') + 1);
        open.editor.clear_area();
        clipboard.held.clear();
        state.ResumeTiming();
    }
}

/// `rows` rows of cells drawn from the palette's codes.
QString random_rows_text(int rows, quint32 seed)
{
    static const QStringList codes = {u"00000000+01000000"_s, u"00010000+01000000"_s, u"00010100+01010000"_s,
                                      u"00020000+01000000"_s, u"00030000+01020000"_s, u"00010000+01020100"_s,
                                      u"00040000+01030000"_s, u"00050000+01000000"_s};
    QStringList lines;
    lines.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int i = 0; i < MapRow::WIDTH; ++i) {
            seed = seed * 1103515245u + 12345u;
            cells.append(codes.at(int((seed >> 16) % quint32(codes.size()))));
        }
        lines.append(cells.join(u' '));
    }
    return lines.join(u'\n');
}

/// Paste of 10,000 rows at row 5,000 (range 0: the text comes from
/// elsewhere and is read; 1: it is this editor's own copy), timed; its
/// undo is timed by BM_paste_undo.
void BM_paste(benchmark::State &state)
{
    OpenLevel open;
    BenchClipboard clipboard;
    open.editor.set_clipboard(&clipboard);
    const QString text = random_rows_text(10000, 3);
    if (state.range(0) == 1) {
        clipboard.held = text;
        open.editor.set_cursor(int(open.editor.cells()->position_of(0)));
        open.editor.paste_area(); // read once, then copied back as this editor's own
        open.editor.select_all();
        open.editor.copy_area();
        open.editor.undo();
        open.editor.clear_area();
    }
    const qsizetype at = open.editor.cells()->map().row_start(5000);
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) == 0)
            clipboard.held = text;
        open.editor.set_cursor(int(open.editor.cells()->position_of(at)));
        state.ResumeTiming();
        if (!open.editor.paste_area())
            state.SkipWithError("nothing pasted");
        state.PauseTiming();
        open.editor.undo();
        state.ResumeTiming();
    }
}

void BM_paste_undo(benchmark::State &state)
{
    OpenLevel open;
    BenchClipboard clipboard;
    open.editor.set_clipboard(&clipboard);
    clipboard.held = random_rows_text(10000, 3);
    const qsizetype at = open.editor.cells()->map().row_start(5000);
    for (auto _ : state) {
        state.PauseTiming();
        open.editor.set_cursor(int(open.editor.cells()->position_of(at)));
        if (!open.editor.paste_area())
            state.SkipWithError("nothing pasted");
        state.ResumeTiming();
        open.editor.undo();
    }
}

/// The process's resident bytes (Linux).
double resident_mb()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

/// 200 pastes of 10,000 rows, each one undo step kept: range 0 pastes the
/// level's own patterned rows, range 1 rows of random cells.
void BM_paste_history_memory(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto open = std::make_unique<OpenLevel>();
        BenchClipboard clipboard;
        open->editor.set_clipboard(&clipboard);
        const double before = resident_mb();
        int pasted = 0;
        state.ResumeTiming();
        for (int i = 0; i < 200; ++i) {
            if (state.range(0) == 1)
                clipboard.held = random_rows_text(10000, quint32(i + 1));
            // The rows repeat every 35: pasted one row off their own place,
            // every paste changes what it covers.
            const int from = (i * 7) % 35;
            const int to = from + 1 + (i * 35 * 3) % 9000;
            if (state.range(0) == 0)
                clipboard.held = open->doc->clip_text(open->editor.cells()->map().rows(from, 10000));
            open->editor.set_cursor(
                int(open->editor.cells()->position_of(open->editor.cells()->map().row_start(to))));
            pasted += open->editor.paste_area() ? 1 : 0;
        }
        state.PauseTiming();
        state.counters["pasted"] = double(pasted);
        clipboard.held.clear();
        state.counters["steps"] = double(open->doc->history().undo_list().size());
        state.counters["history_MB"] = double(open->doc->history().byte_size()) / (1024.0 * 1024.0);
        state.counters["growth_MB"] = resident_mb() - before;
        open.reset();
        state.ResumeTiming();
    }
}

} // namespace

/// The overview strip's picture of a long level, drawn whole at a strip's
/// height (a new level, rows put in or taken out).
void BM_overview_draw(benchmark::State &state)
{
    OpenLevel open(int(state.range(0)));
    OverviewImage *overview = open.editor.overview();
    int height = 600;
    for (auto _ : state) {
        height = height == 600 ? 601 : 600; // a new height draws it all
        overview->set_height(height);
        benchmark::DoNotOptimize(overview->image().constBits());
    }
    if (overview->last_drawn_lines() != height)
        state.SkipWithError("the picture was not drawn whole");
}

/// The music over the overview strip of a long level, drawn whole from a
/// 4-minute track's envelope (new analysis, speeds or size).
void BM_overview_waveform(benchmark::State &state)
{
    OpenLevel open(int(state.range(0)));
    OverviewImage *overview = open.editor.overview();
    overview->set_height(600);
    MusicAnalysis music;
    music.ok = true;
    music.seconds = 240.0;
    const auto bins = size_t(music.seconds * MusicEnvelope::BINS_PER_SECOND);
    music.envelope.peak.resize(bins);
    music.envelope.rms.resize(bins);
    for (size_t i = 0; i < bins; ++i) {
        music.envelope.peak[i] = quint8((i * 37) % 256);
        music.envelope.rms[i] = quint8((i * 37) % 256 / 2);
    }
    // Slow enough that the level lasts as long as the track.
    LevelSettings settings;
    settings.speed = 2.0 * double(state.range(0)) / music.seconds;
    const RowTime map(settings, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(OverviewWaveform::draw(*overview, &music, map).constBits());
}

/// One cell placed and the picture brought up to date: only its lines.
void BM_overview_cell(benchmark::State &state)
{
    OpenLevel open(int(state.range(0)));
    OverviewImage *overview = open.editor.overview();
    overview->set_height(600);
    overview->image();
    EditorDocument *doc = open.doc;
    quint32 code = 1010000;
    for (auto _ : state) {
        code = code == 1010000 ? 1020000 : 1010000;
        doc->place(7 * (open.f.level->map.size() / 2) + 3, EditorHistory::Field::o, code);
        benchmark::DoNotOptimize(overview->image().constBits());
    }
    state.counters["lines"] = overview->last_drawn_lines();
}

BENCHMARK(BM_select_copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_paste)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_paste_undo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_paste_history_memory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_normalise)->Arg(300)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_editor_open)->Arg(300)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_editor_save)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_undo_redo_step)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_paint_stroke)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_package_write)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_editor_map_text)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overview_draw)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overview_waveform)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overview_cell)->Arg(100000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Icons are decoded by QImage, which needs the application's plugins.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"nimbrel.*=false"_s);
    MusicPlayer::set_backend_enabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
