/*
 * Builds the HTML of the search page from results the caller has already fetched. A refusal comes
 * before the prompt for an empty query, and that before the result cards with their page links;
 * WebPage::frame then wraps whichever was chosen.
 */
#include "search_page.h"

#include <QUrl>

using namespace Qt::StringLiterals;

QByteArray SearchPage::render(const QString &query, const LevelPage &found, qint64 page, const QString &problem,
                              const WebPage::Context &context)
{
    using Word = WebPage::Word;
    const SiteTexts::Lang lang = context.lang;
    // Escapes after the values are filled in, so a query that holds markup shows as plain text.
    const auto w = [lang](Word word, const QVariantList &values = {}) {
        return WebPage::escape(WebPage::word(word, lang, values));
    };
    // Percent-encoded so that an & in the query cannot start another parameter once &page= is
    // appended below.
    const QString here = u"/search?q="_s + QString::fromLatin1(QUrl::toPercentEncoding(query));

    QString html = u"<h1>"_s + w(Word::search) + u"</h1>\n"_s;
    if (!problem.isEmpty()) {
        html += u"<p class=\"empty\">"_s + WebPage::escape(problem) + u"</p>\n"_s;
    } else if (query.isEmpty()) {
        html += u"<p class=\"empty\">"_s + w(Word::search_prompt) + u"</p>\n"_s;
    } else {
        html += u"<p class=\"sub\">"_s + w(Word::search_results, {query, found.total}) + u"</p>\n"_s;
        if (found.levels.isEmpty())
            html += u"<p class=\"empty\">"_s + w(Word::search_none) + u"</p>\n"_s;
        for (const LevelRecord &l : found.levels)
            html += WebPage::level_card(l, context);
        // Rounds up: 41 levels at 20 a page give (41 + 19) / 20 = 3 pages.
        const qint64 pages = (found.total + PAGE_SIZE - 1) / PAGE_SIZE;
        if (pages > 1) {
            html += u"<nav class=\"pages\">"_s;
            if (page > 1)
                html += u"<a href=\""_s + WebPage::escape(context.link(here + u"&page=%1"_s.arg(page - 1))) + u"\">"_s
                    + w(Word::previous_page) + u"</a>"_s;
            if (page < pages)
                html += u"<a href=\""_s + WebPage::escape(context.link(here + u"&page=%1"_s.arg(page + 1))) + u"\">"_s
                    + w(Word::next_page) + u"</a>"_s;
            html += u"</nav>\n"_s;
        }
    }
    return WebPage::frame(context, WebPage::word(Word::search, lang), html, here, query);
}
