#pragma once

#include "format/track_geometry.h"

/// What the play simulation and the 3D view still read from one place: the
/// track measures under their old names, and the two preferences a run uses.
/// The application keeps the two in step with its UiPrefs; the play folder's
/// own tests set them directly. Everything else lives in the run's parts
/// (UiPrefs, Account, DownloadRecord, DataFolder, SiteAddress).
class GlobalData
{
public:
    GlobalData() = delete;

    static constexpr int grid_side_len = TrackGeometry::CELL_SIZE;
    static constexpr double floor_thickness = TrackGeometry::FLOOR_THICKNESS;
    static constexpr int player_jump_len = TrackGeometry::JUMP_LENGTH;
    static constexpr double player_jump_height = TrackGeometry::JUMP_HEIGHT;

    static inline bool fx_blur = true;
    static inline bool play_checkpoints = true;
};
