import QtQuick
import QtQuick.Window
import Nimbrel.Core

// The window: a 1280 x 720 stage scaled to fit, with the start background
// filling the whole window behind it.
Window {
    id: window
    width: 1280
    height: 720
    minimumWidth: 640
    minimumHeight: 360
    visible: true
    color: "#0b0d1a"
    title: qsTr("Nimbrel Level Editor")

    onClosing: (close) => { close.accepted = false; App.close_request() }

    Image {
        objectName: "BG"
        anchors.fill: parent
        source: App.proj_list.bg_source
        fillMode: Image.PreserveAspectCrop
        visible: App.bg.visible
        Accessible.ignored: true
    }

    Item {
        id: stage
        objectName: "Stage"
        width: 1280
        height: 720
        scale: Math.min(window.width / width, window.height / height)
        anchors.centerIn: parent

        ProjListView { objectName: "ProjList"; anchors.fill: parent; z: 0 }
        StartIntfView { objectName: "StartIntf"; anchors.fill: parent; z: 1 }
        Loader {
            objectName: "GlassMenuLoader"
            anchors.fill: parent
            z: 5
            active: App.glass_menu !== null
            sourceComponent: GlassMenuView { objectName: "GlassMenu"; menu: App.glass_menu }
        }
        PlaceholderScreen {
            objectName: "Editor"
            z: 2
            layer_state: App.editor
            heading: "关卡编辑器"
            note: "在这里按格子铺地板、放障碍，撤销、保存、编辑事件。"
        }
        PlaceholderScreen {
            objectName: "Play"
            z: 3
            layer_state: App.play
            heading: "游玩"
            note: "在这里以 3D 方式滚动游玩关卡。"
        }
        MessageBox { }
        Loader {
            objectName: "ProfileLoader"
            anchors.fill: parent
            z: 8
            active: App.profile !== null
            sourceComponent: PlaceholderOverlay { panel: App.profile as PlaceholderPanel }
        }
    }
}
