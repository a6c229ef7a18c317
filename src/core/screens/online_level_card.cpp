#include "online_level_card.h"

#include "look/i18n.h"
#include "screens/project.h"

using namespace Qt::StringLiterals;

namespace {

// A field of a stranger's record as one line of bounded length.
QString one_line(const QVariant &value, int max_chars)
{
    QString text = value.toString();
    if (text.size() > max_chars)
        text.truncate(max_chars);
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    return text;
}

} // namespace

OnlineLevelCard::OnlineLevelCard(const QVariantMap &level, bool downloaded, QObject *parent)
    : QObject(parent)
    , _level(level)
{
    _id = level.value(u"id"_s).toLongLong();
    _title = one_line(level.value(u"title"_s), MAX_TITLE);
    _author = level.contains(u"author"_s) ? one_line(level.value(u"author"_s), MAX_AUTHOR) : u"?"_s;
    _difficulty = level.value(u"difficulty"_s).toDouble();
    _version = one_line(level.value(u"version"_s), MAX_VERSION);
    _size = qMax<qint64>(0, level.value(u"size"_s).toLongLong());
    _downloads = qMax<qint64>(0, level.value(u"downloads"_s).toLongLong());
    _desc = level.value(u"desc"_s).toString().left(MAX_DESC).trimmed();
    _price = level.value(u"price"_s).toLongLong();
    _owned = level.value(u"owned"_s).toBool();
    _show_collect = _owned;

    if (downloaded) {
        _action = Phrase(u"已下载"_s);
        _action_kind = u"ghost"_s;
        _action_enabled = false;
    } else if (_owned) {
        _action = Phrase(u"下载"_s);
        _action_kind = u"primary"_s;
    } else {
        _action = Phrase(u"解锁 %d 积分"_s, {_price});
        _action_kind = u"gold"_s;
    }
}

QString OnlineLevelCard::title() const
{
    return _title.isEmpty() ? I18n::t(u"未命名"_s) : _title;
}

QString OnlineLevelCard::facts() const
{
    QStringList parts{u"by "_s + _author};
    if (_difficulty > 0)
        parts.append(Phrase(u"难度 %.1f"_s, {_difficulty}).text());
    if (!_version.isEmpty())
        parts.append(_version);
    parts.append(Project::size_text(_size));
    parts.append(Phrase(u"%d 次下载"_s, {_downloads}).text());
    return parts.join(u"  ·  "_s);
}

QString OnlineLevelCard::action_text() const
{
    // The table's "下载" is the origin mark of a level card ("Downloaded");
    // on this button it is the verb.
    if (_action.key() == u"下载"_s && I18n::lang() == u"en"_s)
        return u"Download"_s;
    return _action.text();
}

void OnlineLevelCard::set_owned(const QString &caption)
{
    _owned = true;
    _level.insert(u"owned"_s, true);
    _action = Phrase(caption.isEmpty() ? u"下载"_s : caption);
    _action_kind = u"primary"_s;
    _action_enabled = true;
    emit action_changed();
}

void OnlineLevelCard::retranslate()
{
    emit texts_changed();
    emit action_changed();
}
