#include "editor/beat_fit.h"

#include "format/track_geometry.h"
#include "play/row_time.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

bool BeatFit::is_fit_event(const LevelEvent &event)
{
    return event.is_usable() && event.type() == LevelEvent::TYPE_SPEED
        && event.to_json().toObject().contains(MARK);
}

BeatFit::Result BeatFit::fit(const LevelSettings &settings, const QList<LevelEvent> &events,
                             const MusicAnalysis &analysis, int rows_per_beat)
{
    Result result;
    if (!analysis.has_beats()) {
        result.error = u"音乐里没有找到稳定的节拍"_s;
        return result;
    }
    if (rows_per_beat < MIN_ROWS_PER_BEAT || rows_per_beat > MAX_ROWS_PER_BEAT) {
        result.error = u"每拍行数不在范围内"_s;
        return result;
    }
    QList<LevelEvent> kept;
    for (const LevelEvent &e : events) {
        if (is_fit_event(e))
            continue;
        if (e.is_usable() && e.type() == LevelEvent::TYPE_SPEED) {
            result.error = u"关卡已有速度事件，节拍无法一直落在行上；请先删除速度事件"_s;
            return result;
        }
        kept.append(e);
    }
    const auto main = std::max_element(analysis.tempo.begin(), analysis.tempo.end(),
                                       [](const auto &a, const auto &b) { return a.beats < b.beats; });
    const double period = main->period;
    const double cell = TrackGeometry::CELL_SIZE;
    const double speed = cell * rows_per_beat / period;
    if (!LevelSettings::is_playable_speed(speed)) {
        result.error = u"这样的速度无法游玩，请换一个每拍行数"_s;
        return result;
    }
    // The first beat of the stretch far enough in for a lead-in: at the
    // beat's speed it would fall `exact` rows in, on row m once the lead-in
    // makes up the fraction.
    int beat = 0;
    while (main->first_beat + beat * period < (MIN_LEAD_IN_ROWS + 0.5) * cell / speed)
        ++beat;
    const double at = main->first_beat + beat * period;
    const double exact = at * speed / cell;
    const int row = int(std::lround(exact));
    // The switch runs half a row before the row's centre: the lead-in rolls
    // row - 0.5 rows in the time that leaves the last half row to the beat's
    // speed. Ticks move the switch by less than a tick's roll.
    const double lead_seconds = at - 0.5 * cell / speed;
    const double lead_speed = cell * (row - 0.5) / lead_seconds;
    if (!LevelSettings::is_playable_speed(lead_speed)) {
        result.error = u"这样的速度无法游玩，请换一个每拍行数"_s;
        return result;
    }
    result.settings = settings;
    result.settings.speed = lead_speed;
    QJsonObject record{{u"row"_s, row},
                       {u"type"_s, LevelEvent::TYPE_SPEED},
                       {u"value"_s, QString::number(speed, 'g', 12)},
                       {MARK, QJsonObject{{u"rows_per_beat"_s, rows_per_beat}, {u"bpm"_s, main->bpm()}}}};
    kept.append(LevelEvent::from_json(record));
    std::stable_sort(kept.begin(), kept.end(), [](const LevelEvent &a, const LevelEvent &b) { return a.row() < b.row(); });
    result.events = kept;
    result.beat_speed = speed;
    result.first_beat_row = row;
    result.bpm = main->bpm();
    result.ok = true;
    return result;
}
