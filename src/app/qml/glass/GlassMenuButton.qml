import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.Core

// A themed button that drops down a list of choices; `picked` tells which.
GlassToolButton {
    id: control
    property var choices: []
    signal picked(int index, string choice)

    theme_entry: "menu_button"
    onClicked: menu.opened ? menu.close() : menu.open()

    Popup {
        id: menu
        y: control.height + 4
        width: Math.max(control.width, 160)
        padding: 6
        background: GlassFrame { glass_style: control.theme_record.popup_panel.normal }
        contentItem: Column {
            spacing: 2
            Repeater {
                model: control.choices
                GlassToolButton {
                    width: menu.availableWidth
                    text: modelData
                    onClicked: { menu.close(); control.picked(index, modelData) }
                }
            }
        }
    }
}
