import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// A text input of the online library's dark look; the accent border shows
// while it has the focus. `placeholder_text` is the name the translation
// walk rewrites.
TextField {
    id: control
    property string placeholder_text: ""
    placeholderText: placeholder_text
    hoverEnabled: true
    selectByMouse: true
    font.family: Theme.font_family
    font.pixelSize: 16
    color: "white"
    placeholderTextColor: "#6f7890"
    selectionColor: "#3b7cf0"
    selectedTextColor: "white"
    leftPadding: 14
    rightPadding: 14
    Accessible.name: placeholder_text
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        radius: 9
        color: "#0f131d"
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? "#4d8dff" : control.hovered ? "#4a5570" : "#2c3448"
    }
}
