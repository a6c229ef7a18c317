import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Nimbrel.Core

// The card of one level: the picture of its track, its name, its summary
// line, its length and last change, edit and play, and a menu with rename,
// upload and remove.
Item {
    id: card
    required property Project project
    property Item backdrop
    property GlassBackdrop shared_backdrop: null
    property Item menu_parent
    property bool show_picture: true

    // The card outlives its level by a moment when the level goes (the view
    // lets go of its rows later): every binding reads it through these.
    readonly property string level_name: project ? project.level_name : ""
    readonly property string meta_text: project ? project.meta_text : ""
    readonly property string picture: project ? project.picture : ""
    readonly property string detail_text: project ? project.detail_text : ""

    // Read as one group: the level's name, then its summary line.
    Accessible.role: Accessible.Grouping
    Accessible.name: level_name
    Accessible.description: detail_text.length > 0 ? meta_text + " · " + detail_text : meta_text

    GlassPanel {
        id: surface
        objectName: "Surface"
        anchors.fill: parent
        radius: 16
        hovered_look: hover.hovered
        backdrop: card.backdrop
        shared_backdrop: card.shared_backdrop
        HoverHandler { id: hover }

        ColumnLayout {
            objectName: "VBox"
            anchors.fill: parent
            anchors.margins: 18
            spacing: 6
            RowLayout {
            objectName: "Top"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12
            Image {
                objectName: "Picture"
                Layout.preferredWidth: 112
                Layout.preferredHeight: 63
                Layout.alignment: Qt.AlignTop
                source: card.show_picture ? card.picture : ""
                visible: card.show_picture && card.picture.length > 0
                // Decoded off the interface thread: the list's first frame
                // does not wait for a dozen pictures.
                asynchronous: true
                // One pixel per cell: smoothing would blur the pieces together.
                smooth: false
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: card.project ? card.project.picture_name : ""
                Accessible.description: card.detail_text
            }
            ColumnLayout {
            objectName: "Words"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 4
            Text {
                objectName: "LevelName"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.level_name
                color: "white"
                elide: Text.ElideRight
                font.family: Theme.font_family
                font.pixelSize: 22
                font.bold: true
            }
            Text {
                objectName: "Meta"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.meta_text
                color: Theme.muted
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Theme.font_family
                font.pixelSize: 14
            }
            Item { Layout.fillHeight: true }
            }
            }
            Text {
                objectName: "Detail"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.detail_text
                visible: text.length > 0
                color: Theme.muted
                elide: Text.ElideRight
                font.family: Theme.font_family
                font.pixelSize: 13
            }
            RowLayout {
                objectName: "Bottom"
                Layout.fillWidth: true
                spacing: 8
                GlassButton {
                    objectName: "Edit"
                    Layout.fillWidth: true
                    text: "编辑"
                    font_size: 16
                    radius: 12
                    onClicked: card.project.edit_pressed()
                }
                GlassButton {
                    objectName: "Play"
                    Layout.fillWidth: true
                    text: "游玩"
                    primary: true
                    font_size: 16
                    radius: 12
                    onClicked: card.project.play_pressed()
                }
                GlassButton {
                    id: more
                    objectName: "More"
                    text: "⋯"
                    tooltip_text: "项目菜单"
                    // The dots say nothing when read aloud; the tooltip does.
                    Accessible.name: tooltip_text
                    font_size: 18
                    radius: 12
                    Layout.preferredWidth: 52
                    onClicked: card.project.open_menu()
                }
            }
        }
    }

    Popup {
        id: menu
        objectName: "Menu"
        parent: card.menu_parent
        anchors.centerIn: parent
        width: 440
        height: 336
        modal: true
        focus: true
        padding: 24
        visible: card.project ? card.project.menu_visible : false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // Keyboard users land on the first choice; the menu hands the focus
        // back to its "⋯" button when it closes without opening anything.
        onOpened: set_name.forceActiveFocus(Qt.TabFocusReason)
        onClosed: {
            if (card.project)
                card.project.hide_menu()
            const now = more.Window.activeFocusItem
            if (more.visible && (!now || now === more.Window.contentItem))
                more.forceActiveFocus(Qt.TabFocusReason)
        }
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45); Accessible.ignored: true }
        background: Rectangle {
            Accessible.ignored: true
            radius: 18
            color: Qt.rgba(0.08, 0.1, 0.17, 0.96)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.16)
        }
        contentItem: ColumnLayout {
            objectName: "VBox"
            spacing: 12
            Accessible.role: Accessible.Dialog
            Accessible.name: menu_title.text
            // Which level the choices act on.
            Accessible.description: card.level_name
            RowLayout {
                objectName: "Top"
                Layout.fillWidth: true
                Text {
                    id: menu_title
                    objectName: "Title"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: "项目菜单"
                    color: "white"
                    font.family: Theme.font_family
                    font.pixelSize: 22
                    font.bold: true
                }
                GlassButton {
                    objectName: "Close"
                    text: "关闭"
                    font_size: 16
                    radius: 12
                    onClicked: card.project.hide_menu()
                }
            }
            Text {
                objectName: "MenuLevelName"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.level_name
                color: Theme.text
                elide: Text.ElideRight
                font.family: Theme.font_family
                font.pixelSize: 18
                Accessible.ignored: true // the dialog's description says it
            }
            GlassButton {
                id: set_name
                objectName: "SetName"
                Layout.fillWidth: true
                text: "修改名称"
                font_size: 18
                // The name dialog hands the focus back to what had it when
                // it opened; this menu closes meanwhile, so let that be "⋯".
                onClicked: {
                    more.forceActiveFocus(Qt.TabFocusReason)
                    card.project.set_name_pressed()
                }
            }
            GlassButton {
                objectName: "UploadOnline"
                Layout.fillWidth: true
                text: "上线到网站"
                primary: true
                font_size: 18
                onClicked: card.project.upload_pressed()
            }
            RemoveButton {
                objectName: "Remove"
                Layout.fillWidth: true
                text: "删除关卡"
                onClicked: card.project.remove_pressed()
            }
        }
    }
}
