import QtQuick
import QtQuick.Layouts
import Nimbrel.Core

// The level list.
Rectangle {
    id: root
    readonly property ProjList list: Main.proj_list
    visible: list.visible
    color: "#101426"
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 18
        Text { Layout.alignment: Qt.AlignHCenter; text: "关卡库"; color: Theme.text; font.family: Theme.font_family; font.pixelSize: 40; font.bold: true }
        Text { Layout.alignment: Qt.AlignHCenter; text: "这里将列出本机的关卡卡片。"; color: Theme.muted; font.family: Theme.font_family; font.pixelSize: 20 }
        GlassButton { objectName: "Back"; Layout.alignment: Qt.AlignHCenter; text: "‹  返回"; tooltip_text: "回到主菜单"; onClicked: root.list.back() }
    }
}
