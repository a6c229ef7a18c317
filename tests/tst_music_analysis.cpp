// The music's analysis on click tracks made here: tempo, beats, the
// envelope, and the files that are no music or hold no beat.
#include "click_track.h"

#include "media/music_analysis.h"
#include "media/music_cache.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::vector<click_track::Part>)

class TestMusicAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void finds_tempo_and_beats_data();
    void finds_tempo_and_beats();
    void envelope_follows_loudness();
    void low_rate_track_data();
    void low_rate_track();
    void no_beat_data();
    void no_beat();
    void not_music_data();
    void not_music();
    void stops_when_asked();
    void long_track_is_refused_past_the_limit();
    void cache_keeps_an_analysis();
    void cache_refuses_what_it_did_not_write_data();
    void cache_refuses_what_it_did_not_write();

private:
    QString _mp3(const QString &name, const std::vector<qint16> &samples);
    QTemporaryDir _dir;
};

void TestMusicAnalysis::initTestCase()
{
    if (!click_track::have_lame())
        QSKIP("lame is not installed: the click tracks cannot be encoded");
    QVERIFY(_dir.isValid());
}

QString TestMusicAnalysis::_mp3(const QString &name, const std::vector<qint16> &samples)
{
    const QString path = _dir.filePath(name + u".mp3"_s);
    if (!QFile::exists(path) && !click_track::encode(samples, path))
        return {};
    return path;
}

void TestMusicAnalysis::finds_tempo_and_beats_data()
{
    QTest::addColumn<std::vector<click_track::Part>>("parts");
    QTest::newRow("90") << std::vector<click_track::Part>{{0.7, 90.0, 40.0}};
    QTest::newRow("120") << std::vector<click_track::Part>{{0.25, 120.0, 40.0}};
    QTest::newRow("150") << std::vector<click_track::Part>{{1.1, 150.0, 40.0}};
    QTest::newRow("100 then 140") << std::vector<click_track::Part>{{0.5, 100.0, 24.0}, {24.5, 140.0, 24.0}};
}

