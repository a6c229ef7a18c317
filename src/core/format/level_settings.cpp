/*
 * Turns whatever JSON a package holds into the four settings, and the settings back into the
 * entry's bytes. normalize_info first finds the object that holds the fields, then coerces each
 * one, so unusable input ends in defaults rather than in an error. On the way out, to_json feeds
 * entry_text_of, which fixes the key order. A number outside the playable range is kept as stored;
 * playable_speed alone replaces it.
 */
#include "level_settings.h"

#include "json_field.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A text that is no number ("abc", "", "inf") falls back to the default
// like any other unusable value, so a level always plays.
double speed_of(const QJsonValue &value)
{
    // No range check here: -3 stays -3 in speed, and playable_speed then answers 14.
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return LevelSettings::DEFAULT_SPEED;
}

} // namespace

LevelSettings LevelSettings::for_new_level(const QString &name)
{
    LevelSettings s;
    s.name = name;
    return s;
}

LevelSettings LevelSettings::normalize_info(const QJsonValue &raw)
{
    // The written form wraps the settings in "info"; older and hand-made
    // files hold them flat or as the first object of an array.
    auto unwrap = [](const QJsonObject &o) {
        // An "info" that is no object is ignored, and the outer object is read as the flat form.
        const QJsonValue inner = o.value(u"info"_s);
        return inner.isObject() ? inner.toObject() : o;
    };
    // Stays empty for a scalar, null or an array without objects, so each lookup below finds
    // nothing and gives its default.
    QJsonObject source;
    if (raw.isObject()) {
        source = unwrap(raw.toObject());
    } else if (raw.isArray()) {
        const QJsonArray array = raw.toArray();
        for (const QJsonValue &element : array) {
            if (element.isObject()) {
                source = unwrap(element.toObject());
                break;
            }
        }
    }

    LevelSettings s;
    s.name = JsonField::text(source.value(u"name"_s));
    s.speed = speed_of(source.value(u"speed"_s));
    const QJsonValue tee = source.value(u"has_tee_box"_s);
    s.has_tee_box = tee.isBool() ? tee.toBool() : JsonField::text(tee).toLower() == u"true"_s;
    s.music_name = JsonField::text(source.value(u"music_name"_s));
    return s;
}

double LevelSettings::playable_speed() const
{
    return is_playable_speed(speed) ? speed : DEFAULT_SPEED;
}

QJsonObject LevelSettings::to_json() const
{
    return QJsonObject{
        {u"name"_s, name},
        {u"speed"_s, speed},
        {u"has_tee_box"_s, has_tee_box},
        {u"music_name"_s, music_name},
    };
}

const QStringList LevelSettings::ENTRY_KEYS = {u"name"_s, u"speed"_s, u"has_tee_box"_s, u"music_name"_s};

QByteArray LevelSettings::entry_text() const
{
    return entry_text_of(to_json());
}

QByteArray LevelSettings::entry_text_of(const QJsonObject &info)
{
    // Joined by hand because QJsonObject keeps its keys sorted and would put has_tee_box before
    // name.
    QByteArray out = "{\"info\":{";
    bool first = true;
    auto add = [&](const QString &key, const QJsonValue &value) {
        if (!first)
            out += ',';
        first = false;
        out += JsonField::json_text(key) + ':' + JsonField::json_text(value);
    };
    for (const QString &key : ENTRY_KEYS) {
        if (info.contains(key))
            add(key, info.value(key));
    }
    for (auto it = info.begin(); it != info.end(); ++it) {
        if (!ENTRY_KEYS.contains(it.key()))
            add(it.key(), it.value());
    }
    out += "}}";
    return out;
}
