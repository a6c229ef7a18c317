import QtQuick
import QtQuick.Layouts
import Nimbrel.Core
import Nimbrel.App

// The option panel: the level's buttons (undo, redo, settings, save, save
// and exit) above the palette's floor and obstacle tabs. In the glass layout
// each part gets its section head.
ColumnLayout {
    id: panel
    required property Editor editor
    property int tab: 0
    /// Asks for play mode from the lowest row in view (the map knows it).
    signal play_from_here()
    /// The grid cell on the lowest line in view (the map knows it).
    property var lowest_visible_position: function() { return -1 }
    spacing: 6

    ColumnLayout {
        objectName: "Setting"
        Layout.fillWidth: true
        spacing: 8
        SectionHead {
            objectName: "ParamTitle"
            visible: panel.editor.glass_layout
            Layout.fillWidth: true
            title: "谱面参数"
            hint: "速度 / 音乐 / 存档"
        }
        Text {
            objectName: "EditorLevelName"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: panel.editor.level_name
            color: "white"
            font.family: Theme.font_family
            font.pixelSize: 22
            font.bold: true
            elide: Text.ElideRight
            Accessible.name: text
        }
        Text {
            objectName: "RowsCaption"
            textFormat: Text.PlainText
            text: panel.editor.rows_caption + (panel.editor.dirty ? "  ·  ● " + I18n.t_in("未保存", I18n.lang) : "")
            color: Theme.muted
            font.family: Theme.font_family
            font.pixelSize: 13
            Accessible.role: Accessible.StaticText
            Accessible.name: panel.editor.rows_caption + (panel.editor.dirty ? "，" + I18n.t_in("有未保存的修改", I18n.lang) : "")
        }
        ColumnLayout {
            objectName: "Project"
            Layout.fillWidth: true
            spacing: 8
            RowLayout {
                objectName: "HBox"
                Layout.fillWidth: true
                spacing: 8
                GlassButton {
                    objectName: "Undo"
                    Layout.fillWidth: true
                    text: "撤销"
                    font_size: 16
                    enabled: panel.editor.can_undo
                    onClicked: panel.editor.undo()
                }
                GlassButton {
                    objectName: "Redo"
                    Layout.fillWidth: true
                    text: "重做"
                    font_size: 16
                    enabled: panel.editor.can_redo
                    onClicked: panel.editor.redo()
                }
                GlassButton {
                    objectName: "SettingButton"
                    Layout.fillWidth: true
                    text: "设置"
                    font_size: 16
                    onClicked: panel.editor._on_setting()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                GlassButton {
                    objectName: "SaveButton"
                    Layout.fillWidth: true
                    text: "保存"
                    font_size: 16
                    onClicked: panel.editor._on_save_pressed(false)
                }
                GlassButton {
                    objectName: "ExitButton"
                    Layout.fillWidth: true
                    primary: true
                    text: "保存并退出"
                    font_size: 16
                    onClicked: panel.editor._on_exit_pressed()
                }
            }
            GlassButton {
                objectName: "PlayFromHere"
                Layout.fillWidth: true
                text: "从这里试玩"
                font_size: 16
                onClicked: panel.play_from_here()
            }
        }
    }

    AreaToolBar {
        objectName: "AreaToolBar"
        Layout.fillWidth: true
        editor: panel.editor
        lowest_visible_position: panel.lowest_visible_position
    }

    SectionHead {
        objectName: "ItemTitle"
        visible: panel.editor.glass_layout
        Layout.fillWidth: true
        Layout.topMargin: 6
        title: "物量"
        hint: "点格子放置，再点一次取消"
    }

    ColumnLayout {
        objectName: "Item"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 260
        spacing: 8
        RowLayout {
            objectName: "Tabs"
            spacing: 8
            GlassTab {
                objectName: "FloorTab"
                text: "地板"
                active: panel.tab === 0
                font_size: 15
                onClicked: panel.tab = 0
            }
            GlassTab {
                objectName: "ObstacleTab"
                text: "障碍"
                active: panel.tab === 1
                font_size: 15
                onClicked: panel.tab = 1
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 12
            color: Qt.rgba(0, 0, 0, 0.18)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)
            clip: true
            Flickable {
                objectName: panel.tab === 0 ? "Floor" : "Obstacle"
                anchors.fill: parent
                anchors.margins: 8
                contentHeight: flow.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                Flow {
                    id: flow
                    objectName: "VFlow"
                    width: parent.width
                    spacing: 4
                    Repeater {
                        model: panel.tab === 0 ? panel.editor.floor_options : panel.editor.obstacle_options
                        delegate: PaletteTile {
                            required property var modelData
                            required property int index
                            objectName: (panel.tab === 0 ? "FloorOption" : "ObstacleOption") + modelData.key
                            source: modelData.source
                            key: modelData.key
                            accessible_name: (modelData.name.length > 0 ? I18n.t_in(modelData.name, I18n.lang)
                                                                        : I18n.t_in(panel.tab === 0 ? "地板" : "障碍", I18n.lang))
                                             + " " + modelData.key
                            hint: modelData.hint.length > 0 ? I18n.t_in(modelData.hint, I18n.lang) : ""
                            selected: panel.editor.selected_key === modelData.key
                                      && panel.editor.selected_option_type === panel.tab
                            onPressed_tile: panel.editor._on_option_pressed(panel.tab === 0, index)
                        }
                    }
                }
            }
        }
    }
}
