import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// A text-only button in the theme's link colour, underlined on hover.
AbstractButton {
    id: control
    property string tooltip_text: ""
    readonly property var theme_record: _theme_of.record
    readonly property GlassThemeOf _theme_of: GlassThemeOf { item: control }

    hoverEnabled: true
    padding: 2
    font.family: Theme.font_family
    font.pixelSize: theme_record.default_font_size
    ToolTip.visible: tooltip_text.length > 0 && hovered
    ToolTip.text: tooltip_text
    ToolTip.delay: 500

    contentItem: Text {
        text: control.text
        font.family: control.font.family
        font.pixelSize: control.font.pixelSize
        font.underline: control.hovered
        color: control.theme_record.link_button.text_color
        opacity: control.down ? 0.75 : 1
    }
    // Read out as its caption; pressed through assistive technology as a
    // click. (Qt 6.4's buttons keep their button role whatever QML sets.)
    Accessible.name: control.text
    Accessible.onPressAction: control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    GlassFocusRing { shown: control.visualFocus; corner: 4 }
}
