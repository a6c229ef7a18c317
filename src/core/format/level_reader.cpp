/*
 * Loads a level package into a Content and decides which damage is fatal. read lists the entries,
 * then fetches settings, map and events through LevelPackage, each under its own size cap, and
 * returns nothing at the first fault in the listing, settings or map. Faulty events are only
 * recorded in events_state, so a caller must check it before taking an empty list to mean a level
 * without events.
 */
#include "level_reader.h"

#include "json_scan.h"
#include "level_package.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

std::optional<LevelReader::Content> LevelReader::read(const QString &zip_path)
{
    bool listed = false;
    const QStringList entries = LevelPackage::list_entries(zip_path, &listed);
    if (!listed)
        return std::nullopt;

    const std::optional<QByteArray> info_bytes =
        LevelPackage::read_bytes(zip_path, LevelPackage::info_entry, MAX_INFO_BYTES);
    if (!info_bytes || !JsonScan::root(*info_bytes, JsonScan::Limits{}))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument info = QJsonDocument::fromJson(*info_bytes, &error);
    if (error.error != QJsonParseError::NoError || !(info.isObject() || info.isArray()))
        return std::nullopt;

    std::optional<LevelMap> map;
    {
        // The bytes go once they are text, the text before the next entry
        // is read.
        QString text;
        {
            const std::optional<QByteArray> map_bytes =
                LevelPackage::read_bytes(zip_path, LevelPackage::map_entry, MAX_MAP_BYTES);
            if (!map_bytes)
                return std::nullopt;
            QStringDecoder decoder(QStringConverter::Utf8);
            text = decoder.decode(*map_bytes);
            if (decoder.hasError())
                return std::nullopt;
        }
        map = LevelMap::parse_bounded(text);
        if (!map)
            return std::nullopt;
    }

    Content out;
    out.settings = LevelSettings::normalize_info(info.isObject() ? QJsonValue(info.object())
                                                                 : QJsonValue(info.array()));
    out.map = std::move(*map);
    // The listing is consulted first because read_bytes gives nothing for a missing entry and a
    // damaged one alike. Without the entry, events_state keeps its default.
    if (entries.contains(LevelPackage::events_entry)) {
        const std::optional<QByteArray> bytes =
            LevelPackage::read_bytes(zip_path, LevelPackage::events_entry, MAX_EVENTS_BYTES);
        // Stays empty whether the bytes or their parsing failed, so both end as unreadable.
        std::optional<QList<LevelEvent>> events;
        if (bytes)
            events = LevelEvent::list_from_entry_text(*bytes);
        if (events) {
            out.events = std::move(*events);
            out.events_state = EventsState::read;
        } else {
            out.events_state = EventsState::unreadable;
        }
    }
    return out;
}
