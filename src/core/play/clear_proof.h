#pragma once

#include "play/clear_check.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class LevelMap;

/// A solution as it travels with an upload: one line of ASCII naming the
/// level it was found for (a digest of its map), the tick the run finishes
/// on, and the lane changes as tick gaps, "NBP1 <digest> <ticks> 0:0 45:2
/// 30:-1 …". Read back strictly and within fixed bounds, since the site
/// reads it from strangers and replays what it says.
class ClearProof
{
public:
    ClearProof() = delete;

    /// The most bytes a proof may take: a form field the site holds in
    /// memory, and enough for a long level whose lane changes every few rows.
    static constexpr qsizetype MAX_BYTES = 48 * 1024;
    /// The most lane changes one proof may list.
    static constexpr int MAX_STEERS = 12'000;
    /// The last tick a proof may claim to finish on: over nine hours of
    /// play (some 230,000 rows at the default speed), and a fixed bound on
    /// what a replay of it may cost (about a second on one core).
    static constexpr int MAX_TICKS = 2'000'000;

    struct Proof
    {
        QByteArray level; ///< level_digest of the map it was found on
        int ticks = 0;    ///< the tick its run finishes on
        ClearCheck::Solution solution;
    };

    /// The digest that names a level in a proof: SHA-256 of its map text,
    /// in lower-case hex.
    static QByteArray level_digest(const LevelMap &map);
    static QByteArray write(const Proof &proof);
    /// Nothing for text that is not a proof as `write` makes them, is
    /// larger than MAX_BYTES, lists changes out of order or lanes that do
    /// not exist, or claims more than MAX_TICKS or MAX_STEERS.
    static std::optional<Proof> read(QByteArrayView text);
};
