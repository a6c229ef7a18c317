/*
 * Synthesises an eight-bar stereo loop and writes it as a WAV file. The instrument functions each
 * add one note or hit into a Loop, whose wrapped indexing carries tails past the end back to the
 * start. writeMenuMusic walks the chord table bar by bar, sending the pads to one buffer and
 * everything else to another. The ping-pong delay runs on the second buffer, the pads are then
 * mixed in, and the reverb runs over the sum. That order decides which sounds get echoes. The
 * result is scaled to a fixed peak, dithered to 16 bits and saved behind a 44-byte header.
 */
#include "music.h"

#include "geom.h"

#include <QFile>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace ag {
namespace {

constexpr int kRate = 44100;
constexpr double kBpm = 72.0;
constexpr int kBars = 8;
// At 72 beats a minute a beat lasts 0.8333 s and a bar 3.3333 s, so eight bars take 26.667 s,
// which is exactly 1,176,000 frames at 44.1 kHz. Another tempo may not give a whole number of
// frames.
constexpr double kBeat = 60.0 / kBpm;
constexpr double kBar = 4 * kBeat;
constexpr double kTau = 6.283185307179586;

// Equal temperament with note 69 at 440 Hz: twelve steps double the pitch, so note 57 gives 220
// Hz.
double midiHz(double n) { return 440.0 * std::pow(2.0, (n - 69.0) / 12.0); }

// Stereo loop buffer; writes past the end wrap to the start.
struct Loop {
    size_t n;
    std::vector<float> l, r;
    explicit Loop(size_t len) : n(len), l(len), r(len) {}
    void add(long i, float a, float b)
    {
        // The remainder of a negative number is negative in C++, hence the second addition and
        // remainder: with n = 10, i = -3 becomes 7. The casts to long matter, because with an
        // unsigned n the negative index would be converted first and land elsewhere. n must not be
        // zero.
        const size_t k = size_t(((i % long(n)) + long(n)) % long(n));
        l[k] += a;
        r[k] += b;
    }
};

// Notes are MIDI numbers. The four pad notes sound together for the whole bar, while arp is
// indexed through the pattern table and should rise from low to high.
struct Chord {
    int bass;
    std::array<int, 4> pad;
    std::array<int, 4> arp;
};

// Dmaj7 | Bm9 | Gmaj7 | Asus4  ||  Dmaj7/F# | F#m7 | Gmaj9 | A7sus4
const Chord kChords[kBars] = {
    {38, {57, 61, 62, 66}, {62, 66, 69, 73}}, {35, {54, 57, 61, 62}, {66, 69, 73, 74}},
    {31, {55, 59, 62, 66}, {62, 66, 67, 71}}, {33, {57, 62, 64, 69}, {64, 69, 71, 74}},
    {42, {57, 61, 62, 66}, {66, 69, 73, 78}}, {42, {57, 61, 64, 66}, {64, 66, 69, 73}},
    {31, {57, 59, 62, 66}, {66, 67, 71, 74}}, {33, {55, 62, 64, 69}, {64, 67, 69, 76}},
};

// Soft pad: three slightly detuned voices of a rolled-off saw spectrum, slow
// swell in and out; brightness breathes once per loop.
void pad(Loop &out, double start, double len, int note, double gain, double loopLen)
{
    const double attack = 1.1, release = 1.6;
    // The range includes the release, so a pad rings 1.6 s into the next bar and the one from the
    // last bar fades out over the first.
    const long s0 = long(start * kRate), s1 = long((start + len + release) * kRate);
    const double f = midiHz(note);
    const double det[3] = {-0.0045, 0.0, 0.0052};
    const double pan[3] = {0.2, 0.5, 0.8};
    for (long i = s0; i < s1; ++i) {
        const double t = double(i - s0) / kRate;
        double env = std::min(1.0, t / attack);
        // Smoothstep turns the linear ramp into one that starts and ends with zero slope, so the
        // swell has no audible corner.
        env = env * env * (3 - 2 * env);
        if (t > len)
            env *= std::max(0.0, 1.0 - (t - len) / release);
        if (env <= 0)
            continue;
        // Phase and brightness follow the position in the loop, not the age of the note, so a
        // pitch held over two bars stays in phase with itself. Brightness swings between 0.30 and
        // 0.80 and repeats after loopLen, so a wrapped tail meets the same value at the start.
        const double gt = double(i) / kRate;
        const double bright = 0.55 + 0.25 * std::sin(kTau * gt / loopLen);
        double a = 0, b = 0;
        for (int v = 0; v < 3; ++v) {
            // The offset of 1.3 radians per voice keeps the three from starting in step, which
            // would give a peak at the loop start.
            const double ph = kTau * f * (1 + det[v]) * gt + v * 1.3;
            double s = 0;
            for (int h = 1; h <= 7; ++h)
                s += std::sin(ph * h) * std::pow(bright, h - 1) / h;
            a += s * (1 - pan[v]);
            b += s * pan[v];
        }
        out.add(i, float(a * env * gain), float(b * env * gain));
    }
}

// Gentle FM pluck, a little like a muted electric piano.
void pluck(Loop &out, double start, int note, double gain, double pan)
{
    const double f = midiHz(note);
    const double len = 2.2;
    const long s0 = long(start * kRate), n = long(len * kRate);
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // The 4 ms ramp avoids a click at the start. By 2.2 s the decay has reached about 0.0009,
        // so cutting the note off there leaves no noticeable step.
        const double env = std::min(1.0, t / 0.004) * std::exp(-t * 3.2);
        // The modulation index falls quickly from 1.55 towards 0.15, giving a bright strike that
        // settles to nearly a plain sine.
        const double idx = 1.4 * std::exp(-t * 9.0) + 0.15;
        const double s = std::sin(kTau * f * t + idx * std::sin(kTau * 2 * f * t)) + 0.12 * std::sin(kTau * 3 * f * t);
        const double v = s * env * gain;
        out.add(s0 + i, float(v * (1 - pan)), float(v * pan));
    }
}

