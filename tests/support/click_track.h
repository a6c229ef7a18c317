#pragma once

// Click tracks made at test time: PCM written as a WAV file and encoded to
// MP3 by Debian's lame, so no large audio file is kept in the repository.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <random>
#include <vector>

namespace click_track {

constexpr int RATE = 44100;

/// A stretch of steady clicks: from `from` seconds, `bpm` beats a minute,
/// for `seconds` seconds.
struct Part
{
    double from = 0.0;
    double bpm = 120.0;
    double seconds = 30.0;
};

inline bool have_lame()
{
    return !QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty();
}

/// The click times of the parts, in seconds.
inline std::vector<double> clicks(const std::vector<Part> &parts)
{
    std::vector<double> out;
    for (const Part &p : parts) {
        const double period = 60.0 / p.bpm;
        for (double t = p.from; t < p.from + p.seconds - 1e-9; t += period)
            out.push_back(t);
    }
    return out;
}

/// Mono 16-bit samples of `seconds`: a short decaying tone burst at each
/// click, a quieter low hum between so the track is never digital silence.
inline std::vector<qint16> render(const std::vector<double> &times, double seconds, bool accent_bars = true)
{
    std::vector<float> pcm(size_t(seconds * RATE), 0.0f);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = 0.02f * float(std::sin(2.0 * M_PI * 110.0 * double(i) / RATE));
    for (size_t n = 0; n < times.size(); ++n) {
        const size_t start = size_t(std::llround(times[n] * RATE));
        const double gain = accent_bars && n % 4 == 0 ? 0.9 : 0.6;
        for (size_t k = 0; k < size_t(0.03 * RATE) && start + k < pcm.size(); ++k) {
            const double t = double(k) / RATE;
            pcm[start + k] += float(gain * std::exp(-t * 150.0) * std::sin(2.0 * M_PI * 1500.0 * t));
        }
    }
    std::vector<qint16> out(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        out[i] = qint16(std::lround(std::clamp(pcm[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

/// White noise, or silence with `level` 0.
inline std::vector<qint16> noise(double seconds, double level)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> d(-level, level);
    std::vector<qint16> out(size_t(seconds * RATE));
    for (qint16 &s : out)
        s = qint16(std::lround(d(random) * 32767.0));
    return out;
}

inline QByteArray wav(const std::vector<qint16> &samples)
{
    QByteArray out;
    const auto u32 = [&out](quint32 v) { char b[4]; qToLittleEndian(v, b); out.append(b, 4); };
    const auto u16 = [&out](quint16 v) { char b[2]; qToLittleEndian(v, b); out.append(b, 2); };
    const quint32 data = quint32(samples.size() * 2);
    out.append("RIFF");
    u32(36 + data);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(RATE);
    u32(RATE * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(data);
    for (const qint16 s : samples)
        u16(quint16(s));
    return out;
}

/// Encodes `samples` to `mp3_path` with lame (and `options` of its own);
/// false when it failed.
inline bool encode(const std::vector<qint16> &samples, const QString &mp3_path, const QStringList &options = {})
{
    const QString wav_path = mp3_path + QStringLiteral(".wav");
    QFile f(wav_path);
    if (!f.open(QIODevice::WriteOnly) || f.write(wav(samples)) < 0)
        return false;
    f.close();
    QProcess lame;
    const QStringList rate = options.isEmpty() ? QStringList{QStringLiteral("-b"), QStringLiteral("128")} : options;
    lame.start(QStringLiteral("lame"), QStringList{QStringLiteral("--quiet")} + rate + QStringList{wav_path, mp3_path});
    const bool ok = lame.waitForFinished(120000) && lame.exitStatus() == QProcess::NormalExit && lame.exitCode() == 0;
    QFile::remove(wav_path);
    return ok;
}

} // namespace click_track
