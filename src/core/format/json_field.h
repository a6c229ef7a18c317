#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

/// Reading one field of a record that came from a file: settings, events and
/// item records are written by strangers and older editors, so a field may
/// hold any JSON type, and each reader says what it makes of it here.
class JsonField
{
public:
    JsonField() = delete;

    /// The text a field stands for: a string as it is, a boolean as
    /// "true"/"false", a number, object or array as its compact JSON text
    /// (whole numbers without a fraction, "12" not "12.0"); null and a
    /// missing field give "".
    static QString text(const QJsonValue &value);

    /// The compact JSON text of any value, scalars included (the JSON writer
    /// only takes objects and arrays on their own).
    static QByteArray json_text(const QJsonValue &value);

    /// A whole number: a JSON number cut toward zero, or a text holding a
    /// whole number in decimal; nothing for any other value or one outside
    /// the range of int.
    static std::optional<int> whole_number(const QJsonValue &value);

    // Keys of the item table's records, which we write ourselves: a key that
    // is missing or of another JSON type takes the record's default.
    /// A boolean key.
    static bool flag(const QJsonObject &record, const QString &key, bool fallback);
    /// An integer key; the table may write it as a real, which is cut
    /// toward zero. Texts do not count.
    static int integer(const QJsonObject &record, const QString &key, int fallback);
    /// A text key; "" when it holds no string.
    static QString string(const QJsonObject &record, const QString &key);
};
