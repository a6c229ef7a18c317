import QtQuick
import QtQuick.Layouts
import Nimbrel.Core

// The modal message box shown above every screen. It takes the focus while
// it shows; Escape and Enter close it as "知道了" does, and the focus goes
// back to where it was.
FocusScope {
    id: box
    objectName: "MessageBox"
    anchors.fill: parent
    visible: App.message_box.visible
    z: 100
    property Item _return_focus: null

    onVisibleChanged: {
        if (visible) {
            _return_focus = Window.activeFocusItem
            ok.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        if (_return_focus && _return_focus.visible)
            _return_focus.forceActiveFocus(Qt.TabFocusReason)
        _return_focus = null
    }
    Keys.onEscapePressed: (event) => { event.accepted = true; ok.clicked() }
    Keys.onReturnPressed: (event) => { event.accepted = true; ok.clicked() }
    Keys.onEnterPressed: (event) => { event.accepted = true; ok.clicked() }

    Dimmer { color: Qt.rgba(0, 0, 0, 0.5) }
    Rectangle {
        objectName: "Card"
        width: Math.min(640, Math.max(420, body.implicitWidth + 64))
        height: column.implicitHeight + 56
        anchors.centerIn: parent
        radius: 18
        color: "#1d2338"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.22)
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        Accessible.description: body.text
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 28
            spacing: 18
            Text {
                id: title
                objectName: "Title"
                textFormat: Text.PlainText
                text: App.message_box.title
                color: "white"
                font.family: Theme.font_family
                font.pixelSize: App.message_box.font_size
                font.bold: true
            }
            Text {
                id: body
                objectName: "Text"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.maximumWidth: 576
                text: App.message_box.text
                Accessible.name: text
                wrapMode: Text.WordWrap
                color: Theme.text
                font.family: Theme.font_family
                font.pixelSize: App.message_box.font_size
            }
            // An address to open by hand: selectable, and copied in one press.
            RowLayout {
                objectName: "CopyRow"
                visible: App.message_box.copy_text.length > 0
                Layout.fillWidth: true
                spacing: 10
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 44
                    radius: 10
                    color: "#0f131d"
                    border.width: copy_field.activeFocus ? 2 : 1
                    border.color: copy_field.activeFocus ? "#4d8dff" : Qt.rgba(1, 1, 1, 0.22)
                    TextInput {
                        id: copy_field
                        objectName: "CopyText"
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        verticalAlignment: TextInput.AlignVCenter
                        text: App.message_box.copy_text
                        readOnly: true
                        selectByMouse: true
                        clip: true
                        color: "white"
                        selectionColor: "#3b7cf0"
                        selectedTextColor: "white"
                        font.family: Theme.font_family
                        font.pixelSize: 18
                        activeFocusOnTab: true
                        KeyNavigation.tab: copy_button
                        KeyNavigation.backtab: ok
                        Accessible.role: Accessible.EditableText
                        Accessible.name: I18n.t_in("网址", I18n.lang)
                        Accessible.readOnly: true
                    }
                }
                GlassButton {
                    id: copy_button
                    objectName: "Copy"
                    property bool copied: false
                    text: copied ? I18n.t_in("已复制", I18n.lang) : I18n.t_in("复制", I18n.lang)
                    font_size: 18
                    KeyNavigation.tab: ok
                    KeyNavigation.backtab: copy_field
                    onClicked: {
                        copy_field.selectAll()
                        copy_field.copy()
                        copied = true
                    }
                    Connections {
                        target: App.message_box
                        function onChanged() { copy_button.copied = false }
                    }
                }
            }
            GlassButton {
                id: ok
                objectName: "Ok"
                Layout.alignment: Qt.AlignRight
                text: "知道了"
                primary: true
                font_size: 20
                // Tab stays inside the box rather than reaching the screen
                // behind.
                KeyNavigation.tab: copy_field.visible ? copy_field : ok
                KeyNavigation.backtab: copy_field.visible ? copy_button : ok
                onClicked: App.message_box.close()
            }
        }
    }
}
