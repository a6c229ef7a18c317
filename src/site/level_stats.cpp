#include "level_stats.h"

#include "format/level_fields.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

LevelStats::Answer LevelStats::report_run(qint64 account_id, qint64 level_id, const QJsonValue &progress)
{
    Answer out;
    const double value = progress.isDouble() ? progress.toDouble() : NAN;
    if (!std::isfinite(value) || value < 0 || value > 100) {
        out.status = 400;
        out.error = u"进度不对（只能是 0 到 100）"_s;
        return out;
    }
    if (!_store.level(level_id)) {
        out.status = 404;
        out.error = u"关卡不存在"_s;
        return out;
    }
    const StoreStatus status = _store.report_run(account_id, level_id, int(std::floor(value)), _clock(), &out.best);
    if (status == StoreStatus::forbidden) {
        out.status = 403;
        out.error = u"没有下载过这个关卡，不能报告成绩"_s;
    } else if (status != StoreStatus::ok) {
        out.status = 500;
        out.error = u"服务器出错了，请稍后再试"_s;
    }
    return out;
}

LevelStats::Answer LevelStats::set_like(qint64 account_id, qint64 level_id, bool like)
{
    Answer out;
    const StoreStatus status = _store.set_like(account_id, level_id, like, &out.likes);
    if (status == StoreStatus::not_found) {
        out.status = 404;
        out.error = u"关卡不存在"_s;
    } else if (status != StoreStatus::ok && status != StoreStatus::conflict) {
        // A second like is no fault: the like stands, and counts once.
        out.status = 500;
        out.error = u"服务器出错了，请稍后再试"_s;
    }
    out.liked = like;
    return out;
}

int LevelStats::clear_rate(const LevelCounts &counts)
{
    if (counts.plays <= 0)
        return 0;
    return int(std::lround(100.0 * double(std::min(counts.clears, counts.plays)) / double(counts.plays)));
}

LevelStats::Summary LevelStats::summary(qint64 level_id)
{
    Summary out;
    out.counts = _store.counts_of({level_id}).value(level_id);
    out.clear_rate = clear_rate(out.counts);
    out.best = _store.best_runs(level_id, BEST_RUNS);
    return out;
}

void LevelStats::add_to(QJsonObject &level, const LevelCounts &counts, bool liked)
{
    level.insert(LevelFields::LIKES, counts.likes);
    level.insert(LevelFields::PLAYS, counts.plays);
    level.insert(LevelFields::CLEARS, counts.clears);
    level.insert(LevelFields::LIKED, liked);
}
