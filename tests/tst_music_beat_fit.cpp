// "Fit speed to beats": after the fit every beat of the track falls on a
// row, k rows apart, as the run plays it (the row ↔ time mapping, which
// follows the simulation tick for tick).
#include "click_track.h"
#include "tst_play_fixture.h"

#include "editor/beat_fit.h"
#include "media/music_analysis.h"
#include "play/row_time.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

MusicAnalysis steady(double first_beat, double bpm, double seconds)
{
    MusicAnalysis a;
    a.ok = true;
    a.seconds = seconds;
    const double period = 60.0 / bpm;
    const int beats = int((seconds - first_beat) / period) + 1;
    a.tempo = {{first_beat, period, beats}};
    for (int n = 0; n < beats; ++n)
        a.beats.push_back(first_beat + n * period);
    return a;
}

LevelSettings settings(double speed = 14.0)
{
    LevelSettings s = LevelSettings::for_new_level(u"fit"_s);
    s.speed = speed;
    return s;
}

/// The largest distance of a beat from its row, and whether beats n and
/// n + 1 lie k rows apart, from the lead-in's row on.
struct Placement
{
    double worst = 0.0;
    bool spaced = true;
    int beats = 0;
};

Placement placement(const BeatFit::Result &fit, const std::vector<double> &beats, int k)
{
    const RowTime map(fit.settings, fit.events);
    Placement p;
    double previous = -1.0;
    for (const double t : beats) {
        const double row = map.row_at_seconds(t);
        if (row < fit.first_beat_row - 0.5)
            continue; // the lead-in's beats fall where they fall
        p.worst = std::max(p.worst, std::abs(row - std::round(row)));
        if (previous >= 0.0 && std::lround(row) - std::lround(previous) != k)
            p.spaced = false;
        previous = row;
        ++p.beats;
    }
    return p;
}

} // namespace

class TestMusicBeatFit : public QObject
{
    Q_OBJECT

private slots:
    void every_beat_on_a_row_data();
    void every_beat_on_a_row();
    void a_found_beat_on_rows();
    void packaged_music_jump_boards_on_beats();
    void refit_replaces_its_own_event();
    void refusals_data();
    void refusals();
};

void TestMusicBeatFit::every_beat_on_a_row_data()
{
    QTest::addColumn<double>("first_beat");
    QTest::addColumn<double>("bpm");
    QTest::addColumn<int>("k");
    QTest::newRow("120, 2 rows") << 0.25 << 120.0 << 2;
    QTest::newRow("120, 4 rows") << 0.25 << 120.0 << 4;
    QTest::newRow("90, 1 row") << 0.7 << 90.0 << 1;
    QTest::newRow("90, 3 rows") << 0.7 << 90.0 << 3;
    QTest::newRow("150, 2 rows") << 1.1 << 150.0 << 2;
    QTest::newRow("174.3, 4 rows") << 0.013 << 174.3 << 4;
    QTest::newRow("first beat late") << 9.87 << 128.0 << 2;
    QTest::newRow("slow, 16 rows") << 0.5 << 60.5 << 16;
}

void TestMusicBeatFit::every_beat_on_a_row()
{
    // Over a ten-minute track: an error in the speed would add up.
    QFETCH(double, first_beat);
    QFETCH(double, bpm);
    QFETCH(int, k);
    const MusicAnalysis a = steady(first_beat, bpm, 600.0);
    const QList<LevelEvent> others = {{5, LevelEvent::TYPE_BG, u"#123456"_s}, {9, LevelEvent::TYPE_SHAKE, u"1"_s}};
    const BeatFit::Result fit = BeatFit::fit(settings(), others, a, k);
    QVERIFY2(fit.ok, qPrintable(fit.error));
    QVERIFY(fit.first_beat_row >= BeatFit::MIN_LEAD_IN_ROWS);
    QVERIFY(qAbs(fit.beat_speed - 2.0 * k * bpm / 60.0) < 1e-9);
    const Placement p = placement(fit, a.beats, k);
    QVERIFY2(p.worst <= 0.2, qPrintable(u"a beat %1 rows off its row"_s.arg(p.worst)));
    QVERIFY(p.spaced);
    QVERIFY(p.beats >= int(a.beats.size()) - 3);
    // The maker's other events stay as they were.
    QCOMPARE(fit.events.size(), 3);
    QVERIFY(fit.events.contains(others.at(0)) && fit.events.contains(others.at(1)));
    // The name and the music stay; only the speed changes.
    QCOMPARE(fit.settings.name, settings().name);
}

void TestMusicBeatFit::a_found_beat_on_rows()
{
    // The whole way: a click track analysed, fitted, every found beat on
    // a row.
    if (!click_track::have_lame())
        QSKIP("lame is not installed: the click track cannot be encoded");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"clicks.mp3"_s);
    QVERIFY(click_track::encode(click_track::render(click_track::clicks({{0.43, 132.0, 60.0}}), 61.0), path));
    const MusicAnalysis a = MusicAnalysis::from_file(path);
    QVERIFY(a.ok && a.has_beats());
    const BeatFit::Result fit = BeatFit::fit(settings(), {}, a, 2);
    QVERIFY2(fit.ok, qPrintable(fit.error));
    const Placement p = placement(fit, a.beats, 2);
    QVERIFY2(p.worst <= 0.25, qPrintable(u"a beat %1 rows off its row"_s.arg(p.worst)));
    QVERIFY(p.spaced);
    QVERIFY(p.beats > 100);
}

