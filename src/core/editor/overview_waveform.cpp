#include "editor/overview_waveform.h"

#include "editor/overview_image.h"
#include "media/music_analysis.h"
#include "play/row_time.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

// Light enough over the lanes to leave the pieces' colours readable.
const QRgb PEAK = QColor(150, 200, 255, 90).rgba();
const QRgb RMS = QColor(190, 225, 255, 170).rgba();

} // namespace

OverviewWaveform::Span OverviewWaveform::seconds_of_line(const OverviewImage &overview, const RowTime &map, int y)
{
    const qsizetype rows = overview.row_count();
    const int height = overview.height();
    if (rows <= 0 || height <= 0)
        return {};
    // Row edges from the bottom edge of row 0; the picture has the last
    // row's top edge at line 0 and row 0's bottom edge at the foot.
    const double per_line = double(rows) / height;
    const double upper_edge = double(rows) - y * per_line;
    const double lower_edge = upper_edge - per_line;
    return {map.seconds_at_row(lower_edge - 0.5), map.seconds_at_row(upper_edge - 0.5)};
}

QImage OverviewWaveform::draw(const OverviewImage &overview, const MusicAnalysis *analysis, const RowTime &map)
{
    if (overview.width() <= 0 || overview.height() <= 0)
        return {};
    QImage image(overview.width(), overview.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!analysis || analysis->envelope.is_empty() || overview.row_count() <= 0)
        return image;
    const QRgb peak = qPremultiply(PEAK);
    const QRgb rms = qPremultiply(RMS);
    // Whole pixels either side of the lanes' middle.
    const int lanes_px = MapRow::WIDTH * OverviewImage::LANE_PX;
    const int middle = OverviewImage::LANES_X + lanes_px / 2;
    const int half = lanes_px / 2;
    const double length = std::min(analysis->seconds, analysis->envelope.seconds());
    for (int y = 0; y < image.height(); ++y) {
        const Span span = seconds_of_line(overview, map, y);
        if (span.to <= 0.0 || span.from >= length)
            continue;
        const MusicEnvelope::Level level = analysis->envelope.level_between(std::max(0.0, span.from), span.to);
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const auto fill = [&](double share, QRgb colour) {
            const int reach = int(std::ceil(std::clamp(share, 0.0, 1.0) * half));
            std::fill(line + middle - reach, line + middle + reach, colour);
        };
        if (level.peak > 0.0)
            fill(level.peak, peak);
        if (level.rms > 0.0)
            fill(level.rms, rms);
    }
    return image;
}
