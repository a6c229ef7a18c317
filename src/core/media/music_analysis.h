#pragma once

#include "media/music_envelope.h"

#include <QString>

#include <atomic>
#include <vector>

/// What the level's music holds for the editor: its loudness envelope, the
/// beats and onsets found in it (aubio's tempo and onset detectors) and the
/// steady stretches of tempo those beats make. Found from the MP3 file in
/// one streamed pass: the decoded samples are never held, so an hour-long
/// track costs its envelope and its beats, not its PCM.
class MusicAnalysis
{
public:
    /// A stretch of steady tempo: beats at `first_beat` + n × `period`
    /// seconds for the `beats` beats it covers.
    struct TempoSpan
    {
        double first_beat = 0.0;
        double period = 0.0;
        int beats = 0;
        double bpm() const { return period > 0.0 ? 60.0 / period : 0.0; }
        friend bool operator==(const TempoSpan &, const TempoSpan &) = default;
    };

    /// Longer tracks are refused rather than analysed for minutes.
    static constexpr double MAX_SECONDS = 2.0 * 3600.0;
    /// Bounds on what a track (and a cache file) can hold.
    static constexpr qsizetype MAX_BEATS = qsizetype(MAX_SECONDS * 8.0);
    static constexpr qsizetype MAX_ONSETS = qsizetype(MAX_SECONDS * 20.0);

    /// False when the file could not be read or decoded (`error` says so, in
    /// the interface's words) or the analysis was stopped (`error` empty).
    bool ok = false;
    QString error;
    double seconds = 0.0;
    MusicEnvelope envelope;
    std::vector<double> beats;  ///< seconds, ascending
    std::vector<double> onsets; ///< seconds, ascending
    std::vector<TempoSpan> tempo; ///< in order; empty without a steady beat

    bool has_beats() const { return !tempo.empty(); }
    /// The tempo of the longest steady stretch; 0 without one.
    double main_bpm() const;

    /// Decodes and analyses an MP3 file. `stop`, when given and set,
    /// stops it between blocks; a track longer than `max_seconds` is
    /// refused once the decoding gets there. Call off the interface thread.
    static MusicAnalysis from_file(const QString &path, const std::atomic_bool *stop = nullptr,
                                   double max_seconds = MAX_SECONDS);

    /// Refines beats with the onsets near them and finds the steady
    /// stretches of tempo; public so that a cache can rebuild it and a test
    /// can drive it.
    static std::vector<TempoSpan> tempo_spans(const std::vector<double> &beats);

    friend bool operator==(const MusicAnalysis &a, const MusicAnalysis &b)
    {
        return a.ok == b.ok && a.error == b.error && a.seconds == b.seconds && a.envelope == b.envelope
            && a.beats == b.beats && a.onsets == b.onsets && a.tempo == b.tempo;
    }
};