void TestMusicAnalysis::finds_tempo_and_beats()
{
    QFETCH(std::vector<click_track::Part>, parts);
    const std::vector<double> clicks = click_track::clicks(parts);
    const double seconds = parts.back().from + parts.back().seconds + 1.0;
    const QString path = _mp3(QString::fromLatin1(QTest::currentDataTag()), click_track::render(clicks, seconds));
    QVERIFY(!path.isEmpty());
    const MusicAnalysis a = MusicAnalysis::from_file(path);
    QVERIFY2(a.ok, qPrintable(a.error));
    QVERIFY(qAbs(a.seconds - seconds) < 0.1);

    // Each steady part is one stretch of tempo, within a beat a minute.
    QCOMPARE(a.tempo.size(), parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        QVERIFY2(qAbs(a.tempo[i].bpm() - parts[i].bpm) <= 1.0,
                 qPrintable(u"part %1: %2 BPM"_s.arg(i).arg(a.tempo[i].bpm())));
    QVERIFY(qAbs(a.main_bpm() - parts.front().bpm) <= 1.0 || parts.size() > 1);

    // Every beat found is a click, within 20 ms; and once the tracker has
    // caught the beat (a few seconds into each part) no click is missed.
    for (const double b : a.beats) {
        const auto near = std::lower_bound(clicks.begin(), clicks.end(), b - 0.02);
        QVERIFY2(near != clicks.end() && qAbs(*near - b) <= 0.02, qPrintable(u"beat at %1 s"_s.arg(b, 0, 'f', 3)));
    }
    int missed = 0;
    for (const double c : clicks) {
        const bool settling = std::any_of(parts.begin(), parts.end(),
                                          [c](const click_track::Part &p) { return c >= p.from && c < p.from + 5.0; });
        if (settling)
            continue;
        const auto near = std::lower_bound(a.beats.begin(), a.beats.end(), c - 0.02);
        if (near == a.beats.end() || qAbs(*near - c) > 0.02)
            ++missed;
    }
    QCOMPARE(missed, 0);
    // The grid of each stretch stays on the clicks over its whole length.
    for (size_t i = 0; i < parts.size(); ++i) {
        const MusicAnalysis::TempoSpan &span = a.tempo[i];
        for (int n = 0; n < span.beats; ++n) {
            const double t = span.first_beat + n * span.period;
            const auto near = std::lower_bound(clicks.begin(), clicks.end(), t - 0.02);
            QVERIFY2(near != clicks.end() && qAbs(*near - t) <= 0.02, qPrintable(u"grid beat %1 of part %2"_s.arg(n).arg(i)));
        }
    }
}

void TestMusicAnalysis::low_rate_track_data()
{
    // Rates whose half the decoder cannot give, and 32 kHz, the lowest one
    // analysed at half its rate.
    QTest::addColumn<QString>("khz");
    QTest::newRow("8 kHz") << u"8"_s;
    QTest::newRow("12 kHz") << u"12"_s;
    QTest::newRow("32 kHz") << u"32"_s;
}

void TestMusicAnalysis::low_rate_track()
{
    QFETCH(QString, khz);
    const std::vector<double> clicks = click_track::clicks({{0.4, 120.0, 20.0}});
    const QString path = _dir.filePath(u"rate-"_s + khz + u".mp3"_s);
    QVERIFY(click_track::encode(click_track::render(clicks, 21.0), path, {u"--resample"_s, khz, u"-b"_s, u"32"_s}));
    const MusicAnalysis a = MusicAnalysis::from_file(path);
    QVERIFY2(a.ok, qPrintable(a.error));
    QVERIFY(qAbs(a.seconds - 21.0) < 0.1);
    QVERIFY(qAbs(a.envelope.seconds() - a.seconds) < 0.02);
    QVERIFY2(qAbs(a.main_bpm() - 120.0) <= 1.0, qPrintable(QString::number(a.main_bpm())));
}

void TestMusicAnalysis::envelope_follows_loudness()
{
    // Two seconds of quiet hum, then two of loud noise.
    std::vector<qint16> samples = click_track::noise(2.0, 0.02);
    const std::vector<qint16> loud = click_track::noise(2.0, 0.8);
    samples.insert(samples.end(), loud.begin(), loud.end());
    const QString path = _mp3(u"quiet-loud"_s, samples);
    QVERIFY(!path.isEmpty());
    const MusicAnalysis a = MusicAnalysis::from_file(path);
    QVERIFY2(a.ok, qPrintable(a.error));
    QVERIFY(qAbs(a.envelope.seconds() - 4.0) < 0.1);
    const MusicEnvelope::Level quiet = a.envelope.level_between(0.2, 1.8);
    const MusicEnvelope::Level noisy = a.envelope.level_between(2.2, 3.8);
    QVERIFY2(quiet.peak < 0.06, qPrintable(QString::number(quiet.peak)));
    QVERIFY2(noisy.peak > 0.7, qPrintable(QString::number(noisy.peak)));
    // Decoded at half rate from a 128 kbit/s MP3, the noise has lost its top
    // octave and with it half its power.
    QVERIFY2(noisy.rms > 0.25 && noisy.rms < noisy.peak, qPrintable(QString::number(noisy.rms)));
    QVERIFY(quiet.rms < 0.03);
    // Outside the track nothing is drawn.
    QCOMPARE(a.envelope.level_between(10.0, 11.0).peak, 0.0);
}

void TestMusicAnalysis::no_beat_data()
{
    QTest::addColumn<double>("level");
    QTest::newRow("silence") << 0.0;
    QTest::newRow("noise") << 0.5;
}

void TestMusicAnalysis::no_beat()
{
    // A track that decodes but keeps no beat: an envelope, no tempo.
    QFETCH(double, level);
    const QString path = _mp3(QString::fromLatin1(QTest::currentDataTag()), click_track::noise(30.0, level));
    QVERIFY(!path.isEmpty());
    const MusicAnalysis a = MusicAnalysis::from_file(path);
    QVERIFY2(a.ok, qPrintable(a.error));
    QVERIFY(qAbs(a.seconds - 30.0) < 0.1);
    QVERIFY(!a.envelope.is_empty());
    QVERIFY2(!a.has_beats(), qPrintable(u"%1 stretches, %2 BPM"_s.arg(a.tempo.size()).arg(a.main_bpm())));
    QCOMPARE(a.main_bpm(), 0.0);
}

void TestMusicAnalysis::not_music_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray() << u"无法解码音乐文件"_s;
    QTest::newRow("text") << QByteArray("this is no music\n").repeated(1000) << u"无法解码音乐文件"_s;
    QTest::newRow("zeros") << QByteArray(6 * 1024 * 1024, '\0') << u"无法解码音乐文件"_s;
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(4000, 'x')
                         << u"无法解码音乐文件"_s;
}

