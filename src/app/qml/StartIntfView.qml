import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core

// The classic start screen.
Item {
    id: root
    readonly property StartIntf state_: App.start_intf
    visible: state_.visible

    Image {
        anchors.fill: parent
        source: "qrc:/assets/background/bg.png"
        fillMode: Image.PreserveAspectCrop
    }

    Text {
        id: title
        objectName: "Title"
        x: 0
        y: 150
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "Nimbrel关卡编辑器"
        Accessible.role: Accessible.Heading
        Accessible.name: text
        color: "white"
        style: Text.Raised
        styleColor: Qt.rgba(0, 0, 0, 0.35)
        font.family: Theme.font_family
        font.pixelSize: 64
        font.bold: true
    }
    ParallelAnimation {
        id: title_move_in
        NumberAnimation { target: title; property: "y"; from: 60; to: 150; duration: 900; easing.type: Easing.OutBack }
        NumberAnimation { target: title; property: "opacity"; from: 0; to: 1; duration: 700 }
    }
    Connections {
        target: root.state_
        function onTitle_runChanged() { title_move_in.restart() }
        function onVisibleChanged() { if (!root.state_.visible) title_move_in.stop() }
    }

    GlassButton {
        id: start_button
        objectName: "StartButton"
        readonly property real rest_y: 380
        x: (parent.width - width) / 2
        y: rest_y
        width: 300
        height: 80
        primary: true
        radius: 20
        font_size: 32
        text: "开始游戏"
        onClicked: root.state_._on_start_button_pressed()
        onHoveredChanged: hovered ? root.state_._on_mouse_entered() : root.state_._on_mouse_exited()
        // Heads for where the screen says, at the screen's pace.
        Connections {
            target: root.state_
            function onStart_button_offsetChanged() {
                rise.stop()
                rise.to = start_button.rest_y + root.state_.start_button_offset
                rise.duration = root.state_.move_duration_ms(start_button.y, rise.to)
                rise.start()
            }
        }
        NumberAnimation { id: rise; target: start_button; property: "y" }
    }

    GlassButton {
        objectName: "SettingsButton"
        x: (parent.width - width) / 2
        y: 490
        width: 200
        text: "设置"
        font_size: 20
        onClicked: root.state_._on_settings_pressed()
    }

    GlassLinkButton {
        objectName: "OfficialLink"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 18
        text: "前往官网"
        tooltip_text: App.official_website
        onClicked: App.open_official_website()
    }
    Text {
        objectName: "Version"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 24
        text: "VERSION: " + App.version
        color: Theme.muted
        font.family: Theme.font_family
        font.pixelSize: 14
    }

    // The settings popup takes the focus while it shows (Tab stays inside
    // it) and gives it back; Escape closes it as "取消" does.
    FocusScope {
        id: settings
        objectName: "Settings"
        anchors.fill: parent
        visible: root.state_.settings_visible
        property Item _return_focus: null
        onVisibleChanged: {
            if (!visible) {
                const back = _return_focus
                _return_focus = null
                if (back && back.visible)
                    back.forceActiveFocus(Qt.TabFocusReason)
            } else if (!cancel.activeFocus) {
                _return_focus = Window.activeFocusItem
                music.forceActiveFocus(Qt.TabFocusReason)
            }
        }
        Keys.onEscapePressed: (event) => { event.accepted = true; cancel.clicked() }
        Dimmer { color: Qt.rgba(0, 0, 0, 0.5) }
        Rectangle {
            width: 460; height: 320
            anchors.centerIn: parent
            Accessible.role: Accessible.Dialog
            Accessible.name: settings_title.text
            radius: 20
            color: "#1c2236"
            border.color: Theme.edge
            ColumnLayout {
                objectName: "Option"
                anchors.fill: parent
                anchors.margins: 28
                spacing: 16
                Text { id: settings_title; text: "设置"; color: Theme.text; font.family: Theme.font_family; font.pixelSize: 26; font.bold: true }
                RowLayout {
                    Text { id: music_label; Layout.fillWidth: true; text: "背景音乐"; color: Theme.text; font.family: Theme.font_family; font.pixelSize: 18 }
                    Switch {
                        id: music
                        objectName: "Music"
                        checked: root.state_.music_on
                        onToggled: root.state_._on_music_toggled(checked)
                        KeyNavigation.backtab: cancel
                        Accessible.name: music_label.text
                        Accessible.onPressAction: _flip()
                        Accessible.onToggleAction: _flip()
                        Keys.onReturnPressed: _flip()
                        Keys.onEnterPressed: _flip()
                        function _flip() { toggle(); toggled(); clicked() }
                        GlassFocusRing { shown: music.visualFocus; corner: 14 }
                    }
                }
                RowLayout {
                    Text { id: theme_label; Layout.fillWidth: true; text: "界面主题"; color: Theme.text; font.family: Theme.font_family; font.pixelSize: 18 }
                    ComboBox {
                        id: theme_option
                        objectName: "ThemeOption"
                        Accessible.name: I18n.t_in(theme_option.displayText, I18n.lang)
                        Accessible.description: theme_label.text
                        Accessible.onPressAction: popup.visible ? popup.close() : popup.open()
                        // In the open list Enter chooses the highlighted entry.
                        Keys.onReturnPressed: _on_enter()
                        Keys.onEnterPressed: _on_enter()
                        // The press did it all; the stock release would close the list.
                        Keys.onReleased: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
                        function _on_enter() {
                            if (!popup.visible)
                                popup.open()
                            else if (highlightedIndex >= 0)
                                _choose(highlightedIndex)
                            else
                                popup.close()
                        }
                        function _choose(index) {
                            popup.close()
                            currentIndex = index
                            activated(index)
                        }
                        GlassFocusRing { shown: theme_option.visualFocus; corner: 4 }
                        // The stock entry, plus a press action that chooses it
                        // as a click does.
                        delegate: ItemDelegate {
                            required property int index
                            required property var modelData
                            width: ListView.view ? ListView.view.width : theme_option.width
                            text: modelData
                            font: theme_option.font
                            highlighted: theme_option.highlightedIndex === index
                            hoverEnabled: theme_option.hoverEnabled
                            Accessible.name: text
                            Accessible.onPressAction: theme_option._choose(index)
                        }
                        model: root.state_.theme_options
                        currentIndex: root.state_.theme_option
                        font.family: Theme.font_family
                        onActivated: (index) => root.state_._on_theme_option(index)
                    }
                }
                Item { Layout.fillHeight: true }
                GlassButton {
                    id: cancel
                    objectName: "SettingsCancel"
                    Layout.alignment: Qt.AlignRight
                    KeyNavigation.tab: music
                    text: "取消"
                    font_size: 18
                    onClicked: root.state_._on_cancel_pressed()
                }
            }
        }
    }
}