void bass(Loop &out, double start, double len, int note, double gain)
{
    const double f = midiHz(note);
    // The extra half second holds the linear release that begins at len. Without it the note would
    // stop abruptly at a level well above zero.
    const long s0 = long(start * kRate), n = long((len + 0.5) * kRate);
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        double env = std::min(1.0, t / 0.05) * std::exp(-t * 0.35);
        if (t > len)
            env *= std::max(0.0, 1 - (t - len) / 0.5);
        const double s = std::sin(kTau * f * t) + 0.25 * std::sin(kTau * 2 * f * t);
        out.add(s0 + i, float(s * env * gain), float(s * env * gain));
    }
}

void kick(Loop &out, double start, double gain)
{
    const long s0 = long(start * kRate), n = long(0.35 * kRate);
    double ph = 0;
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double f = 45 + 55 * std::exp(-t * 30);
        // Phase is summed sample by sample because the frequency glides from 100 Hz down towards
        // 45 Hz. Multiplying the current frequency by t would bend the pitch wrongly.
        ph += kTau * f / kRate;
        const double v = std::sin(ph) * std::exp(-t * 9) * gain;
        out.add(s0 + i, float(v), float(v));
    }
}

void shaker(Loop &out, double start, double gain, double pan, Rng &rng)
{
    const long s0 = long(start * kRate), n = long(0.09 * kRate);
    float prev = 0;
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // One draw per sample from the shared generator, which later supplies the dither too.
        // Adding, removing or resizing a shaker hit therefore changes all noise after it, though a
        // rerun gives the same sequence.
        const float w = rng.range(-1.0f, 1.0f);
        const float hp = w - prev;  // first difference: keeps only the airy top
        prev = w;
        const double env = std::min(1.0, t / 0.008) * std::exp(-t * 45);
        const double v = hp * env * gain;
        out.add(s0 + i, float(v * (1 - pan)), float(v * pan));
    }
}

