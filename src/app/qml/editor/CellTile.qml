import QtQuick
import Nimbrel.Core
import Nimbrel.App

// One cell of the grid: its floor picture, and the obstacle's picture at
// 0.8 scale centred on it when the cell holds one. Beat rows come with
// tinted pictures from the model. Cells of the editor's area are tinted,
// the cursor's cell outlined.
Item {
    id: tile
    required property int index
    required property string floor_source
    required property string obstacle_source
    required property bool has_obstacle
    required property string row_label
    required property int row
    required property int lane
    required property bool beat
    required property bool has_event
    required property string floor_name
    required property string obstacle_name
    required property string floor_key
    required property string obstacle_key
    readonly property Editor editor: App.editor
    readonly property bool in_area: editor.has_area && row >= editor.area_row
                                    && row < editor.area_row + editor.area_rows && lane >= editor.area_lane
                                    && lane < editor.area_lane + editor.area_lanes
    width: GridView.view ? (GridView.view as GridView).cellWidth : 70
    height: GridView.view ? (GridView.view as GridView).cellHeight : 70
    /// The pictures leave a small gap between cells at every zoom.
    readonly property int face: Math.max(8, width - 4)
    // A screen reader hears the row, the lane and what lies there.
    Accessible.role: Accessible.Cell
    Accessible.name: I18n.t_in("第 %1 行 第 %2 道：%3，%4", I18n.lang).arg(row).arg(lane + 1)
                         .arg((I18n.t_in(floor_name, I18n.lang) + " " + floor_key).trim())
                         .arg((I18n.t_in(obstacle_name, I18n.lang) + " " + obstacle_key).trim())
    Accessible.focusable: true
    Accessible.focused: row === editor.cursor_row && lane === editor.cursor_lane
    Accessible.selected: in_area

    Image {
        id: floor
        objectName: "Floor"
        x: (tile.width - tile.face) / 2
        y: (tile.height - tile.face) / 2
        width: tile.face
        height: tile.face
        source: tile.floor_source
        sourceSize: Qt.size(tile.face, tile.face)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    Image {
        objectName: "Obstacle"
        // Smaller than the floor and raised, so the floor under it still
        // shows around it.
        anchors.centerIn: floor
        anchors.verticalCenterOffset: -tile.face * 0.12
        width: tile.face
        height: tile.face
        scale: 0.6
        visible: tile.has_obstacle
        source: tile.has_obstacle ? tile.obstacle_source : ""
        sourceSize: Qt.size(tile.face, tile.face)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    Rectangle {
        objectName: "RowLabel"
        visible: tile.row_label.length > 0
        x: floor.x + 2
        y: floor.y + 2
        width: label.implicitWidth + 8
        height: label.implicitHeight + 2
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.6)
        Text {
            id: label
            anchors.centerIn: parent
            text: tile.row_label
            color: "white"
            font.pixelSize: 10
            font.bold: true
        }
    }
    // Beat rows carry a bar of a colour no piece has; event rows a mark.
    Rectangle {
        objectName: "BeatMark"
        visible: tile.beat
        x: floor.x
        y: floor.y + floor.height - 3
        width: floor.width
        height: 3
        color: "#ff4fd8"
    }
    Rectangle {
        objectName: "EventMark"
        visible: tile.has_event && tile.lane === 0
        x: floor.x - 1
        y: floor.y + floor.height / 2 - 5
        width: 6
        height: 10
        radius: 2
        color: "#ff5fa8"
        border.width: 1
        border.color: "white"
    }
    // The area is tinted, the keyboard cursor outlined.
    Rectangle {
        objectName: "AreaMark"
        anchors.fill: floor
        visible: tile.in_area
        color: Qt.rgba(0.35, 0.65, 1.0, 0.35)
        border.width: 1
        border.color: Qt.rgba(0.55, 0.8, 1.0, 0.9)
    }
    Rectangle {
        objectName: "CursorMark"
        anchors.fill: floor
        visible: tile.row === tile.editor.cursor_row && tile.lane === tile.editor.cursor_lane
        color: "transparent"
        border.width: 3
        border.color: "#ffd24a"
    }
}
