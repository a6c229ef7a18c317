/*
 * Fetches the site's notices and turns the reply into bounded maps that a view can show as cards.
 * load() sets the busy flag and the status, and the reply then goes through _fill, which replaces
 * the old notices with new ones, an empty mark or an error. Texts are stored untranslated and
 * translated when read, so a language change needs no new request.
 */
#include "notice_board.h"

#include "look/i18n.h"
#include "net/ove_api.h"
#include "format/app_version.h"

using namespace Qt::StringLiterals;

NoticeBoard::NoticeBoard(const OveApi &api, QObject *parent)
    : QObject(parent), _api(api)
{
    _lang_listener = I18n::add_lang_listener([this](const QString &) {
        emit status_changed();
        emit notices_changed();
    });
}

NoticeBoard::~NoticeBoard()
{
    // The listener captures this object, so it has to be removed here, or the next language change
    // would call into a destroyed board.
    I18n::remove_lang_listener(_lang_listener);
}

QVariantList NoticeBoard::notices() const
{
    QVariantList out;
    out.reserve(_notices.size());
    for (const QVariant &v : _notices) {
        QVariantMap n = v.toMap();
        // The placeholder is for a record with no title key; a title that came as an empty string
        // stays empty.
        if (!n.value(u"has_title"_s).toBool())
            n.insert(u"title"_s, I18n::t(u"未命名"_s));
        out.append(n);
    }
    return out;
}

QString NoticeBoard::status() const
{
    QString out;
    for (const Phrase &p : _status)
        out += p.text();
    return out;
}

QString NoticeBoard::status_source() const
{
    QString out;
    for (const Phrase &p : _status)
        out += p.source_text();
    return out;
}

void NoticeBoard::_set_status(const QList<Phrase> &parts)
{
    _status = parts;
    emit status_changed();
}

void NoticeBoard::load()
{
    if (_busy)
        return;
    _busy = true;
    emit busy_changed();
    _set_status({Phrase(u"正在从 "_s + _api.site().host() + u" 获取…"_s)});
    _api.notices(this, [this](const QVariantMap &result) {
        // Cleared before _fill, so a handler of the signals that follow can already start another
        // load.
        _busy = false;
        emit busy_changed();
        _fill(result);
    });
}

void NoticeBoard::_fill(const QVariantMap &result)
{
    _notices.clear();
    _empty = false;
    if (!result.value(u"ok"_s).toBool()) {
        const QString error = result.value(u"error"_s).toString();
        emit notices_changed();
        _set_status({Phrase(u"获取失败："_s), error.isEmpty() ? Phrase(u"网络异常，检查一下网络"_s) : Phrase::of_reply(result)});
        return;
    }
    const QVariantList list = result.value(u"notices"_s).toList();
    if (list.isEmpty()) {
        // Set before notices_changed, because empty_visible is announced by that same signal.
        _empty = true;
        emit notices_changed();
        _set_status({Phrase(u"暂时没有公告"_s)});
        return;
    }
    for (const QVariant &entry : list) {
        if (_notices.size() >= MAX_NOTICES)
            break;
        // An entry that is not an object is skipped and takes no place under the limit.
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap n = entry.toMap();
        const QString author = n.contains(u"author"_s) ? n.value(u"author"_s).toString().left(MAX_TITLE) : u"?"_s;
        _notices.append(QVariantMap{
            {u"title"_s, n.value(u"title"_s).toString().left(MAX_TITLE)},
            {u"has_title"_s, n.contains(u"title"_s)},
            {u"pinned"_s, n.value(u"pinned"_s).toBool()},
            {u"meta"_s, author + u" · "_s + n.value(u"createdAt"_s).toString().left(MAX_TITLE)},
            {u"body"_s, n.value(u"body"_s).toString().left(MAX_BODY)},
        });
    }
    emit notices_changed();
    _set_status({Phrase(u"共 %d 条公告 · 来自 "_s + _api.site().host() + u" · 当前版本 %s"_s,
                        {qsizetype(list.size()), AppVersion::TEXT})});
}
