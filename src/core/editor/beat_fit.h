#pragma once

#include "format/level_event.h"
#include "format/level_settings.h"
#include "media/music_analysis.h"

#include <QList>
#include <QString>

/// "Fit speed to beats": the level's speed and events set so that a beat of
/// the music falls every k rows. The package has no field for where the
/// first beat falls, so the offset is kept in what every reader of a level
/// already plays: the level's own speed carries the ball over a few rows of
/// lead-in, and one "speed" event, on the row the first beat lands on,
/// switches to the beat's speed. That event carries a "beat_fit" member
/// ({"rows_per_beat", "bpm"}) which play mode ignores and a later fit
/// recognises as its own, to replace it.
class BeatFit
{
public:
    BeatFit() = delete;

    static inline const QString MARK = QStringLiteral("beat_fit");
    static constexpr int MIN_ROWS_PER_BEAT = 1;
    static constexpr int MAX_ROWS_PER_BEAT = 16;
    /// The lead-in covers at least this many rows, so its speed stays near
    /// the beat's whatever the first beat's time.
    static constexpr int MIN_LEAD_IN_ROWS = 2;

    struct Result
    {
        bool ok = false;
        QString error; ///< in the interface's words
        LevelSettings settings;
        QList<LevelEvent> events;
        double beat_speed = 0.0; ///< units per second after the lead-in
        int first_beat_row = 0;
        double bpm = 0.0;
    };

    /// The settings and events that put the beats of `analysis`'s main
    /// stretch of tempo every `rows_per_beat` rows. Refused without a steady
    /// beat, for a speed play mode does not roll at, and when the level has
    /// speed events of its own (the beats could not stay on rows past them;
    /// nothing is removed behind the maker's back).
    static Result fit(const LevelSettings &settings, const QList<LevelEvent> &events, const MusicAnalysis &analysis,
                      int rows_per_beat);

    /// Whether `event` is the one a fit made.
    static bool is_fit_event(const LevelEvent &event);
};