// Feedback delay line run over the loop three times, so what comes out of the
// final pass already carries the tails of the pass before it: a steady state
// that loops cleanly.
void circularPingPong(Loop &x, double delaySec, float feedback, float mix)
{
    // The delay must be at least one sample, or the modulo on pos divides by zero. The caller's
    // 0.625 s becomes 27562 samples.
    const size_t d = size_t(delaySec * kRate);
    std::vector<float> bl(d, 0), br(d, 0);
    std::vector<float> wl(x.n), wr(x.n);
    size_t pos = 0;
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < x.n; ++i) {
            // Both old values are read before either line is overwritten, since each side feeds on
            // the other's output.
            const float ol = bl[pos], orr = br[pos];
            bl[pos] = x.r[i] * 0.5f + orr * feedback;  // cross-feed for the ping-pong
            br[pos] = x.l[i] * 0.5f + ol * feedback;
            pos = (pos + 1) % d;
            if (pass == 2) {
                wl[i] = ol;
                wr[i] = orr;
            }
        }
    // The echo is mixed in only after all passes, so each pass hears the same dry signal. Adding
    // it earlier would feed echoes back in as new input.
    for (size_t i = 0; i < x.n; ++i) {
        x.l[i] += wl[i] * mix;
        x.r[i] += wr[i] * mix;
    }
}

// Feedback comb with a one-pole low-pass in its loop, so high frequencies die away faster than low
// ones. The delay is the buffer length, which must not be zero, and fb must stay below 1 for the
// sound to decay.
struct Comb {
    std::vector<float> buf;
    size_t p = 0;
    float fb, damp, store = 0;
    Comb(size_t n, float f, float dmp) : buf(n, 0), fb(f), damp(dmp) {}
    float run(float in)
    {
        const float o = buf[p];
        store = o * (1 - damp) + store * damp;
        buf[p] = in + store * fb;
        p = (p + 1) % buf.size();
        return o;
    }
};

struct AllPass {
    std::vector<float> buf;
    size_t p = 0;
    explicit AllPass(size_t n) : buf(n, 0) {}
    float run(float in)
    {
        const float b = buf[p];
        // The output uses the value stored one buffer length ago, then the slot is refilled with
        // input plus half of that value. This thickens the echoes from the combs.
        const float o = -in + b;
        buf[p] = in + b * 0.5f;
        p = (p + 1) % buf.size();
        return o;
    }
};

// Small Schroeder-style room, also run until its state wraps round.
void circularReverb(Loop &x, float wet)
{
    const size_t combL[4] = {1557, 1617, 1491, 1422}, apL[2] = {556, 441};
    std::vector<float> out[2] = {std::vector<float>(x.n), std::vector<float>(x.n)};
    for (int ch = 0; ch < 2; ++ch) {
        // The right channel's lines are 23 samples longer. Both sides get the same mono input, so
        // this difference is what makes the reverb stereo.
        const size_t spread = ch ? 23 : 0;
        std::vector<Comb> combs;
        for (size_t c : combL)
            combs.emplace_back(c + spread, 0.84f, 0.3f);
        std::vector<AllPass> aps;
        for (size_t a : apL)
            aps.emplace_back(a + spread);
        for (int pass = 0; pass < 3; ++pass)
            for (size_t i = 0; i < x.n; ++i) {
                // The input is scaled down because a comb with feedback 0.84 can raise a steady
                // signal by 1 / (1 - 0.84) = 6.25 times, and four of them are summed.
                const float dry = (x.l[i] + x.r[i]) * 0.5f * 0.3f;
                float s = 0;
                for (Comb &c : combs)
                    s += c.run(dry);
                for (AllPass &a : aps)
                    s = a.run(s);
                if (pass == 2)
                    out[ch][i] = s;
            }
    }
    for (size_t i = 0; i < x.n; ++i) {
        x.l[i] += out[0][i] * wet;
        x.r[i] += out[1][i] * wet;
    }
}

} // namespace

