#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

/// The settings of a level ("info.ovei"): name, rolling speed, the tee-box
/// flag and the music's name. Whatever a file held, a read gives exactly
/// these four; anything else in it is dropped at the next save.
class LevelSettings
{
public:
    /// Rolling speed (units per second) of a new level, and of one whose
    /// file gives no usable speed.
    static constexpr double DEFAULT_SPEED = 14.0;
    /// The fastest speed anything moves a ball at.
    static constexpr double MAX_PLAYABLE_SPEED = 1000.0;
    /// The one rule for a speed anything may move a ball at: above 0 and
    /// at most MAX_PLAYABLE_SPEED. Written so that NaN fails it too.
    static constexpr bool is_playable_speed(double speed) { return speed > 0.0 && speed <= MAX_PLAYABLE_SPEED; }

    QString name;
    double speed = DEFAULT_SPEED;
    bool has_tee_box = false; ///< stored and carried along; nothing acts on it
    QString music_name;       ///< "" means no music

    /// The settings of a new level called `name`.
    static LevelSettings for_new_level(const QString &name);

    /// Reads the settings from the written form {"info": {...}}, a flat
    /// object, or an array whose first object is one of those:
    /// - name, music_name: the field's text (JsonField::text), "" when missing;
    /// - speed: a number, or a text holding a decimal number; anything else
    ///   (missing, boolean, null, object, array, a text that is no number)
    ///   gives DEFAULT_SPEED;
    /// - has_tee_box: a boolean as it is; any other value is true exactly
    ///   when its text, lower-cased, is "true" ("True" is, the number 1 is not).
    static LevelSettings normalize_info(const QJsonValue &raw);

    /// The four keys as a JSON object.
    QJsonObject to_json() const;
    /// The settings entry's bytes: {"info":{...}} with the keys in the order
    /// name, speed, has_tee_box, music_name.
    QByteArray entry_text() const;
    /// The settings entry as text for any stored `info`: the keys of
    /// ENTRY_KEYS first in that order, then any others.
    static QByteArray entry_text_of(const QJsonObject &info);

    /// The order the settings keys are written in, so packages stay easy to
    /// read and compare by eye.
    static const QStringList ENTRY_KEYS;

    /// The speed to show, divide and move by: the stored one when it lies in
    /// (0, MAX_PLAYABLE_SPEED], DEFAULT_SPEED otherwise (NaN, infinities,
    /// zero, negative or absurd values). `speed` itself is kept as stored.
    double playable_speed() const;

    /// A music name that is not blank.
    bool has_music() const { return !music_name.trimmed().isEmpty(); }

    friend bool operator==(const LevelSettings &a, const LevelSettings &b)
    {
        return a.name == b.name && a.speed == b.speed && a.has_tee_box == b.has_tee_box
            && a.music_name == b.music_name;
    }
    friend bool operator!=(const LevelSettings &a, const LevelSettings &b) { return !(a == b); }
};
