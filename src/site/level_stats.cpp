/*
 * Turns run reports, likes and stored counts into what the site answers: a status with a message
 * id, a rounded percentage, or JSON fields. A report is checked here first and only then handed to
 * the store, whose status is translated to an HTTP one. The store also fills in the best progress
 * or the like count of the answer.
 */
#include "level_stats.h"

#include "format/level_fields.h"

#include <QJsonArray>

#include <cmath>


LevelStats::Answer LevelStats::report_run(qint64 account_id, qint64 level_id, const QJsonValue &progress)
{
    Answer out;
    // Anything but a JSON number becomes NAN, so the finite check below turns away strings, null
    // and absent values too.
    const double value = progress.isDouble() ? progress.toDouble() : NAN;
    if (!std::isfinite(value) || value < 0 || value > 100) {
        out.status = 400;
        out.error = SiteMessages::Id::progress_bad;
        return out;
    }
    if (!_store.level(level_id)) {
        out.status = 404;
        out.error = SiteMessages::Id::level_missing;
        return out;
    }
    // Flooring keeps 100 for a full clear: a report of 99.9 is stored as 99.
    const StoreStatus status = _store.report_run(account_id, level_id, int(std::floor(value)), _clock(), &out.best);
    if (status == StoreStatus::forbidden) {
        out.status = 403;
        out.error = SiteMessages::Id::run_not_downloaded;
    } else if (status != StoreStatus::ok) {
        out.status = 500;
        out.error = SiteMessages::Id::server_error;
    }
    return out;
}

LevelStats::Answer LevelStats::set_like(qint64 account_id, qint64 level_id, bool like)
{
    Answer out;
    const StoreStatus status = _store.set_like(account_id, level_id, like, &out.likes);
    if (status == StoreStatus::not_found) {
        out.status = 404;
        out.error = SiteMessages::Id::level_missing;
    } else if (status != StoreStatus::ok && status != StoreStatus::conflict) {
        // A second like is no fault: the like stands, and counts once.
        out.status = 500;
        out.error = SiteMessages::Id::server_error;
    }
    out.liked = like;
    return out;
}

int LevelStats::clear_rate(const LevelCounts &counts)
{
    if (counts.plays <= 0)
        return 0;
    // Clears are capped at plays so the rate cannot pass 100: 2 of 3 gives 67, and 7 of 5 gives
    // 100.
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
