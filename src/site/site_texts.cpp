/*
 * Works out which of three languages a request wants and turns the site's own stored texts into
 * it. A header or tag is first brought to lower case with hyphens, then matched to simplified
 * Chinese, traditional Chinese or English. Simplified Chinese is both the stored form and the
 * answer when nothing else fits. Translation is a lookup by the whole stored text and its author,
 * so users' words pass through unchanged. The chosen language is kept per thread: set_current()
 * has to run on the thread that later asks current().
 */
#include "site_texts.h"

#include "site_seed.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Each thread has its own value, which starts as zh and stays until that thread sets another, so a
// thread that serves several requests must set it for each.
thread_local SiteTexts::Lang t_current = SiteTexts::Lang::zh;

// One text in all three languages. The zh field doubles as the lookup key in seeded(), so it must
// match the stored text character for character.
struct Seeded
{
    const char16_t *zh;
    const char16_t *zh_hant;
    const char16_t *en;
};

// What SiteSeed stores, as it stores it, with its translations.
const Seeded SEEDED[] = {
    {u"新手教程：第一段路", u"新手教學：第一段路", u"Tutorial: the first stretch"},
    {u"五条道的宽路，偶尔有箱子挡路。左右移动绕开它们，熟悉一下手感。",
     u"五條道的寬路，偶爾有箱子擋路。左右移動繞開它們，熟悉一下手感。",
     u"A wide road of five lanes with the odd box in the way. Steer left and right around them to get the feel."},
    {u"跳板练习", u"跳板練習", u"Jump board practice"},
    {u"三条道的窄路，每隔一段有一排跳板，把球送过前面的空隙。",
     u"三條道的窄路，每隔一段有一排跳板，把球送過前面的空隙。",
     u"A narrow road of three lanes; every so often a row of jump boards throws the ball over the gap ahead."},
    {u"悬崖小径", u"懸崖小徑", u"Cliff path"},
    {u"弯弯曲曲的单行道，走过的地板会掉下去，中途还会加速。", u"彎彎曲曲的單行道，走過的地板會掉下去，中途還會加速。",
     u"A winding single track whose floor falls away behind you, and it speeds up half-way."},
    {u"入门", u"入門", u"Beginner"},
    {u"进阶", u"進階", u"Advanced"},
    {u"欢迎来到 Nimbrel 关卡社区", u"歡迎來到 Nimbrel 關卡社群", u"Welcome to the Nimbrel level community"},
    {u"在编辑器里做好的关卡，可以在卡片菜单里选「上线到网站」分享给大家；"
     u"在「在线关卡」里登录后可以搜索、解锁和下载别人的关卡。每天签到可以领积分，"
     u"连续签到领得更多。先试试下面几个示例关卡吧！",
     u"在編輯器裡做好的關卡，可以在卡片選單裡選「上線到網站」分享給大家；"
     u"在「線上關卡」裡登入後可以搜尋、解鎖和下載別人的關卡。每天簽到可以領積分，"
     u"連續簽到領得更多。先試試下面幾個範例關卡吧！",
     u"Share a level you made in the editor with \"Publish to site\" in its card's menu; sign in under "
     u"\"Online\" to search, unlock and download other people's levels. Check in every day for points, "
     u"and more for a streak. Try the example levels below first!"},
};

// Gives the stored Chinese for zh and for a value outside the enum, so the result is never null.
const char16_t *pick(const Seeded &s, SiteTexts::Lang lang)
{
    switch (lang) {
    case SiteTexts::Lang::zh_hant: return s.zh_hant;
    case SiteTexts::Lang::en: return s.en;
    case SiteTexts::Lang::zh: break;
    }
    return s.zh;
}

// Makes differently spelled tags comparable: " zh_Hant" becomes "zh-hant".
QByteArray lower_tag(QByteArray tag)
{
    tag = tag.trimmed().toLower();
    tag.replace('_', '-');
    return tag;
}

