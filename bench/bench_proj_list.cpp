// Times a full scan of the level list (read, check, and build a card for
// every project folder) against reading the same packages in-process with
// QuaZip: the scan's cost over the bare reading is the ratio of the two
// figures of one size (e.g. BM_scan/2000 over BM_raw_unzip/2000). The
// packages are written in their canonical form, as every package is after
// its first scan; BM_scan_rewrite times the first scan of packages that
// are not yet canonical.
#include "media/music_player.h"
#include "screens/app_context.h"
#include "format/level_package.h"
#include "level/level_library.h"
#include "screens/proj_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QString make_projects(const QTemporaryDir &dir, int count, bool canonical = true)
{
    const QString row = QStringList(7, u"00010000+01000000"_s).join(u' ');
    const QString map = QStringList(300, row).join(u'\n');
    // What a rewrite writes: the settings with every key, in their order.
    const QByteArray info = canonical ? QByteArray(R"({"info":{"name":"L","speed":14,"has_tee_box":false,"music_name":""}})")
                                      : QByteArray(R"({"info":{"name":"L","speed":14.0}})");
    for (int i = 0; i < count; ++i) {
        const QString folder = dir.path() + u"/projects/level_%1"_s.arg(i, 5, 10, QChar(u'0'));
        QDir().mkpath(folder);
        LevelPackage::write_entries(folder + u"/data.zip"_s,
                                    {{u"info.ovei"_s, info},
                                     {u"map.ove"_s, map},
                                     {u"events.ovei"_s, QByteArray(R"({"events":[]})")}});
    }
    return dir.path();
}

void run_scan(AppContext &context)
{
    ProjList list(context);
    QEventLoop loop;
    QObject::connect(&list, &ProjList::scan_finished, &loop, &QEventLoop::quit);
    list._on_game_start(); // a fresh list always rebuilds its cards, off this thread
    if (list.scanning())
        loop.exec();
    benchmark::DoNotOptimize(list.proj_list().size());
}

} // namespace

static void BM_raw_unzip(benchmark::State &state)
{
    QTemporaryDir dir;
    make_projects(dir, int(state.range(0)));
    const QStringList folders = QDir(dir.path() + u"/projects"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (auto _ : state) {
        qint64 bytes = 0;
        for (const QString &f : folders) {
            QuaZip zip(dir.path() + u"/projects/"_s + f + u"/data.zip"_s);
            zip.open(QuaZip::mdUnzip);
            for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
                QuaZipFile file(&zip);
                file.open(QIODevice::ReadOnly);
                bytes += file.readAll().size();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_raw_unzip)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

static void BM_scan(benchmark::State &state)
{
    QTemporaryDir dir;
    AppContext context{DataFolder(make_projects(dir, int(state.range(0))))};
    run_scan(context); // once unmeasured, so every package is canonical as after any first start
    for (auto _ : state)
        run_scan(context);
}
BENCHMARK(BM_scan)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// The scan's own work on this thread, without the list, its thread or the
// hand-over of cards: what the ratio to BM_raw_unzip is about.
static void BM_library_scan(benchmark::State &state)
{
    QTemporaryDir dir;
    AppContext context{DataFolder(make_projects(dir, int(state.range(0))))};
    run_scan(context);
    const LevelLibrary library(context.folder().projects_dir());
    for (auto _ : state)
        benchmark::DoNotOptimize(library.scan(library.projects_dir()).levels.size());
}
BENCHMARK(BM_library_scan)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

static void BM_scan_rewrite(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        AppContext context{DataFolder(make_projects(dir, int(state.range(0)), false))};
        state.ResumeTiming();
        run_scan(context);
    }
}
BENCHMARK(BM_scan_rewrite)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MusicPlayer::set_backend_enabled(false);
    QLoggingCategory::setFilterRules(u"nimbrel.*.info=false"_s);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
