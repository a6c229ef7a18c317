/*
 * Builds the site's HTML as strings: a word table in three languages, helpers that fill and escape
 * text, and functions that put the pieces into cards and whole pages. A request's language is
 * settled once by context_of(), and the resulting Context is passed to the page builders, which
 * use it for words and links. Plain text is escaped at the point where it joins the HTML, while
 * strings that already are HTML, such as the body given to frame() or the result of level_meta(),
 * go in as they are. No state is kept between calls.
 */
#include "web_page.h"

#include "format/message_text.h"
#include "site_store.h"

#include <QDateTime>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

using Lang = SiteTexts::Lang;
using Word = WebPage::Word;

// One entry of the word table: the key and its pattern in each language. Patterns hold
// placeholders such as %d, %s and {s}, which word() has MessageText::fill() replace.
struct Row
{
    Word word;
    const char16_t *zh;
    const char16_t *zh_hant;
    const char16_t *en;
};

// Placeholders stand in the same order in every column.
constexpr Row WORDS[] = {
    {Word::site_name, u"Nimbrel 关卡社区", u"Nimbrel 關卡社群", u"Nimbrel Level Community"},
    {Word::summary, u"%d 个关卡 · %d 位玩家 · 在 Nimbrel编辑器 的「在线关卡」里下载和上传",
     u"%d 個關卡 · %d 位玩家 · 在 Nimbrel 編輯器的「線上關卡」裡下載和上傳",
     u"%d level{s} · %d player{s} · download and share them under \"Online\" in the Nimbrel editor"},
    {Word::notices, u"更新公告", u"更新公告", u"Update Notes"},
    {Word::no_notices, u"暂时没有公告", u"暫時沒有公告", u"No notes yet"},
    {Word::pinned, u"置顶", u"置頂", u"Pinned"},
    {Word::newest, u"最新关卡", u"最新關卡", u"Newest levels"},
    {Word::no_levels, u"还没有关卡", u"還沒有關卡", u"No levels yet"},
    {Word::by, u"作者 %s", u"作者 %s", u"by %s"},
    {Word::difficulty, u"难度 %.1f", u"難度 %.1f", u"Difficulty %.1f"},
    {Word::points, u"%d 积分", u"%d 積分", u"%d point{s}"},
    {Word::free, u"免费", u"免費", u"Free"},
    {Word::downloads, u"%d 次下载", u"%d 次下載", u"%d download{s}"},
    {Word::published, u"发布于 %s", u"發佈於 %s", u"Published %s"},
    {Word::search, u"搜索", u"搜尋", u"Search"},
    {Word::search_label, u"搜索关卡", u"搜尋關卡", u"Search levels"},
    {Word::search_results, u"“%s”：%d 个关卡", u"「%s」：%d 個關卡", u"“%s”: %d level{s}"},
    {Word::search_none, u"没有找到关卡", u"沒有找到關卡", u"No levels found"},
    {Word::search_prompt, u"输入关卡名称、作者或分区来搜索", u"輸入關卡名稱、作者或分區來搜尋",
     u"Type a title, an author or a section to search"},
    {Word::open_in, u"在 Nimbrel 中打开", u"在 Nimbrel 中開啟", u"Open in Nimbrel"},
    {Word::stats, u"数据", u"數據", u"Stats"},
    {Word::likes, u"%d 个赞", u"%d 個讚", u"%d like{s}"},
    {Word::plays, u"%d 次游玩", u"%d 次遊玩", u"%d play{s}"},
    {Word::clear_rate, u"通关率 %.1f%", u"通關率 %.1f%", u"Clear rate %.1f%"},
    {Word::best_players, u"最佳玩家", u"最佳玩家", u"Best players"},
    {Word::no_best, u"还没有记录", u"還沒有紀錄", u"No runs recorded yet"},
    {Word::player_progress, u"%.1f%", u"%.1f%", u"%.1f%"},
    {Word::not_found_title, u"找不到这个页面", u"找不到這個頁面", u"Page not found"},
    {Word::not_found_body, u"这个地址没有页面，或者它说的关卡已经不在了。", u"這個網址沒有頁面，或者它說的關卡已經不在了。",
     u"There is no page at this address, or the level it names is gone."},
    {Word::back_home, u"回到首页", u"回到首頁", u"Back to the home page"},
    {Word::previous_page, u"上一页", u"上一頁", u"Previous page"},
    {Word::next_page, u"下一页", u"下一頁", u"Next page"},
    {Word::picture_of, u"《%s》的图", u"《%s》的圖", u"Picture of “%s”"},
    {Word::languages, u"语言", u"語言", u"Language"},
};

