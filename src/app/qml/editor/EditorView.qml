import QtQuick
import QtQuick.Layouts
import Nimbrel.Core
import Nimbrel.App

// The level editor: the option panel on the left, the map in the middle
// and, in the glass layout, the events column on the right; the settings
// popup and the music dialog above them.
FocusScope {
    id: root
    objectName: "EditorScreen"
    readonly property Editor editor: App.editor
    anchors.fill: parent
    visible: editor.visible
    Accessible.role: Accessible.Pane
    Accessible.name: I18n.t_in("关卡编辑器", I18n.lang)
    Accessible.description: editor.level_name

    onVisibleChanged: if (visible) root.forceActiveFocus()
    // Escape closes what is in front: it leaves a text field (an event's
    // row or value), closes the settings, and with nothing in front leaves
    // the editor as its exit button does.
    Keys.onEscapePressed: (event) => {
        event.accepted = true
        if (input.typing()) {
            // The field lets go first: the scope would hand it the focus back.
            root.Window.activeFocusItem.focus = false
            root.forceActiveFocus()
        } else if (root.editor.settings_visible)
            root.editor._on_settings_cancel_pressed()
        else
            root.editor._on_exit_pressed()
    }

    EditorInput {
        id: input
        editor: root.editor
        grid: map_view.grid
        blocked: root.editor.settings_visible || root.editor.music_dialog_visible || App.message_box.visible
    }

    // The glass layout frosts over the list's background; the classic one
    // is plain and dark.
    Rectangle { anchors.fill: parent; color: "#11152a" }
    Image {
        anchors.fill: parent
        visible: root.editor.glass_layout
        source: root.editor.glass_layout ? App.proj_list.bg_source : ""
        fillMode: Image.PreserveAspectCrop
        Accessible.ignored: true
    }
    Rectangle {
        anchors.fill: parent
        visible: root.editor.glass_layout
        color: Qt.rgba(0.02, 0.03, 0.08, 0.55)
    }

    RowLayout {
        id: layout
        objectName: "Layout"
        anchors.fill: parent
        anchors.margins: root.editor.glass_layout ? 16 : 0
        spacing: root.editor.glass_layout ? 16 : 0

        Item {
            objectName: "LeftCard"
            Layout.preferredWidth: 340
            Layout.minimumWidth: 340
            Layout.fillHeight: true
            GlassPanel {
                anchors.fill: parent
                visible: root.editor.glass_layout
                radius: 18
                fill_alpha: 0.12
            }
            Rectangle {
                anchors.fill: parent
                visible: !root.editor.glass_layout
                color: "#1a2036"
                Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: Qt.rgba(1, 1, 1, 0.1) }
            }
            Item {
                objectName: "Pad"
                anchors.fill: parent
                anchors.margins: root.editor.glass_layout ? 10 : 16
                OptionPanel {
                    objectName: "Option"
                    anchors.fill: parent
                    editor: root.editor
                    onPlay_from_here: root.editor.play_from_here(map_view.lowest_visible_position())
                    lowest_visible_position: map_view.lowest_visible_position
                }
            }
        }

        MapView {
            id: map_view
            objectName: "Map"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: root.editor.glass_layout ? 0 : 16
            editor: root.editor
            glass: root.editor.glass_layout
        }

        Loader {
            objectName: "RightLoader"
            active: root.editor.glass_layout
            visible: active
            Layout.preferredWidth: 340
            Layout.minimumWidth: 340
            Layout.fillHeight: true
            sourceComponent: EventSide {
                objectName: "Right"
                editor: root.editor
            }
        }
    }

    SettingsPopup {
        editor: root.editor
        visible: root.editor.settings_visible
    }

    Loader {
        id: music_dialog
        objectName: "MusicDialogLoader"
        active: root.editor.music_dialog_visible
        source: "MusicDialog.qml"
    }
}
