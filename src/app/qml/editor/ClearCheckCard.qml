import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// What "检查关卡" shows over the top of the map: the check's progress with
// its cancel while it runs, then the verdict with what it offers (play the
// solution, close). Nothing while there is neither.
Rectangle {
    id: card
    required property ClearCheckPanel check
    visible: check.busy || check.has_verdict
    implicitHeight: content.implicitHeight + 16
    radius: 12
    color: !check.has_verdict ? Qt.rgba(0.06, 0.08, 0.16, 0.92)
                              : check.solvable ? Qt.rgba(0.05, 0.2, 0.14, 0.94) : Qt.rgba(0.24, 0.07, 0.09, 0.94)
    border.width: 1
    border.color: !check.has_verdict ? Qt.rgba(1, 1, 1, 0.18) : check.solvable ? "#3fcf8e" : "#ff6b6b"

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        RowLayout {
            objectName: "CheckRunning"
            visible: card.check.busy
            Layout.fillWidth: true
            spacing: 8
            ProgressBar {
                objectName: "CheckProgress"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: card.check.progress
                property bool accessible_busy: true
                Accessible.name: I18n.t_in("检查进度", I18n.lang)
                Accessible.description: card.check.progress_text
            }
            Text {
                textFormat: Text.PlainText
                text: card.check.progress_text
                color: Theme.muted
                font.family: Theme.font_family
                font.pixelSize: 13
                Accessible.ignored: true
            }
            GlassButton {
                objectName: "CheckCancel"
                implicitHeight: 30
                text: "取消"
                font_size: 14
                onClicked: card.check.cancel()
            }
        }

        ColumnLayout {
            objectName: "CheckVerdict"
            visible: card.check.has_verdict
            Layout.fillWidth: true
            spacing: 4
            Accessible.role: Accessible.AlertMessage
            Accessible.name: card.check.verdict_title
            Accessible.description: card.check.verdict_text
            Text {
                objectName: "VerdictTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: card.check.verdict_title
                color: "white"
                font.family: Theme.font_family
                font.pixelSize: 15
                font.bold: true
                Accessible.ignored: true
            }
            Text {
                objectName: "VerdictText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: card.check.verdict_text
                wrapMode: Text.Wrap
                color: "#d8deec"
                font.family: Theme.font_family
                font.pixelSize: 13
                Accessible.ignored: true
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                GlassButton {
                    objectName: "PlaySolution"
                    visible: card.check.solvable
                    Layout.fillWidth: true
                    primary: true
                    implicitHeight: 30
                    text: "播放通关路线"
                    font_size: 14
                    onClicked: card.check.play_solution()
                }
                GlassButton {
                    objectName: "CloseVerdict"
                    Layout.fillWidth: true
                    implicitHeight: 30
                    text: "关闭"
                    font_size: 14
                    onClicked: card.check.dismiss()
                }
            }
        }
    }
}
