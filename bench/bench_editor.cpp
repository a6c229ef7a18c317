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
//   10,000 cells in the first place (paint), on a 20,000-row level.
#include "format/level_package.h"
#include "media/music_player.h"
#include "screens/app_context.h"
#include "screens/editor.h"
#include "screens/message_box.h"
#include "screens/project.h"
#include "table/item_table.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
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
    Fixture &f = fixture(20000);
    Editor editor{f.context, nullptr, &f.table};
    Project card{*f.level};
    EditorDocument *doc = editor.document();
    OpenLevel() { editor._on_open_editor(&card); }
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

} // namespace

BENCHMARK(BM_read_normalise)->Arg(300)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_editor_open)->Arg(300)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_editor_save)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_undo_redo_step)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_paint_stroke)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_package_write)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_editor_map_text)->Arg(20000)->Unit(benchmark::kMillisecond);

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
