import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// The events column of the glass layout: the level's timed events by row,
// each with its edit and remove buttons, and the form that adds one or
// changes the one being edited. The checks are the editor's.
ColumnLayout {
    id: side
    required property Editor editor
    // The place in the list of the event the form is changing; -1 adds.
    property int editing: -1
    spacing: 0

    function start_edit(index) {
        const form = side.editor.event_form(index)
        if (!form)
            return
        side.editing = index
        row_input.text = form.row
        type_input.currentIndex = form.type_index
        value_input.text = form.value
        value_input.forceActiveFocus()
    }
    function stop_edit() {
        side.editing = -1
        row_input.text = ""
        value_input.text = ""
        type_input.currentIndex = 0
    }
    function submit() {
        if (side.editing < 0)
            side.editor._add_event(row_input.text, type_input.currentIndex, value_input.text)
        else if (side.editor._edit_event(side.editing, row_input.text, type_input.currentIndex, value_input.text))
            side.stop_edit()
    }
    // Any change to the list (an undo, a removal) ends an edit: its place
    // may now hold another event.
    Connections {
        target: side.editor
        function onEvents_changed() { if (side.editing >= 0) side.stop_edit() }
    }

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
                        objectName: "EditEvent"
                        text: "编辑"
                        font_size: 13
                        implicitHeight: 30
                        implicitWidth: Math.max(52, implicitContentWidth + leftPadding + rightPadding)
                        tooltip_text: I18n.t_in("编辑这一条", I18n.lang)
                        primary: side.editing === line.index
                        onClicked: side.start_edit(line.index)
                    }
                    GlassButton {
                        objectName: "RemoveEvent"
                        text: "删除"
                        font_size: 13
                        implicitHeight: 30
                        implicitWidth: Math.max(52, implicitContentWidth + leftPadding + rightPadding)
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
            // While an event is being changed: which one, and the way out.
            RowLayout {
                Layout.fillWidth: true
                visible: side.editing >= 0
                spacing: 6
                Text {
                    objectName: "EditingCaption"
                    Layout.fillWidth: true
                    visible: side.editing >= 0
                    text: I18n.t_in("正在编辑第 %1 条", I18n.lang).arg(side.editing + 1)
                    color: Qt.rgba(1, 1, 1, 0.75)
                    font.family: Theme.font_family
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                GlassButton {
                    objectName: "CancelEdit"
                    visible: side.editing >= 0
                    text: "取消"
                    font_size: 13
                    implicitHeight: 30
                    implicitWidth: Math.max(52, implicitContentWidth + leftPadding + rightPadding)
                    onClicked: side.stop_edit()
                }
            }
            // Two lines, so the type's name and a colour code both show whole
            // in every language: where and what, then the value and the action.
            RowLayout {
                objectName: "EventForm"
                Layout.fillWidth: true
                spacing: 4
                GlassTextField {
                    id: row_input
                    objectName: "EventRow"
                    Layout.preferredWidth: 72
                    Layout.minimumWidth: 60
                    placeholder_text: "行号"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                }
                GlassComboBox {
                    id: type_input
                    objectName: "EventType"
                    Layout.fillWidth: true
                    model: ["背景色", "速度", "震动"]
                    accessible_label: I18n.t_in("类型", I18n.lang)
                    // An event of a type the picker lacks keeps its type.
                    enabled: currentIndex >= 0
                }
            }
            RowLayout {
                objectName: "EventFormValue"
                Layout.fillWidth: true
                spacing: 4
                GlassTextField {
                    id: value_input
                    objectName: "EventValue"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 50
                    placeholder_text: "值"
                }
                GlassButton {
                    objectName: "AddEvent"
                    text: side.editing >= 0 ? I18n.t_in("修改", I18n.lang) : I18n.t_in("添加", I18n.lang)
                    primary: true
                    font_size: 14
                    implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
                    onClicked: side.submit()
                }
            }
            // The "bg" picker: a press puts the colour's code in the value;
            // the add or change that follows is the step undo takes back.
            Flow {
                id: swatches
                objectName: "BgSwatches"
                Layout.fillWidth: true
                visible: type_input.currentIndex === 0
                spacing: 6
                // The swatch the value stands for, -1 for none.
                readonly property int chosen: side.editor.bg_swatch_of(value_input.text)
                Accessible.role: Accessible.Grouping
                Accessible.name: I18n.t_in("背景色", I18n.lang)
                Repeater {
                    id: swatch_list
                    model: side.editor.bg_swatches
                    // A plain item rather than a checkable control: a
                    // control of Qt's turns a checkable button into a check
                    // box for screen readers, and a swatch is a button
                    // whose pressed state is the value's colour.
                    delegate: Rectangle {
                        id: swatch
                        required property var modelData
                        required property int index
                        readonly property bool chosen: swatches.chosen === index
                        readonly property string label: I18n.t_in("背景色：%1", I18n.lang)
                                                            .arg(I18n.t_in(modelData.name, I18n.lang))
                        function press() {
                            if (enabled)
                                value_input.text = modelData.code
                        }
                        objectName: "BgSwatch"
                        implicitWidth: 28
                        implicitHeight: 28
                        radius: 6
                        color: modelData.code
                        border.width: chosen ? 2 : 1
                        border.color: chosen ? "white" : Qt.rgba(1, 1, 1, 0.35)
                        activeFocusOnTab: true
                        // The editor's keys (arrows, Space) leave it alone.
                        readonly property bool own_keys: true
                        GlassFocusRing { shown: swatch.activeFocus; corner: 6 }
                        ToolTip.visible: hover.hovered
                        ToolTip.text: label
                        ToolTip.delay: 400
                        Accessible.role: Accessible.Button
                        Accessible.name: label
                        Accessible.description: modelData.code
                        Accessible.focusable: true
                        Accessible.focused: activeFocus
                        Accessible.checkable: true
                        Accessible.checked: chosen
                        Accessible.onPressAction: press()
                        Keys.onSpacePressed: press()
                        Keys.onReturnPressed: press()
                        Keys.onEnterPressed: press()
                        // Arrows move between the swatches, Tab leaves them.
                        Keys.onLeftPressed: if (index > 0) nextItemInFocusChain(false).forceActiveFocus(Qt.TabFocusReason)
                        Keys.onRightPressed: if (index < swatch_list.count - 1) nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        TapHandler { onTapped: swatch.press() }
                        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                    }
                }
            }
        }
    }
}
