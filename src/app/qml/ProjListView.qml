import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core

// The level list: a frosted sidebar, a tab row and a grid of level cards.
Item {
    id: root
    readonly property ProjList list: App.proj_list
    visible: list.visible
    // Frosts the panels and cards over the background; off, they keep their
    // translucent faces only (the scroll bench compares the two).
    property bool backdrop_blur: true
    // Grey print on the darkened glass: lighter than Theme.muted, which is
    // made for the menu's solid ground.
    readonly property color small_print: "#d3d9e6"
    // The panels show their pieces of one frosted copy of the background;
    // off, each blurs a capture of its own every frame (as the bench
    // compares).
    property bool share_blur: true
    // The cards show their levels' pictures; off, the same cards without
    // them (the scroll bench's baseline for the list's first frame).
    property bool show_pictures: true

    // What the glass panels frost: the background and its dark layer.
    Item {
        id: scenery
        anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "#12162a" }
        Image {
            objectName: "Background"
            anchors.fill: parent
            source: root.list.bg_source
            fillMode: Image.PreserveAspectCrop
            asynchronous: false
            Accessible.ignored: true
        }
        Rectangle { anchors.fill: parent; color: Qt.rgba(0.02, 0.03, 0.08, 0.42) }
    }
    // The scenery frosted once for the sidebar, the cards and the empty
    // state, which all blur it alike (strength 2, span 2).
    GlassBackdrop {
        id: frosted_scenery
        source: root.backdrop_blur && root.share_blur ? scenery : null
    }

    GlassPanel {
        id: sidebar
        objectName: "Sidebar"
        x: 0
        y: 0
        width: 300
        height: parent.height
        radius: 0
        fill_alpha: 0.1
        backdrop: root.backdrop_blur ? scenery : null
        shared_backdrop: frosted_scenery

        // Small grey print over a bright sky needs a darker ground than the
        // frost gives (4.5:1 at least, measured by the contrast suite).
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0.06, 0.08, 0.16, 0.6)
            Accessible.ignored: true
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 26
            spacing: 10
            GlassButton {
                objectName: "Back"
                text: "‹  返回"
                tooltip_text: "回到主菜单"
                Accessible.name: text.replace("‹", "").trim()
                font_size: 18
                radius: 12
                onClicked: root.list.back()
            }
            Text {
                objectName: "Title"
                Layout.topMargin: 24
                text: "Nimbrel\n编辑器"
                Accessible.name: text.replace("\n", " ")
                color: "white"
                lineHeight: 1.05
                font.family: Theme.font_family
                font.pixelSize: 40
                font.bold: true
            }
            Text {
                objectName: "Subtitle"
                Accessible.name: text
                text: "Orvane Editor"
                color: root.small_print
                font.family: Theme.font_family
                font.pixelSize: 16
            }
            Rectangle { Layout.fillWidth: true; Layout.topMargin: 14; Layout.bottomMargin: 14; height: 1; color: Qt.rgba(1, 1, 1, 0.18) }
            Text {
                objectName: "LibraryLabel"
                Accessible.name: text
                text: "关卡库"
                color: Theme.text
                font.family: Theme.font_family
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                objectName: "AccountLine"
                Accessible.name: text
                Layout.fillWidth: true
                text: root.list.account_line
                color: root.small_print
                elide: Text.ElideRight
                font.family: Theme.font_family
                font.pixelSize: 15
            }
            GlassButton {
                objectName: "AccountButton"
                Layout.fillWidth: true
                text: "账号设置"
                tooltip_text: "登录 / 注册 / 退出登录"
                font_size: 18
                radius: 12
                onClicked: root.list.open_online_panel()
            }
            Item { Layout.fillHeight: true }
            Text {
                objectName: "Version"
                Accessible.name: text
                text: "VERSION: " + App.version
                color: root.small_print
                font.family: Theme.font_family
                font.pixelSize: 13
            }
        }
    }

    RowLayout {
        objectName: "Tabs"
        x: 324
        y: 24
        width: parent.width - x - 24
        spacing: 10
        RowLayout {
            spacing: 10
            Accessible.role: Accessible.PageTabList
            // Qt Quick Controls publish a button's own checked state when a
            // reader is on (at creation if it already is), over what the tab
            // declares; bind the chosen state again once the tab is made.
            component ListTab: GlassTab {
                Component.onCompleted: {
                    Accessible.checkable = true
                    Accessible.checked = Qt.binding(() => active)
                }
            }
            ListTab { id: tab_mine; objectName: "TabMine"; text: "自制关卡"; active: root.list.current_tab === "mine"; onClicked: root.list.select_tab("mine") }
            ListTab { id: tab_down; objectName: "TabDown"; text: "下载的关卡"; active: root.list.current_tab === "down"; onClicked: root.list.select_tab("down") }
            ListTab { objectName: "TabOnline"; text: "在线关卡"; onClicked: root.list.open_online_panel() }
        }
        Item { Layout.fillWidth: true }
        GlassButton {
            objectName: "New"
            text: "新建 +"
            primary: true
            font_size: 17
            radius: 22
            onClicked: root.list._open_name_dialog(null)
        }
    }

    // One grid per tab, each over its own tab's cards: a switch of tabs
    // shows the other grid, whose cards are already made, and changes no row.
    component CardGrid: GridView {
        id: grid
        required property bool down
        readonly property bool shown: (root.list.current_tab === "down") === down
        // The grid in front is "Grid", wherever it is looked for.
        objectName: shown ? "Grid" : (down ? "GridDown" : "GridMine")
        x: 324
        y: 92
        width: parent.width - x - 24 + 14
        height: parent.height - y
        clip: true
        visible: shown && root.list.has_visible_cards
        cellWidth: width / 3
        cellHeight: 190 + 14
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        // Read as the list of its tab.
        Accessible.role: Accessible.List
        Accessible.name: down ? tab_down.text : tab_mine.text
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        // Spelled out: inside an inline component the delegate is no
        // implicit component in Qt 6.4.
        delegate: Component {
            FocusScope {
                required property Project card
                required property int index
                width: grid.cellWidth
                height: grid.cellHeight
                // Tabbing onto a card further down scrolls it into view.
                onActiveFocusChanged: if (activeFocus) grid.positionViewAtIndex(index, GridView.Contain)
                ProjectCard {
                    x: 0
                    y: 0
                    width: parent.width - 14
                    height: 190
                    project: parent.card
                    backdrop: root.backdrop_blur ? scenery : null
                    shared_backdrop: frosted_scenery
                    menu_parent: root
                    show_picture: root.show_pictures
                }
            }
        }
    }
    CardGrid { down: false; model: root.list.mine_cards }
    CardGrid { down: true; model: root.list.down_cards }

    Text {
        objectName: "ScanningLine"
        Accessible.name: text
        x: 324 + (parent.width - 324 - 24 - width) / 2
        y: 92 + (parent.height - 92 - height) / 2 - 30
        visible: root.list.scanning && !root.list.has_visible_cards
        text: "正在读取关卡…"
        color: Theme.muted
        font.family: Theme.font_family
        font.pixelSize: 20
    }

    GlassPanel {
        objectName: "EmptyState"
        width: 520
        height: 250
        x: 324 + (parent.width - 324 - 24 - width) / 2
        y: 92 + (parent.height - 92 - height) / 2 - 30
        // While the levels are being read the tab is not empty, only not yet filled.
        visible: !root.list.has_visible_cards && !root.list.scanning
        radius: 22
        fill_alpha: 0.12
        backdrop: root.backdrop_blur ? scenery : null
        shared_backdrop: frosted_scenery
        // A dark ground under the words: over a bright sky the frost alone
        // leaves the hint below 4.5:1.
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: Qt.rgba(0.08, 0.1, 0.18, 0.72)
            Accessible.ignored: true
        }
        ColumnLayout {
            anchors.centerIn: parent
            spacing: 14
            Text {
                objectName: "EmptyTitle"
                Accessible.name: text
                Layout.alignment: Qt.AlignHCenter
                text: "这个分类里还没有关卡"
                color: "white"
                font.family: Theme.font_family
                font.pixelSize: 24
                font.bold: true
            }
            Text {
                objectName: "EmptyHint"
                Accessible.name: text
                Layout.alignment: Qt.AlignHCenter
                text: "点下面的按钮，或者用顶部的「新建 +」"
                color: root.small_print
                font.family: Theme.font_family
                font.pixelSize: 16
            }
            GlassButton {
                objectName: "NewOne"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: "新建一个"
                primary: true
                font_size: 18
                onClicked: root.list._open_name_dialog(null)
            }
        }
    }

    NameDialog { list: root.list; backdrop: scenery }
    RemoveDialog { list: root.list }

    // "已删除「…」 · 撤销" for a few seconds after a level was removed.
    // A solid face, as the card menu's: white text on it reads over any
    // background and any card.
    Rectangle {
        id: undo_notice
        objectName: "UndoNotice"
        visible: root.list.undo_notice.length > 0
        x: 324 + (parent.width - 324 - 24 - width) / 2
        y: parent.height - height - 28
        z: 30
        width: Math.min(parent.width - 324 - 48, undo_row.implicitWidth + 48)
        height: 64
        radius: 18
        color: Qt.rgba(0.08, 0.1, 0.17, 0.96)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.16)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: undo_text.text
        RowLayout {
            id: undo_row
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 14
            Text {
                id: undo_text
                objectName: "UndoText"
                Layout.fillWidth: true
                text: root.list.undo_notice
                color: "white"
                elide: Text.ElideMiddle
                font.family: Theme.font_family
                font.pixelSize: 18
                Accessible.ignored: true // the notice's name says it
            }
            Text {
                text: "·"
                color: Theme.text
                font.family: Theme.font_family
                font.pixelSize: 18
                Accessible.ignored: true
            }
            GlassButton {
                objectName: "Undo"
                text: "撤销"
                primary: true
                font_size: 17
                radius: 12
                onClicked: root.list.undo_remove()
            }
        }
    }

    Loader {
        objectName: "OnlinePanelLoader"
        anchors.fill: parent
        z: 40
        active: root.list.online_panel !== null
        sourceComponent: OnlinePanelView { panel: root.list.online_panel as OnlinePanel }
    }

    Loader {
        objectName: "UploadDialogLoader"
        anchors.fill: parent
        z: 45
        active: root.list.upload_dialog !== null
        sourceComponent: UploadDialogView {
            dialog: root.list.upload_dialog as UploadDialog
            backdrop: scenery
        }
    }
}
