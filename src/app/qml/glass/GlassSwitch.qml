import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// An on/off switch with a glass track; the knob slides to the accent side.
Switch {
    id: control
    property string tooltip_text: ""
    readonly property var theme_record: _theme_of.record
    readonly property GlassThemeOf _theme_of: GlassThemeOf { item: control }

    hoverEnabled: true
    font.family: Theme.font_family
    font.pixelSize: theme_record.default_font_size
    spacing: 10
    ToolTip.visible: tooltip_text.length > 0 && hovered
    ToolTip.text: tooltip_text
    ToolTip.delay: 500
    // A switch without its own caption takes the label beside it.
    property string accessible_name: ""
    Accessible.name: accessible_name.length > 0 ? accessible_name : text
    // Assistive technology flips it as a click does, toggled() and
    // clicked() included.
    Accessible.onPressAction: control._flip()
    Accessible.onToggleAction: control._flip()
    Keys.onReturnPressed: control._flip()
    Keys.onEnterPressed: control._flip()
    function _flip() {
        control.toggle()
        control.toggled()
        control.clicked()
    }

    indicator: Rectangle {
        implicitWidth: 48
        implicitHeight: 26
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: control.checked ? Qt.rgba(0.36, 0.62, 1.0, 0.85) : Qt.rgba(1, 1, 1, control.hovered ? 0.2 : 0.12)
        border.width: 1
        border.color: GlassTheme.edge
        Behavior on color { ColorAnimation { duration: 120 } }
        Rectangle {
            width: 20
            height: 20
            radius: 10
            y: 3
            x: control.checked ? parent.width - width - 3 : 3
            color: "white"
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: control.theme_record.switch_control.text_color
        verticalAlignment: Text.AlignVCenter
    }
    GlassFocusRing { shown: control.visualFocus; corner: 13 }
}
