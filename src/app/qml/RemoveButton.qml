import QtQuick
import QtQuick.Controls.Basic

// The red button of a destructive action.
Button {
    id: control
    hoverEnabled: true
    font.family: Theme.font_family
    font.pixelSize: 18
    padding: 12
    contentItem: Text {
        text: control.text
        font: control.font
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 48
        radius: 14
        color: control.down ? Qt.rgba(0.75, 0.2, 0.24, 0.95) : (control.hovered ? Qt.rgba(0.95, 0.33, 0.36, 1) : Qt.rgba(0.86, 0.26, 0.3, 0.92))
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.28)
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
