import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// A button of the online library's dark look, in one of its three kinds:
// "primary" (accent), "gold" (spending points, creating) or "ghost" (plain
// outline).
Button {
    id: control
    property string kind: "ghost"
    property int font_size: 15
    property string tooltip_text: ""
    readonly property color _fill: kind === "primary" ? (down ? "#2d63c8" : hovered ? "#4d8dff" : "#3b7cf0")
                                 : kind === "gold" ? (down ? "#b7841d" : hovered ? "#f0bf4c" : "#e0aa35")
                                 : (down ? Qt.rgba(1, 1, 1, 0.14) : hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent")

    hoverEnabled: true
    font.family: Theme.font_family
    font.pixelSize: font_size
    font.bold: kind !== "ghost"
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    ToolTip.visible: tooltip_text.length > 0 && hovered
    ToolTip.text: tooltip_text
    ToolTip.delay: 500

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: !control.enabled ? "#6b7388" : control.kind === "gold" ? "#241a05" : "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 72
        implicitHeight: 38
        radius: 9
        color: control.enabled ? control._fill : (control.kind === "ghost" ? "transparent" : "#2a3042")
        border.width: control.kind === "ghost" ? 1 : 0
        border.color: control.enabled && control.hovered ? "#7d8aa8" : "#3c4660"
        Behavior on color { ColorAnimation { duration: 120 } }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: 13
            color: "transparent"
            border.width: 2
            border.color: "#6ea2ff"
            visible: control.visualFocus
        }
    }
    Accessible.name: control.text
    Accessible.onPressAction: control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
