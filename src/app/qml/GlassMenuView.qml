import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core

// The glass side menu: a frosted strip down the left over the background.
Item {
    id: root
    property GlassMenu menu
    visible: menu && menu.visible

    Rectangle { anchors.fill: parent; color: "#0b0d1a" }
    Image {
        id: bg_image
        objectName: "BG"
        anchors.fill: parent
        source: Main.proj_list.bg_source
        fillMode: Image.PreserveAspectCrop
    }

    GlassPanel {
        id: side
        objectName: "SidePanel"
        x: 64
        y: 0
        width: 380
        height: parent.height
        radius: 0
        fill_alpha: 0.1
        backdrop: bg_image
        blur_strength: 2.4
        blur_span: 3
        NumberAnimation on x { from: -356; to: 64; duration: 600; easing.type: Easing.OutCubic }
    }

    ColumnLayout {
        objectName: "MenuBox"
        x: 64 + 40
        y: 96
        width: 380 - 80
        spacing: 14

        Text {
            objectName: "Title"
            text: "Nimbrel编辑器"
            color: "white"
            font.family: Theme.font_family
            font.pixelSize: 44
            font.bold: true
        }
        Text {
            objectName: "Subtitle"
            text: "Orvane Editor  " + Main.version
            color: Theme.muted
            font.family: Theme.font_family
            font.pixelSize: 16
            Layout.bottomMargin: 34
        }
        GlassButton {
            id: start_button
            objectName: "StartButton"
            text: "开始游戏"
            primary: true
            radius: 16
            font_size: 30
            Layout.fillWidth: true
            Layout.preferredHeight: 76
            Layout.bottomMargin: 12
            onClicked: fade.start()
            NumberAnimation {
                id: fade
                target: start_button
                property: "opacity"
                to: 0
                duration: 200
                onFinished: { start_button.opacity = 1; root.menu.start() }
            }
            Connections {
                target: root.menu
                function onReset_countChanged() { fade.stop(); start_button.opacity = 1 }
            }
        }
        Repeater {
            model: [
                { key: "个人中心", name: "Profile" },
                { key: "设置", name: "Settings" },
                { key: "更新公告", name: "Notices" },
                { key: "前往官网", name: "Website" }
            ]
            delegate: GlassButton {
                required property var modelData
                objectName: modelData.name
                text: modelData.key
                radius: 12
                font_size: 20
                Layout.fillWidth: true
                Layout.preferredHeight: 54
                onClicked: {
                    if (modelData.name === "Profile") root.menu.request_profile()
                    else if (modelData.name === "Settings") root.menu.open_settings()
                    else if (modelData.name === "Notices") notices.visible = true
                    else Qt.openUrlExternally(Main.official_website)
                }
            }
        }
    }

    Text {
        objectName: "Version"
        x: 64 + 40
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        text: "VERSION: " + Main.version
        color: Theme.muted
        font.family: Theme.font_family
        font.pixelSize: 14
    }

    // Settings overlay: the theme choice; the other settings come with the menu's own screen.
    Item {
        objectName: "SettingsOverlay"
        anchors.fill: parent
        visible: root.menu && root.menu.settings_visible
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.55)
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onPressed: root.menu.close_settings(); onWheel: root.menu.close_settings() }
        }
        Rectangle {
            width: 520; height: 380
            anchors.centerIn: parent
            radius: 22
            color: "#1c2236"
            border.color: Theme.edge
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 28
                spacing: 16
                RowLayout {
                    Text { Layout.fillWidth: true; text: "设置"; color: Theme.text; font.family: Theme.font_family; font.pixelSize: 26; font.bold: true }
                    GlassButton { text: "关闭"; radius: 12; font_size: 18; onClicked: root.menu.close_settings() }
                }
                Text { text: "界面主题"; color: Theme.text; font.family: Theme.font_family; font.pixelSize: 18 }
                RowLayout {
                    spacing: 12
                    GlassButton { objectName: "ThemeGlass"; text: "模糊玻璃"; primary: true; font_size: 18; onClicked: root.menu.choose_theme(true) }
                    GlassButton { objectName: "ThemeClassic"; text: "经典主题"; font_size: 18; onClicked: root.menu.choose_theme(false) }
                }
                Text { text: "语言"; color: Theme.text; font.family: Theme.font_family; font.pixelSize: 18 }
                ComboBox {
                    id: lang_option
                    objectName: "LangOption"
                    Layout.preferredWidth: 240
                    font.family: Theme.font_family
                    textRole: "label"
                    model: I18n.langs
                    currentIndex: I18n.index_of(I18n.lang)
                    onActivated: (index) => {
                        I18n.set_lang(I18n.langs[index].id)
                        Main.refresh_lang()
                    }
                }
                Item { Layout.fillHeight: true }
            }
        }
    }

    // Announcements: synced from the site once the online service lands.
    Item {
        id: notices
        objectName: "NoticesOverlay"
        anchors.fill: parent
        visible: false
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.55)
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onPressed: notices.visible = false; onWheel: notices.visible = false }
        }
        GlassPanel {
            width: 640; height: 420
            anchors.centerIn: parent
            radius: 22
            fill_alpha: 0.15
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 28
                RowLayout {
                    Text { Layout.fillWidth: true; text: "更新公告"; color: Theme.text; font.family: Theme.font_family; font.pixelSize: 26; font.bold: true }
                    GlassButton { text: "关闭"; radius: 12; font_size: 18; onClicked: notices.visible = false }
                }
                Text {
                    Layout.fillWidth: true; Layout.fillHeight: true
                    text: "管理员在网站论坛的「公告」分类发帖后，这里会自动同步。"
                    wrapMode: Text.WordWrap
                    color: Theme.muted; font.family: Theme.font_family; font.pixelSize: 18
                }
            }
        }
    }
}
