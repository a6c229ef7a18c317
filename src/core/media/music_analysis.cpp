#include "media/music_analysis.h"

#include <QFile>
#include <QLoggingCategory>

#include <aubio/aubio.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_music, "nimbrel.music")

namespace {

/// Read from the file per feed: a few frames of a high-rate MP3.
constexpr qint64 READ_BLOCK = 64 * 1024;
/// A file that yields no audio in its first megabytes is not an MP3 track.
constexpr qint64 MAX_BYTES_BEFORE_AUDIO = 4 * 1024 * 1024;
/// Analysis hops of about 12 ms whatever the rate (256 samples at
/// 22.05 kHz): the tempo detector's range of tempos is counted in hops.
/// Windows are four hops.
uint_t hop_for(long rate)
{
    uint_t hop = 32;
    while (hop * 2 <= uint_t(rate / 80))
        hop *= 2;
    return hop;
}
/// Files at this rate or above are analysed at half their rate: the beats
/// and the envelope need no more, and the detectors cost half as much.
constexpr long HALVE_FROM_RATE = 32000;
/// An onset within this share of the period (and this time) places a beat:
/// onsets land within a hop of the attack, the beat tracker only near it.
/// A quarter of the period never reaches the eighth notes between beats.
constexpr double SNAP_SHARE = 0.25;
constexpr double MAX_SNAP_SECONDS = 0.12;
/// An onset this near a stretch's grid is a beat of it.
constexpr double GRID_REACH_SECONDS = 0.03;
/// Beats not heard within a run of beats: at most this many in a row.
constexpr double MAX_GAP_BEATS = 4.0;
/// Beats whose spacing strays more than this from a stretch's start a new one.
constexpr double STEADY_SHARE = 0.06;
/// A stretch needs this many beats to count as a tempo.
constexpr int MIN_SPAN_BEATS = 8;
/// Below this loudness (dB) aubio hears silence.
constexpr smpl_t SILENCE_DB = -60.0f;

struct Mpg123Handle
{
    mpg123_handle *h = nullptr;
    ~Mpg123Handle()
    {
        if (h) {
            mpg123_close(h);
            mpg123_delete(h);
        }
    }
};

struct AubioParts
{
    aubio_tempo_t *tempo = nullptr;
    aubio_onset_t *onset = nullptr;
    fvec_t *in = nullptr;
    fvec_t *tempo_out = nullptr;
    fvec_t *onset_out = nullptr;
    ~AubioParts()
    {
        if (tempo)
            del_aubio_tempo(tempo);
        if (onset)
            del_aubio_onset(onset);
        if (in)
            del_fvec(in);
        if (tempo_out)
            del_fvec(tempo_out);
        if (onset_out)
            del_fvec(onset_out);
    }
};

bool init_mpg123()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = mpg123_init() == MPG123_OK; });
    return ok;
}

MusicAnalysis failure(const QString &text)
{
    MusicAnalysis a;
    a.error = text;
    return a;
}

double median_of(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + qsizetype(values.size() / 2), values.end());
    return values[values.size() / 2];
}

/// The onset within `reach` of `t`, or -1.
double onset_near(const std::vector<double> &onsets, double t, double reach)
{
    double best = -1.0;
    double distance = reach;
    for (auto o = std::lower_bound(onsets.begin(), onsets.end(), t - reach); o != onsets.end() && *o <= t + reach; ++o) {
        if (std::abs(*o - t) <= distance) {
            distance = std::abs(*o - t);
            best = *o;
        }
    }
    return best;
}

/// The beats heard: each beat of the tracker moved to the onset nearest it
/// within a share of the beat's period; a beat with no onset near it (the
/// tracker keeping time through noise, silence or the track's tail) is
/// dropped. The tracker finds the tempo and phase, the onsets place the
/// beats to a hop.
std::vector<double> heard_beats(const std::vector<double> &beats, const std::vector<double> &onsets)
{
    std::vector<double> gaps;
    for (size_t i = 1; i < beats.size(); ++i)
        gaps.push_back(beats[i] - beats[i - 1]);
    const double reach = std::min(MAX_SNAP_SECONDS, SNAP_SHARE * median_of(gaps));
    std::vector<double> out;
    out.reserve(beats.size());
    for (const double b : beats) {
        const double best = onset_near(onsets, b, reach);
        if (best >= 0.0 && (out.empty() || best > out.back() + 1e-6))
            out.push_back(best);
    }
    return out;
}

/// The least-squares line through (index, beat) over [first, end).
MusicAnalysis::TempoSpan fit_line(const std::vector<double> &beats, const std::vector<double> &index, size_t first,
                                  size_t end)
{
    const double n = double(end - first);
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (size_t i = first; i < end; ++i) {
        const double x = index[i] - index[first];
        sx += x;
        sy += beats[i];
        sxx += x * x;
        sxy += x * beats[i];
    }
    const double d = n * sxx - sx * sx;
    MusicAnalysis::TempoSpan span;
    span.period = d > 0.0 ? (n * sxy - sx * sy) / d : 0.0;
    span.first_beat = (sy - span.period * sx) / n;
    span.beats = int(index[end - 1] - index[first]) + 1;
    return span;
}

