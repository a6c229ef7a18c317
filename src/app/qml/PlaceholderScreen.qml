import QtQuick
import QtQuick.Layouts
import Nimbrel.Core

// A screen whose real content arrives later; it says what it will be and
// can always be left for the level list. Its back button has the focus
// while it shows, and Escape leaves as that button does.
FocusScope {
    id: screen
    property ScreenLayer layer_state
    property string heading
    property string note
    anchors.fill: parent
    visible: layer_state ? layer_state.visible : false
    Accessible.role: Accessible.Pane
    // The shown heading, which the translation walk keeps in the language in force.
    Accessible.name: heading_text.text

    onVisibleChanged: if (visible) back.forceActiveFocus(Qt.TabFocusReason)
    Keys.onEscapePressed: (event) => { event.accepted = true; back.clicked() }

    Rectangle { anchors.fill: parent; color: "#101426" }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 18
        Text {
            id: heading_text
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
            Accessible.name: text
            color: Theme.muted
            font.family: Theme.font_family
            font.pixelSize: 20
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "此界面正在建设中"
            Accessible.name: text
            color: Theme.muted
            font.family: Theme.font_family
            font.pixelSize: 16
        }
        GlassButton {
            id: back
            objectName: "Back"
            Layout.alignment: Qt.AlignHCenter
            text: "‹  返回"
            primary: true
            Accessible.name: text.replace("‹", "").trim()
            KeyNavigation.tab: back
            KeyNavigation.backtab: back
            onClicked: App.close_level()
        }
    }
}
