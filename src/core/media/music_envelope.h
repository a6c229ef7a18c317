#pragma once

#include <QtGlobal>

#include <vector>

/// A track's loudness over time, for drawing: the peak and the RMS level of
/// each short bin of samples, each kept in a byte (0 silence, 255 full
/// scale), so an hour of music fits in well under a megabyte.
class MusicEnvelope
{
public:
    static constexpr int BINS_PER_SECOND = 100;

    std::vector<quint8> peak;
    std::vector<quint8> rms;

    bool is_empty() const { return peak.empty(); }
    int bin_count() const { return int(peak.size()); }
    double seconds() const { return double(peak.size()) / BINS_PER_SECOND; }
    /// The highest peak and the mean RMS over [from, to) seconds, as 0..1;
    /// zeros outside the track.
    struct Level
    {
        double peak = 0.0;
        double rms = 0.0;
    };
    Level level_between(double from, double to) const;

    /// Takes samples (-1..1) at `sample_rate` in order, bin by bin.
    void begin(int sample_rate);
    void add(const float *samples, qsizetype count);
    /// Closes the last, partial bin.
    void finish();

    friend bool operator==(const MusicEnvelope &a, const MusicEnvelope &b)
    {
        return a.peak == b.peak && a.rms == b.rms;
    }

private:
    void _close_bin();
    qint64 _end_of_bin(qint64 bin) const;

    int _rate = 1;
    qint64 _taken = 0;   ///< samples taken so far
    qint64 _bin_end = 1; ///< the sample count at which the open bin ends
    qsizetype _in_bin = 0;
    float _bin_peak = 0.0f;
    double _bin_square_sum = 0.0;
};
