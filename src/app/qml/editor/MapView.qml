import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// The map: the level's cells as a virtualised grid of 7 lanes, row 0 at
// the bottom, with the held scroll buttons beside it.
Item {
    id: map
    required property Editor editor
    property bool glass: false
    readonly property alias grid: grid

    /// The model position of a cell on the lowest line in view.
    function lowest_visible_position() {
        const i = grid.indexAt(grid.cellWidth / 2, grid.contentY + grid.height - 2)
        return i >= 0 ? i : grid.count - 1
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: map.glass ? Qt.rgba(0.05, 0.06, 0.12, 0.55) : "#0d1020"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.10)
    }

    GlassButton {
        id: up_button
        objectName: "UpButton"
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: grid.horizontalCenter
        width: grid.width
        implicitHeight: 32
        text: "▲"
        Accessible.name: I18n.t_in("向上滚动", I18n.lang)
        font_size: 14
        onPressed: map.editor._on_up_button_down()
        onReleased: map.editor._on_up_button_up()
        onCanceled: map.editor._on_up_button_up()
    }

    GridView {
        id: grid
        objectName: "Grid"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: up_button.bottom
        anchors.topMargin: 6
        anchors.bottom: down_button.top
        anchors.bottomMargin: 6
        width: cellWidth * 7
        cellWidth: 70
        cellHeight: 70
        clip: true
        // Painting, not flicking, follows the pointer; the wheel, the scroll
        // bar and the scroll buttons move the view.
        interactive: false
        reuseItems: true
        cacheBuffer: 140
        model: map.editor.cells
        delegate: CellTile { }
        Accessible.role: Accessible.Table
        Accessible.name: I18n.t_in("关卡网格", I18n.lang)
        ScrollBar.vertical: ScrollBar {
            objectName: "MapScrollBar"
            parent: grid.parent
            anchors.left: grid.right
            anchors.leftMargin: 4
            anchors.top: grid.top
            anchors.bottom: grid.bottom
            policy: ScrollBar.AlwaysOn
        }
        function clamp_y(y) {
            return Math.max(originY, Math.min(y, originY + Math.max(0, contentHeight - height)))
        }
        WheelHandler {
            onWheel: (event) => grid.contentY = grid.clamp_y(grid.contentY - event.angleDelta.y)
        }
    }

    BeatLines {
        anchors.fill: grid
        editor: map.editor
        grid: grid
        visible: map.editor.music.has_analysis
    }
    MusicStripView {
        objectName: "MusicStripView"
        anchors.left: grid.right
        anchors.leftMargin: 18
        anchors.top: grid.top
        anchors.bottom: grid.bottom
        editor: map.editor
        grid: grid
    }

    GlassButton {
        id: down_button
        objectName: "DownButton"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        anchors.horizontalCenter: grid.horizontalCenter
        width: grid.width
        implicitHeight: 32
        text: "▼"
        Accessible.name: I18n.t_in("向下滚动", I18n.lang)
        font_size: 14
        onPressed: map.editor._on_down_button_down()
        onReleased: map.editor._on_down_button_up()
        onCanceled: map.editor._on_down_button_up()
    }

    Connections {
        target: map.editor
        // One frame later, once the grid has laid the level out: row 0 in view.
        function onOpened() { Qt.callLater(grid.positionViewAtEnd) }
    }
    FrameAnimation {
        running: map.editor.scroll_step !== 0 && map.visible
        onTriggered: grid.contentY = grid.clamp_y(grid.contentY + map.editor.scroll_step)
    }
}
