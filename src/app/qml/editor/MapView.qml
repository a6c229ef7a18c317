import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// The map: the zoom and go-to-row bar on top; below it the overview strip
// and the level's cells as a virtualised grid of the level's lanes, row 0
// at the bottom, with the held scroll buttons. The strips beside the grid
// sit in `strips` (left of the grid); one that follows the grid's rows
// reads `view_low_row` / `view_high_row` and asks for rows with show_row.
Item {
    id: map
    required property Editor editor
    property bool glass: false
    readonly property alias grid: grid
    /// The rows in view, lowest and highest; -1 with no level.
    readonly property int view_low_row: _view_row(grid.contentY + grid.height - 2)
    readonly property int view_high_row: _view_row(grid.contentY + 1)

    function _view_row(y) {
        // The grid wraps after the last lane, so its lines are found from
        // the offsets alone, before the view has laid its cells out again.
        // The bindings read the row count so they follow added rows too.
        if (map.editor.row_total <= 0)
            return -1
        const line = Math.floor((y - grid.originY) / grid.cellHeight)
        const last = Math.ceil(grid.count / map.editor.cells.lanes) - 1
        const row = map.editor.cells.row_at_position(Math.max(0, Math.min(line, last)) * map.editor.cells.lanes)
        return row
    }

    /// The model position of a cell on the lowest line in view.
    function lowest_visible_position() {
        const i = grid.indexAt(grid.cellWidth / 2, grid.contentY + grid.height - 2)
        return i >= 0 ? i : grid.count - 1
    }
    /// Brings a row into the middle of the view.
    function show_row(row) {
        const i = map.editor.cells.position_of_row(row, 0)
        if (i < 0)
            return
        const line = Math.floor(i / map.editor.cells.lanes)
        grid.contentY = grid.clamp_y(grid.originY + line * grid.cellHeight - (grid.height - grid.cellHeight) / 2)
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: map.glass ? Qt.rgba(0.05, 0.06, 0.12, 0.55) : "#0d1020"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.10)
    }

    EditorZoomBar {
        id: zoom_bar
        objectName: "ZoomBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        editor: map.editor
    }

    RowLayout {
        id: strips
        objectName: "Strips"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: zoom_bar.bottom
        anchors.bottom: parent.bottom
        anchors.margins: 8
        spacing: 6

        EditorOverview {
            id: overview
            Layout.preferredWidth: implicitWidth
            Layout.fillHeight: true
            editor: map.editor
            view_low_row: map.view_low_row
            view_high_row: map.view_high_row
            onRow_requested: (row) => map.show_row(row)
            onPage: (rows) => map.show_row(Math.round((map.view_low_row + map.view_high_row) / 2) + rows)
        }

        Item {
            id: grid_column
            objectName: "GridColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            GlassButton {
                id: up_button
                objectName: "UpButton"
                anchors.top: parent.top
                x: lanes.x
                width: Math.min(grid.width, grid_column.width - 16)
                implicitHeight: 32
                text: "▲"
                Accessible.name: I18n.t_in("向上滚动", I18n.lang)
                font_size: 14
                onPressed: map.editor._on_up_button_down()
                onReleased: map.editor._on_up_button_up()
                onCanceled: map.editor._on_up_button_up()
            }

            // Wider than the column at the large sizes: the lanes then
            // scroll sideways, and the grid keeps wrapping after the last lane.
            Flickable {
                id: lanes
                objectName: "Lanes"
                x: Math.max(0, (grid_column.width - 16 - width) / 2)
                anchors.top: up_button.bottom
                anchors.topMargin: 6
                anchors.bottom: down_button.top
                anchors.bottomMargin: 6
                width: Math.min(grid.width, grid_column.width - 16)
                contentWidth: grid.width
                contentHeight: height
                interactive: false
                clip: true
                ScrollBar.horizontal: ScrollBar {
                    objectName: "LaneScrollBar"
                    policy: lanes.contentWidth > lanes.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                GridView {
                    id: grid
                    objectName: "Grid"
                    height: lanes.height
                    width: cellWidth * map.editor.cells.lanes
                    cellWidth: map.editor.view.cell_size
                    cellHeight: map.editor.view.cell_size
                    clip: true
                    // Painting, not flicking, follows the pointer; the wheel, the scroll
                    // bar and the scroll buttons move the view.
                    interactive: false
                    reuseItems: true
                    cacheBuffer: 2 * cellHeight
                    model: map.editor.cells
                    delegate: CellTile { }
                    Accessible.role: Accessible.Table
                    Accessible.name: I18n.t_in("关卡网格", I18n.lang)
                    ScrollBar.vertical: ScrollBar {
                        objectName: "MapScrollBar"
                        parent: grid_column
                        x: lanes.x + lanes.width + 4
                        y: lanes.y
                        height: lanes.height
                        policy: ScrollBar.AlwaysOn
                    }
                    function clamp_y(y) {
                        return Math.max(originY, Math.min(y, originY + Math.max(0, contentHeight - height)))
                    }
                    // The zoom keeps the row in the middle of the view where it was.
                    property int _middle_row: -1
                    onCellHeightChanged: if (_middle_row >= 0) Qt.callLater(map.show_row, _middle_row)
                    Connections {
                        target: map.editor.view
                        function onZoom_about_to_change() {
                            grid._middle_row = Math.round((map.view_low_row + map.view_high_row) / 2)
                        }
                    }
                    WheelHandler {
                        acceptedModifiers: Qt.NoModifier
                        onWheel: (event) => grid.contentY = grid.clamp_y(grid.contentY - event.angleDelta.y)
                    }
                    WheelHandler {
                        acceptedModifiers: Qt.ControlModifier
                        onWheel: (event) => map.editor.view.zoom_by_wheel(event.angleDelta.y)
                    }
                }
                BeatLines {
                    anchors.fill: grid
                    editor: map.editor
                    grid: grid
                    visible: map.editor.music.has_analysis
                }
            }

            GlassButton {
                id: down_button
                objectName: "DownButton"
                anchors.bottom: parent.bottom
                x: lanes.x
                width: lanes.width
                implicitHeight: 32
                text: "▼"
                Accessible.name: I18n.t_in("向下滚动", I18n.lang)
                font_size: 14
                onPressed: map.editor._on_down_button_down()
                onReleased: map.editor._on_down_button_up()
                onCanceled: map.editor._on_down_button_up()
            }
        }

        // The music along the grid's rows, level with the grid's view.
        MusicStripView {
            objectName: "MusicStripView"
            Layout.preferredWidth: implicitWidth
            Layout.fillHeight: true
            Layout.topMargin: lanes.y
            Layout.bottomMargin: grid_column.height - lanes.y - lanes.height
            editor: map.editor
            grid: grid
        }
    }

    Connections {
        target: map.editor
        // One frame later, once the grid has laid the level out: row 0 in view.
        function onOpened() { Qt.callLater(grid.positionViewAtEnd) }
        function onRow_shown(row) { map.show_row(row) }
        function onGo_to_row_asked() { zoom_bar.ask_row() }
        // A cursor moved by the keys stays in view.
        function onCursor_moved() {
            const i = map.editor.cells.position_of_row(map.editor.cursor_row, map.editor.cursor_lane)
            if (i < 0)
                return
            grid.positionViewAtIndex(i, GridView.Contain)
            const left = map.editor.cursor_lane * grid.cellWidth
            if (left < lanes.contentX)
                lanes.contentX = left
            else if (left + grid.cellWidth > lanes.contentX + lanes.width)
                lanes.contentX = Math.min(left + grid.cellWidth - lanes.width, lanes.contentWidth - lanes.width)
        }
    }
    FrameAnimation {
        running: map.editor.scroll_step !== 0 && map.visible
        onTriggered: grid.contentY = grid.clamp_y(grid.contentY + map.editor.scroll_step)
    }
}
