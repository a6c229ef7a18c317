import QtQuick
import QtQuick.Layouts
import Nimbrel.Core
import Nimbrel.App

// The area tools: the area's size, and buttons for what the keys do
// (each names its key in its tooltip). Each action is one undo step.
ColumnLayout {
    id: bar
    required property Editor editor
    /// The grid cell on the lowest line in view, where a paste lands when
    /// there is no cursor yet.
    property var lowest_visible_position: function() { return -1 }
    readonly property bool has_target: editor.has_area || editor.cursor_row >= 0
    spacing: 6

    Text {
        objectName: "AreaCaption"
        Layout.fillWidth: true
        text: bar.editor.has_area ? bar.editor.area_caption : I18n.t_in("Shift+拖动选择区域", I18n.lang)
        color: Theme.muted
        font.family: Theme.font_family
        font.pixelSize: 13
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    GridLayout {
        objectName: "AreaTools"
        Layout.fillWidth: true
        columns: 4
        rowSpacing: 6
        columnSpacing: 6
        component ToolButton: GlassButton {
            Layout.fillWidth: true
            implicitHeight: 34
            font_size: 12
            leftPadding: 4
            rightPadding: 4
        }
        ToolButton {
            objectName: "Copy"
            text: "复制"
            tooltip_text: "Ctrl+C"
            enabled: bar.has_target
            onClicked: bar.editor.copy_area()
        }
        ToolButton {
            objectName: "Cut"
            text: "剪切"
            tooltip_text: "Ctrl+X"
            enabled: bar.has_target
            onClicked: bar.editor.cut_area()
        }
        ToolButton {
            objectName: "Paste"
            text: "粘贴"
            tooltip_text: "Ctrl+V"
            onClicked: bar.editor.paste_area(bar.lowest_visible_position())
        }
        ToolButton {
            objectName: "Fill"
            text: "填充"
            tooltip_text: "Ctrl+F"
            enabled: bar.has_target && bar.editor.selected_option_type >= 0
            onClicked: bar.editor.fill_area()
        }
        ToolButton {
            objectName: "SelectAll"
            text: "全选"
            tooltip_text: "Ctrl+A"
            Layout.columnSpan: 2
            onClicked: bar.editor.select_all()
        }
        ToolButton {
            objectName: "PasteAtEnd"
            text: "粘贴到末尾"
            tooltip_text: "Ctrl+Shift+V"
            Layout.columnSpan: 2
            onClicked: bar.editor.paste_at_end()
        }
        ToolButton {
            objectName: "Mirror"
            text: "左右镜像"
            tooltip_text: "Ctrl+M"
            enabled: bar.has_target
            onClicked: bar.editor.mirror_area()
        }
        ToolButton {
            objectName: "Flip"
            text: "前后翻转"
            tooltip_text: "Ctrl+Shift+M"
            enabled: bar.editor.area_rows > 1
            onClicked: bar.editor.flip_area()
        }
        ToolButton {
            objectName: "Pick"
            text: "吸取"
            tooltip_text: "Ctrl+K / 鼠标中键"
            enabled: bar.editor.cursor_row >= 0
            onClicked: bar.editor.handle_key(Qt.Key_K, Qt.ControlModifier, false)
        }
        ToolButton {
            objectName: "ClearCells"
            text: "清空"
            tooltip_text: "Delete"
            enabled: bar.has_target
            onClicked: bar.editor.delete_area()
        }
        ToolButton {
            objectName: "DeleteRows"
            text: "删除行"
            tooltip_text: "Ctrl+Delete"
            enabled: bar.has_target
            Layout.columnSpan: 2
            onClicked: bar.editor.delete_rows()
        }
        ToolButton {
            objectName: "InsertRows"
            text: "插入行"
            tooltip_text: "Insert"
            Layout.columnSpan: 2
            onClicked: bar.editor.insert_rows(insert_count.value)
        }
        Text {
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: "插入的行数"
            color: Theme.muted
            font.family: Theme.font_family
            font.pixelSize: 13
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        EditorSpinBox {
            id: insert_count
            objectName: "InsertCount"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            implicitHeight: 34
            from: 1
            to: 10000
            value: 40
            accessible_name: "插入的行数"
        }
    }
}
