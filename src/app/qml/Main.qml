import QtQuick
import QtQuick.Window
import Nimbrel.Core
import Nimbrel.Render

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
            id: glass_menu_loader
            objectName: "GlassMenuLoader"
            anchors.fill: parent
            z: 5
            active: App.glass_menu !== null
            sourceComponent: GlassMenuView { objectName: "GlassMenu"; menu: App.glass_menu }
        }
        EditorView { objectName: "Editor"; z: 2 }
        PlayView {
            objectName: "Play"
            z: 3
            shown: App.play.visible
            // The play screen's simulation and HUD logic (a plain layer
            // until the play screen is in place: nothing to show then).
            stage: PlayStage { controller: App.play.controller !== undefined ? App.play.controller : null }
            hud: App.play.ui !== undefined ? App.play.ui : null
        }
        MessageBox { }
        Loader {
            objectName: "ProfileLoader"
            anchors.fill: parent
            z: 8
            active: App.profile !== null
            sourceComponent: ProfilePanelView {
                panel: App.profile as ProfilePanel
                backdrop: glass_menu_loader
            }
        }
    }
}
