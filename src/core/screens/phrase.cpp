/*
 * Keeps a message as a key and its arguments, so that translation happens at each reading and not
 * when the message is made. The two factories bring finished wording and site replies into that
 * form.
 */
#include "phrase.h"

#include "format/message_text.h"
#include "format/site_messages.h"
#include "look/i18n.h"

#include <QJsonObject>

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
        // At least one character must remain between head and tail, so "网络异常 ()" is passed over
        // and the length taken below stays positive.
        if (text.size() <= head.size() + tail.size() || !text.startsWith(head) || !text.endsWith(tail))
            continue;
        bool whole = false;
        const qlonglong number = QStringView(text).mid(head.size(), text.size() - head.size() - tail.size())
                                     .toLongLong(&whole);
        // "网络异常 (404)" gives the key "网络异常 (%d)" with 404; "网络异常 (abc)" fails here and ends up as
        // its own key.
        if (whole)
            return Phrase(key, {number});
    }
    return Phrase(text);
}

Phrase Phrase::of_reply(const QVariantMap &result, const QString &fallback)
{
    if (const SiteMessages::Entry *entry = SiteMessages::find(result.value(u"reason"_s).toString())) {
        const QJsonObject values = QJsonObject::fromVariantMap(result.value(u"values"_s).toMap());
        return Phrase(QString::fromUtf16(entry->zh), SiteMessages::values_of(*entry, values));
    }
    // Reached only when the reason has no entry; a non-empty "error" wins over "message", and a
    // missing field reads as empty.
    for (const QString &field : {u"error"_s, u"message"_s}) {
        const QString text = result.value(field).toString();
        if (!text.isEmpty())
            return of_message(text);
    }
    return Phrase(fallback);
}

QString Phrase::fill(const QString &pattern, const QVariantList &args)
{
    return MessageText::fill(pattern, args);
}
