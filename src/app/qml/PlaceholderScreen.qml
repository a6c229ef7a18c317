import QtQuick
import QtQuick.Layouts
import Nimbrel.Core

// A screen whose real content arrives later; it says what it will be and
// can always be left for the level list.
Rectangle {
    id: screen
    property ScreenLayer layer_state
    property string heading
    property string note
    anchors.fill: parent
    visible: layer_state && layer_state.visible
    color: "#101426"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 18
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: screen.heading
            color: Theme.text
            font.family: Theme.font_family
            font.pixelSize: 40
            font.bold: true
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: screen.note
            color: Theme.muted
            font.family: Theme.font_family
            font.pixelSize: 20
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "此界面正在建设中"
            color: Theme.muted
            font.family: Theme.font_family
            font.pixelSize: 16
        }
        GlassButton {
            objectName: "Back"
            Layout.alignment: Qt.AlignHCenter
            text: "‹  返回"
            primary: true
            onClicked: App.close_level()
        }
    }
}