void TestMusicAnalysis::not_music()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString path = _dir.filePath(u"not-music.mp3"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    const MusicAnalysis a = MusicAnalysis::from_file(path);
    QVERIFY(!a.ok);
    QCOMPARE(a.error, error);
    QVERIFY(a.envelope.is_empty());
    QVERIFY(a.beats.empty());
    // A file that is not there at all.
    const MusicAnalysis gone = MusicAnalysis::from_file(_dir.filePath(u"gone.mp3"_s));
    QVERIFY(!gone.ok);
    QCOMPARE(gone.error, u"无法读取音乐文件"_s);
}

void TestMusicAnalysis::stops_when_asked()
{
    const QString path = _mp3(u"stop"_s, click_track::noise(5.0, 0.3));
    QVERIFY(!path.isEmpty());
    std::atomic_bool stop = true;
    const MusicAnalysis a = MusicAnalysis::from_file(path, &stop);
    QVERIFY(!a.ok);
    QVERIFY(a.error.isEmpty());
}

namespace {

/// A small analysis of a one-second track, as the fuzzer's seed holds it.
MusicAnalysis small_analysis()
{
    MusicAnalysis a;
    a.ok = true;
    a.seconds = 1.0;
    a.envelope.peak = {0x10, 0x20};
    a.envelope.rms = {0x08, 0x10};
    a.beats = {0.5};
    a.onsets = {0.5};
    a.tempo = {{0.5, 0.5, 1}};
    return a;
}

QByteArray with_u32(QByteArray bytes, int at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
    return bytes;
}

QByteArray with_f64(QByteArray bytes, int at, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, 8);
    qToLittleEndian(bits, bytes.data() + at);
    return bytes;
}

} // namespace

void TestMusicAnalysis::cache_keeps_an_analysis()
{
    const std::vector<double> clicks = click_track::clicks({{0.5, 120.0, 20.0}});
    const QString path = _mp3(u"cached"_s, click_track::render(clicks, 21.0));
    QVERIFY(!path.isEmpty());
    const QString folder = _dir.filePath(u"cache"_s);
    const MusicAnalysis first = MusicCache::analyse(path, folder);
    QVERIFY(first.ok);
    const QString key = MusicCache::content_key(path);
    QCOMPARE(key.size(), 64);
    QVERIFY(QFile::exists(MusicCache::file_for(folder, key)));
    // Read back as it was made, without decoding the track again.
    const std::optional<MusicAnalysis> kept = MusicCache::load(folder, key);
    QVERIFY(kept);
    QVERIFY(*kept == first);
    QVERIFY(MusicCache::analyse(path, folder) == first);
    // Another track under the same name is another key.
    const QString other = _mp3(u"cached-other"_s, click_track::render(click_track::clicks({{0.5, 90.0, 20.0}}), 21.0));
    QVERIFY(QFile::remove(path) && QFile::copy(other, path));
    QVERIFY(MusicCache::content_key(path) != key);
    QVERIFY(qAbs(MusicCache::analyse(path, folder).main_bpm() - 90.0) <= 1.0);
    // A damaged cache file is analysed afresh and replaced.
    const QString damaged_key = MusicCache::content_key(path);
    QFile f(MusicCache::file_for(folder, damaged_key));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("NBMA junk");
    f.close();
    QVERIFY(qAbs(MusicCache::analyse(path, folder).main_bpm() - 90.0) <= 1.0);
    QVERIFY(MusicCache::load(folder, damaged_key));
    // A failed analysis leaves nothing behind.
    const QString bad = _dir.filePath(u"bad.mp3"_s);
    QFile b(bad);
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.write("no music here");
    b.close();
    QVERIFY(!MusicCache::analyse(bad, folder).ok);
    QVERIFY(!QFile::exists(MusicCache::file_for(folder, MusicCache::content_key(bad))));
}

