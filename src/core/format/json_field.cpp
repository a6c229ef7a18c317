/*
 * Reads JSON fields of uncertain type in two manners. The general readers convert between types
 * where that makes sense, while the keyed ones accept a single JSON type and otherwise return the
 * caller's fallback or an empty string.
 */
#include "json_field.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

QString JsonField::text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double:
    case QJsonValue::Object:
    case QJsonValue::Array:
        return QString::fromUtf8(json_text(value));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QByteArray JsonField::json_text(const QJsonValue &value)
{
    // Wrapped in an array, written, and the brackets cut off again.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For 12 the wrapped text is "[12]", four bytes, and the middle two are kept.
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<int> JsonField::whole_number(const QJsonValue &value)
{
    if (value.isDouble()) {
        // Cutting comes before the range test, so 2147483647.9 still passes as 2147483647.
        const double d = std::trunc(value.toDouble());
        if (!std::isfinite(d) || d < double(std::numeric_limits<int>::min())
            || d > double(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(d);
    }
    if (value.isString()) {
        bool ok = false;
        // Surrounding spaces are allowed, so " 12 " gives 12, but "12.0" is no whole number and
        // gives nothing.
        const int n = value.toString().trimmed().toInt(&ok, 10);
        if (ok)
            return n;
    }
    return std::nullopt;
}

bool JsonField::flag(const QJsonObject &record, const QString &key, bool fallback)
{
    const QJsonValue v = record.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

int JsonField::integer(const QJsonObject &record, const QString &key, int fallback)
{
    const QJsonValue v = record.value(key);
    // The type test keeps out texts such as "5", which whole_number would accept; a number outside
    // int also ends in the fallback.
    return v.isDouble() ? whole_number(v).value_or(fallback) : fallback;
}

QString JsonField::string(const QJsonObject &record, const QString &key)
{
    const QJsonValue v = record.value(key);
    return v.isString() ? v.toString() : QString();
}
