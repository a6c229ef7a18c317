#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

/// One timed event of a level ("events.ovei"): on reaching `row`, play mode
/// runs `type` ("bg", "speed", "shake"; "wait" does nothing) with `value`.
/// A record goes back to disk as it was read, other keys and all, even one
/// play mode cannot use; `is_usable` tells which ones it runs. The record is
/// kept as its compact JSON text, a few dozen bytes, not as a JSON tree.
class LevelEvent
{
public:
    /// More events than a level has rows of its largest size: an events
    /// file holding more is not a level's.
    static constexpr qsizetype MAX_EVENTS = 100'000;

    static inline const QString TYPE_BG = QStringLiteral("bg");
    static inline const QString TYPE_SPEED = QStringLiteral("speed");
    static inline const QString TYPE_SHAKE = QStringLiteral("shake");
    static inline const QString TYPE_WAIT = QStringLiteral("wait");

    LevelEvent() = default;
    /// A new record as the editor makes it: {"row", "type", "value"}.
    LevelEvent(int row, const QString &type, const QString &value);

    /// A record as read from the file, kept whole. It is usable when it is
    /// an object holding both "row" and "type" and its row is a whole
    /// number (a JSON number is cut toward zero, a text holding a whole
    /// number is read as it); "type" and "value" are taken as text ("" for
    /// a missing "value").
    static LevelEvent from_json(const QJsonValue &record);
    /// Every record of an array, as read.
    static QList<LevelEvent> list_from_json(const QJsonArray &records);
    /// The records of a stored events entry: only an object whose "events"
    /// member is an array holds any.
    static QList<LevelEvent> list_from_entry(const QJsonValue &entry);
    /// The same from the stored bytes, decoded one record at a time so the
    /// whole file never stands in memory as a JSON tree. Nothing when the
    /// bytes are no JSON object or array, break JsonScan's limits or hold
    /// more than MAX_EVENTS records.
    static std::optional<QList<LevelEvent>> list_from_entry_text(const QByteArray &bytes);
    static QJsonArray to_json_array(const QList<LevelEvent> &events);

    /// The events play mode runs, sorted by row; events on one row keep
    /// their order. Takes the records, or the events entry ({"events": [...]})
    /// or its array as decoded.
    static QList<LevelEvent> read_events(const QList<LevelEvent> &events);
    static QList<LevelEvent> read_events(const QJsonValue &raw);

    bool is_usable() const { return _usable; }
    int row() const { return _row; }
    QString type() const { return _type; }
    QString value() const { return _value; }
    /// The record as read, or as made.
    QJsonValue to_json() const;
    /// The same record `rows` rows further on, its other keys kept; a
    /// record play mode cannot use has no row to move and stays as it is.
    LevelEvent moved_by(int rows) const;

    /// Same record.
    friend bool operator==(const LevelEvent &a, const LevelEvent &b) { return a._record == b._record; }
    friend bool operator!=(const LevelEvent &a, const LevelEvent &b) { return !(a == b); }

private:
    QByteArray _record; ///< compact JSON text of the record
    bool _usable = false;
    int _row = 0;
    QString _type;
    QString _value;
};
