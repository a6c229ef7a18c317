#include "event_check.h"

#include "format/level_event.h"
#include "format/level_settings.h"
#include "format/track_geometry.h"
#include "play/event_value.h"
#include "play/play_controller.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

bool EventCheck::is_number(const QString &value, double *number)
{
    static const QRegularExpression whole(u"^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)$"_s);
    const QString text = value.trimmed();
    if (text.size() > 32 || !whole.match(text).hasMatch())
        return false;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    if (number)
        *number = v;
    return true;
}

EventCheck::Problem EventCheck::problem(const QString &type, int row, qsizetype rows, const QString &value)
{
    if (row < 0 || row >= rows)
        return {u"行号要在 0 到 %1 之间。"_s, {QString::number(std::max<qsizetype>(rows - 1, 0))}};
    double number = 0.0;
    if (type == LevelEvent::TYPE_SPEED) {
        // Stored in the level's own unit; the message gives cells per
        // second too, the unit the editor shows.
        if (!is_number(value, &number) || number <= 0.0 || number > LevelSettings::MAX_PLAYABLE_SPEED) {
            return {u"速度要是大于 0、不超过 %1 的数（即 %2 格/秒）。"_s,
                    {QString::number(LevelSettings::MAX_PLAYABLE_SPEED),
                     QString::number(LevelSettings::MAX_PLAYABLE_SPEED / TrackGeometry::CELL_SIZE)}};
        }
        return {};
    }
    if (type == LevelEvent::TYPE_BG) {
        if (EventValue::color(value).alpha() == 0)
            return {u"背景色要写成颜色代码（如 #203a70）或颜色名（如 navy）。"_s, {}};
        return {};
    }
    if (type == LevelEvent::TYPE_SHAKE) {
        if (!is_number(value, &number) || number < PlayController::MIN_SHAKE || number > 60.0)
            return {u"震动要写秒数，%1 到 60 之间。"_s, {QString::number(PlayController::MIN_SHAKE)}};
        return {};
    }
    if (type == LevelEvent::TYPE_WAIT) {
        if (!is_number(value, &number) || number < 0.0)
            return {u"等待要写不小于 0 的秒数。"_s, {}};
    }
    return {};
}