bool writeMenuMusic(const QString &wavPath, QString *error)
{
    const double loopLen = kBars * kBar;
    const size_t n = size_t(std::llround(loopLen * kRate));
    Loop music(n), pads(n);
    Rng rng(31337);

    for (int bar = 0; bar < kBars; ++bar) {
        const Chord &c = kChords[bar];
        const double t0 = bar * kBar;
        for (int note : c.pad)
            pad(pads, t0, kBar, note, 0.055, loopLen);
        bass(music, t0, kBar - 0.2, c.bass, 0.16);

        // Eighth-note arpeggio, up and back down the chord, with the last
        // bar of each half resolving on a held high note.
        static const int pattern[8] = {0, 1, 2, 3, 2, 1, 2, 0};
        for (int k = 0; k < 8; ++k) {
            // The last two eighths are left out here because the held note starts at beat 3,
            // exactly where k = 6 would fall.
            if ((bar == 3 || bar == 7) && k >= 6)
                break;
            const double t = t0 + k * kBeat * 0.5;
            // In odd bars the top note of the run jumps an octave, so bar 1 plays 74 + 12 = 86.
            const int note = c.arp[size_t(pattern[k])] + (k == 3 && bar % 2 ? 12 : 0);
            const double accent = (k % 2 ? 0.75 : 1.0) * (0.9 + 0.1 * std::sin(bar * 1.7 + k));
            // Pan moves through five positions from 0.3 to 0.7. In bar 0, k = 1 gives step 3 and a
            // pan of 0.6.
            pluck(music, t, note, 0.085 * accent, 0.3 + 0.4 * ((k * 3 + bar) % 5) / 4.0);
        }
        if (bar == 3 || bar == 7)
            pluck(music, t0 + 3 * kBeat, c.arp[3] + 5, 0.07, 0.5);

        // Light pulse: soft kick on one and three, shaker on the off-beats.
        kick(music, t0, 0.22);
        kick(music, t0 + 2 * kBeat, 0.16);
        for (int k = 0; k < 4; ++k)
            shaker(music, t0 + (k + 0.5) * kBeat, 0.045, k % 2 ? 0.65 : 0.35, rng);
    }

    circularPingPong(music, kBeat * 0.75, 0.38f, 0.28f);
    for (size_t i = 0; i < n; ++i) {
        music.l[i] += pads.l[i];
        music.r[i] += pads.r[i];
    }
    circularReverb(music, 0.22f);

    // Normalise to -1.5 dBFS peak; the piece is soft, no limiter needed.
    float peak = 1e-6f;
    for (size_t i = 0; i < n; ++i)
        peak = std::max({peak, std::abs(music.l[i]), std::abs(music.r[i])});
    // The search for the peak starts at 1e-6, so even a silent loop gives a finite gain.
    const float g = 0.84f / peak;

    QByteArray data;
    data.resize(qsizetype(n * 4));
    char *p = data.data();
    for (size_t i = 0; i < n; ++i) {
        for (float v : {music.l[i], music.r[i]}) {
            const float dither = (rng.uniform() - rng.uniform());  // TPDF, +-1 LSB
            const int s = std::clamp(int(std::lround(v * g * 32767.0f + dither)), -32768, 32767);
            const int16_t s16 = int16_t(s);
            // Samples and header fields are copied in host byte order, which fits the
            // little-endian WAV format on a little-endian machine.
            std::memcpy(p, &s16, 2);
            p += 2;
        }
    }
    QByteArray wav;
    auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    wav.append("RIFF", 4);
    // The RIFF size counts all that follows this field: 4 bytes for WAVE, 24 for the format chunk,
    // 8 for the data header, then the samples.
    u32(uint32_t(36 + data.size()));
    wav.append("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    wav.append("data", 4);
    u32(uint32_t(data.size()));
    wav.append(data);
    QFile f(wavPath);
    // A short write counts as failure just like a failed open. The caller may pass a null error to
    // ignore the text.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(wav) != wav.size()) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(wavPath);
        return false;
    }
    return true;
}

} // namespace ag
