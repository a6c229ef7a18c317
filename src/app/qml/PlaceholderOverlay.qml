import QtQuick
import QtQuick.Layouts

// A dimmed overlay with a card, for panels whose content arrives later.
Item {
    id: overlay
    property var panel
    anchors.fill: parent
    visible: panel && panel.visible

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onPressed: overlay.panel.close(); onWheel: overlay.panel.close() }
    }
    GlassPanel {
        width: 560
        height: 300
        anchors.centerIn: parent
        radius: 22
        fill_alpha: 0.16
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 28
            spacing: 14
            RowLayout {
                Text {
                    Layout.fillWidth: true
                    text: overlay.panel ? overlay.panel.caption : ""
                    color: Theme.text
                    font.family: Theme.font_family
                    font.pixelSize: 26
                    font.bold: true
                }
                GlassButton { objectName: "Close"; text: "关闭"; radius: 12; font_size: 18; onClicked: overlay.panel.close() }
            }
            Text {
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: "此面板正在建设中。"
                wrapMode: Text.WordWrap
                color: Theme.muted
                font.family: Theme.font_family
                font.pixelSize: 18
            }
        }
    }
}
