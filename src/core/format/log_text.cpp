/*
 * Makes outside text fit for one log line. escaped walks the UTF-16 units, copies surrogate pairs
 * whole, doubles backslashes and asks is_unsafe about each unit that remains.
 */
#include "log_text.h"

#include <QStringView>

bool LogText::is_unsafe(char32_t c)
{
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
        return true;
    switch (c) {
    case 0x061c: // Arabic letter mark
    case 0x200e: // left-to-right mark
    case 0x200f: // right-to-left mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        break;
    }
    if (c >= 0x202a && c <= 0x202e) // embeddings and overrides
        return true;
    if (c >= 0x2066 && c <= 0x2069) // isolates
        return true;
    return c >= 0xd800 && c <= 0xdfff; // only a lone surrogate gets this far
}

QString LogText::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // Must come before the is_unsafe test, which would take each half of a valid pair for a
        // lone surrogate and escape it.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        if (c == u'\\') {
            out.append(u"\\\\");
            continue;
        }
        if (is_unsafe(c.unicode())) {
            out.append(u"\\u");
            out.append(QString::number(c.unicode(), 16).rightJustified(4, u'0'));
            continue;
        }
        out.append(c);
    }
    return out;
}
