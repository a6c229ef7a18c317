import QtQuick
import Nimbrel.Core
import Nimbrel.App

// The play HUD's looks: the menu and restart buttons at the top left, the
// progress at the top right, the start hint while the level waits and the
// settlement panel after a death, the paused notice. It takes no input
// itself: the play view hands every press, release and key to `hud`, which
// hit-tests them against the buttons' rectangles in the 1280 x 720 layout.
// Hints name a press of the screen on a phone and a click elsewhere
// (`hud.touch_screen`); both texts are kept, hidden, for the translation walk.
Item {
    id: root
    required property PlayHud hud
    anchors.fill: parent
    visible: hud ? hud.visible : false

    Item {
        objectName: "Left"
        anchors.fill: parent
        Item {
            objectName: "Top"
            anchors.fill: parent

            Item {
                id: menu_button
                objectName: "MenuOrExit"
                x: root.hud ? root.hud.menu_rect.x : 24
                y: root.hud ? root.hud.menu_rect.y : 24
                width: root.hud ? root.hud.menu_rect.width : 72
                height: root.hud ? root.hud.menu_rect.height : 72
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: Qt.rgba(0.06, 0.08, 0.16, 0.45)
                    border.color: Qt.rgba(1, 1, 1, 0.35)
                    border.width: 1.5
                }
                Image {
                    anchors.fill: parent
                    anchors.margins: 12
                    source: root.hud ? "qrc" + root.hud.menu_icon : ""
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                }
                Accessible.role: Accessible.Button
                Accessible.name: root.hud && root.hud.is_opened_menu ? exit_name.text : menu_name.text
                Accessible.onPressAction: root.hud._on_menu_pressed()
                // The names the buttons are read out by, kept in the language
                // in force by the translation walk.
                Text { id: menu_name; visible: false; text: "暂停" }
                Text { id: exit_name; visible: false; text: "退出游玩" }
            }

            Item {
                objectName: "Restart"
                visible: root.hud ? root.hud.restart_visible : false
                x: root.hud ? root.hud.restart_rect.x : 112
                y: root.hud ? root.hud.restart_rect.y : 24
                width: root.hud ? root.hud.restart_rect.width : 72
                height: root.hud ? root.hud.restart_rect.height : 72
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: Qt.rgba(0.06, 0.08, 0.16, 0.45)
                    border.color: Qt.rgba(1, 1, 1, 0.35)
                    border.width: 1.5
                }
                RestartIcon { anchors.fill: parent; anchors.margins: 18 }
                Accessible.role: Accessible.Button
                Accessible.name: restart_name.text
                Accessible.onPressAction: root.hud._on_restart_pressed()
                Text { id: restart_name; visible: false; text: "重新开始" }
            }
        }
    }

    Text {
        objectName: "Progress"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 36
        anchors.topMargin: 28
        text: root.hud ? root.hud.progress_text : "0%"
        color: "white"
        style: Text.Outline
        styleColor: Qt.rgba(0, 0, 0, 0.35)
        font.family: Theme.font_family
        font.pixelSize: 44
        font.bold: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Item {
        id: tip
        objectName: "Tip"
        visible: root.hud ? root.hud.tip_visible : false
        // Wide enough for the hint in every language.
        width: Math.max(460, tip_text.implicitWidth + 56)
        height: 170
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        // Above the ball, which waits on row 0 in the lower middle.
        anchors.bottomMargin: 190
        Accessible.role: Accessible.StaticText
        Accessible.name: tip_text.text
        Rectangle {
            anchors.fill: parent
            radius: 24
            color: Qt.rgba(0.06, 0.08, 0.16, 0.55)
            border.color: Qt.rgba(1, 1, 1, 0.22)
        }
        Text { id: tip_touch; visible: false; text: "按下屏幕开始，左右移动控制小球" }
        Text { id: tip_desk; visible: false; text: "点击或按空格键开始，左右移动鼠标或按方向键、A/D 控制小球" }
        Text {
            id: tip_text
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 20
            text: root.hud && root.hud.touch_screen ? tip_touch.text : tip_desk.text
            color: "white"
            font.family: Theme.font_family
            font.pixelSize: 22
        }
        // The track the hand slides along: left and right steer the ball.
        Rectangle {
            id: rail
            width: 300
            height: 4
            radius: 2
            anchors.horizontalCenter: parent.horizontalCenter
            y: 104
            color: Qt.rgba(1, 1, 1, 0.3)
        }
        Hand {
            id: hand
            objectName: "Hand"
            y: rail.y - 18
            x: (tip.width - width) / 2
        }
        SequentialAnimation {
            id: hand_move
            objectName: "hand_move"
            running: root.hud ? root.hud.hand_move_playing && tip.visible : false
            loops: Animation.Infinite
            NumberAnimation { target: hand; property: "x"; to: tip.width / 2 + 120 - hand.width / 2; duration: 700; easing.type: Easing.InOutQuad }
            NumberAnimation { target: hand; property: "x"; to: tip.width / 2 - 120 - hand.width / 2; duration: 1400; easing.type: Easing.InOutQuad }
            NumberAnimation { target: hand; property: "x"; to: (tip.width - hand.width) / 2; duration: 700; easing.type: Easing.InOutQuad }
            // Stopped, the hint goes back to its start.
            onRunningChanged: if (!running) hand.x = (tip.width - hand.width) / 2
        }
    }

    // A recorded solution steers: say so, and how to take over.
    Rectangle {
        objectName: "AutopilotNote"
        // Once the run is under way: the first press starts it, not takes over.
        visible: root.hud ? root.hud.autopilot && !root.hud.tip_visible && !root.hud.settlement_visible : false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 36
        width: autopilot_note.implicitWidth + 36
        height: 44
        radius: 22
        color: Qt.rgba(0.06, 0.08, 0.16, 0.7)
        border.color: Qt.rgba(1, 1, 1, 0.22)
        Accessible.role: Accessible.StaticText
        Accessible.name: autopilot_note.text
        Text {
            id: autopilot_note
            anchors.centerIn: parent
            text: I18n.t_in("正在播放通关路线，按一下接手", I18n.lang)
            color: "white"
            font.family: Theme.font_family
            font.pixelSize: 18
            Accessible.ignored: true
        }
    }

    Item {
        id: paused
        objectName: "Paused"
        visible: root.hud ? root.hud.paused_visible : false
        width: Math.max(460, paused_how.implicitWidth + 56)
        height: 150
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 190
        Accessible.role: Accessible.StaticText
        Accessible.name: paused_title.text + "\n" + paused_how.text
        Text { id: paused_touch; visible: false; text: "按下屏幕继续，按下左上角按钮退出" }
        Text { id: paused_desk; visible: false; text: "点击或按空格键继续，按 Esc 或左上角按钮退出" }
        Rectangle {
            anchors.fill: parent
            radius: 24
            color: Qt.rgba(0.06, 0.08, 0.16, 0.7)
            border.color: Qt.rgba(1, 1, 1, 0.22)
        }
        Column {
            anchors.centerIn: parent
            spacing: 14
            Text {
                id: paused_title
                anchors.horizontalCenter: parent.horizontalCenter
                text: "已暂停"
                color: "white"
                font.family: Theme.font_family
                font.pixelSize: 36
                font.bold: true
            }
            Text {
                id: paused_how
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.hud && root.hud.touch_screen ? paused_touch.text : paused_desk.text
                color: "white"
                font.family: Theme.font_family
                font.pixelSize: 22
            }
        }
    }

    Item {
        objectName: "Settlement"
        visible: root.hud ? root.hud.settlement_visible : false
        anchors.fill: parent
        Accessible.role: Accessible.Pane
        Accessible.name: settlement_title.text
        Rectangle { anchors.fill: parent; color: Qt.rgba(0.02, 0.03, 0.08, 0.45) }
        Rectangle {
            width: 480
            height: 330
            anchors.centerIn: parent
            radius: 26
            color: Qt.rgba(0.08, 0.1, 0.2, 0.82)
            border.color: Qt.rgba(1, 1, 1, 0.25)
            Column {
                anchors.centerIn: parent
                spacing: 14
                Text {
                    id: settlement_title
                    anchors.horizontalCenter: parent.horizontalCenter
                    // A run past the last row is won, not over.
                    text: I18n.t_in(root.hud && root.hud.finished ? "挑战成功" : "本次挑战结束", I18n.lang)
                    color: "white"
                    font.family: Theme.font_family
                    font.pixelSize: 30
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "到达进度"
                    color: Theme.muted
                    font.family: Theme.font_family
                    font.pixelSize: 18
                }
                Text {
                    objectName: "SettlementProgress"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.hud ? root.hud.progress_text : "0%"
                    color: "white"
                    font.family: Theme.font_family
                    font.pixelSize: 56
                    font.bold: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !(root.hud && root.hud.touch_screen)
                    text: "按下 Enter 重新开始"
                    color: Theme.muted
                    font.family: Theme.font_family
                    font.pixelSize: 16
                }
                GlassButton {
                    objectName: "SettlementRestart"
                    anchors.horizontalCenter: parent.horizontalCenter
                    primary: true
                    text: "重新开始"
                    onClicked: root.hud._on_restart_pressed()
                }
            }
        }
    }
}
