import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// "检查关卡": the button, the check's progress with its cancel while it
// runs, and the verdict with what it offers (play the solution, close).
ColumnLayout {
    id: bar
    required property Editor editor
    readonly property ClearCheckPanel check: editor.clear_check
    spacing: 6

    GlassButton {
        objectName: "CheckLevel"
        Layout.fillWidth: true
        text: "检查关卡"
        font_size: 16
        enabled: !bar.check.busy
        // Read by the accessible node: the check it starts is under way.
        property bool accessible_busy: bar.check.busy
        onClicked: bar.check.check()
    }

    RowLayout {
        objectName: "CheckRunning"
        visible: bar.check.busy
        Layout.fillWidth: true
        spacing: 8
        ProgressBar {
            objectName: "CheckProgress"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: bar.check.progress
            property bool accessible_busy: true
            Accessible.name: I18n.t_in("检查进度", I18n.lang)
            Accessible.description: bar.check.progress_text
        }
        GlassButton {
            objectName: "CheckCancel"
            text: "取消"
            font_size: 14
            onClicked: bar.check.cancel()
        }
    }
    Text {
        visible: bar.check.busy
        Layout.fillWidth: true
        textFormat: Text.PlainText
        text: bar.check.progress_text
        color: Theme.muted
        font.family: Theme.font_family
        font.pixelSize: 13
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "CheckVerdict"
        visible: bar.check.has_verdict
        Layout.fillWidth: true
        implicitHeight: verdict.implicitHeight + 14
        radius: 10
        color: bar.check.solvable ? Qt.rgba(0.18, 0.72, 0.45, 0.18) : Qt.rgba(0.9, 0.25, 0.25, 0.18)
        border.width: 1
        border.color: bar.check.solvable ? "#3fcf8e" : "#ff6b6b"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: bar.check.verdict_title
        Accessible.description: bar.check.verdict_text
        ColumnLayout {
            id: verdict
            anchors.fill: parent
            anchors.margins: 7
            spacing: 4
            Text {
                objectName: "VerdictTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: bar.check.verdict_title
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
                text: bar.check.verdict_text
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
                    visible: bar.check.solvable
                    Layout.fillWidth: true
                    primary: true
                    implicitHeight: 30
                    text: "播放通关路线"
                    font_size: 14
                    onClicked: bar.check.play_solution()
                }
                GlassButton {
                    objectName: "CloseVerdict"
                    Layout.fillWidth: true
                    implicitHeight: 30
                    text: "关闭"
                    font_size: 14
                    onClicked: bar.check.dismiss()
                }
            }
        }
    }
}
