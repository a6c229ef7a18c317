import QtQuick
import QtQuick.Layouts
import Nimbrel.Core

// The modal message box shown above every screen.
Item {
    id: box
    objectName: "MessageBox"
    anchors.fill: parent
    visible: App.message_box.visible
    z: 100

    Dimmer { color: Qt.rgba(0, 0, 0, 0.5) }
    Rectangle {
        width: Math.min(640, Math.max(420, body.implicitWidth + 64))
        height: column.implicitHeight + 56
        anchors.centerIn: parent
        radius: 18
        color: "#1d2338"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.22)
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 28
            spacing: 18
            Text {
                objectName: "Title"
                text: App.message_box.title
                color: "white"
                font.family: Theme.font_family
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                id: body
                objectName: "Text"
                Layout.fillWidth: true
                Layout.maximumWidth: 576
                text: App.message_box.text
                wrapMode: Text.WordWrap
                color: Theme.text
                font.family: Theme.font_family
                font.pixelSize: 20
            }
            GlassButton {
                objectName: "Ok"
                Layout.alignment: Qt.AlignRight
                text: "知道了"
                primary: true
                font_size: 20
                onClicked: App.message_box.close()
            }
        }
    }
}
