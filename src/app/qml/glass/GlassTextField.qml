import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// A single-line text input in the theme's look; the accent border shows
// while it has focus. `placeholder_text` is the name the translation walk
// rewrites, so set it rather than placeholderText.
TextField {
    id: control
    property string placeholder_text: ""
    property string tooltip_text: ""
    readonly property var theme_record: _theme_of.record
    readonly property GlassThemeOf _theme_of: GlassThemeOf { item: control }
    readonly property var look: theme_record.text_input
    readonly property var face: activeFocus ? look.focus : look.normal

    placeholderText: placeholder_text
    hoverEnabled: true
    font.family: Theme.font_family
    font.pixelSize: look.font_size
    color: look.text_color
    placeholderTextColor: look.placeholder_color
    selectionColor: Qt.rgba(0.36, 0.62, 1.0, 0.5)
    selectedTextColor: "white"
    leftPadding: face.margin_left
    rightPadding: face.margin_right
    topPadding: face.margin_top
    bottomPadding: face.margin_bottom
    ToolTip.visible: tooltip_text.length > 0 && hovered
    ToolTip.text: tooltip_text
    ToolTip.delay: 500
    Accessible.name: placeholder_text

    cursorDelegate: Rectangle {
        width: 2
        color: control.look.caret_color
        visible: control.activeFocus && control.cursorVisible
    }
    background: GlassFrame {
        implicitWidth: 200
        implicitHeight: 44
        animate: true
        glass_style: control.face
    }
}
