import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.Core

// A frosted button: translucent white, or the accent blue when primary.
// Its faces come from GlassTheme.style_button; `button_style` may be set to
// another record of the same shape (e.g. GlassTheme.style_tab(true)).
Button {
    id: control
    property bool primary: false
    property real radius: 14
    property var button_style: GlassTheme.style_button(primary, radius)
    property int font_size: button_style.font_size
    property string tooltip_text: ""

    readonly property var face: !enabled ? button_style.normal
                                         : down ? button_style.pressed
                                                : hovered ? button_style.hover : button_style.normal

    hoverEnabled: true
    font.family: Theme.font_family
    font.pixelSize: font_size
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
        color: !control.enabled ? Qt.rgba(1, 1, 1, 0.35)
                                : control.hovered ? control.button_style.hover_text_color
                                                  : control.button_style.text_color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: GlassFrame {
        implicitWidth: 120
        implicitHeight: 48
        animate: true
        glass_style: control.face
        opacity: control.enabled ? 1 : 0.6
    }
    // Read out as the caption it shows (already in the language shown).
    Accessible.name: control.text
    // Assistive technology presses as a click does (Qt's own press action
    // does not emit clicked()); Enter and Return press like Space.
    Accessible.onPressAction: control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    GlassFocusRing { shown: control.visualFocus; corner: control.radius }
}
