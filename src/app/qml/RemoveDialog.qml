import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core

// The question a card's "删除关卡" asks, naming the level. "取消" has the
// focus, so Enter alone never removes anything; Escape cancels; Tab cycles
// between the two buttons. Closing hands the focus back.
FocusScope {
    id: dialog
    objectName: "RemoveDialog"
    required property ProjList list
    property Item _return_focus: null
    anchors.fill: parent
    visible: list.remove_dialog_open
    z: 50

    onVisibleChanged: {
        if (visible) {
            _return_focus = Window.activeFocusItem
            cancel.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        if (_return_focus && _return_focus.visible)
            _return_focus.forceActiveFocus(Qt.TabFocusReason)
        _return_focus = null
    }

    Keys.onEscapePressed: (event) => { event.accepted = true; cancel.clicked() }
    Keys.onReturnPressed: (event) => _on_enter(event)
    Keys.onEnterPressed: (event) => _on_enter(event)
    function _on_enter(event) {
        event.accepted = true
        if (confirm.activeFocus)
            confirm.clicked()
        else
            cancel.clicked()
    }

    Dimmer { onPressed: cancel.clicked() }
    // A solid card, as the message box's: its texts read over any level
    // behind it.
    Rectangle {
        objectName: "Card"
        width: 520
        height: column.implicitHeight + 56
        anchors.centerIn: parent
        radius: 22
        color: "#1d2338"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.22)
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        Accessible.description: body.text
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 28
            spacing: 16
            Text {
                id: title
                objectName: "RemoveTitle"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: dialog.list.remove_dialog_title
                color: "white"
                elide: Text.ElideMiddle
                font.family: Theme.font_family
                font.pixelSize: 26
                font.bold: true
            }
            Text {
                id: body
                objectName: "RemoveText"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: dialog.list.remove_dialog_text
                color: Theme.text
                wrapMode: Text.WordWrap
                font.family: Theme.font_family
                font.pixelSize: 17
                Accessible.ignored: true // the dialog's description says it
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 8
                spacing: 12
                GlassButton {
                    id: cancel
                    objectName: "RemoveCancel"
                    text: "取消"
                    font_size: 18
                    KeyNavigation.tab: confirm
                    KeyNavigation.backtab: confirm
                    onClicked: dialog.list._cancel_remove()
                }
                RemoveButton {
                    id: confirm
                    objectName: "RemoveConfirm"
                    text: "删除"
                    KeyNavigation.tab: cancel
                    KeyNavigation.backtab: cancel
                    onClicked: dialog.list._confirm_remove()
                }
            }
        }
    }
}
