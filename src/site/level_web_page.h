#pragma once

#include "site_store.h"
#include "web_page.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/// A level's own page: its picture, title, author, description, numbers,
/// best players and the link that opens it in the program
/// (`nimbrel://level/<id>`).
class LevelWebPage
{
public:
    LevelWebPage() = delete;

    /// One of the level's best runs.
    struct BestRun
    {
        QString player;
        double progress = 0; ///< percent of the level reached, 0 to 100
    };

    /// What players made of the level; a value the site does not keep
    /// (yet) is left out of the page.
    struct Stats
    {
        std::optional<qint64> likes;
        std::optional<qint64> plays;
        std::optional<double> clear_rate; ///< percent, 0 to 100
        std::optional<QList<BestRun>> best;
    };

    static QByteArray render(const LevelRecord &level, const Stats &stats, const WebPage::Context &context);

    /// The list of numbers (downloads always, likes, plays and the clear
    /// rate where known).
    static QString stats_html(const LevelRecord &level, const Stats &stats, SiteTexts::Lang lang);
    /// The best players, best first; a note when there are none yet.
    static QString best_html(const QList<BestRun> &best, SiteTexts::Lang lang);

    /// The address that opens the level in the program.
    static QString open_address(qint64 id);
};
