import QtQuick
import Nimbrel.App

// "已验证": the site replayed the solution the level was uploaded with.
Rectangle {
    id: badge
    property string text: ""
    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(0.18, 0.72, 0.45, 0.22)
    border.width: 1
    border.color: "#3fcf8e"
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: "✓ " + badge.text
        color: "#7ff0b8"
        font.family: Theme.font_family
        font.pixelSize: 12
        font.bold: true
        Accessible.ignored: true
    }
}
