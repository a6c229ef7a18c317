import QtQuick
import Nimbrel.Core

// Drawn over the grid's cells (as a child of its content): the ball's way
// along the solution the check found, a dot a row (a ring where it is in
// the air), and a band over the row that stops the ball when there is none.
Item {
    id: overlay
    required property GridView grid
    required property ClearCheckPanel check
    parent: grid.contentItem
    anchors.fill: parent
    z: 2
    Accessible.ignored: true

    readonly property int lanes: 7
    // The rows in view, a row more on either side.
    readonly property int top_row: check.row_at(grid.indexAt(1, grid.contentY + 1))
    readonly property int bottom_row: check.row_at(grid.indexAt(1, grid.contentY + grid.height - 2))

    Repeater {
        objectName: "SolutionPath"
        model: overlay.check.solvable
               ? overlay.check.path_between(Math.min(overlay.top_row, overlay.bottom_row) - 1,
                                            Math.max(overlay.top_row, overlay.bottom_row) + 1)
               : []
        delegate: Rectangle {
            required property var modelData
            readonly property real size: overlay.grid.cellWidth * 0.32
            x: (modelData.position % overlay.lanes + 0.5 + modelData.dx) * overlay.grid.cellWidth - size / 2
            y: (Math.floor(modelData.position / overlay.lanes) + 0.5) * overlay.grid.cellHeight - size / 2
            width: size
            height: size
            radius: size / 2
            color: modelData.air ? "transparent" : "#39d0ff"
            border.width: 3
            border.color: "#39d0ff"
            opacity: 0.9
        }
    }

    // A verdict with a stopping row brings that row into view.
    Connections {
        target: overlay.check
        function onState_changed() {
            if (overlay.check.stop_position >= 0)
                overlay.grid.positionViewAtIndex(overlay.check.stop_position, GridView.Center)
        }
    }

    Rectangle {
        objectName: "StopRow"
        visible: overlay.check.stop_position >= 0
        x: 0
        y: Math.floor(overlay.check.stop_position / overlay.lanes) * overlay.grid.cellHeight
        width: overlay.grid.cellWidth * overlay.lanes
        height: overlay.grid.cellHeight
        color: Qt.rgba(1, 0.25, 0.25, 0.25)
        border.width: 3
        border.color: "#ff5a5a"
    }
}
