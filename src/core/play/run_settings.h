#pragma once

/// The player's choices a run is played with, handed to the run when it
/// starts and fixed until the next start (an opening or a restart), so a run
/// is the same whatever is changed in the settings meanwhile.
struct RunSettings
{
    /// A fall after the first checkpoint puts the ball back on the last one.
    bool checkpoints = true;
    /// Moving floors leave motion-blur ghosts and the ball a trail.
    bool effects = true;

    friend bool operator==(const RunSettings &, const RunSettings &) = default;
};
