import QtQuick
import QtQuick.Window
import QtQuick.Layouts

// What a second start shows before it leaves: why it cannot run, and the
// data folder it wanted (selectable, to find the other copy or to pick
// another folder). Its texts come translated from the program.
Window {
    id: window
    required property string heading
    required property string reason
    required property string folder_label
    required property string folder
    required property string ok_text

    width: 520
    height: Math.max(240, column.implicitHeight + 56)
    minimumWidth: 420
    visible: true
    color: "#1d2338"
    title: heading
    flags: Qt.Dialog

    FocusScope {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: window.close()
        Keys.onReturnPressed: window.close()
        Keys.onEnterPressed: window.close()
        Accessible.role: Accessible.Dialog
        Accessible.name: window.heading
        Accessible.description: window.reason

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 28
            spacing: 14
            Text {
                objectName: "Heading"
                text: window.heading
                color: "white"
                font.family: Theme.font_family
                font.pixelSize: 22
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "Reason"
                Layout.fillWidth: true
                text: window.reason
                wrapMode: Text.WordWrap
                color: Theme.text
                font.family: Theme.font_family
                font.pixelSize: 16
                Accessible.name: text
            }
            Text {
                text: window.folder_label
                color: Theme.text
                font.family: Theme.font_family
                font.pixelSize: 14
                Accessible.ignored: true
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 40
                radius: 8
                color: "#0f131d"
                border.width: folder_field.activeFocus ? 2 : 1
                border.color: folder_field.activeFocus ? "#4d8dff" : Qt.rgba(1, 1, 1, 0.22)
                TextInput {
                    id: folder_field
                    objectName: "Folder"
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    verticalAlignment: TextInput.AlignVCenter
                    text: window.folder
                    readOnly: true
                    selectByMouse: true
                    clip: true
                    color: "white"
                    selectionColor: "#3b7cf0"
                    selectedTextColor: "white"
                    font.family: Theme.font_family
                    font.pixelSize: 15
                    activeFocusOnTab: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: window.folder_label
                    Accessible.readOnly: true
                }
            }
            GlassButton {
                id: ok
                objectName: "Ok"
                Layout.alignment: Qt.AlignRight
                text: window.ok_text
                primary: true
                font_size: 18
                focus: true
                onClicked: window.close()
            }
        }
    }
}
