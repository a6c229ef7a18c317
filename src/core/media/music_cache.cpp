/*
 * Keeps finished music analyses as little-endian binary files, so a track whose bytes were seen
 * before skips decoding and beat detection. analyse drives it: hash the MP3, try load under that
 * hash, and fall back to MusicAnalysis::from_file followed by save. encode and decode share one
 * fixed layout of header, peak bytes, RMS bytes, beats, onsets and spans, so a change to either
 * must be matched in the other. decode refuses the whole file on the first broken rule, and
 * analyse then treats it as a missing entry.
 */
#include "media/music_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Magic, version, length in seconds and four 32-bit counts: 32 bytes.
constexpr qint64 HEADER_SIZE = 4 + 4 + 8 + 4 * 4;
constexpr qint64 SPAN_SIZE = 8 + 8 + 4;
constexpr qsizetype MAX_BINS = qsizetype(MusicAnalysis::MAX_SECONDS * MusicEnvelope::BINS_PER_SECOND) + 1;
constexpr qsizetype MAX_SPANS = MusicAnalysis::MAX_BEATS;

void put_u32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// The bit pattern goes through an integer to fix the byte order, so a double comes back exactly as
// it was.
void put_f64(QByteArray &out, double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, 8);
    char b[8];
    qToLittleEndian(bits, b);
    out.append(b, 8);
}

/// Reads forward through the bytes; every read is checked against the end.
struct Reader
{
    const QByteArray &bytes;
    qint64 at = 0;
    bool ok = true;

    // Compares with the bytes left instead of adding to `at`. Once `ok` is false every later read
    // fails too, so callers may check it after a group of reads.
    bool has(qint64 n) const { return ok && n >= 0 && bytes.size() - at >= n; }
    quint32 u32()
    {
        if (!has(4)) {
            ok = false;
            return 0;
        }
        const quint32 v = qFromLittleEndian<quint32>(bytes.constData() + at);
        at += 4;
        return v;
    }
    double f64()
    {
        if (!has(8)) {
            ok = false;
            return 0.0;
        }
        const quint64 bits = qFromLittleEndian<quint64>(bytes.constData() + at);
        at += 8;
        double v = 0.0;
        std::memcpy(&v, &bits, 8);
        // A non-finite value is still returned; only `ok` tells the caller to discard it.
        if (!std::isfinite(v))
            ok = false;
        return v;
    }
    // Times must lie in 0 to `end` and strictly ascend, so duplicates fail. `count` is reserved up
    // front, so it must be bounded beforehand, as decode does.
    bool times(std::vector<double> &out, quint32 count, double end)
    {
        out.reserve(count);
        for (quint32 i = 0; i < count && ok; ++i) {
            const double t = f64();
            if (t < 0.0 || t > end || (!out.empty() && t <= out.back()))
                ok = false;
            out.push_back(t);
        }
        return ok;
    }
};

} // namespace

qint64 MusicCache::max_file_size()
{
    return HEADER_SIZE + 2 * qint64(MAX_BINS) + 8 * qint64(MusicAnalysis::MAX_BEATS + MusicAnalysis::MAX_ONSETS)
        + SPAN_SIZE * qint64(MAX_SPANS);
}

