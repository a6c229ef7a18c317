import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// A small themed button (dialog rows, toolbars): the theme's "button" look,
// taken from the nearest container that carries a glass_theme.
Button {
    id: control
    property string tooltip_text: ""
    property string theme_entry: "button"
    readonly property var theme_record: _theme_of.record
    readonly property GlassThemeOf _theme_of: GlassThemeOf { item: control }
    readonly property var look: theme_record[theme_entry]
    readonly property var face: !enabled ? look.disabled
                                         : down ? look.pressed
                                                : hovered ? look.hover : look.normal

    hoverEnabled: true
    font.family: Theme.font_family
    font.pixelSize: look.font_size > 0 ? look.font_size : theme_record.default_font_size
    leftPadding: face.margin_left
    rightPadding: face.margin_right
    topPadding: face.margin_top
    bottomPadding: face.margin_bottom
    ToolTip.visible: tooltip_text.length > 0 && hovered
    ToolTip.text: tooltip_text
    ToolTip.delay: 500

    contentItem: Text {
        text: control.text
        font: control.font
        color: !control.enabled ? control.look.disabled_text_color
                                : control.down && control.look.has_pressed_text ? control.look.pressed_text_color
                                : control.hovered ? control.look.hover_text_color : control.look.text_color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: GlassFrame {
        implicitWidth: 88
        implicitHeight: 40
        animate: true
        glass_style: control.face
    }
    // Read out as the caption it shows (already in the language shown).
    Accessible.name: control.text
    // Assistive technology presses as a click does (Qt's own press action
    // does not emit clicked()); Enter and Return press like Space.
    Accessible.onPressAction: control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    GlassFocusRing { shown: control.visualFocus; corner: control.face.radius || 8 }
}
