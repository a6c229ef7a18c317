/*
 * Converts between an address and a level id; parse takes back what of() writes for ids 1..MAX_ID.
 */
#include "net/level_link.h"

std::optional<qint64> LevelLink::parse(QStringView text)
{
    if (text.size() > MAX_CHARS || !text.startsWith(PREFIX))
        return std::nullopt;
    QStringView digits = text.mid(PREFIX.size());
    if (digits.endsWith(u'/'))
        digits.chop(1);
    if (digits.isEmpty() || digits.front() == u'0')
        return std::nullopt;
    qint64 id = 0;
    for (const QChar c : digits) {
        // QChar::isDigit would take other scripts' digits too.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        id = id * 10 + (c.unicode() - u'0');
        // Checked after each digit, so id * 10 + 9 stays below 2^57 and cannot overflow.
        if (id > MAX_ID)
            return std::nullopt;
    }
    return id;
}

QString LevelLink::of(qint64 id)
{
    return PREFIX.toString() + QString::number(id);
}
