import QtQuick
import QtQuick.Controls.Basic

// A tab of the level list's tab row; the selected one is highlighted.
Button {
    id: control
    property bool active: false
    hoverEnabled: true
    font.family: Theme.font_family
    font.pixelSize: 15
    leftPadding: 22
    rightPadding: 22
    topPadding: 10
    bottomPadding: 10

    readonly property color base: active ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(1, 1, 1, 0.1)
    readonly property color hover: active ? Qt.rgba(1, 1, 1, 0.28) : Qt.rgba(1, 1, 1, 0.18)

    contentItem: Text {
        text: control.text
        font: control.font
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 44
        radius: 22
        color: control.down ? Qt.rgba(control.base.r * 0.9, control.base.g * 0.9, control.base.b * 0.9, control.base.a)
                            : (control.hovered ? control.hover : control.base)
        border.width: 1
        border.color: control.active ? Qt.rgba(0.36, 0.62, 1.0, 0.9) : Qt.rgba(1, 1, 1, 0.2)
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
