/*
 * Fills a pattern in one pass from left to right, so a placeholder inside an inserted value is not
 * filled in turn.
 */
#include "message_text.h"

using namespace Qt::StringLiterals;

QString MessageText::fill(const QString &pattern, const QVariantList &args)
{
    // Without values the text is no pattern: a stranger's text stays as it is.
    if (args.isEmpty())
        return pattern;
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype next = 0;
    qlonglong last_whole = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // With "%d download{s}", 1 gives "1 download" and 3 gives "3 downloads". Before any whole
        // number last_whole is 0, so the "s" is written.
        if (c == u'{' && QStringView(pattern).mid(i).startsWith(u"{s}"_s)) {
            if (last_whole != 1)
                out.append(u's');
            i += 2;
            continue;
        }
        // Once the values run out, later placeholders stay in the text as written.
        if (c != u'%' || next >= args.size()) {
            out.append(c);
            continue;
        }
        const QStringView rest = QStringView(pattern).mid(i + 1);
        if (rest.startsWith(u"d"_s)) {
            last_whole = args.at(next++).toLongLong();
            out.append(QString::number(last_whole));
            i += 1;
        } else if (rest.startsWith(u"s"_s)) {
            out.append(args.at(next++).toString());
            i += 1;
        } else if (rest.startsWith(u".1f"_s)) {
            out.append(QString::asprintf("%.1f", args.at(next++).toDouble()));
            i += 3;
        } else {
            // An unknown placeholder keeps its "%" and uses up no value.
            out.append(c);
        }
    }
    return out;
}
