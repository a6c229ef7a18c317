#include "text_rules.h"

#include "log_text.h"

#include <QList>
#include <QStringView>

namespace {

bool is_joiner(char32_t c)
{
    return c == 0x200c || c == 0x200d;
}

bool is_invisible(char32_t c)
{
    switch (c) {
    case 0x00ad: // soft hyphen
    case 0x180e: // Mongolian vowel separator
    case 0x200b: // zero-width space
    case 0xfeff: // byte order mark, zero-width no-break space
        return true;
    default:
        break;
    }
    return c >= 0x2060 && c <= 0x2064; // word joiner, invisible operators
}

/// Something a joiner may stand beside: not a space, not another joiner.
bool is_joinable(char32_t c)
{
    return !QChar::isSpace(c) && !is_joiner(c);
}

/// A character that joiners change the look of: emoji (with their
/// variation selector and skin tones) and the letters of the scripts that
/// join or conjoin.
bool joins(char32_t c)
{
    if (c == 0xfe0f || (c >= 0x1f3fb && c <= 0x1f3ff) || (c >= 0x1f000 && c <= 0x1faff) || (c >= 0x2600 && c <= 0x27bf))
        return true;
    switch (QChar::script(c)) {
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Nko:
    case QChar::Script_Mongolian:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer: return true;
    default: return false;
    }
}

/// The text with unsafe characters dropped; `keep_breaks` lets the
/// multi-line characters through.
QList<uint> kept_points(const QString &text, bool keep_breaks)
{
    QList<uint> kept;
    kept.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        uint p = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            p = QChar::surrogateToUcs4(c, text.at(++i));
        // A lone surrogate stays a surrogate here, and is unsafe.
        if (keep_breaks && (p == '\n' || p == '\r' || p == '\t'))
            kept.append(p);
        else if (!TextRules::is_unsafe(char32_t(p)))
            kept.append(p);
    }
    // A joiner is kept where it joins: between two visible characters, one
    // of which is an emoji or a letter of a script that shapes its letters
    // by joining. Elsewhere (at an end, beside a space, between two Latin or
    // Chinese letters) it only hides a difference.
    QList<uint> out;
    out.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const uint p = kept.at(i);
        if (is_joiner(char32_t(p))) {
            const bool before = !out.isEmpty() && is_joinable(char32_t(out.last()));
            const bool after = i + 1 < kept.size() && is_joinable(char32_t(kept.at(i + 1)));
            const bool wanted = (!out.isEmpty() && joins(char32_t(out.last())))
                || (i + 1 < kept.size() && joins(char32_t(kept.at(i + 1))));
            if (!before || !after || !wanted)
                continue;
        }
        out.append(p);
    }
    return out;
}

QString from_points(const QList<uint> &points)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}

} // namespace

bool TextRules::is_unsafe(char32_t c)
{
    return LogText::is_unsafe(c) || is_invisible(c);
}

QString TextRules::without_unsafe(const QString &text)
{
    // Removed before the composition: a mark between a letter and its
    // accent would otherwise keep the two apart.
    return from_points(kept_points(text, false)).normalized(QString::NormalizationForm_C);
}

bool TextRules::is_clean(const QString &text, bool multiline)
{
    return from_points(kept_points(text, multiline)) == text;
}

qsizetype TextRules::char_count(const QString &text)
{
    return QStringView(text).toUcs4().size();
}
