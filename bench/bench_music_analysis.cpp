// Times the editor's music analysis on a 4-minute track (decode, envelope,
// tempo, beats and onsets, on the calling thread: one core) and loading the
// same analysis from its cache file the next time, against the baseline of
// only reading the track's bytes once (which the cache's key needs too).
// Targets: analysis ≤ 3 s, cache load ≤ 50 ms.
#include "click_track.h"

#include "media/music_analysis.h"
#include "media/music_cache.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

using namespace Qt::StringLiterals;

namespace {

struct Track
{
    QTemporaryDir dir;
    QString mp3;
    QString cache;
};

/// Four minutes at 128 BPM with a bass line and a little noise, so the
/// decoder and the detectors have what a real track gives them.
Track &track()
{
    static Track t = [] {
        Track made;
        made.mp3 = made.dir.filePath(u"four-minutes.mp3"_s);
        made.cache = made.dir.filePath(u"cache"_s);
        const double seconds = 240.0;
        std::vector<qint16> pcm = click_track::render(click_track::clicks({{0.3, 128.0, seconds - 0.5}}), seconds);
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0.0, 600.0);
        for (size_t i = 0; i < pcm.size(); ++i) {
            const double bass = 4000.0 * std::sin(2.0 * M_PI * 55.0 * double(i) / click_track::RATE);
            pcm[i] = qint16(std::clamp(double(pcm[i]) + bass + noise(random), -32767.0, 32767.0));
        }
        if (!click_track::encode(pcm, made.mp3))
            std::fputs("lame failed: no track to time\n", stderr);
        return made;
    }();
    return t;
}

void BM_read_track_bytes(benchmark::State &state)
{
    // Baseline: the file read once, as the cache's key reads it.
    for (auto _ : state) {
        QFile f(track().mp3);
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(f.readAll().size());
    }
}
BENCHMARK(BM_read_track_bytes)->Unit(benchmark::kMillisecond);

void BM_analyse_four_minutes(benchmark::State &state)
{
    double bpm = 0.0;
    for (auto _ : state) {
        const MusicAnalysis a = MusicAnalysis::from_file(track().mp3);
        bpm = a.main_bpm();
        benchmark::DoNotOptimize(a.beats.size());
    }
    state.counters["bpm"] = bpm;
}
BENCHMARK(BM_analyse_four_minutes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_cache_load(benchmark::State &state)
{
    // What the next opening costs: the track's key, then the file read back.
    MusicCache::analyse(track().mp3, track().cache);
    for (auto _ : state) {
        const MusicAnalysis a = MusicCache::analyse(track().mp3, track().cache);
        benchmark::DoNotOptimize(a.beats.size());
    }
}
BENCHMARK(BM_cache_load)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!click_track::have_lame()) {
        std::fputs("bench_music_analysis needs lame to make its track\n", stderr);
        return 77;
    }
    // The track is made before anything is timed.
    if (!QFile::exists(track().mp3))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
