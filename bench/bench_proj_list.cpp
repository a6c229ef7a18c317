// Times a full scan of the level list (read, normalise, rewrite and build a
// card for every project folder) against a raw unzip of the same packages.
#include "media/music_player.h"
#include "screens/app_context.h"
#include "format/level_package.h"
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

constexpr int PROJECTS = 200;

QString make_projects(const QTemporaryDir &dir)
{
    const QString row = QStringList(7, u"00010000+01000000"_s).join(u' ');
    const QString map = QStringList(300, row).join(u'\n');
    for (int i = 0; i < PROJECTS; ++i) {
        const QString folder = dir.path() + u"/projects/level_%1"_s.arg(i, 3, 10, QChar(u'0'));
        QDir().mkpath(folder);
        LevelPackage::write_entries(folder + u"/data.zip"_s,
                                    {{u"info.ovei"_s, QByteArray(R"({"info":{"name":"L","speed":14.0}})")},
                                     {u"map.ove"_s, map},
                                     {u"events.ovei"_s, QByteArray(R"({"events":[]})")}});
    }
    return dir.path();
}

} // namespace

static void BM_raw_unzip_200(benchmark::State &state)
{
    QTemporaryDir dir;
    make_projects(dir);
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
BENCHMARK(BM_raw_unzip_200)->Unit(benchmark::kMillisecond);

static void BM_scan_200(benchmark::State &state)
{
    QTemporaryDir dir;
    AppContext context{DataFolder(make_projects(dir))};
    for (auto _ : state) {
        ProjList list(context);
        QEventLoop loop;
        QObject::connect(&list, &ProjList::scan_finished, &loop, &QEventLoop::quit);
        list._on_game_start(); // a fresh list always rebuilds its cards, off this thread
        if (list.scanning())
            loop.exec();
        benchmark::DoNotOptimize(list.proj_list().size());
    }
}
BENCHMARK(BM_scan_200)->Unit(benchmark::kMillisecond);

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
