#pragma once

#include <QImage>

class MusicAnalysis;
class OverviewImage;
class RowTime;

/// The level's music as the overview strip lays it over its picture of the
/// level: each line of pixels the loudness of the seconds its rows take by
/// the row ↔ time mapping (the peak, with the RMS level brighter inside it),
/// mirrored about the middle of the lanes. It reads an analysis already
/// made, so drawing it never decodes anything.
class OverviewWaveform
{
public:
    /// A picture as large as the overview's, transparent where the music is
    /// silent, where the level runs past its end and everywhere when there
    /// is no analysis (no music, or it failed).
    static QImage draw(const OverviewImage &overview, const MusicAnalysis *analysis, const RowTime &map);

    /// The seconds of the run that line `y` of the overview stands for:
    /// from its lower edge to its upper one, as the mapping counts rows
    /// (a row's centre is the row itself).
    struct Span
    {
        double from = 0.0;
        double to = 0.0;
    };
    static Span seconds_of_line(const OverviewImage &overview, const RowTime &map, int y);
};
