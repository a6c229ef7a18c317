#pragma once

#include "site_texts.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <string>

struct LevelRecord;

/// What every page of the site for a browser shares: the frame (head,
/// header with the search box and the language switch, footer), the style
/// sheet, its words in the three languages, a level's card and the page for
/// an address that has none. Every text that is not the site's own is
/// escaped; pages carry no script and no inline style, so the policy they
/// are sent with can forbid both.
class WebPage
{
public:
    WebPage() = delete;

    /// The site's own words on its pages.
    enum class Word {
        site_name, summary, notices, no_notices, pinned, newest, no_levels, by, difficulty, points, free,
        downloads, published, search, search_label, search_results, search_none, search_prompt, open_in,
        stats, likes, plays, clear_rate, best_players, no_best, player_progress, not_found_title,
        not_found_body, back_home, previous_page, next_page, picture_of, languages,
    };

    /// The language a page is in and whether the reader chose it by `?lang=`
    /// (then the page's links keep the choice).
    struct Context
    {
        SiteTexts::Lang lang = SiteTexts::Lang::zh;
        bool chosen = false;

        /// `path` (which may carry a query) with the choice kept.
        QString link(const QString &path) const;
    };

    /// The page's language: `?lang=` when it names one, else `Accept-Language`.
    static Context context_of(const std::string &lang_param, const std::string &accept_language);

    /// `text` with &, <, >, " and ' written as entities.
    static QString escape(const QString &text);
    /// A word in `lang` with `values` filled in (not escaped: the site's own).
    static QString word(Word word, SiteTexts::Lang lang, const QVariantList &values = {});

    /// A whole page: `title` (escaped here) and `body` (HTML made by the
    /// caller). `here` is the page's own address without `lang`, for the
    /// language switch; `query` fills the search box.
    static QByteArray frame(const Context &context, const QString &title, const QString &body, const QString &here,
                            const QString &query = {});
    /// One level as a card in a list, linking to its page.
    static QString level_card(const LevelRecord &level, const Context &context);
    /// The line under a level's title: author, difficulty, section, price,
    /// downloads and date, each kept whole on a narrow screen.
    static QString level_meta(const LevelRecord &level, const Context &context);
    /// The page for an address that has none (or a level that does not
    /// exist); `here` is that address, for the language switch.
    static QByteArray not_found(const Context &context, const QString &here);
    /// `yyyy-MM-dd` of Unix seconds, in UTC.
    static QString date_text(qint64 seconds);

    /// The style sheet every page links to.
    static QByteArray style_sheet();
    /// The policy every page is sent with: nothing but our own pictures
    /// and style sheet, no frames around it, forms only to ourselves.
    static constexpr const char *CONTENT_SECURITY_POLICY =
        "default-src 'none'; img-src 'self'; style-src 'self'; form-action 'self'; base-uri 'none'; "
        "frame-ancestors 'none'";
};
