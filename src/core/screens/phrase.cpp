#include "phrase.h"

#include "look/i18n.h"

using namespace Qt::StringLiterals;

QString Phrase::text() const
{
    return fill(I18n::t(_key), _args);
}

QString Phrase::source_text() const
{
    return fill(_key, _args);
}

QString Phrase::fill(const QString &pattern, const QVariantList &args)
{
    if (args.isEmpty())
        return pattern;
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != u'%' || next >= args.size()) {
            out.append(c);
            continue;
        }
        const QStringView rest = QStringView(pattern).mid(i + 1);
        if (rest.startsWith(u"d"_s)) {
            out.append(QString::number(args.at(next++).toLongLong()));
            i += 1;
        } else if (rest.startsWith(u"s"_s)) {
            out.append(args.at(next++).toString());
            i += 1;
        } else if (rest.startsWith(u".1f"_s)) {
            out.append(QString::asprintf("%.1f", args.at(next++).toDouble()));
            i += 3;
        } else {
            out.append(c);
        }
    }
    return out;
}
