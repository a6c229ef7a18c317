import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core

// The name dialog of the level list: create a level or rename one. From the
// keyboard, Tab cycles inside it, Enter confirms (or presses the focused
// button) and Escape cancels as "取消" does; closing hands the focus back.
FocusScope {
    id: dialog
    objectName: "NameDialog"
    required property ProjList list
    property Item backdrop
    property Item _return_focus: null
    anchors.fill: parent
    visible: list.name_dialog_open
    z: 50

    Connections {
        target: dialog.list
        function onName_dialog_serialChanged() {
            const before = dialog.Window.activeFocusItem
            if (!dialog._inside(before))
                dialog._return_focus = before
            input.text = dialog.list.name_dialog_initial
            dialog.list._on_name_edited(input.text)
            input.forceActiveFocus(Qt.TabFocusReason)
            input.selectAll()
        }
    }
    onVisibleChanged: {
        if (visible || !_return_focus)
            return
        // Unless a control elsewhere (a message box) took the focus already.
        const now = Window.activeFocusItem
        const taken = now && now.visible && now.activeFocusOnTab && !_inside(now)
        if (_return_focus.visible && !taken)
            _return_focus.forceActiveFocus(Qt.TabFocusReason)
        _return_focus = null
    }

    function _inside(item) {
        for (let p = item; p; p = p.parent) {
            if (p === dialog)
                return true
        }
        return false
    }

    Keys.onEscapePressed: (event) => { event.accepted = true; cancel.clicked() }
    Keys.onReturnPressed: (event) => _on_enter(event)
    Keys.onEnterPressed: (event) => _on_enter(event)
    function _on_enter(event) {
        event.accepted = true
        if (cancel.activeFocus)
            cancel.clicked()
        else
            confirm.clicked()
    }

    Dimmer { }
    GlassPanel {
        objectName: "Card"
        width: 520
        height: 340
        anchors.centerIn: parent
        radius: 22
        fill_alpha: 0.16
        backdrop: dialog.backdrop
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 28
            spacing: 14
            Text {
                id: title
                objectName: "Title"
                textFormat: Text.PlainText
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
                // Longer than a name may be, so a long name pasted in is
                // shortened by the list with a word, not cut here silently.
                maximumLength: dialog.list.name_input_max_len
                onTextChanged: dialog.list._on_name_edited(text)
                placeholder_text: "关卡名称"
                selectByMouse: true
                Accessible.description: dialog.list.name_hint.length > 0 ? dialog.list.name_hint
                                                                         : dialog.list.name_note
                KeyNavigation.tab: cancel
                KeyNavigation.backtab: confirm
                // Enter is left to the dialog: the field lets the key through
                // after accepting, so handling it here too would confirm twice.
            }
            // What the name will become, on a solid ground of its own.
            GlassNote {
                objectName: "NameNote"
                Layout.fillWidth: true
                visible: text.length > 0
                text: dialog.list.name_note
                wrapMode: Text.WordWrap
                font.pixelSize: 15
            }
            GlassNote {
                objectName: "Hint"
                Layout.fillWidth: true
                kind: "error"
                text: dialog.list.name_hint
                wrapMode: Text.WordWrap
                font.pixelSize: 15
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 12
                GlassButton {
                    id: cancel
                    objectName: "Cancel"
                    text: "取消"
                    font_size: 18
                    KeyNavigation.tab: confirm
                    KeyNavigation.backtab: input
                    onClicked: dialog.list._close_name_dialog()
                }
                GlassButton {
                    id: confirm
                    objectName: "Confirm"
                    text: "确定"
                    primary: true
                    font_size: 18
                    KeyNavigation.tab: input
                    KeyNavigation.backtab: cancel
                    onClicked: dialog.list._on_name_confirm(input.text)
                }
            }
        }
    }
}
