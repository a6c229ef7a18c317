import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// The events column of the glass layout: the level's timed events by row,
// each with its remove button, and the form that adds one.
ColumnLayout {
    id: side
    required property Editor editor
    spacing: 0

    GlassPanel {
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: 18
        fill_alpha: 0.12
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6
            SectionHead {
                Layout.fillWidth: true
                title: "事件"
                hint: "跑到指定行自动触发"
            }
            ListView {
                id: list
                objectName: "EventList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 4
                boundsBehavior: Flickable.StopAtBounds
                model: side.editor.event_lines
                Accessible.role: Accessible.List
                Accessible.name: I18n.t_in("事件", I18n.lang)
                ScrollBar.vertical: ScrollBar { }
                delegate: RowLayout {
                    id: line
                    required property string modelData
                    required property int index
                    width: ListView.view.width
                    spacing: 6
                    // A press on the line brings its row into view.
                    Text {
                        objectName: "EventLine"
                        Layout.fillWidth: true
                        text: line.modelData
                        color: Qt.rgba(1, 1, 1, 0.86)
                        font.family: Theme.font_family
                        font.pixelSize: 13
                        elide: Text.ElideRight
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.description: I18n.t_in("跳到这一行", I18n.lang)
                        Accessible.onPressAction: if (enabled) side.editor.show_event(line.index)
                        TapHandler { onTapped: side.editor.show_event(line.index) }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                    GlassButton {
                        objectName: "RemoveEvent"
                        text: "删除"
                        font_size: 13
                        implicitHeight: 30
                        onClicked: side.editor._remove_event(line.index)
                    }
                }
                Text {
                    objectName: "NoEvents"
                    anchors.centerIn: parent
                    visible: list.count === 0
                    text: "还没有事件"
                    color: Qt.rgba(1, 1, 1, 0.55)
                    font.family: Theme.font_family
                    font.pixelSize: 13
                    Accessible.name: text
                }
            }
            RowLayout {
                objectName: "EventForm"
                Layout.fillWidth: true
                spacing: 4
                GlassTextField {
                    id: row_input
                    objectName: "EventRow"
                    Layout.preferredWidth: 60
                    Layout.minimumWidth: 60
                    placeholder_text: "行号"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                }
                GlassComboBox {
                    id: type_input
                    objectName: "EventType"
                    Layout.preferredWidth: 118
                    model: ["背景色", "速度", "震动"]
                    accessible_label: I18n.t_in("类型", I18n.lang)
                }
                GlassTextField {
                    id: value_input
                    objectName: "EventValue"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 50
                    placeholder_text: "值"
                }
                GlassButton {
                    objectName: "AddEvent"
                    text: "添加"
                    primary: true
                    font_size: 14
                    implicitWidth: 64
                    onClicked: side.editor._add_event(row_input.text, type_input.currentIndex, value_input.text)
                }
            }
        }
    }
}
