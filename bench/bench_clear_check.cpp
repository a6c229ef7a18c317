// The clear check's cost: each shipped example, and a hard level of
// walls with one open lane, jumps over gaps, collapsing and vanishing rows
// at 1,200, 5,000 and 20,000 rows, as time per 1,000 rows against the
// 1,200-row level (the search should grow about linearly, a ratio near 1);
// the replay of the 20,000-row solution; the process's peak memory.
//
//   build/bench/bench_clear_check [ROWS...]
#include "format/level_map.h"
#include "format/level_settings.h"
#include "format/piece_table.h"
#include "level/example_levels.h"
#include "play/clear_check.h"
#include "play/clear_proof.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Blocks of twelve rows; the open lane of each wall moves from block to
// block, so the ball must change lanes all along.
QString cell(int row, int index)
{
    const int block = row / 12;
    const int open = (block * 5) % 7;
    switch (row % 12) {
    case 2:
        return index == open ? u"00010000+01000000"_s : u"00010000+01010000"_s;
    case 4:
        return u"00020000+01000000"_s;
    case 5:
    case 6:
    case 7:
        return u"00000000+01000000"_s;
    case 9:
        return u"00040000+01000000"_s;
    case 10:
        return u"00050000+01000000"_s;
    default:
        return u"00010000+01000000"_s;
    }
}

LevelMap level(int rows)
{
    QStringList lines;
    lines.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList line;
        for (int i = 0; i < 7; ++i)
            line.append(r < 4 ? u"00010000+01000000"_s : cell(r, i));
        lines.append(line.join(u' '));
    }
    return LevelMap::parse(lines.join(u'\n'));
}

std::shared_ptr<const PieceTable> table()
{
    QFile f(u":/assets/table.json"_s);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return std::make_shared<const PieceTable>(
        PieceTable::from_table(QJsonDocument::fromJson(f.readAll()).object().toVariantMap()));
}

// Peak resident memory of this process, in MB (Linux).
double peak_mb()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto pieces = table();
    int failures = 0;

    std::printf("shipped examples (target <= 2 s each):\n");
    for (const ExampleLevels::Example &e : ExampleLevels::make(u"en"_s)) {
        LevelSettings settings = LevelSettings::for_new_level(e.name);
        settings.speed = e.speed;
        const ClearCheck check(e.map, settings, e.events, pieces);
        QElapsedTimer t;
        t.start();
        const ClearCheck::Result r = check.run();
        std::printf("  %-16s %5d rows  %7.3f s  %s  %zu steering changes, %lld states\n", qPrintable(e.name),
                    e.map.row_count() + 1, t.nsecsElapsed() / 1e9, r.ok ? "solved" : "NOT SOLVED", r.solution.size(),
                    r.states);
        failures += r.ok ? 0 : 1;
    }

    QList<int> sizes{1200, 5000, 20000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.append(QByteArray(argv[i]).toInt());
    }
    std::printf("hard level (baseline: the first size's time per 1,000 rows):\n");
    double baseline = 0.0;
    for (const int rows : sizes) {
        const LevelMap map = level(rows);
        const ClearCheck check(map, LevelSettings::for_new_level(u"bench"_s), {}, pieces);
        // Processor time: the machine may be shared, and the search runs on
        // one core.
        QElapsedTimer t;
        t.start();
        const std::clock_t cpu = std::clock();
        const ClearCheck::Result r = check.run();
        const double seconds = double(std::clock() - cpu) / CLOCKS_PER_SEC;
        const double per_1000 = seconds * 1000.0 / rows;
        if (baseline <= 0.0)
            baseline = per_1000;
        std::printf("  %6d rows  %8.3f s processor (%.3f s wall)  %6.3f s per 1,000 rows  ratio %.2f  %s  %lld "
                    "states\n",
                    rows, seconds, t.nsecsElapsed() / 1e9, per_1000, per_1000 / baseline, r.ok ? "solved" : "NOT SOLVED",
                    r.states);
        failures += r.ok ? 0 : 1;
        if (r.ok && rows == sizes.last()) {
            t.restart();
            const ClearCheck::Replay replay = check.replay(r.solution);
            std::printf("  replay of the %d-row solution: %.3f s (target <= 0.5 s), %d ticks, %s, %zu steering "
                        "changes\n",
                        rows, t.nsecsElapsed() / 1e9, replay.ticks, replay.finished ? "finished" : "NOT FINISHED",
                        r.solution.size());
            // What the site does with an upload's proof once the package is
            // read: the proof read back, the map's digest compared and the
            // run replayed to the tick the proof claims.
            const QByteArray text = ClearProof::write({ClearProof::level_digest(map), r.ticks, r.solution});
            t.restart();
            const std::clock_t site_cpu = std::clock();
            const std::optional<ClearProof::Proof> proof = ClearProof::read(text);
            const bool same_level = proof && proof->level == ClearProof::level_digest(map);
            const ClearCheck::Replay site = proof ? check.replay(proof->solution, proof->ticks + 1) : ClearCheck::Replay();
            std::printf("  the site's check of its proof (%lld bytes, bound %lld): %.3f s processor (%.3f s wall, target "
                        "<= 0.5 s), %s\n",
                        qint64(text.size()), qint64(ClearProof::MAX_BYTES),
                        double(std::clock() - site_cpu) / CLOCKS_PER_SEC, t.nsecsElapsed() / 1e9,
                        same_level && site.finished && site.ticks == r.ticks ? "verified" : "NOT VERIFIED");
            failures += same_level && site.finished ? 0 : 1;
        }
    }
    std::printf("peak memory: %.1f MB (target <= 200 MB)\n", peak_mb());
    return failures == 0 ? 0 : 1;
}
