import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core
import "glass"

// The name dialog of the level list: create a level or rename one.
Item {
    id: dialog
    objectName: "NameDialog"
    required property ProjList list
    property Item backdrop
    anchors.fill: parent
    visible: list.name_dialog_open
    z: 50

    Connections {
        target: dialog.list
        function onName_dialog_serialChanged() {
            input.text = dialog.list.name_dialog_initial
            input.forceActiveFocus()
            input.selectAll()
        }
    }

    Dimmer { }
    GlassPanel {
        objectName: "Card"
        width: 520
        height: 300
        anchors.centerIn: parent
        radius: 22
        fill_alpha: 0.16
        backdrop: dialog.backdrop
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 28
            spacing: 14
            Text {
                objectName: "Title"
                text: dialog.list.name_dialog_title
                color: "white"
                font.family: Theme.font_family
                font.pixelSize: 26
                font.bold: true
            }
            GlassTextField {
                id: input
                objectName: "NameInput"
                Layout.fillWidth: true
                maximumLength: dialog.list.name_max_len
                placeholder_text: "关卡名称"
                selectByMouse: true
                onAccepted: dialog.list._on_name_confirm(text)
            }
            Text {
                objectName: "Hint"
                Layout.fillWidth: true
                text: dialog.list.name_hint
                color: "#ff6b6b"
                wrapMode: Text.WordWrap
                font.family: Theme.font_family
                font.pixelSize: 15
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 12
                GlassButton {
                    objectName: "Cancel"
                    text: "取消"
                    font_size: 18
                    onClicked: dialog.list._close_name_dialog()
                }
                GlassButton {
                    objectName: "Confirm"
                    text: "确定"
                    primary: true
                    font_size: 18
                    onClicked: dialog.list._on_name_confirm(input.text)
                }
            }
        }
    }
}
