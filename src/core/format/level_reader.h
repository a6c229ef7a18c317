#pragma once

#include "level_event.h"
#include "level_map.h"
#include "level_settings.h"

#include <QList>
#include <QString>

#include <optional>

/// Reads the level a package holds, with every size bounded: the settings,
/// the map and the events, each entry decoded only when its bytes stay
/// within the limits below and its decoded form within those of LevelMap,
/// LevelEvent and JsonScan. What a hostile package may make us hold is so
/// capped at about three times the entry caps together, whatever it claims.
class LevelReader
{
public:
    LevelReader() = delete;

    /// Settings are a few short values.
    static constexpr qint64 MAX_INFO_BYTES = qint64(1) * 1024 * 1024;
    /// The longest map text LevelMap's limits let through in the stored
    /// form (MAX_CELLS codes of 17 characters and a space, MAX_ROWS line
    /// ends of two), with room to spare. A longer one is mostly filler that
    /// would cost three times its size to hold as bytes and text, and is
    /// refused before it is unpacked.
    static constexpr qint64 MAX_MAP_BYTES = qint64(40) * 1024 * 1024;
    /// One small object per event, MAX_EVENTS of them.
    static constexpr qint64 MAX_EVENTS_BYTES = qint64(16) * 1024 * 1024;

    enum class EventsState {
        absent,    ///< the package has no events entry
        read,      ///< the events entry was read
        unreadable ///< present, but damaged or past a limit: `events` is empty
    };

    struct Content
    {
        LevelSettings settings;
        LevelMap map;
        QList<LevelEvent> events;
        EventsState events_state = EventsState::absent;
    };

    /// The level at `zip_path`; nothing when the archive, its settings entry
    /// (a JSON object or array) or its map entry (UTF-8 text within
    /// LevelMap's limits) cannot be read. Damaged events do not stop the
    /// read: they are reported in `events_state`.
    static std::optional<Content> read(const QString &zip_path);
};
