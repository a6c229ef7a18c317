/*
 * Builds the page as one string of HTML, from the picture down to the best players, and lets the
 * shared frame wrap it. Plain text is escaped at the point where it joins the markup, while the
 * pieces made by stats_html(), best_html() and level_meta() go in as ready HTML. Escaping those
 * again would show their tags to the reader.
 */
#include "level_web_page.h"

using namespace Qt::StringLiterals;

namespace {

using Word = WebPage::Word;

// Takes plain text, not markup, because it does the escaping itself.
QString item(const QString &text)
{
    return u"<li>"_s + WebPage::escape(text) + u"</li>"_s;
}

} // namespace

QString LevelWebPage::open_address(qint64 id)
{
    return u"nimbrel://level/%1"_s.arg(id);
}

QString LevelWebPage::stats_html(const LevelRecord &level, const Stats &stats, SiteTexts::Lang lang)
{
    QString html = u"<ul class=\"stats\">"_s;
    html += item(WebPage::word(Word::downloads, lang, {level.downloads}));
    // These tests ask whether a value is present, not whether it is above zero: a level with 0
    // likes still gets its line.
    if (stats.likes)
        html += item(WebPage::word(Word::likes, lang, {*stats.likes}));
    if (stats.plays)
        html += item(WebPage::word(Word::plays, lang, {*stats.plays}));
    if (stats.clear_rate)
        html += item(WebPage::word(Word::clear_rate, lang, {*stats.clear_rate}));
    html += u"</ul>\n"_s;
    return html;
}

QString LevelWebPage::best_html(const QList<BestRun> &best, SiteTexts::Lang lang)
{
    if (best.isEmpty())
        return u"<p class=\"empty\">"_s + WebPage::escape(WebPage::word(Word::no_best, lang)) + u"</p>\n"_s;
    QString html = u"<ol class=\"best\">"_s;
    // The browser numbers the entries by position, so the list must arrive sorted, best first.
    for (const BestRun &run : best) {
        html += u"<li>"_s + WebPage::escape(SiteTexts::author(run.player, lang)) + u" · <span class=\"date\">"_s
            + WebPage::escape(WebPage::word(Word::player_progress, lang, {run.progress})) + u"</span></li>"_s;
    }
    html += u"</ol>\n"_s;
    return html;
}

QByteArray LevelWebPage::render(const LevelRecord &level, const Stats &stats, const WebPage::Context &context)
{
    const SiteTexts::Lang lang = context.lang;
    const QString title = SiteTexts::seeded(level.title, level.author, lang);
    const QString description = SiteTexts::seeded(level.description, level.author, lang).trimmed();
    // Escapes the finished sentence, values included, so a title passed in must still be plain.
    const auto w = [lang](Word word, const QVariantList &values = {}) {
        return WebPage::escape(WebPage::word(word, lang, values));
    };

    QString html;
    // arg() acts on this literal alone, before the title is joined, so a "%1" inside a title stays
    // as written.
    html += u"<img class=\"picture\" width=\"640\" height=\"360\" src=\"/levels/%1/picture\" alt=\""_s.arg(level.id)
        + w(Word::picture_of, {title}) + u"\">\n"_s;
    html += u"<h1>"_s + WebPage::escape(title) + u"</h1>\n<div class=\"meta\">"_s + WebPage::level_meta(level, context)
        + u"</div>\n"_s;
    if (!description.isEmpty())
        html += u"<p class=\"body\">"_s + WebPage::escape(description) + u"</p>\n"_s;
    html += u"<a class=\"open\" href=\""_s + WebPage::escape(open_address(level.id)) + u"\">"_s + w(Word::open_in)
        + u"</a>\n"_s;
    html += u"<h2>"_s + w(Word::stats) + u"</h2>\n"_s + stats_html(level, stats, lang);
    if (stats.best)
        html += u"<h2>"_s + w(Word::best_players) + u"</h2>\n"_s + best_html(*stats.best, lang);
    return WebPage::frame(context, title, html, u"/levels/%1"_s.arg(level.id));
}
