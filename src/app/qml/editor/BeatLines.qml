import QtQuick
import Nimbrel.Core
import Nimbrel.App

// The music's beat lines and the listening line over the grid itself;
// the pointer goes through to the cells.
MusicStrip {
    id: lines
    required property Editor editor
    required property GridView grid
    lines_only: true
    music: editor.music
    top_edge: editor.row_total - (grid.contentY - grid.originY) / grid.cellHeight
    row_height: grid.cellHeight
    enabled: false
    Accessible.ignored: true
}
