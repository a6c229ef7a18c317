// Times saving a level the way the editor and the level list do (read the
// package, normalise, rewrite it crash-safely) against a plain unzip of the
// same package, for a default-length and a very long map.
#include "media/music_player.h"
#include "format/level_event.h"
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/level_settings.h"
#include "screens/project.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A level of `rows` rows: mostly empty cells with a floor lane and an item
// now and then, an event every 25 rows, as levels made in the editor look.
QString make_level(const QString &folder, int rows)
{
    QStringList lines;
    lines.reserve(rows);
    QJsonArray events;
    for (int r = 0; r < rows; ++r) {
        QStringList cells(7, CellCode::EMPTY_TEXT);
        cells[3] = u"00000001+01000000"_s;
        if (r % 5 == 0)
            cells[r % 7] = u"00000002+01000003"_s;
        lines.append(cells.join(u' '));
        if (r % 25 == 0)
            events.append(QJsonObject{{u"row"_s, r}, {u"type"_s, u"speed"_s}, {u"value"_s, 14 + r % 3}});
    }
    QDir().mkpath(folder);
    const QJsonObject info{{u"name"_s, u"Bench"_s}, {u"speed"_s, 14.0}, {u"has_tee_box"_s, true},
                           {u"music_name"_s, QString()}};
    LevelPackage::rewrite(folder, info, lines.join(u'\n'), events);
    return folder + u"/data.zip"_s;
}

QTemporaryDir &bench_dir()
{
    static QTemporaryDir dir;
    return dir;
}

QString level_for(int rows)
{
    static std::map<int, QString> made;
    auto it = made.find(rows);
    if (it == made.end())
        it = made.emplace(rows, make_level(bench_dir().path() + u"/rows"_s + QString::number(rows), rows)).first;
    return it->second;
}

} // namespace

// The save path: read the three entries, normalise, rewrite the package.
static void BM_read_normalise_rewrite(benchmark::State &state)
{
    const QString zip = level_for(int(state.range(0)));
    const QString folder = zip.left(zip.lastIndexOf(u'/'));
    Project project;
    project.set_path(folder);
    for (auto _ : state) {
        LevelData &level = project.level();
        level.settings = LevelSettings::normalize_info(
            LevelPackage::read_json(zip, LevelPackage::info_entry).value_or(QJsonValue()));
        level.map = LevelMap::parse(LevelPackage::read_text(zip, LevelPackage::map_entry).value_or(QString()));
        level.events = LevelEvent::list_from_entry(
            LevelPackage::read_json(zip, LevelPackage::events_entry).value_or(QJsonValue()));
        if (!project.update_file())
            state.SkipWithError("the package was not saved");
    }
    state.counters["package_bytes"] = double(project.zip_size());
}
BENCHMARK(BM_read_normalise_rewrite)->Arg(300)->Arg(20000)->Unit(benchmark::kMillisecond);

// The map alone: the stored text read into rows and written back.
static void BM_map_parse_and_write(benchmark::State &state)
{
    const QString text =
        LevelPackage::read_text(level_for(int(state.range(0))), LevelPackage::map_entry).value_or(QString());
    for (auto _ : state) {
        const LevelMap map = LevelMap::parse(text);
        const QString again = map.text();
        benchmark::DoNotOptimize(again.size());
    }
    state.counters["cells"] = double(LevelMap::parse(text).cell_count());
}
BENCHMARK(BM_map_parse_and_write)->Arg(300)->Arg(20000)->Unit(benchmark::kMillisecond);

// The floor: every entry's bytes out of the same package, nothing else.
static void BM_raw_unzip(benchmark::State &state)
{
    const QString zip = level_for(int(state.range(0)));
    for (auto _ : state) {
        QuaZip archive(zip);
        archive.open(QuaZip::mdUnzip);
        qint64 total = 0;
        for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
            QuaZipFile file(&archive);
            file.open(QIODevice::ReadOnly);
            total += file.readAll().size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_raw_unzip)->Arg(300)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MusicPlayer::set_backend_enabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