/// Our language for one language tag, if we speak it.
bool lang_of_tag(const QByteArray &raw, SiteTexts::Lang *lang)
{
    const QByteArray tag = lower_tag(raw);
    if (tag == "en" || tag.startsWith("en-")) {
        *lang = SiteTexts::Lang::en;
        return true;
    }
    if (tag != "zh" && !tag.startsWith("zh-"))
        return false;
    // Split into whole subtags, so a region counts wherever it stands. "zh-hant-hk" is
    // traditional, while "zh-hans-hk" is simplified because an explicit "hans" overrules the
    // region.
    const QList<QByteArray> parts = tag.split('-');
    const bool traditional = parts.contains("hant") || parts.contains("tw") || parts.contains("hk")
        || parts.contains("mo");
    *lang = traditional && !parts.contains("hans") ? SiteTexts::Lang::zh_hant : SiteTexts::Lang::zh;
    return true;
}

} // namespace

SiteTexts::Lang SiteTexts::from_accept_language(const std::string &header)
{
    // A header is a handful of tags; anything longer is no browser's.
    if (header.size() > 512)
        return Lang::zh;
    Lang best = Lang::zh;
    // Starting at 0 with a strict comparison below means a tag with q=0 can never be chosen.
    double best_weight = 0;
    // For "fr, en;q=0.8, zh-TW;q=0.9" the fr tag has weight 1 but is not spoken, en is taken at
    // 0.8, and zh-TW replaces it at 0.9.
    for (const QByteArray &item : QByteArray::fromStdString(header).split(',')) {
        const QList<QByteArray> fields = item.split(';');
        double weight = 1;
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const QByteArray f = fields.at(i).trimmed();
            if (f.startsWith("q=")) {
                bool ok = false;
                weight = f.mid(2).toDouble(&ok);
                // An unreadable or out-of-range weight drops this tag only; the others still
                // compete.
                if (!ok || weight < 0 || weight > 1)
                    weight = 0;
            }
        }
        Lang lang = Lang::zh;
        // The first of the highest weight wins, as the header orders them.
        if (weight > best_weight && lang_of_tag(fields.at(0), &lang)) {
            best = lang;
            best_weight = weight;
        }
    }
    return best;
}

bool SiteTexts::from_tag(const std::string &tag, Lang *lang)
{
    if (tag.size() > 32)
        return false;
    if (lower_tag(QByteArray::fromStdString(tag)) == "zh-hant") {
        *lang = Lang::zh_hant;
        return true;
    }
    return lang_of_tag(QByteArray::fromStdString(tag), lang);
}

const char *SiteTexts::html_tag(Lang lang)
{
    switch (lang) {
    case Lang::zh_hant: return "zh-TW";
    case Lang::en: return "en";
    case Lang::zh: break;
    }
    return "zh-CN";
}

const char *SiteTexts::query_value(Lang lang)
{
    // These values survive the way back through from_tag(), which reads the underscore of
    // "zh_hant" as a hyphen.
    switch (lang) {
    case Lang::zh_hant: return "zh_hant";
    case Lang::en: return "en";
    case Lang::zh: break;
    }
    return "zh";
}

QString SiteTexts::seeded(const QString &text, const QString &author, Lang lang)
{
    // The author is compared as stored, so pass the name from the database here, not one already
    // put through author().
    if (lang == Lang::zh || author != SiteSeed::AUTHOR)
        return text;
    const auto it = std::find_if(std::begin(SEEDED), std::end(SEEDED),
                                 [&text](const Seeded &s) { return QStringView(s.zh) == text; });
    return it == std::end(SEEDED) ? text : QString::fromUtf16(pick(*it, lang));
}

QString SiteTexts::author(const QString &name, Lang lang)
{
    if (name != SiteSeed::AUTHOR)
        return name;
    switch (lang) {
    case Lang::zh_hant: return u"Nimbrel官方"_s;
    case Lang::en: return u"Nimbrel Official"_s;
    case Lang::zh: break;
    }
    return name;
}

SiteTexts::Lang SiteTexts::current()
{
    return t_current;
}

void SiteTexts::set_current(Lang lang)
{
    t_current = lang;
}
