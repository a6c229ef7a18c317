import QtQuick
import Nimbrel.Core
import Nimbrel.App

// The music beside the grid: listening and "fit speed to beats" on top,
// the tempo found, and the waveform strip along the grid's rows below;
// a click on the strip listens from that row.
Item {
    id: view
    required property Editor editor
    required property GridView grid
    readonly property EditorMusic music: editor.music
    /// Rows from the bottom edge of row 0 to the top edge of the grid's view.
    readonly property real top_edge: editor.row_total - (grid.contentY - grid.originY) / grid.cellHeight
    implicitWidth: 100
    visible: music.can_listen || music.analysing || music.status_text.length > 0

    // Space listens from the lowest row in view.
    onTop_edgeChanged: music.set_view_row(Math.max(0, top_edge - grid.height / grid.cellHeight))

    Column {
        id: controls
        anchors.top: parent.top
        width: parent.width
        spacing: 6
        GlassButton {
            objectName: "ListenButton"
            width: parent.width
            implicitHeight: 30
            font_size: 12
            enabled: view.music.can_listen
            text: view.music.listening ? I18n.t_in("■ 停止", I18n.lang) : I18n.t_in("▶ 试听", I18n.lang)
            Accessible.name: view.music.listening ? I18n.t_in("停止试听", I18n.lang) : I18n.t_in("从这里试听", I18n.lang)
            Accessible.checkable: true
            Accessible.checked: view.music.listening
            onClicked: view.music.toggle_listening(view.music.view_row)
        }
        GlassButton {
            objectName: "FitBeatsButton"
            width: parent.width
            implicitHeight: 30
            font_size: 12
            enabled: view.music.has_beats
            text: I18n.t_in("对齐节拍", I18n.lang)
            Accessible.name: I18n.t_in("对齐节拍", I18n.lang)
            Accessible.description: I18n.t_in("按节拍设置速度", I18n.lang)
            tooltip_text: I18n.t_in("按节拍设置速度", I18n.lang)
            onClicked: view.editor._on_fit_to_beats_pressed()
        }
        Text {
            objectName: "MusicStatus"
            width: parent.width
            text: I18n.t_in(view.music.status_text, I18n.lang)
            color: Qt.rgba(1, 1, 1, 0.75)
            font.family: Theme.font_family
            font.pixelSize: 11
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Rectangle {
        id: frame
        anchors.top: controls.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        width: parent.width
        color: Qt.rgba(0, 0, 0, 0.25)
        radius: 6
        clip: true
        MusicStrip {
            id: strip
            objectName: "MusicStrip"
            anchors.fill: parent
            music: view.music
            // The strip starts below the controls, that many rows down the grid.
            top_edge: view.top_edge - frame.y / view.grid.cellHeight
            row_height: view.grid.cellHeight
            Accessible.role: Accessible.Graphic
            Accessible.name: I18n.t_in("音乐波形", I18n.lang)
            Accessible.description: I18n.t_in(view.music.status_text, I18n.lang)
            TapHandler {
                onTapped: (point) => view.music.listen_from_row(Math.max(0, strip.row_at_y(point.position.y)))
            }
        }
    }
}