void TestMusicBeatFit::packaged_music_jump_boards_on_beats()
{
    // The packaged track, four rows a beat, a jump board on every other
    // beat's row: a run from the start reaches each board's row at its beat.
    const MusicAnalysis a = MusicAnalysis::from_file(u":/assets/audio/menu.mp3"_s);
    QVERIFY2(a.ok && a.has_beats(), qPrintable(a.error));
    const BeatFit::Result fit = BeatFit::fit(settings(), {}, a, 4);
    QVERIFY2(fit.ok, qPrintable(fit.error));
    const RowTime map(fit.settings, fit.events);
    QMap<QPair<int, int>, QString> cells;
    QList<int> board_rows;
    for (size_t n = 0; n < a.beats.size(); n += 2) {
        const int row = int(std::lround(map.row_at_seconds(a.beats[n])));
        if (row < fit.first_beat_row)
            continue;
        board_rows.append(row);
        for (int lane = 0; lane < 7; ++lane)
            cells.insert({row, lane}, u"00020000+01000000"_s);
    }
    QVERIFY(board_rows.size() > 20);
    PlayController c;
    play_fixture::open_run(c, play_fixture::level(board_rows.last() + 20, cells), fit.settings, fit.events);
    play_fixture::start(c);
    Player *p = c.player();
    double worst = 0.0;
    for (const int row : board_rows) {
        play_fixture::roll_until(c, [&] { return p->z >= 2.0 * row || !p->is_rolling; });
        QVERIFY(p->is_rolling);
        worst = std::max(worst, std::abs(c.music_progress() - map.seconds_at_row(row)));
    }
    qInfo("packaged music: %lld boards, worst %.1f ms off the beat", qlonglong(board_rows.size()), worst * 1000.0);
    QVERIFY2(worst <= 0.02, qPrintable(u"%1 ms"_s.arg(worst * 1000.0)));
}

void TestMusicBeatFit::refit_replaces_its_own_event()
{
    const MusicAnalysis a = steady(0.4, 100.0, 60.0);
    const BeatFit::Result first = BeatFit::fit(settings(), {}, a, 2);
    QVERIFY(first.ok);
    QCOMPARE(first.events.size(), 1);
    const LevelEvent &mine = first.events.first();
    QVERIFY(BeatFit::is_fit_event(mine));
    QCOMPARE(mine.type(), LevelEvent::TYPE_SPEED);
    QCOMPARE(mine.row(), first.first_beat_row);
    QCOMPARE(mine.to_json().toObject().value(BeatFit::MARK).toObject().value(u"rows_per_beat"_s).toInt(), 2);
    // Read back as a stored file has it, the mark is kept.
    const LevelEvent stored = LevelEvent::list_from_entry_text(
        R"({"events":[)" + QJsonDocument(mine.to_json().toObject()).toJson(QJsonDocument::Compact) + "]}")->first();
    QVERIFY(BeatFit::is_fit_event(stored));
    const BeatFit::Result second = BeatFit::fit(first.settings, {stored}, a, 4);
    QVERIFY2(second.ok, qPrintable(second.error));
    QCOMPARE(second.events.size(), 1);
    QVERIFY(placement(second, a.beats, 4).spaced);
}

void TestMusicBeatFit::refusals_data()
{
    // A bpm of 0: a track without a steady beat.
    QTest::addColumn<double>("bpm");
    QTest::addColumn<int>("k");
    QTest::addColumn<bool>("speed_event");
    QTest::addColumn<QString>("error");
    QTest::newRow("no beat") << 0.0 << 2 << false << u"音乐里没有找到稳定的节拍"_s;
    QTest::newRow("k of 0") << 120.0 << 0 << false << u"每拍行数不在范围内"_s;
    QTest::newRow("k of 17") << 120.0 << 17 << false << u"每拍行数不在范围内"_s;
    QTest::newRow("maker's speed event") << 120.0 << 2 << true
                                         << u"关卡已有速度事件，节拍无法一直落在行上；请先删除速度事件"_s;
    // 80 beats a second, 16 rows each.
    QTest::newRow("too fast to play") << 4800.0 << 16 << false << u"这样的速度无法游玩，请换一个每拍行数"_s;
}

void TestMusicBeatFit::refusals()
{
    QFETCH(double, bpm);
    QFETCH(int, k);
    QFETCH(bool, speed_event);
    QFETCH(QString, error);
    const MusicAnalysis a = bpm > 0.0 ? steady(0.5, bpm, 30.0) : MusicAnalysis{};
    QList<LevelEvent> events = {{12, LevelEvent::TYPE_BG, u"#fff"_s}};
    if (speed_event)
        events.append({40, LevelEvent::TYPE_SPEED, u"20"_s});
    const BeatFit::Result fit = BeatFit::fit(settings(), events, a, k);
    QVERIFY(!fit.ok);
    QCOMPARE(fit.error, error);
    QVERIFY(fit.events.isEmpty());
}

QTEST_GUILESS_MAIN(TestMusicBeatFit)
#include "tst_music_beat_fit.moc"
