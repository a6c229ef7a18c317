/*
 * Turns stored JSON into timed level events and back, and derives the sorted list that play mode
 * runs. Each event pairs the compact text of its record with the fields decoded from it; writing
 * and comparing use the text, playing uses the fields. Both list readers end in from_json, which
 * keeps unusable records too, and read_events later drops them.
 */
#include "level_event.h"

#include "json_field.h"
#include "json_scan.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

LevelEvent::LevelEvent(int row, const QString &type, const QString &value)
    : _record(JsonField::json_text(QJsonObject{{u"row"_s, row}, {u"type"_s, type}, {u"value"_s, value}})),
      _usable(true),
      _row(row),
      _type(type),
      _value(value)
{
}

LevelEvent LevelEvent::from_json(const QJsonValue &record)
{
    LevelEvent e;
    // Stored before the checks, so every early return below still yields an event that can be
    // written back, with `_usable` false and row 0.
    e._record = JsonField::json_text(record);
    if (!record.isObject())
        return e;
    const QJsonObject o = record.toObject();
    if (!o.contains(u"row"_s) || !o.contains(u"type"_s))
        return e;
    // A row that names no whole number could only fire at a made-up place.
    const std::optional<int> row = JsonField::whole_number(o.value(u"row"_s));
    if (!row)
        return e;
    e._usable = true;
    e._row = *row;
    e._type = JsonField::text(o.value(u"type"_s));
    e._value = JsonField::text(o.value(u"value"_s));
    return e;
}

LevelEvent LevelEvent::moved_by(int rows) const
{
    if (!_usable || rows == 0)
        return *this;
    QJsonObject o = QJsonDocument::fromJson(_record).object();
    // Adding in 64 bits keeps the sum from overflowing int: row 2147483647 moved by 1 gives
    // 2147483648 here. from_json then decides whether that row is usable.
    o.insert(u"row"_s, qint64(_row) + rows);
    return from_json(o);
}

QList<LevelEvent> LevelEvent::list_from_json(const QJsonArray &records)
{
    QList<LevelEvent> out;
    out.reserve(records.size());
    for (const QJsonValue &v : records)
        out.append(from_json(v));
    return out;
}

QList<LevelEvent> LevelEvent::list_from_entry(const QJsonValue &entry)
{
    const QJsonValue events = entry.toObject().value(u"events"_s);
    return entry.isObject() && events.isArray() ? list_from_json(events.toArray()) : QList<LevelEvent>();
}

std::optional<QList<LevelEvent>> LevelEvent::list_from_entry_text(const QByteArray &bytes)
{
    const std::optional<JsonScan::Span> root = JsonScan::root(bytes, JsonScan::Limits{});
    if (!root)
        return std::nullopt;
    QList<LevelEvent> out;
    // A root array is accepted but holds no events, so the answer is an empty list, not nothing.
    if (bytes.at(root->begin) != '{')
        return out;
    // The last "events" member is the one a JSON object keeps.
    std::optional<JsonScan::Span> events;
    for (const JsonScan::Member &m : JsonScan::members(bytes, *root)) {
        if (m.key == u"events"_s)
            events = m.value;
    }
    if (!events || bytes.at(events->begin) != '[')
        return out;
    // Counted before the spans are listed, so an oversized array costs no list; exactly MAX_EVENTS
    // records still pass.
    if (JsonScan::element_count(bytes, *events) > MAX_EVENTS)
        return std::nullopt;
    const QList<JsonScan::Span> records = JsonScan::elements(bytes, *events);
    out.reserve(records.size());
    QByteArray one;
    for (const JsonScan::Span &span : records) {
        one.clear();
        // The brackets make any element a whole document, even a bare value: 5 is parsed as [5]
        // and taken out again at index 0.
        one.append('[').append(QByteArrayView(bytes).sliced(span.begin, span.end - span.begin)).append(']');
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(one, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        out.append(from_json(doc.array().at(0)));
    }
    return out;
}

QJsonValue LevelEvent::to_json() const
{
    return QJsonDocument::fromJson('[' + _record + ']').array().at(0);
}

QJsonArray LevelEvent::to_json_array(const QList<LevelEvent> &events)
{
    QJsonArray out;
    for (const LevelEvent &e : events)
        out.append(e.to_json());
    return out;
}

QList<LevelEvent> LevelEvent::read_events(const QList<LevelEvent> &events)
{
    QList<LevelEvent> out;
    out.reserve(events.size());
    for (const LevelEvent &e : events) {
        // Rebuilt from the three fields, so other keys are dropped and the result may differ from
        // its source under ==.
        if (e._usable)
            out.append(LevelEvent(e._row, e._type, e._value));
    }
    // Must be stable: rows 5, 2, 5 become 2, then both 5s in their stored order.
    std::stable_sort(out.begin(), out.end(),
                     [](const LevelEvent &a, const LevelEvent &b) { return a._row < b._row; });
    return out;
}

QList<LevelEvent> LevelEvent::read_events(const QJsonValue &raw)
{
    if (raw.isArray())
        return read_events(list_from_json(raw.toArray()));
    return read_events(list_from_json(raw.toObject().value(u"events"_s).toArray()));
}
