#include "media/music_envelope.h"

#include <algorithm>
#include <cmath>

namespace {

quint8 to_byte(double level)
{
    return quint8(std::lround(std::clamp(level, 0.0, 1.0) * 255.0));
}

} // namespace

MusicEnvelope::Level MusicEnvelope::level_between(double from, double to) const
{
    Level level;
    const qsizetype first = std::max<qsizetype>(0, qsizetype(std::floor(from * BINS_PER_SECOND)));
    // At least one bin: a strip zoomed in far shows the bin it falls in.
    const qsizetype end = std::min<qsizetype>(qsizetype(peak.size()),
                                              std::max<qsizetype>(first + 1, qsizetype(std::ceil(to * BINS_PER_SECOND))));
    if (first >= end)
        return level;
    quint8 top = 0;
    double sum = 0.0;
    for (qsizetype i = first; i < end; ++i) {
        top = std::max(top, peak[size_t(i)]);
        sum += rms[size_t(i)];
    }
    level.peak = top / 255.0;
    level.rms = sum / double(end - first) / 255.0;
    return level;
}

void MusicEnvelope::begin(int sample_rate)
{
    peak.clear();
    rms.clear();
    // A bin ends where its share of the second does, so rates that are no
    // multiple of the bin rate (22050 Hz) do not drift against the clock.
    _rate = std::max(1, sample_rate);
    _taken = 0;
    _bin_end = _end_of_bin(0);
    _in_bin = 0;
    _bin_peak = 0.0f;
    _bin_square_sum = 0.0;
}

void MusicEnvelope::add(const float *samples, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        const float s = samples[i];
        _bin_peak = std::max(_bin_peak, std::abs(s));
        _bin_square_sum += double(s) * s;
        ++_in_bin;
        if (++_taken >= _bin_end)
            _close_bin();
    }
}

qint64 MusicEnvelope::_end_of_bin(qint64 bin) const
{
    return std::max<qint64>(1, (bin + 1) * _rate / BINS_PER_SECOND);
}

void MusicEnvelope::finish()
{
    if (_in_bin > 0)
        _close_bin();
}

void MusicEnvelope::_close_bin()
{
    peak.push_back(to_byte(_bin_peak));
    rms.push_back(to_byte(std::sqrt(_bin_square_sum / double(_in_bin))));
    _bin_end = _end_of_bin(qint64(peak.size()));
    _in_bin = 0;
    _bin_peak = 0.0f;
    _bin_square_sum = 0.0;
}