QString MusicCache::content_key(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString MusicCache::file_for(const QString &folder, const QString &key)
{
    return QDir(folder).filePath(key + u".nbm"_s);
}

QByteArray MusicCache::encode(const MusicAnalysis &a)
{
    QByteArray out;
    out.reserve(int(HEADER_SIZE + 2 * a.envelope.bin_count() + 8 * (a.beats.size() + a.onsets.size())
                    + SPAN_SIZE * a.tempo.size()));
    // The length is explicit because MAGIC has no terminating zero.
    out.append(MAGIC, 4);
    put_u32(out, VERSION);
    put_f64(out, a.seconds);
    put_u32(out, quint32(a.envelope.bin_count()));
    put_u32(out, quint32(a.beats.size()));
    put_u32(out, quint32(a.onsets.size()));
    put_u32(out, quint32(a.tempo.size()));
    out.append(reinterpret_cast<const char *>(a.envelope.peak.data()), qsizetype(a.envelope.peak.size()));
    out.append(reinterpret_cast<const char *>(a.envelope.rms.data()), qsizetype(a.envelope.rms.size()));
    for (const double t : a.beats)
        put_f64(out, t);
    for (const double t : a.onsets)
        put_f64(out, t);
    for (const MusicAnalysis::TempoSpan &s : a.tempo) {
        put_f64(out, s.first_beat);
        put_f64(out, s.period);
        put_u32(out, quint32(s.beats));
    }
    return out;
}

std::optional<MusicAnalysis> MusicCache::decode(const QByteArray &bytes)
{
    if (bytes.size() < HEADER_SIZE || bytes.size() > max_file_size() || std::memcmp(bytes.constData(), MAGIC, 4) != 0)
        return std::nullopt;
    // Starts just past the magic, which the check above has compared.
    Reader r{bytes, 4};
    // Another version reads as no entry, so analyse makes the track again and saves over the same
    // name. Raise VERSION whenever the layout changes.
    if (r.u32() != VERSION)
        return std::nullopt;
    MusicAnalysis a;
    a.ok = true;
    a.seconds = r.f64();
    const quint32 bins = r.u32();
    const quint32 beats = r.u32();
    const quint32 onsets = r.u32();
    const quint32 spans = r.u32();
    if (!r.ok || a.seconds < 0.0 || a.seconds > MusicAnalysis::MAX_SECONDS || bins > quint32(MAX_BINS)
        || beats > quint32(MusicAnalysis::MAX_BEATS) || onsets > quint32(MusicAnalysis::MAX_ONSETS)
        || spans > quint32(MAX_SPANS))
        return std::nullopt;
    // The counts say exactly how long the file is.
    if (bytes.size() != HEADER_SIZE + 2 * qint64(bins) + 8 * (qint64(beats) + onsets) + SPAN_SIZE * qint64(spans))
        return std::nullopt;
    // These bytes bypass Reader's checks and rely on the exact size test above. With 100 bins,
    // peak fills bytes 32 to 131, RMS 132 to 231, and the beats start at 232.
    const auto *data = reinterpret_cast<const quint8 *>(bytes.constData() + r.at);
    a.envelope.peak.assign(data, data + bins);
    a.envelope.rms.assign(data + bins, data + 2 * qsizetype(bins));
    r.at += 2 * qint64(bins);
    const double end = a.seconds + 1.0;
    if (!r.times(a.beats, beats, end) || !r.times(a.onsets, onsets, end))
        return std::nullopt;
    for (quint32 i = 0; i < spans; ++i) {
        MusicAnalysis::TempoSpan s;
        s.first_beat = r.f64();
        s.period = r.f64();
        // Clamped before the cast so a huge count cannot turn negative: 4294967295 becomes 57601,
        // one over MAX_BEATS, and is refused below.
        s.beats = int(std::min<quint32>(r.u32(), quint32(MusicAnalysis::MAX_BEATS) + 1));
        // With a period added to both sides, the last test keeps the span's last beat within
        // `end`: 10 beats from 0.5 at period 0.5 end at 5.0.
        if (!r.ok || s.period <= 0.0 || s.period > 10.0 || s.beats < 1 || s.beats > MusicAnalysis::MAX_BEATS
            || std::abs(s.first_beat) > end || s.first_beat + s.period * s.beats > end + s.period)
            return std::nullopt;
        a.tempo.push_back(s);
    }
    if (!r.ok || r.at != bytes.size())
        return std::nullopt;
    return a;
}

SaveResult MusicCache::save(const QString &folder, const QString &key, const MusicAnalysis &analysis)
{
    if (!QDir().mkpath(folder))
        return SaveResult::failure(u"无法创建缓存文件夹"_s, 0);
    return SafeSave::write(file_for(folder, key), encode(analysis));
}

std::optional<MusicAnalysis> MusicCache::load(const QString &folder, const QString &key)
{
    QFile f(file_for(folder, key));
    if (!f.open(QIODevice::ReadOnly) || f.size() > max_file_size())
        return std::nullopt;
    // The extra byte lets decode refuse a file that grew past the limit after the size check.
    return decode(f.read(max_file_size() + 1));
}

MusicAnalysis MusicCache::analyse(const QString &mp3_path, const QString &folder, const std::atomic_bool *stop)
{
    const QString key = content_key(mp3_path);
    // An empty key would give every unreadable track the same cache file name.
    if (key.isEmpty()) {
        MusicAnalysis a;
        a.error = u"无法读取音乐文件"_s;
        return a;
    }
    if (std::optional<MusicAnalysis> kept = load(folder, key))
        return *kept;
    MusicAnalysis a = MusicAnalysis::from_file(mp3_path, stop);
    // A failed analysis is not kept: the next try says why again. A cache
    // that cannot be written only costs the next opening its time.
    if (a.ok)
        save(folder, key, a);
    return a;
}
