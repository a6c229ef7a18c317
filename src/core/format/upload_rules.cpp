/*
 * Checks the fields of an upload form against a set of limits, and merges those limits with the
 * ones a site publishes as JSON. published() writes the same keys that stricter() reads, so a
 * limit added to one has to be added to the other. The title, description and tag checks trim
 * first, then measure, then look at the characters, so a text with both problems is reported for
 * its length. The functions keep no state between calls.
 */
#include "upload_rules.h"

#include "text_rules.h"

#include <QJsonValue>

#include <algorithm>

namespace {

/// `value` tightened to what `site` published under `key`, when that is a
/// positive whole number below it.
template <typename T>
T tighter(T value, const QJsonObject &site, QLatin1StringView key)
{
    const QJsonValue v = site.value(key);
    if (!v.isDouble())
        return value;
    const double d = v.toDouble();
    // Written as a negation so that NaN is turned away too. Since d ends up below value, the cast
    // cannot overflow T; it drops a fraction, so 79.5 against 80 gives 79.
    if (!(d >= 1) || d >= double(value))
        return value;
    return T(d);
}

bool ascii_whole(const QString &text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        i = 1;
    // Catches both the empty text and a sign standing alone.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return false;
    }
    return true;
}

} // namespace

QJsonObject UploadLimits::published() const
{
    return QJsonObject{
        {UploadRules::PUBLISHED_MAX_PACKAGE, max_package_bytes}, {UploadRules::PUBLISHED_MAX_COVER, max_cover_bytes},
        {UploadRules::PUBLISHED_TITLE_MIN, title_min},           {UploadRules::PUBLISHED_TITLE_MAX, title_max},
        {UploadRules::PUBLISHED_DESCRIPTION_MAX, description_max}, {UploadRules::PUBLISHED_PRICE_MAX, price_max},
    };
}

UploadLimits UploadLimits::stricter(const QJsonObject &site) const
{
    UploadLimits out = *this;
    out.title_max = tighter(title_max, site, UploadRules::PUBLISHED_TITLE_MAX);
    out.description_max = tighter(description_max, site, UploadRules::PUBLISHED_DESCRIPTION_MAX);
    out.price_max = tighter(price_max, site, UploadRules::PUBLISHED_PRICE_MAX);
    out.max_package_bytes = tighter(max_package_bytes, site, UploadRules::PUBLISHED_MAX_PACKAGE);
    out.max_cover_bytes = tighter(max_cover_bytes, site, UploadRules::PUBLISHED_MAX_COVER);
    // A minimum is stricter when it is larger.
    const QJsonValue min = site.value(UploadRules::PUBLISHED_TITLE_MIN);
    // Compared with the maximum already tightened above, so this step has to come after it: with a
    // published maximum of 40, a minimum of 50 is ignored.
    if (min.isDouble() && min.toDouble() > title_min && min.toDouble() <= out.title_max)
        out.title_min = int(min.toDouble());
    return out;
}

UploadRules::Problem UploadRules::check_title(const QString &title, const Limits &limits)
{
    const QString t = title.trimmed();
    const qsizetype n = TextRules::char_count(t);
    if (n < limits.title_min || n > limits.title_max)
        return Problem::title_length;
    return TextRules::is_clean(t) ? Problem::none : Problem::title_characters;
}

UploadRules::Problem UploadRules::check_description(const QString &description, const Limits &limits)
{
    const QString d = description.trimmed();
    // There is no lower bound, so an empty description passes.
    if (TextRules::char_count(d) > limits.description_max)
        return Problem::description_length;
    return TextRules::is_clean(d, true) ? Problem::none : Problem::description_characters;
}

UploadRules::Problem UploadRules::check_tag(const QString &tag)
{
    const QString t = tag.trimmed();
    if (TextRules::char_count(t) > TAG_MAX)
        return Problem::tag_length;
    return TextRules::is_clean(t) ? Problem::none : Problem::tag_characters;
}

UploadRules::Problem UploadRules::check_price(const QString &text, int *price, const Limits &limits)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Problem::price_missing;
    if (!ascii_whole(t))
        return Problem::price_not_whole;
    bool fits = false;
    // The text may be signed and of any length here, so "-5" converts and is then reported as out
    // of range.
    const qlonglong value = t.toLongLong(&fits);
    // Too many digits for a number is out of range, not "no whole number".
    if (!fits || value < PRICE_MIN || value > limits.price_max)
        return Problem::price_range;
    // The caller's value is left untouched on every problem, and a null pointer asks for the
    // verdict alone.
    if (price)
        *price = int(value);
    return Problem::none;
}

QString UploadRules::cover_type(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("image/png");
    // Other formats also start with RIFF, so the four bytes at offset 8 decide; the size field
    // between them is skipped.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return {};
}
