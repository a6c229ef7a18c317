#pragma once

// Small builders shared by the play simulation suites: levels written as
// rows of cell codes, the packaged item table, and rolling the ball.

#include "format/level_map.h"
#include "format/level_settings.h"
#include "play/animation_sampler.h"
#include "play/play_controller.h"
#include "play/play_hud.h"
#include "play/player.h"
#include "play/run_settings.h"
#include "prefs/ui_prefs.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace play_fixture {

using namespace Qt::StringLiterals;

inline const QString FLOOR = u"00010000+01000000"_s;
inline const QString EMPTY = u"00000000+01000000"_s;

inline QVariantMap packaged_table()
{
    QFile f(u":/assets/table.json"_s);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().toVariantMap();
}

/// The packaged table with one record's key changed (or added).
inline QVariantMap table_with(const QString &member, const QString &code, const QString &key, const QVariant &value)
{
    QVariantMap table = packaged_table();
    QVariantMap records = table.value(member).toMap();
    QVariantMap record = records.value(code).toMap();
    record.insert(key, value);
    records.insert(code, record);
    table.insert(member, records);
    return table;
}

/// `rows` rows of `fill`, with cells replaced: {row, index} → code.
inline LevelMap level(int rows, const QMap<QPair<int, int>, QString> &cells = {}, const QString &fill = FLOOR)
{
    QStringList lines;
    for (int r = 0; r < rows; ++r) {
        QStringList line;
        for (int i = 0; i < 7; ++i)
            line.append(cells.value({r, i}, fill));
        lines.append(line.join(u' '));
    }
    return LevelMap::parse(lines.join(u'\n'));
}

/// Every cell of the given rows set to `code`.
inline QMap<QPair<int, int>, QString> rows_of(const QList<int> &rows, const QString &code)
{
    QMap<QPair<int, int>, QString> cells;
    for (const int r : rows) {
        for (int i = 0; i < 7; ++i)
            cells.insert({r, i}, code);
    }
    return cells;
}

inline LevelSettings speed(double s)
{
    LevelSettings settings = LevelSettings::for_new_level(u"test"_s);
    settings.speed = s;
    return settings;
}

/// The pointer x that puts the ball at `x`.
inline double pointer_for(double x)
{
    return Player::LAYOUT_WIDTH / 2.0 - x / Player::POINTER_SCALE;
}

/// Starts the open level with a press outside the HUD's buttons.
inline void start(PlayController &c)
{
    c.ui()->press(QPointF(640.0, 400.0));
    c.ui()->release(QPointF(640.0, 400.0));
}

/// Ticks until `done` holds or `max_ticks` have passed; the ticks taken.
inline int roll_until(PlayController &c, const std::function<bool()> &done, int max_ticks = 20000)
{
    int ticks = 0;
    while (ticks < max_ticks && !done()) {
        c.tick();
        ++ticks;
    }
    return ticks;
}

/// The play log's lines (category nimbrel.play) while `capture` is the
/// message handler.
inline QStringList s_log;

inline void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArrayView(context.category) == "nimbrel.play")
        s_log.append(message);
}

/// The suites' runs: no checkpoints unless a test asks for them, effects on.
inline RunSettings run_settings(bool checkpoints = false, bool effects = true)
{
    RunSettings settings;
    settings.checkpoints = checkpoints;
    settings.effects = effects;
    return settings;
}

/// The preferences the play scene's suites run with: trails on, no checkpoints.
inline void defaults(UiPrefs &prefs)
{
    prefs.set_fx_blur(true);
    prefs.set_play_checkpoints(false);
}

/// Opens a level for a run from `start_row` with the packaged table and
/// the suites' run settings (and music, so the music's clock runs).
inline void open_run(PlayController &c, const LevelMap &map, const LevelSettings &settings,
                     const QList<LevelEvent> &events, int start_row = 0)
{
    c.set_table(packaged_table());
    c.set_run_settings(run_settings());
    c.set_start_row(start_row);
    c.open_level(map, settings, events, true);
}

} // namespace play_fixture
