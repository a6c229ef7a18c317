import QtQuick
import QtQuick.Window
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
        source: App.proj_list.bg_source
        fillMode: Image.PreserveAspectCrop
    }

    // The frosted strip: its shadow, the blurred background (the menu's own
    // blur material, read from the menu), then the translucent face.
    Item {
        id: side
        objectName: "SidePanel"
        readonly property var glass_style: GlassTheme.frost(0, 0.1)
        readonly property var blur: root.menu ? root.menu.side_blur : ({})
        // x comes from the slide-in below, which ends at 64.
        y: 0
        width: 380
        height: parent.height
        Accessible.ignored: true
        GlassShadow { anchors.fill: parent; glass_style: side.glass_style }
        GlassBlur {
            objectName: "SideBlur"
            backdrop: bg_image
            strength: side.blur.radius
            tint: side.blur.tint
            span: side.blur.span
        }
        GlassFrame { anchors.fill: parent; draw_shadow: false; glass_style: side.glass_style }
        NumberAnimation on x { from: -356; to: 64; duration: 600; easing.type: Easing.OutCubic }
    }

    ColumnLayout {
        id: menu_box
        objectName: "MenuBox"
        x: 64 + 40
        y: 96
        width: 380 - 80
        spacing: 14

        Text {
            objectName: "Title"
            text: "Nimbrel编辑器"
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: "white"
            font.family: Theme.font_family
            font.pixelSize: 44
            font.bold: true
        }
        GlassNote {
            objectName: "Subtitle"
            text: "Orvane Editor  " + App.version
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
                Layout.fillWidth: true
                Layout.preferredHeight: 54
                onClicked: {
                    if (modelData.name === "Profile") root.menu.request_profile()
                    else if (modelData.name === "Settings") root.menu.open_settings()
                    else if (modelData.name === "Notices") root.menu.open_notices()
                    else App.open_official_website()
                }
            }
        }
    }

    GlassNote {
        objectName: "Version"
        x: 64 + 40
        // At the foot of the panel, or below the buttons where a two-line
        // title (English) leaves the window too short for both.
        y: Math.max(menu_box.y + menu_box.height + 12, parent.height - height - 28)
        text: "VERSION: " + App.version
    }

    // Settings overlay: made when first opened, then only hidden and shown.
    // Its choices bind to the values in force, whoever changed them.
    Loader {
        id: settings_loader
        objectName: "SettingsOverlayLoader"
        anchors.fill: parent
        z: 10
        active: root.menu && root.menu.settings_made
        visible: root.menu && root.menu.settings_visible
        // The overlay takes the focus while it shows (Tab stays inside it) and
        // gives it back to what had it; Escape closes it as "关闭" does.
        sourceComponent: FocusScope {
            id: settings_overlay
            objectName: "SettingsOverlay"
            property Item _return_focus: null
            readonly property bool shown: settings_loader.visible
            onShownChanged: _follow_shown()
            Component.onCompleted: _follow_shown()
            function _follow_shown() {
                if (!shown) {
                    const back = _return_focus
                    _return_focus = null
                    if (back && back.visible)
                        back.forceActiveFocus(Qt.TabFocusReason)
                    return
                }
                if (!settings_close.activeFocus) {
                    _return_focus = Window.activeFocusItem
                    settings_close.forceActiveFocus(Qt.TabFocusReason)
                }
            }
            Keys.onEscapePressed: (event) => { event.accepted = true; settings_close.clicked() }
            Dimmer { onPressed: root.menu.close_settings() }
            GlassThemeScope {
                width: 560; height: 450
                anchors.centerIn: parent
                Accessible.role: Accessible.Dialog
                Accessible.name: settings_title.text
                Rectangle { anchors.fill: parent; radius: 22; color: Theme.overlay_base; border.width: 1; border.color: Theme.edge }
                MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
                GridLayout {
                    anchors.fill: parent
                    anchors.margins: 30
                    columns: 2
                    columnSpacing: 20
                    rowSpacing: 16
                    GlassLabel { id: settings_title; text: "设置"; font.pixelSize: 26; font.bold: true; Layout.fillWidth: true }
                    GlassButton {
                        id: settings_close
                        objectName: "Close"
                        text: "关闭"
                        radius: 12
                        font_size: 16
                        Layout.alignment: Qt.AlignRight
                        KeyNavigation.backtab: fx_blur_switch
                        onClicked: root.menu.close_settings()
                    }

                    GlassLabel { id: theme_label; text: "界面主题" }
                    GlassComboBox {
                        objectName: "ThemeOption"
                        accessible_label: theme_label.text
                        Layout.fillWidth: true
                        model: root.menu.theme_options
                        currentIndex: root.menu.theme_index
                        onActivated: (index) => root.menu._on_theme_option(index)
                    }
                    GlassLabel { id: bg_label; text: "背景" }
                    GlassComboBox {
                        objectName: "BgOption"
                        accessible_label: bg_label.text
                        Layout.fillWidth: true
                        model: root.menu.bg_options
                        currentIndex: root.menu.bg_index
                        onActivated: (index) => root.menu._on_bg_option(index)
                    }
                    GlassLabel { id: music_label; text: "背景音乐" }
                    GlassSwitch {
                        objectName: "MusicSwitch"
                        accessible_name: music_label.text
                        checked: root.menu.music_switch_on
                        onToggled: root.menu.toggle_music(checked)
                    }
                    GlassLabel { id: lang_label; text: "语言" }
                    GlassComboBox {
                        objectName: "LangOption"
                        accessible_label: lang_label.text
                        Layout.fillWidth: true
                        textRole: "label"
                        model: I18n.langs
                        currentIndex: I18n.index_of(I18n.lang)
                        onActivated: (index) => I18n.set_lang(I18n.langs[index].id)
                    }
                    GlassLabel { text: "实验功能" }
                    GlassSwitch {
                        id: fx_blur_switch
                        objectName: "FxBlurSwitch"
                        KeyNavigation.tab: settings_close
                        text: "下落拖影"
                        checked: root.menu.fx_blur
                        onToggled: root.menu.set_fx_blur(checked)
                    }
                    Item { Layout.columnSpan: 2; Layout.fillHeight: true }
                }
            }
        }
    }

    // Announcements from the site: made when first opened, then only hidden
    // and shown; every opening loads them again.
    Loader {
        objectName: "NoticesOverlayLoader"
        anchors.fill: parent
        z: 10
        active: root.menu && root.menu.notices_made
        sourceComponent: NoticesOverlay {
            board: root.menu.notice_board
            backdrop: bg_image
            shown: root.menu && root.menu.notices_visible
            onClose_requested: root.menu.close_notices()
        }
    }
}
