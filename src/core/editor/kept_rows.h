#pragma once

#include "format/level_map.h"

#include <QByteArray>

/// Rows an undo step keeps. A few rows stay as they are; many are kept
/// packed (LevelMap::packed), so two hundred steps of 10,000-row pastes
/// take tens of megabytes rather than hundreds. Reading them back unpacks
/// them, which only undo and redo do.
class KeptRows
{
public:
    /// From this many cells up the rows are packed: below it packing saves
    /// less than it costs.
    static constexpr qsizetype PACK_FROM_CELLS = 4096;

    KeptRows() = default;
    // Implicit on purpose: a step is built from the maps it replaces.
    KeptRows(const LevelMap &rows); // NOLINT(google-explicit-constructor)

    /// The rows as they were given.
    LevelMap rows() const;
    qsizetype size() const { return _size; }
    bool is_packed() const { return !_packed.isEmpty(); }
    /// What they take in memory.
    qsizetype byte_size() const;

private:
    LevelMap _plain;
    QByteArray _packed;
    qsizetype _size = 0;
};
