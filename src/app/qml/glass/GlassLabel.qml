import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// Body text in the theme's label colour and size.
Label {
    id: control
    textFormat: Text.PlainText
    property string tooltip_text: ""
    readonly property var theme_record: _theme_of.record
    readonly property GlassThemeOf _theme_of: GlassThemeOf { item: control }

    color: theme_record.label.text_color
    font.family: Theme.font_family
    font.pixelSize: theme_record.label.font_size
    ToolTip.visible: tooltip_text.length > 0 && hover.hovered
    ToolTip.text: tooltip_text
    ToolTip.delay: 500
    HoverHandler { id: hover; enabled: control.tooltip_text.length > 0 }
}
