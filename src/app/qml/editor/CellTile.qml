import QtQuick

// One cell of the grid: its floor picture, and the obstacle's picture at
// 0.8 scale centred on it when the cell holds one. Beat rows come with
// tinted pictures from the model.
Item {
    id: tile
    required property int index
    required property string floor_source
    required property string obstacle_source
    required property bool has_obstacle
    required property string row_label
    width: GridView.view ? (GridView.view as GridView).cellWidth : 70
    height: GridView.view ? (GridView.view as GridView).cellHeight : 70
    Accessible.ignored: true

    Image {
        id: floor
        objectName: "Floor"
        x: (tile.width - 66) / 2
        y: (tile.height - 66) / 2
        width: 66
        height: 66
        source: tile.floor_source
        sourceSize: Qt.size(66, 66)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    Image {
        objectName: "Obstacle"
        anchors.centerIn: floor
        width: 66
        height: 66
        scale: 0.8
        visible: tile.has_obstacle
        source: tile.has_obstacle ? tile.obstacle_source : ""
        sourceSize: Qt.size(66, 66)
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
}