/// Onsets on a stretch's grid are beats too, where the tracker was still
/// finding a new tempo: the stretch grows over them, backwards and forwards,
/// as far as they go on, and they join the beats.
void fill_from_grid(std::vector<MusicAnalysis::TempoSpan> &spans, std::vector<double> &beats,
                    const std::vector<double> &onsets, double seconds)
{
    std::vector<double> added;
    for (size_t i = 0; i < spans.size(); ++i) {
        MusicAnalysis::TempoSpan &span = spans[i];
        const double floor_time = i > 0 ? spans[i - 1].first_beat + (spans[i - 1].beats - 0.5) * spans[i - 1].period : -1.0;
        while (span.first_beat - span.period > floor_time) {
            const double o = onset_near(onsets, span.first_beat - span.period, GRID_REACH_SECONDS);
            if (o < 0.0)
                break;
            span.first_beat -= span.period;
            ++span.beats;
        }
        const double ceiling = i + 1 < spans.size() ? spans[i + 1].first_beat - 0.5 * spans[i + 1].period : seconds;
        while (span.first_beat + span.beats * span.period < ceiling
               && onset_near(onsets, span.first_beat + span.beats * span.period, GRID_REACH_SECONDS) >= 0.0)
            ++span.beats;
        for (int n = 0; n < span.beats; ++n) {
            const double t = span.first_beat + n * span.period;
            if (onset_near(beats, t, GRID_REACH_SECONDS) >= 0.0)
                continue;
            if (const double o = onset_near(onsets, t, GRID_REACH_SECONDS); o >= 0.0)
                added.push_back(o);
        }
    }
    if (added.empty())
        return;
    beats.insert(beats.end(), added.begin(), added.end());
    std::sort(beats.begin(), beats.end());
    beats.erase(std::unique(beats.begin(), beats.end()), beats.end());
}

} // namespace

double MusicAnalysis::main_bpm() const
{
    const auto longest = std::max_element(tempo.begin(), tempo.end(),
                                          [](const TempoSpan &a, const TempoSpan &b) { return a.beats < b.beats; });
    return longest == tempo.end() ? 0.0 : longest->bpm();
}

std::vector<MusicAnalysis::TempoSpan> MusicAnalysis::tempo_spans(const std::vector<double> &beats)
{
    // Runs of beats on one grid: a beat joins the run when its distance from
    // the last is a whole number of the run's periods (a beat not heard
    // leaves a gap of two), within a small share; otherwise a run starts.
    std::vector<TempoSpan> spans;
    std::vector<double> index(beats.size(), 0.0);
    std::vector<double> periods;
    size_t first = 0;
    const auto close = [&](size_t end) {
        if (end > first && int(end - first) >= MIN_SPAN_BEATS)
            spans.push_back(fit_line(beats, index, first, end));
    };
    for (size_t i = 1; i < beats.size(); ++i) {
        const double gap = beats[i] - beats[i - 1];
        double steps = 1.0;
        if (!periods.empty()) {
            const double period = median_of(periods);
            steps = std::round(gap / period);
            if (steps < 1.0 || steps > MAX_GAP_BEATS || std::abs(gap - steps * period) > STEADY_SHARE * period) {
                close(i);
                first = i;
                periods.clear();
                continue;
            }
        }
        index[i] = index[i - 1] + steps;
        periods.push_back(gap / steps);
        if (periods.size() > 32)
            periods.erase(periods.begin()); // a slow drift in tempo stays one run
    }
    close(beats.size());
    return spans;
}

