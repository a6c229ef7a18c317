#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

/// Answers kept for a short time, so a burst of the same read (the home
/// page, the first page of a listing) costs one query a second rather than
/// one per request. Bounded: when full it starts again empty. clear() drops
/// everything, for writes that change what the answers show. Safe from any
/// thread.
template <typename Value>
class TimedCache
{
public:
    using Clock = std::chrono::steady_clock;

    explicit TimedCache(std::chrono::milliseconds life, qsizetype max_entries = 4096)
        : _life(life), _max_entries(max_entries)
    {
    }

    /// The value kept under `key` while it is fresh; otherwise `make()`'s,
    /// kept from now on. `make` runs outside the lock: two threads that
    /// miss at once both make it, and neither waits for the other.
    template <typename Make>
    Value get(const QString &key, Make make)
    {
        const Clock::time_point now = Clock::now();
        quint64 generation = 0;
        {
            std::lock_guard lock(_mutex);
            const auto it = _entries.constFind(key);
            if (it != _entries.cend() && now - it->made < _life)
                return it->value;
            generation = _generation;
        }
        Value value = make();
        std::lock_guard lock(_mutex);
        // Made before a clear(): it may show what the clearing write changed.
        if (generation == _generation) {
            if (_entries.size() >= _max_entries)
                _entries.clear();
            _entries.insert(key, Entry{now, value});
        }
        return value;
    }

    void clear()
    {
        std::lock_guard lock(_mutex);
        _entries.clear();
        ++_generation;
    }

private:
    struct Entry
    {
        Clock::time_point made;
        Value value;
    };

    const std::chrono::milliseconds _life;
    const qsizetype _max_entries;
    std::mutex _mutex;
    QHash<QString, Entry> _entries;
    quint64 _generation = 0;
};