// word_pattern() uses a Word's number as the index into WORDS, so row i must hold the Word
// numbered i. Checking this at compile time turns two swapped rows into a build error instead of a
// wrong text on a page.
constexpr bool words_in_order()
{
    for (size_t i = 0; i < std::size(WORDS); ++i) {
        if (size_t(WORDS[i].word) != i)
            return false;
    }
    return true;
}
static_assert(words_in_order(), "one row per Word, in the order of the Word");
// The order check sees only rows that exist, so this one catches rows missing at the end:
// languages is number 32 and the table has 33 rows. It works only while languages is the last
// Word; one added after it must be named here instead.
static_assert(size_t(Word::languages) + 1 == std::size(WORDS), "a row for every Word");

// The class names are shared with the HTML written by frame(), level_meta() and level_card(), so
// rename them on both sides. The raw string ends at the first closing parenthesis followed by a
// double quote, so the CSS must not contain that pair.
const char *const STYLE = R"(*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%}
body{margin:0;background:#111827;color:#e5e7eb;font-family:"Noto Sans CJK SC","Noto Sans CJK TC",sans-serif;line-height:1.5;overflow-wrap:anywhere}
a{color:#93c5fd}
header{background:#0b1220;border-bottom:1px solid #1f2937}
.bar{max-width:960px;margin:0 auto;padding:10px 16px;display:flex;flex-wrap:wrap;gap:8px 16px;align-items:center}
.brand{font-weight:bold;font-size:18px;color:#e5e7eb;text-decoration:none;white-space:nowrap}
.find{display:flex;flex:1 1 220px;gap:6px;min-width:0}
.find input{flex:1;min-width:0;padding:6px 10px;border-radius:8px;border:1px solid #374151;background:#1f2937;color:#e5e7eb;font:inherit}
.find button{padding:6px 12px;border-radius:8px;border:0;background:#2563eb;color:#fff;font:inherit;cursor:pointer}
.langs{display:flex;gap:10px;font-size:14px;white-space:nowrap}
.langs [aria-current]{color:#e5e7eb;text-decoration:none;font-weight:bold}
main{max-width:960px;margin:0 auto;padding:16px}
h1{margin:8px 0 4px;font-size:26px}h2{margin:28px 0 10px;font-size:20px;color:#93c5fd}
.sub{color:#9ca3af;margin:0}
.card{background:#1f2937;border:1px solid #374151;border-radius:12px;padding:12px 16px;margin:10px 0;overflow:hidden}
.card h3{margin:0 0 4px;font-size:17px}
.card h3 a{color:#e5e7eb;text-decoration:none}
.meta{color:#9ca3af;font-size:13px}
.meta span{white-space:nowrap}
.date{white-space:nowrap}
.pin{background:#f59e0b;color:#111827;border-radius:6px;padding:0 6px;font-size:12px;margin-left:8px;white-space:nowrap}
.body{white-space:pre-wrap;margin:6px 0 0}
.cover{float:right;width:160px;max-width:40%;height:90px;object-fit:cover;border-radius:8px;margin-left:12px;background:#0b1220}
.empty{color:#6b7280}
.picture{display:block;width:100%;max-width:640px;height:auto;aspect-ratio:16/9;object-fit:cover;border-radius:12px;background:#0b1220;margin:12px 0}
.open{display:inline-block;margin:12px 0;padding:10px 18px;border-radius:10px;background:#16a34a;color:#fff;text-decoration:none;font-weight:bold}
.stats{display:flex;flex-wrap:wrap;gap:8px 20px;padding:0;margin:0;list-style:none}
.stats li{white-space:nowrap}
.best{padding-left:24px;margin:0}
.best li{margin:2px 0}
.pages{display:flex;gap:16px;margin:16px 0}
footer{max-width:960px;margin:0 auto;padding:24px 16px;color:#6b7280;font-size:13px}
@media (max-width:480px){main,footer{padding:12px}h1{font-size:22px}.cover{width:96px;height:54px}}
)";

QString word_pattern(Word word, Lang lang)
{
    // No range check is needed for a named Word, as the assertions above tie the table to the
    // enum.
    const Row &row = WORDS[size_t(word)];
    switch (lang) {
    case Lang::zh_hant: return QString::fromUtf16(row.zh_hant);
    case Lang::en: return QString::fromUtf16(row.en);
    case Lang::zh: break;
    }
    return QString::fromUtf16(row.zh);
}

// Takes finished HTML and does not escape it, so callers escape first. The style sheet forbids
// line breaks inside a span under .meta, which keeps each fact of a level in one piece.
QString span(const QString &html)
{
    return u"<span>"_s + html + u"</span>"_s;
}

} // namespace

// Picks the separator by whether the path already has a query: "/levels/7" gets "?lang=",
// "/search?q=a" gets "&lang=". The result is a plain address, so it must still be escaped before
// it goes into an attribute.
QString WebPage::Context::link(const QString &path) const
{
    if (!chosen)
        return path;
    return path + (path.contains(u'?') ? u'&' : u'?') + u"lang="_s + QLatin1StringView(SiteTexts::query_value(lang));
}

WebPage::Context WebPage::context_of(const std::string &lang_param, const std::string &accept_language)
{
    Context c;
    // An empty or unknown tag falls through to the browser's preference. chosen then stays false,
    // so link() leaves addresses without a language.
    if (!lang_param.empty() && SiteTexts::from_tag(lang_param, &c.lang)) {
        c.chosen = true;
        return c;
    }
    c.lang = SiteTexts::from_accept_language(accept_language);
    return c;
}

// Goes through the text once, so the & of an entity just written is not escaped again: "<b"
// becomes "&lt;b". Text that was escaped before would be changed a second time, so call this
// exactly once per text. With both quote marks replaced, the result also fits inside a quoted
// attribute.
QString WebPage::escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"_s; break;
        case u'<': out += u"&lt;"_s; break;
        case u'>': out += u"&gt;"_s; break;
        case u'"': out += u"&quot;"_s; break;
        case u'\'': out += u"&#39;"_s; break;
        default: out += c;
        }
    }
    return out;
}

// Values must come in the order of the pattern's placeholders. Callers here escape the filled
// result, not the pattern, so that an author's name put in as a value is covered too.
QString WebPage::word(Word which, Lang lang, const QVariantList &values)
{
    return MessageText::fill(word_pattern(which, lang), values);
}

// UTC keeps the day independent of the server's time zone: 86399 gives 1970-01-01 and 86400 gives
// 1970-01-02.
QString WebPage::date_text(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyy-MM-dd"_s);
}

QByteArray WebPage::frame(const Context &context, const QString &title, const QString &body, const QString &here,
                          const QString &query)
{
    const Lang lang = context.lang;
    const QString site = word(Word::site_name, lang);
    QString html;
    html.reserve(body.size() + 2048);
    html += u"<!DOCTYPE html>\n<html lang=\""_s + QLatin1StringView(SiteTexts::html_tag(lang))
        + u"\"><head><meta charset=\"utf-8\">"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
          "<meta name=\"referrer\" content=\"no-referrer\"><title>"_s;
    // An empty title leaves the site's name alone; otherwise "A" becomes "A · " followed by the
    // site's name.
    html += title.isEmpty() ? escape(site) : escape(title) + u" · "_s + escape(site);
    html += u"</title><link rel=\"stylesheet\" href=\"/site.css\"></head><body>\n<header><div class=\"bar\">"_s;
    html += u"<a class=\"brand\" href=\""_s + escape(context.link(u"/"_s)) + u"\">"_s + escape(site) + u"</a>"_s;
    html += u"<form class=\"find\" action=\"/search\" method=\"get\" role=\"search\">"_s;
    // Submitting a GET form replaces the query of its action address, so a language put there
    // would be lost. The hidden field carries the choice into the search instead.
    if (context.chosen)
        html += u"<input type=\"hidden\" name=\"lang\" value=\""_s
            + QLatin1StringView(SiteTexts::query_value(lang)) + u"\">"_s;
    html += u"<input type=\"search\" name=\"q\" maxlength=\"64\" aria-label=\""_s + escape(word(Word::search_label, lang))
        + u"\" placeholder=\""_s + escape(word(Word::search_label, lang)) + u"\" value=\""_s + escape(query)
        + u"\"><button type=\"submit\">"_s + escape(word(Word::search, lang)) + u"</button></form>"_s;
    html += u"<nav class=\"langs\" aria-label=\""_s + escape(word(Word::languages, lang)) + u"\">"_s;
    // Each language is named in its own script, whatever the page's language, so readers can find
    // theirs on a page they cannot read.
    static const struct
    {
        Lang lang;
        const char16_t *label;
    } LANGS[] = {{Lang::zh, u"简体中文"}, {Lang::zh_hant, u"繁體中文"}, {Lang::en, u"English"}};
    for (const auto &l : LANGS) {
        // Built from here rather than with link(), because each entry needs its own language and
        // not the page's. If here already carried lang, the address would hold it twice.
        const QString href = here + (here.contains(u'?') ? u'&' : u'?') + u"lang="_s
            + QLatin1StringView(SiteTexts::query_value(l.lang));
        // The style sheet selects on the mere presence of aria-current, so the other links leave
        // the attribute out; a value of "false" would be styled as current too.
        html += u"<a href=\""_s + escape(href) + u"\" hreflang=\""_s + QLatin1StringView(SiteTexts::html_tag(l.lang))
            + u"\""_s + (l.lang == lang ? u" aria-current=\"true\""_s : QString()) + u">"_s
            + QString::fromUtf16(l.label) + u"</a>"_s;
    }
    html += u"</nav></div></header>\n<main>\n"_s + body + u"</main>\n<footer>Nimbrel</footer></body></html>\n"_s;
    // The bytes must match the charset declared in the head.
    return html.toUtf8();
}

QString WebPage::level_meta(const LevelRecord &l, const Context &context)
{
    const Lang lang = context.lang;
    // Collected in a list first, so that a fact left out below leaves no stray separator behind.
    QStringList parts;
    parts.append(span(u"#"_s + QString::number(l.id)));
    parts.append(span(escape(word(Word::by, lang, {SiteTexts::author(l.author, lang)}))));
    // A difficulty of 0 or less is not shown at all, whereas a price of 0 or less is shown as the
    // word for free.
    if (l.difficulty > 0)
        parts.append(span(escape(word(Word::difficulty, lang, {l.difficulty}))));
    if (!l.version_tag.isEmpty())
        parts.append(span(escape(SiteTexts::seeded(l.version_tag, l.author, lang))));
    parts.append(span(escape(l.price > 0 ? word(Word::points, lang, {l.price}) : word(Word::free, lang))));
    parts.append(span(escape(word(Word::downloads, lang, {l.downloads}))));
    // Needs no escaping, as date_text() yields only digits and hyphens.
    parts.append(u"<span class=\"date\">"_s + date_text(l.created_at) + u"</span>"_s);
    // The break falls after a dot, never before one.
    return parts.join(u"\u00a0· "_s);
}

QString WebPage::level_card(const LevelRecord &l, const Context &context)
{
    const Lang lang = context.lang;
    // Escaped once here because it is used in two links below.
    const QString href = escape(context.link(u"/levels/%1"_s.arg(l.id)));
    const QString title = SiteTexts::seeded(l.title, l.author, lang);
    QString html = u"<div class=\"card\">"_s;
    // The arg() call binds to the last literal only, not to the whole sum, so a percent sign in
    // href cannot be taken for a placeholder. The alt text is empty because the title beside the
    // picture links to the same page.
    html += u"<a href=\""_s + href + u"\"><img class=\"cover\" alt=\"\" loading=\"lazy\" src=\"/levels/%1/picture\"></a>"_s.arg(l.id);
    html += u"<h3><a href=\""_s + href + u"\">"_s + escape(title) + u"</a></h3><div class=\"meta\">"_s
        + level_meta(l, context) + u"</div>"_s;
    // Trimming first means a description of nothing but spaces makes no empty paragraph. Line
    // breaks inside the text survive, since .body is styled with pre-wrap.
    const QString description = SiteTexts::seeded(l.description, l.author, lang).trimmed();
    if (!description.isEmpty())
        html += u"<p class=\"body\">"_s + escape(description) + u"</p>"_s;
    html += u"</div>\n"_s;
    return html;
}

// The requested address goes only to frame(), which escapes it in the language links; it is not
// repeated in the body. The result is just the page, so the HTTP status is up to the caller.
QByteArray WebPage::not_found(const Context &context, const QString &here)
{
    const Lang lang = context.lang;
    const QString title = word(Word::not_found_title, lang);
    const QString body = u"<h1>"_s + escape(title) + u"</h1>\n<p>"_s + escape(word(Word::not_found_body, lang))
        + u"</p>\n<p><a href=\""_s + escape(context.link(u"/"_s)) + u"\">"_s + escape(word(Word::back_home, lang))
        + u"</a></p>\n"_s;
    return frame(context, title, body, here);
}

// The same bytes for every language; frame() links to them as /site.css.
QByteArray WebPage::style_sheet()
{
    return QByteArray(STYLE);
}
