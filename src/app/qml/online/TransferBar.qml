import QtQuick
import QtQuick.Layouts
import Nimbrel.Core
import Nimbrel.App

// A transfer under way: a bar of bytes done against the whole (moving to
// and fro while the whole is unknown) and the two sizes as text.
Item {
    id: bar
    property real done: 0
    property real total: -1
    property string caption: ""
    property color accent: "#4d8dff"
    property color track: Qt.rgba(1, 1, 1, 0.12)
    property color text_color: "#c9d2e6"
    readonly property bool known: total > 0
    implicitHeight: 34
    Accessible.role: Accessible.ProgressBar
    Accessible.name: caption
    Accessible.description: caption

    ColumnLayout {
        anchors.fill: parent
        spacing: 4
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: bar.caption
            color: bar.text_color
            font.family: Theme.font_family
            font.pixelSize: 13
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Rectangle {
            id: track
            Layout.fillWidth: true
            height: 6
            radius: 3
            color: bar.track
            clip: true
            Rectangle {
                height: parent.height
                radius: 3
                color: bar.accent
                width: bar.known ? parent.width * Math.min(1, bar.done / bar.total) : parent.width * 0.3
                x: bar.known ? 0 : sweep.position * (parent.width - width)
            }
            QtObject {
                id: sweep
                property real position: 0
            }
            SequentialAnimation {
                running: !bar.known && bar.visible
                loops: Animation.Infinite
                NumberAnimation { target: sweep; property: "position"; from: 0; to: 1; duration: 700; easing.type: Easing.InOutQuad }
                NumberAnimation { target: sweep; property: "position"; from: 1; to: 0; duration: 700; easing.type: Easing.InOutQuad }
            }
        }
    }
}
