// Times drawing a level's picture and writing it as a PNG, for a level of
// ordinary length and a very long one, against reading the same map from its
// text (the work every opening of the level does anyway) as the baseline.
#include "format/level_map.h"
#include "format/level_picture.h"

#include <QStringList>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

PieceTable packaged_pieces()
{
    return PieceTable::from_table_file(u":/assets/table.json"_s);
}

// A level as the editor makes them: floor on most lanes, an obstacle or a
// moving piece every few rows, holes now and then.
QString level_text(int rows)
{
    const QStringList specials{u"00020000+01000000"_s, u"00030100+01000000"_s, u"00010000+01010000"_s,
                               u"00010000+01020000"_s, u"00010000+01050000"_s};
    QStringList lines;
    lines.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList cells(7, u"00010000+01000000"_s);
        if (r % 3 == 0)
            cells[(r * 5) % 7] = specials.at(r % specials.size());
        if (r % 13 == 0)
            cells[(r * 3) % 7] = CellCode::EMPTY_TEXT;
        lines << cells.join(u' ');
    }
    return lines.join(u'\n');
}

void BM_parse_map(benchmark::State &state)
{
    const QString text = level_text(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LevelMap::parse(text).size());
}

void BM_draw(benchmark::State &state)
{
    const PieceTable pieces = packaged_pieces();
    const LevelMap map = LevelMap::parse(level_text(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(LevelPicture::draw(map, pieces).looks().size());
}

void BM_picture_png(benchmark::State &state)
{
    const PieceTable pieces = packaged_pieces();
    const LevelMap map = LevelMap::parse(level_text(int(state.range(0))));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray png = LevelPicture::png_of(map, pieces);
        bytes = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["png_bytes"] = double(bytes);
}

} // namespace

BENCHMARK(BM_parse_map)->Arg(1200)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_draw)->Arg(1200)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_picture_png)->Arg(1200)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