void TestMusicAnalysis::cache_refuses_what_it_did_not_write_data()
{
    // Offsets: magic 0, version 4, seconds 8, counts 16 (bins, beats,
    // onsets, stretches), bins 32, beat 36, onset 44, stretch 52.
    const QByteArray good = MusicCache::encode(small_analysis());
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("magic") << QByteArray("NBMX") + good.mid(4);
    QTest::newRow("version") << with_u32(good, 4, 2);
    QTest::newRow("cut short") << good.left(good.size() - 1);
    QTest::newRow("one byte more") << good + 'x';
    QTest::newRow("bins claimed") << with_u32(good, 16, 3);
    QTest::newRow("huge beat count") << with_u32(good, 20, 0xffffffffu);
    QTest::newRow("negative length") << with_f64(good, 8, -1.0);
    QTest::newRow("NaN length") << with_f64(good, 8, std::nan(""));
    QTest::newRow("beyond the limit") << with_f64(good, 8, MusicAnalysis::MAX_SECONDS * 2);
    QTest::newRow("beat after the end") << with_f64(good, 36, 5.0);
    QTest::newRow("infinite onset") << with_f64(good, 44, HUGE_VAL);
    QTest::newRow("zero period") << with_f64(good, 60, 0.0);
    QTest::newRow("stretch of no beats") << with_u32(good, 68, 0);
}

void TestMusicAnalysis::cache_refuses_what_it_did_not_write()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!MusicCache::decode(bytes));
    // The untouched file reads back.
    QVERIFY(MusicCache::decode(MusicCache::encode(small_analysis())) == small_analysis());
}

void TestMusicAnalysis::long_track_is_refused_past_the_limit()
{
    // Five minutes made of one short MP3's frames over and over (lame's -t
    // leaves out the header frame that would say how long the track is).
    const QString piece = _dir.filePath(u"piece.mp3"_s);
    const QString wav = piece + u".wav"_s;
    QFile w(wav);
    QVERIFY(w.open(QIODevice::WriteOnly));
    w.write(click_track::wav(click_track::render(click_track::clicks({{0.25, 120.0, 4.0}}), 4.0)));
    w.close();
    QProcess lame;
    lame.start(u"lame"_s, {u"--quiet"_s, u"-t"_s, u"-b"_s, u"32"_s, wav, piece});
    QVERIFY(lame.waitForFinished(60000) && lame.exitCode() == 0);
    QFile p(piece);
    QVERIFY(p.open(QIODevice::ReadOnly));
    const QByteArray frames = p.readAll();
    const QString path = _dir.filePath(u"five-minutes.mp3"_s);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(frames.repeated(75));
    out.close();
    // Within the limit it is analysed in one streamed pass...
    const MusicAnalysis whole = MusicAnalysis::from_file(path);
    QVERIFY2(whole.ok, qPrintable(whole.error));
    const double piece_seconds = MusicAnalysis::from_file(piece).seconds;
    QVERIFY(qAbs(whole.seconds - 75 * piece_seconds) < 0.1);
    QCOMPARE(whole.envelope.bin_count(), qsizetype(std::ceil(whole.seconds * MusicEnvelope::BINS_PER_SECOND)));
    // ...past it, refused with a message and nothing half-made.
    const MusicAnalysis refused = MusicAnalysis::from_file(path, nullptr, 150.0);
    QVERIFY(!refused.ok);
    QCOMPARE(refused.error, u"音乐太长，不作分析"_s);
    QVERIFY(refused.envelope.is_empty() && refused.beats.empty());
}

QTEST_GUILESS_MAIN(TestMusicAnalysis)
#include "tst_music_analysis.moc"
