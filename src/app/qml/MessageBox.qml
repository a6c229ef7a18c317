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
                text: App.message_box.title
                color: "white"
                font.family: Theme.font_family
                font.pixelSize: App.message_box.font_size
                font.bold: true
            }
            Text {
                id: body
                objectName: "Text"
                Layout.fillWidth: true
                Layout.maximumWidth: 576
                text: App.message_box.text
                Accessible.name: text
                wrapMode: Text.WordWrap
                color: Theme.text
                font.family: Theme.font_family
                font.pixelSize: App.message_box.font_size
            }
            GlassButton {
                id: ok
                objectName: "Ok"
                Layout.alignment: Qt.AlignRight
                text: "知道了"
                primary: true
                font_size: 20
                // The only control: Tab stays on it rather than reaching
                // the screen behind.
                KeyNavigation.tab: ok
                KeyNavigation.backtab: ok
                onClicked: App.message_box.close()
            }
        }
    }
}
