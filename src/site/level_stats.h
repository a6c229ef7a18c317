#pragma once

#include "format/site_messages.h"
#include "site_store.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

/// The rules of plays, clears and likes: who may report a run and what a
/// report may say, likes that count once per account, and what a level's
/// page shows of them (counts, clear rate, best players). The counts live
/// in the store; one account replaying a level or liking it again changes
/// none of them.
class LevelStats
{
public:
    using Clock = std::function<qint64()>;
    /// The best players a level's page lists.
    static constexpr int BEST_RUNS = 10;

    LevelStats(SiteStore &store, Clock clock) : _store(store), _clock(std::move(clock)) {}

    /// The answer to a report or a like: the HTTP status, the message when
    /// refused, and what changed.
    struct Answer
    {
        int status = 200;
        SiteMessages::Id error = SiteMessages::Id::server_error;
        int best = 0;       ///< the account's best progress on the level
        qint64 likes = 0;   ///< the level's likes
        bool liked = false; ///< whether the account now likes it

        bool ok() const { return status == 200; }
    };

    /// A run by `account_id` reached `progress` percent (a JSON number from
    /// 0 to 100; a fraction is cut). Refused for a level the account never
    /// downloaded, and for a progress outside 0–100.
    Answer report_run(qint64 account_id, qint64 level_id, const QJsonValue &progress);
    /// The account likes the level, or takes its like back.
    Answer set_like(qint64 account_id, qint64 level_id, bool like);

    /// What a level's page shows.
    struct Summary
    {
        LevelCounts counts;
        int clear_rate = 0; ///< percent of the players who cleared it, rounded
        QList<BestRun> best; ///< at most BEST_RUNS, best first
    };
    /// For the level's page (and the "stats" call); the level is not checked.
    Summary summary(qint64 level_id);
    static int clear_rate(const LevelCounts &counts);
    /// The counts as a listing carries them (LevelFields names).
    static void add_to(QJsonObject &level, const LevelCounts &counts, bool liked);

private:
    SiteStore &_store;
    Clock _clock;
};
