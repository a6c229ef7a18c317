import QtQuick
import QtQuick.Layouts
import Nimbrel.Core
import Nimbrel.App

// Above the map: the zoom (Ctrl+- / Ctrl+= / Ctrl+wheel) and the row to
// go to (Ctrl+G).
RowLayout {
    id: bar
    required property Editor editor
    spacing: 6

    function ask_row() {
        row_field.selectAll()
        row_field.forceActiveFocus()
    }

    GlassButton {
        objectName: "ZoomOut"
        text: "−"
        Accessible.name: I18n.t_in("缩小", I18n.lang)
        tooltip_text: I18n.t_in("缩小", I18n.lang) + "  Ctrl+-"
        implicitWidth: 34
        implicitHeight: 30
        font_size: 16
        enabled: bar.editor.view.can_zoom_out
        onClicked: bar.editor.view.zoom_out()
    }
    Text {
        objectName: "ZoomCaption"
        Layout.preferredWidth: 44
        horizontalAlignment: Text.AlignHCenter
        text: bar.editor.view.zoom_caption
        color: Theme.muted
        font.family: Theme.font_family
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: I18n.t_in("缩放 %1", I18n.lang).arg(text)
    }
    GlassButton {
        objectName: "ZoomIn"
        text: "+"
        Accessible.name: I18n.t_in("放大", I18n.lang)
        tooltip_text: I18n.t_in("放大", I18n.lang) + "  Ctrl+="
        implicitWidth: 34
        implicitHeight: 30
        font_size: 16
        enabled: bar.editor.view.can_zoom_in
        onClicked: bar.editor.view.zoom_in()
    }
    Item { Layout.fillWidth: true }
    GlassTextField {
        id: row_field
        objectName: "GoToRowField"
        Layout.preferredWidth: 84
        Layout.preferredHeight: 30
        placeholder_text: "行号"
        tooltip_text: "Ctrl+G"
        inputMethodHints: Qt.ImhDigitsOnly
        onAccepted: if (bar.editor.go_to_row(text)) row_field.focus = false
        Keys.onEscapePressed: (event) => { event.accepted = true; row_field.focus = false }
    }
    GlassButton {
        objectName: "GoToRow"
        text: "跳转"
        tooltip_text: "Ctrl+G"
        implicitHeight: 30
        font_size: 13
        onClicked: bar.editor.go_to_row(row_field.text)
    }
}
