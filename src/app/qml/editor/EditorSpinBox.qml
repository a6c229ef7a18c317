import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.App

// A number spinner in the editor's dark look; `decimals` shows the value
// divided by 10^decimals, so whole-number steps give fixed-point values.
SpinBox {
    id: control
    property int decimals: 0
    readonly property real factor: Math.pow(10, decimals)
    property string accessible_name
    editable: true
    font.family: Theme.font_family
    font.pixelSize: 16
    implicitWidth: 150
    implicitHeight: 38
    Accessible.name: accessible_name
    textFromValue: function(value, locale) { return (value / factor).toFixed(decimals) }
    valueFromText: function(text, locale) {
        const v = Number(text.trim().replace(",", "."))
        return isNaN(v) ? control.value : Math.round(v * factor)
    }
    validator: RegularExpressionValidator { regularExpression: /^\s*\d{0,7}([.,]\d{0,2})?\s*$/ }
    contentItem: TextInput {
        text: control.displayText
        font: control.font
        color: "white"
        selectionColor: Theme.accent
        horizontalAlignment: Qt.AlignHCenter
        verticalAlignment: Qt.AlignVCenter
        readOnly: !control.editable
        validator: control.validator
        inputMethodHints: Qt.ImhFormattedNumbersOnly
    }
    background: Rectangle {
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 1
        border.color: control.activeFocus ? Theme.accent : Qt.rgba(1, 1, 1, 0.2)
    }
    up.indicator: Rectangle {
        x: control.width - width
        height: control.height
        width: 34
        radius: 10
        color: control.up.pressed ? Qt.rgba(1, 1, 1, 0.25) : Qt.rgba(1, 1, 1, 0.10)
        Text { anchors.centerIn: parent; text: "+"; color: "white"; font.pixelSize: 18 }
    }
    down.indicator: Rectangle {
        x: 0
        height: control.height
        width: 34
        radius: 10
        color: control.down.pressed ? Qt.rgba(1, 1, 1, 0.25) : Qt.rgba(1, 1, 1, 0.10)
        Text { anchors.centerIn: parent; text: "−"; color: "white"; font.pixelSize: 18 }
    }
}
