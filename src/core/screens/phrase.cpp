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

namespace {

// The program's own numbered messages, as the network layer words them.
const QStringList NUMBERED_MESSAGES{u"网络异常 (%d)"_s, u"请求创建失败 (%d)"_s};

} // namespace

Phrase Phrase::of_message(const QString &text)
{
    for (const QString &key : NUMBERED_MESSAGES) {
        const qsizetype at = key.indexOf(u"%d"_s);
        const QStringView head = QStringView(key).left(at);
        const QStringView tail = QStringView(key).mid(at + 2);
        if (text.size() <= head.size() + tail.size() || !text.startsWith(head) || !text.endsWith(tail))
            continue;
        bool whole = false;
        const qlonglong number = QStringView(text).mid(head.size(), text.size() - head.size() - tail.size())
                                     .toLongLong(&whole);
        if (whole)
            return Phrase(key, {number});
    }
    return Phrase(text);
}

QString Phrase::fill(const QString &pattern, const QVariantList &args)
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
        if (c == u'{' && QStringView(pattern).mid(i).startsWith(u"{s}"_s)) {
            if (last_whole != 1)
                out.append(u's');
            i += 2;
            continue;
        }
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
            out.append(c);
        }
    }
    return out;
}
