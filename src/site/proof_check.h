#pragma once

#include "format/level_reader.h"
#include "format/site_messages.h"

#include <QByteArray>
#include <QString>

/// Replays the solution an upload brings with it (ClearProof) on the
/// uploaded level, with the simulation the player plays: a proof counts
/// only when its run finishes on the tick it claims. The proof's size and
/// the ticks a replay may take are bounded (ClearProof), and callers hold
/// the upload's read slot, so one replay runs at a time.
class ProofCheck
{
public:
    ProofCheck() = delete;

    struct Result
    {
        bool ok = false;
        int status = 400;    ///< the HTTP status of a refusal
        SiteMessage message; ///< the refusal, for the uploader
        /// 0.1 to 10.0 in steps of 0.1, measured on the solution's run.
        double difficulty = 0.0;
    };

    /// Whether `proof` finishes `level`.
    static Result check(const LevelReader::Content &level, const QByteArray &proof);
    /// The refusal of a proof larger than ClearProof::MAX_BYTES.
    static Result too_large();

    /// How hard the run of a solution was: how few lanes were open on the
    /// rows it crossed, how often it changed lanes, how many jumps it took
    /// and how fast it rolled.
    static double measure(const LevelReader::Content &level, int lane_changes, int jumps, int ticks);
};
