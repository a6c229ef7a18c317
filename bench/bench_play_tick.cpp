// The cost of one play tick (the controller's step and the ball's) on a
// 300-row and a 20,000-row level made of every kind of piece, with the ball
// rolling through them. A tick touches only the rows around the ball and
// the pieces still moving, so the two should cost the same: the program
// prints their ratio after the Google Benchmark figures.
//
//   build-sim/bench/bench_play_tick [--benchmark_filter=...]
#include "format/level_map.h"
#include "format/level_settings.h"
#include "play/play_controller.h"
#include "play/play_hud.h"
#include "play/player.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

// Every heap allocation of the process is counted, so the run below can
// say how many a tick makes.
namespace {
std::atomic<long long> s_allocations{0};
}

void *operator new(std::size_t size)
{
    ++s_allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

using namespace Qt::StringLiterals;

namespace {

// Every kind of piece, in blocks of ten rows; the middle lane (index 3)
// carries the ball: falling floors and jump boards on it, the rest beside.
QString cell(int row, int index)
{
    const int r = row % 10;
    switch (index) {
    case 3:
        if (r == 2)
            return u"00030000+01000000"_s; // falls under the ball
        if (r == 5)
            return u"00020000+01000000"_s; // jumps it to r = 9
        return u"00010000+01000000"_s;
    case 2:
        return r <= 3 ? u"00040000+01000000"_s : u"00010100+01000000"_s; // link groups
    case 4:
        return r % 2 ? u"00050000+01060000"_s : u"00050000+01000000"_s; // vanishing
    case 1: {
        static const QString obstacles[] = {u"01010000"_s, u"01040000"_s, u"01050000"_s, u"01030000"_s,
                                            u"01020000"_s};
        return u"00010200+"_s + obstacles[r % 5];
    }
    case 5:
        return r % 3 ? u"00010300+01000000"_s : u"00010000+01020100"_s; // mirrored two-wide
    default:
        return r == 7 ? u"00030100+01000000"_s : u"00010000+01000000"_s;
    }
}

LevelMap level(int rows)
{
    QStringList lines;
    lines.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList line;
        for (int i = 0; i < 7; ++i)
            line.append(cell(r, i));
        lines.append(line.join(u' '));
    }
    return LevelMap::parse(lines.join(u'\n'));
}

QVariantMap table()
{
    QFile f(u":/assets/table.json"_s);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().toVariantMap();
}

/// A controller with the ball rolling from `from_row` on.
struct Run
{
    PlayController c;
    int from_row;
    int ticks = 0;

    Run(const LevelMap &map, int row) : from_row(row)
    {
        c.set_table(table());
        // Trails on, and a fall ends the run.
        c.set_run_settings(RunSettings{false, true});
        LevelSettings s = LevelSettings::for_new_level(u"bench"_s);
        c.open_level(map, s, {});
        restart();
    }

    void restart()
    {
        c.ui()->_on_restart_pressed();
        c.ui()->press(QPointF(640, 400));
        c.ui()->release(QPointF(640, 400));
        c.set_map_z(-2.0 * from_row);
        c.player()->z = 2.0 * from_row;
        // The first tick catches the notices up to the starting row; the
        // pieces behind it that vanish take a moment to go.
        for (int i = 0; i < 30; ++i)
            c.tick();
        ticks = 0;
    }

    void tick()
    {
        // A little steering, so that the ball leaves a trail.
        c.player()->set_pointer_x((ticks / 10) % 2 ? 648.0 : 632.0);
        c.tick();
        ++ticks;
    }

    /// 150 rows at 7 rows per second, or the ball's end.
    bool done() const { return ticks > 1285 || c.player()->is_dying || !c.player()->is_rolling; }
};

const LevelMap &short_level()
{
    static const LevelMap map = level(300);
    return map;
}

const LevelMap &long_level()
{
    static const LevelMap map = level(20000);
    return map;
}

void tick_bench(benchmark::State &state, const LevelMap &map, int from_row)
{
    Run run(map, from_row);
    for (auto _ : state) {
        if (run.done()) {
            state.PauseTiming();
            run.restart();
            state.ResumeTiming();
        }
        run.tick();
    }
}

void BM_tick_300_rows(benchmark::State &state)
{
    tick_bench(state, short_level(), 100);
}
BENCHMARK(BM_tick_300_rows);

void BM_tick_20000_rows(benchmark::State &state)
{
    tick_bench(state, long_level(), 10000);
}
BENCHMARK(BM_tick_20000_rows);

void BM_open_20000_rows(benchmark::State &state)
{
    PlayController c;
    c.set_table(table());
    const LevelSettings s = LevelSettings::for_new_level(u"bench"_s);
    for (auto _ : state)
        c.open_level(long_level(), s, {});
}
BENCHMARK(BM_open_20000_rows)->Unit(benchmark::kMillisecond);

// Resident memory of this process, in MB (Linux).
double rss_mb()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0.0;
}

// Nanoseconds per tick over one whole run.
double run_ns(Run &run)
{
    run.restart();
    QElapsedTimer timer;
    timer.start();
    int n = 0;
    while (!run.done()) {
        run.tick();
        ++n;
    }
    return double(timer.nsecsElapsed()) / std::max(1, n);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    {
        // What laying out the 20,000-row level adds (the map text aside).
        const LevelMap &map = long_level();
        const double before = rss_mb();
        PlayController c;
        c.set_table(table());
        QElapsedTimer timer;
        timer.start();
        c.open_level(map, LevelSettings::for_new_level(u"bench"_s), {});
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("open 20000 rows: %.1f ms, %.1f MB more resident memory\n", ms, rss_mb() - before);
    }

    // Whole runs of both levels in turn, so that a busy moment of the
    // machine weighs on both; the best run of each counts.
    Run short_run(short_level(), 100);
    Run long_run(long_level(), 10000);
    double short_ns = 1e30;
    double long_ns = 1e30;
    for (int round = 0; round < 15; ++round) {
        short_ns = std::min(short_ns, run_ns(short_run));
        long_ns = std::min(long_ns, run_ns(long_run));
    }
    // Heap allocations over a whole run of the long level, per tick.
    long_run.restart();
    const long long allocations_before = s_allocations.load();
    int n = 0;
    while (!long_run.done()) {
        long_run.tick();
        ++n;
    }
    std::printf("heap allocations per tick (20000 rows, whole run of %d ticks): %.3f\n", n,
                double(s_allocations.load() - allocations_before) / std::max(1, n));
    std::printf("tick, whole runs: 300 rows %.0f ns, 20000 rows %.0f ns, ratio 20000/300 = %.3f\n", short_ns,
                long_ns, long_ns / short_ns);
    return 0;
}
