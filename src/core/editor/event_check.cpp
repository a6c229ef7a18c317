#include "event_check.h"

#include "format/level_event.h"
#include "format/level_settings.h"
#include "format/track_geometry.h"
#include "play/event_value.h"
#include "play/play_controller.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<int> EventCheck::row_number(const QString &row_text)
{
    static const QRegularExpression whole(u"^[+-]?\\d+$"_s);
    const QString text = row_text.trimmed();
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int row = text.toInt(&ok);
    if (!ok) // beyond what a row number can be
        return std::nullopt;
    return row;
}

EventCheck::Problem EventCheck::row_problem(qsizetype rows)
{
    return {u"行号要在 0 到 %1 之间。"_s, {QString::number(std::max<qsizetype>(rows - 1, 0))}};
}

EventCheck::Problem EventCheck::problem(const QString &type, const QString &row_text, qsizetype rows,
                                        const QString &value)
{
    const std::optional<int> row = row_number(row_text);
    if (!row)
        return row_problem(rows);
    return problem(type, *row, rows, value);
}

EventCheck::Problem EventCheck::problem(const QString &type, int row, qsizetype rows, const QString &value)
{
    if (row < 0 || row >= rows)
        return row_problem(rows);
    // Each value is read by play's own reader and held to play's own rule,
    // but as a whole: play would take "2.5s" as 2.5, the editor asks for
    // the number alone.
    double number = 0.0;
    if (type == LevelEvent::TYPE_SPEED) {
        // Stored in the level's own unit; the message gives cells per
        // second too, the unit the editor shows.
        if (!EventValue::number(value, &number) || !LevelSettings::is_playable_speed(number)) {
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
        // Play lengthens a shorter shake to MIN_SHAKE; the editor asks for
        // what will happen.
        if (!EventValue::number(value, &number) || number < PlayController::MIN_SHAKE || number > MAX_SHAKE)
            return {u"震动要写秒数，%1 到 %2 之间。"_s,
                    {QString::number(PlayController::MIN_SHAKE), QString::number(MAX_SHAKE)}};
        return {};
    }
    if (type == LevelEvent::TYPE_WAIT) {
        if (!EventValue::number(value, &number) || number < 0.0)
            return {u"等待要写不小于 0 的秒数。"_s, {}};
    }
    return {};
}
