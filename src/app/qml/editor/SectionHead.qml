import QtQuick
import QtQuick.Layouts
import Nimbrel.App

// A section's title with an optional grey hint below it.
ColumnLayout {
    id: head
    property string title
    property string hint
    spacing: 2
    Text {
        objectName: "Title"
        text: head.title
        color: "white"
        font.family: Theme.font_family
        font.pixelSize: 18
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "Hint"
        visible: head.hint.length > 0
        Layout.fillWidth: true
        text: head.hint
        color: Qt.rgba(0.7, 0.7, 0.7, 1)
        font.family: Theme.font_family
        font.pixelSize: 13
        wrapMode: Text.WordWrap
        Accessible.name: text
    }
}
