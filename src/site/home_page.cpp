/*
 * Builds the front page as one string: the store is read first, then the heading, notices and
 * levels are appended in order and WebPage::frame() wraps the result. Words and notice texts are
 * escaped as they are joined in, while date_text() and level_card() results are inserted as they
 * come.
 */
#include "home_page.h"

using namespace Qt::StringLiterals;

QByteArray HomePage::render(SiteStore &store, const WebPage::Context &context)
{
    using Word = WebPage::Word;
    const SiteTexts::Lang lang = context.lang;
    const SiteStats stats = store.stats();
    const LevelPage newest = store.list_levels(QString(), LevelOrder::newest, 0, 20);
    const QList<NoticeRecord> notices = store.notices(20);
    // Escaping follows the filling in of the values, so they are covered too.
    const auto w = [lang](Word word, const QVariantList &values = {}) {
        return WebPage::escape(WebPage::word(word, lang, values));
    };

    QString html;
    html += u"<h1>"_s + w(Word::site_name) + u"</h1>\n<p class=\"sub\">"_s
        + w(Word::summary, {stats.levels, stats.accounts}) + u"</p>\n"_s;

    html += u"<h2>"_s + w(Word::notices) + u"</h2>\n"_s;
    if (notices.isEmpty())
        html += u"<p class=\"empty\">"_s + w(Word::no_notices) + u"</p>\n"_s;
    for (const NoticeRecord &n : notices) {
        // seeded() picks the text from the author and language, so its result is what must be
        // escaped, not the stored title.
        html += u"<div class=\"card\"><h3>"_s + WebPage::escape(SiteTexts::seeded(n.title, n.author, lang));
        if (n.pinned)
            html += u"<span class=\"pin\">"_s + w(Word::pinned) + u"</span>"_s;
        html += u"</h3><div class=\"meta\"><span>"_s + WebPage::escape(SiteTexts::author(n.author, lang))
            + u"</span>\u00a0· <span class=\"date\">"_s + WebPage::date_text(n.created_at) + u"</span></div><p class=\"body\">"_s
            + WebPage::escape(SiteTexts::seeded(n.body, n.author, lang)) + u"</p></div>\n"_s;
    }

    html += u"<h2>"_s + w(Word::newest) + u"</h2>\n"_s;
    // The heading stays when there are no levels, with a line of text in place of the cards.
    if (newest.levels.isEmpty())
        html += u"<p class=\"empty\">"_s + w(Word::no_levels) + u"</p>\n"_s;
    for (const LevelRecord &l : newest.levels)
        html += WebPage::level_card(l, context);
    return WebPage::frame(context, QString(), html, u"/"_s);
}
