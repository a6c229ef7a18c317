import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// The level's settings: rolling speed in cells per second, music, the
// level's length, the beat grid and the new-editor switch.
FocusScope {
    id: popup
    objectName: "Settings"
    required property Editor editor
    anchors.fill: parent
    z: 50
    onVisibleChanged: if (visible) speed.forceActiveFocus(Qt.TabFocusReason)
    Keys.onEscapePressed: (event) => { event.accepted = true; popup.editor._on_settings_cancel_pressed() }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
        MouseArea { anchors.fill: parent; onClicked: popup.editor._on_settings_cancel_pressed() }
    }
    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 560
        height: column.implicitHeight + 48
        radius: 18
        color: Theme.overlay_base
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.22)
        Accessible.role: Accessible.Dialog
        Accessible.name: heading.text
        MouseArea { anchors.fill: parent } // keeps clicks on the card from closing it

        ColumnLayout {
            id: column
            objectName: "Option"
            anchors.fill: parent
            anchors.margins: 24
            spacing: 14
            Text {
                id: heading
                text: "设置"
                color: "white"
                font.family: Theme.font_family
                font.pixelSize: 22
                font.bold: true
            }
            RowLayout {
                spacing: 12
                Text {
                    Layout.fillWidth: true
                    text: "速度（格/秒）"
                    color: Theme.text
                    font.family: Theme.font_family
                    font.pixelSize: 16
                }
                EditorSpinBox {
                    id: speed
                    objectName: "Speed"
                    decimals: 2
                    from: 0
                    to: 100000000
                    stepSize: 50
                    implicitWidth: 180
                    accessible_name: "速度（格/秒）"
                    value: Math.round(popup.editor.speed_value * 100)
                    onValueModified: popup.editor._on_speed_value_changed(value / 100)
                }
            }
            GlassButton {
                objectName: "MusicSelecter"
                Layout.fillWidth: true
                text: popup.editor.music_caption
                font_size: 16
                onClicked: popup.editor._on_music_selecter_pressed()
            }
            RowLayout {
                objectName: "Rows"
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    text: popup.editor.rows_caption
                    color: Theme.text
                    font.family: Theme.font_family
                    font.pixelSize: 16
                    Accessible.name: text
                }
                GlassButton {
                    objectName: "AddRows"
                    text: "末尾加 40 行"
                    font_size: 14
                    onClicked: popup.editor.append_rows()
                }
                GlassButton {
                    objectName: "RemoveRows"
                    text: "删去末尾空行"
                    font_size: 14
                    onClicked: popup.editor.remove_empty_rows()
                }
            }
            GlassSwitch {
                id: new_editor
                objectName: "NewEditorToggle"
                Layout.fillWidth: true
                text: "实验性功能：新版编辑器"
                checked: popup.editor.new_editor
                onToggled: popup.editor._on_new_editor_toggled(checked)
            }
            RowLayout {
                objectName: "BeatRow"
                spacing: 12
                Text {
                    Layout.fillWidth: true
                    text: "节拍网格行数（0 关闭）"
                    color: Theme.text
                    font.family: Theme.font_family
                    font.pixelSize: 16
                }
                EditorSpinBox {
                    objectName: "BeatRows"
                    from: 0
                    to: 64
                    stepSize: 1
                    accessible_name: "节拍网格行数（0 关闭）"
                    value: popup.editor.beat_rows
                    onValueModified: popup.editor._on_beat_rows_changed(value)
                }
            }
            Rectangle {
                objectName: "Separator"
                Layout.fillWidth: true
                height: 1
                color: Qt.rgba(1, 1, 1, 0.15)
            }
            GlassButton {
                objectName: "SettingsClose"
                Layout.alignment: Qt.AlignRight
                text: "关闭"
                primary: true
                font_size: 16
                onClicked: popup.editor._on_settings_cancel_pressed()
            }
        }
    }
}