MusicAnalysis MusicAnalysis::from_file(const QString &path, const std::atomic_bool *stop, double max_seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(u"无法读取音乐文件"_s);
    if (!init_mpg123())
        return failure(u"无法解码音乐文件"_s);
    Mpg123Handle mp;
    int err = MPG123_OK;
    mp.h = mpg123_new(nullptr, &err);
    if (!mp.h)
        return failure(u"无法解码音乐文件"_s);
    // Mono, 16-bit, at the file's own rate (any of them: a low-rate file
    // has no half rate the decoder can give).
    mpg123_param(mp.h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_MONO_MIX, 0.0);
    mpg123_format_none(mp.h);
    const long *rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (size_t i = 0; i < rate_count; ++i)
        mpg123_format(mp.h, rates[i], MPG123_MONO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mp.h) != MPG123_OK)
        return failure(u"无法解码音乐文件"_s);

    MusicAnalysis result;
    AubioParts au;
    long rate = 0;
    qint64 samples = 0;
    std::vector<float> pending; // samples waiting for a whole hop
    std::vector<short> decoded(16384);
    QByteArray block;
    qint64 read_total = 0;
    bool done = false;
    bool halve = false;
    uint_t hop = 0;
    uint_t window = 0;
    bool odd_sample = false; // a sample waiting for its pair
    float odd_value = 0.0f;
    const auto start_analysis = [&](long file_rate) {
        halve = file_rate >= HALVE_FROM_RATE;
        const long r = halve ? file_rate / 2 : file_rate;
        rate = file_rate;
        result.envelope.begin(int(r));
        hop = hop_for(r);
        window = 4 * hop;
        au.tempo = new_aubio_tempo("default", window, hop, uint_t(r));
        au.onset = new_aubio_onset("default", window, hop, uint_t(r));
        au.in = new_fvec(hop);
        au.tempo_out = new_fvec(1);
        au.onset_out = new_fvec(1);
        if (!au.tempo || !au.onset || !au.in || !au.tempo_out || !au.onset_out)
            return false;
        aubio_tempo_set_silence(au.tempo, SILENCE_DB);
        aubio_onset_set_silence(au.onset, SILENCE_DB);
        return true;
    };
    const auto take = [&](const short *pcm, size_t count) {
        const size_t before = pending.size();
        for (size_t i = 0; i < count; ++i) {
            const float v = float(pcm[i]) / 32768.0f;
            if (!halve) {
                pending.push_back(v);
            } else if (odd_sample) {
                pending.push_back(0.5f * (odd_value + v)); // the mean of a pair: a low-pass on the way down
                odd_sample = false;
            } else {
                odd_value = v;
                odd_sample = true;
            }
        }
        result.envelope.add(pending.data() + before, qsizetype(pending.size() - before));
        size_t used = 0;
        while (pending.size() - used >= hop) {
            std::copy_n(pending.begin() + qsizetype(used), hop, au.in->data);
            aubio_tempo_do(au.tempo, au.in, au.tempo_out);
            if (au.tempo_out->data[0] != 0.0f && qsizetype(result.beats.size()) < MAX_BEATS)
                result.beats.push_back(double(aubio_tempo_get_last_s(au.tempo)));
            aubio_onset_do(au.onset, au.in, au.onset_out);
            // The detector hears the start of the file as an onset: the
            // first window has no past to compare with.
            if (au.onset_out->data[0] != 0.0f && qsizetype(result.onsets.size()) < MAX_ONSETS
                && aubio_onset_get_last(au.onset) > window)
                result.onsets.push_back(double(aubio_onset_get_last_s(au.onset)));
            used += hop;
        }
        pending.erase(pending.begin(), pending.begin() + qsizetype(used));
        samples += qint64(count);
    };

    while (!done) {
        if (stop && stop->load())
            return MusicAnalysis();
        block = file.read(READ_BLOCK);
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return failure(u"无法读取音乐文件"_s);
            done = true;
        }
        read_total += block.size();
        if (!block.isEmpty() && mpg123_feed(mp.h, reinterpret_cast<const unsigned char *>(block.constData()),
                                            size_t(block.size())) != MPG123_OK)
            return failure(u"无法解码音乐文件"_s);
        for (;;) {
            size_t bytes = 0;
            const int r = mpg123_read(mp.h, decoded.data(), decoded.size() * sizeof(short), &bytes);
            if (r == MPG123_NEW_FORMAT) {
                long new_rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(mp.h, &new_rate, &channels, &encoding);
                if (rate == 0 && !start_analysis(new_rate))
                    return failure(u"无法解码音乐文件"_s);
                // A change of rate mid-file (a joined file) is not a track
                // the beats of which can be placed.
                if (new_rate != rate)
                    return failure(u"无法解码音乐文件"_s);
                continue;
            }
            if (bytes > 0 && rate > 0)
                take(decoded.data(), bytes / sizeof(short));
            if (r == MPG123_NEED_MORE || r == MPG123_DONE)
                break;
            if (r != MPG123_OK) {
                // A damaged frame mid-track: the decoder resyncs on the next
                // one. Before any audio it is no track at all.
                if (rate == 0)
                    return failure(u"无法解码音乐文件"_s);
                if (r != MPG123_ERR)
                    break;
                qCDebug(lc_music) << "decode error" << mpg123_strerror(mp.h);
                break;
            }
        }
        if (rate == 0 && read_total > MAX_BYTES_BEFORE_AUDIO)
            return failure(u"无法解码音乐文件"_s);
        if (rate > 0 && samples > qint64(std::min(max_seconds, MAX_SECONDS) * double(rate)))
            return failure(u"音乐太长，不作分析"_s);
    }
    if (rate == 0 || samples == 0)
        return failure(u"无法解码音乐文件"_s);
    result.envelope.finish();
    result.seconds = double(samples) / double(rate);
    result.beats = heard_beats(result.beats, result.onsets);
    result.tempo = tempo_spans(result.beats);
    fill_from_grid(result.tempo, result.beats, result.onsets, result.seconds);
    if (qsizetype(result.beats.size()) > MAX_BEATS)
        result.beats.resize(size_t(MAX_BEATS));
    result.ok = true;
    return result;
}
