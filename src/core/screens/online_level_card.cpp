/*
 * Turns one level record from the site into the texts and button state of a card. The constructor
 * reads and bounds the fields once; the getters build translated texts from them at each call.
 * Later changes come through set_liked, set_owned and set_downloaded, which alter the stored state
 * and emit the signal of the properties concerned.
 */
#include "online_level_card.h"

#include "format/level_fields.h"
#include "look/i18n.h"
#include "screens/project.h"

using namespace Qt::StringLiterals;

namespace {

// A field of a stranger's record as one line of bounded length.
QString one_line(const QVariant &value, int max_chars)
{
    // Cut first, so the replacing works on a bounded text. Line breaks are swapped one for one,
    // which keeps the length: "a\r\nb" becomes "a", two spaces and "b".
    QString text = value.toString();
    if (text.size() > max_chars)
        text.truncate(max_chars);
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    return text;
}

} // namespace

// The delegated constructor has run before this body, so _id is already read from the record. With
// id 42 the address ends in /levels/42/picture; without a positive id it stays empty.
OnlineLevelCard::OnlineLevelCard(const QVariantMap &level, bool downloaded, const QString &site_url,
                                 QObject *parent)
    : OnlineLevelCard(level, downloaded, parent)
{
    // The site's own picture address for this id, whatever the record says;
    // the record only tells whether there is a cover to prefer.
    if (_id > 0 && !site_url.isEmpty())
        _picture_url = site_url + u"/levels/%1/picture"_s.arg(_id);
}

OnlineLevelCard::OnlineLevelCard(const QVariantMap &level, bool downloaded, QObject *parent)
    : QObject(parent)
    , _level(level)
{
    _id = level.value(LevelFields::ID).toLongLong();
    _title = one_line(level.value(LevelFields::TITLE), MAX_TITLE);
    _author = level.contains(LevelFields::AUTHOR) ? one_line(level.value(LevelFields::AUTHOR), MAX_AUTHOR) : u"?"_s;
    _difficulty = level.value(LevelFields::DIFFICULTY).toDouble();
    _version = one_line(level.value(LevelFields::VERSION), MAX_VERSION);
    _size = qMax<qint64>(0, level.value(LevelFields::SIZE).toLongLong());
    _downloads = qMax<qint64>(0, level.value(LevelFields::DOWNLOADS).toLongLong());
    _desc = level.value(LevelFields::DESCRIPTION).toString().left(MAX_DESC).trimmed();
    _price = level.value(LevelFields::PRICE).toLongLong();
    _owned = level.value(LevelFields::OWNED).toBool();
    // Taken once from the listing: set_owned leaves it alone, in keeping with the property being
    // CONSTANT.
    _show_collect = _owned;
    // Only a true boolean: a stranger's "yes" or 1 is no mark of a replay.
    const QVariant verified = level.value(LevelFields::VERIFIED);
    _verified = verified.typeId() == QMetaType::Bool && verified.toBool();
    _likes = qMax<qint64>(0, level.value(LevelFields::LIKES).toLongLong());
    _plays = qMax<qint64>(0, level.value(LevelFields::PLAYS).toLongLong());
    // Needs _plays to be read first. Bounding clears by plays keeps the rate at 100% or less: 15
    // clears of 12 plays count as 12.
    _clears = qBound<qint64>(0, level.value(LevelFields::CLEARS).toLongLong(), _plays);
    _liked = level.value(LevelFields::LIKED).toBool();

    // Being downloaded comes before ownership, so a level already on this machine offers no second
    // download or unlock.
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

QString OnlineLevelCard::verified_text() const
{
    return I18n::t(u"已验证"_s);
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

// The rate is rounded to a whole percent: 3 clears of 12 plays give 100 * 3 / 12 = 25%. With no
// plays the part is left out, which also avoids a division by zero.
QString OnlineLevelCard::stats() const
{
    QStringList parts{u"♥ %1"_s.arg(_likes), Phrase(u"%d 次游玩"_s, {_plays}).text()};
    // A rate of nobody's runs says nothing.
    if (_plays > 0)
        parts.append(Phrase(u"通关率 %s"_s, {u"%1%"_s.arg(qRound64(100.0 * double(_clears) / double(_plays)))}).text());
    return parts.join(u"  ·  "_s);
}

QString OnlineLevelCard::picture_name() const
{
    return I18n::t(u"关卡封面"_s);
}

QString OnlineLevelCard::like_text() const
{
    return I18n::t(_liked ? u"已点赞"_s : u"点赞"_s);
}

void OnlineLevelCard::set_liked(bool liked, qint64 likes)
{
    _liked = liked;
    _likes = qMax<qint64>(0, likes);
    emit stats_changed();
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
    // The stored record is kept in step, so level() and owned() give the same answer.
    _level.insert(LevelFields::OWNED, true);
    _action = Phrase(caption.isEmpty() ? u"下载"_s : caption);
    _action_kind = u"primary"_s;
    _action_enabled = true;
    emit action_changed();
}

void OnlineLevelCard::set_downloaded()
{
    _action = Phrase(u"已下载"_s);
    _action_kind = u"ghost"_s;
    _action_enabled = false;
    emit action_changed();
}

void OnlineLevelCard::retranslate()
{
    // Nothing is recomputed here. The getters translate when read, so the three signals are enough
    // to make views fetch the texts again.
    emit texts_changed();
    emit stats_changed();
    emit action_changed();
}
