import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.App

// A palette icon, 70 x 70; the chosen one wears the accent ring.
Item {
    id: tile
    property string source
    property string key
    property bool selected: false
    property string accessible_name
    /// What the piece does: the tooltip, and the screen reader's description.
    property string hint
    signal pressed_tile()
    width: 70
    height: 70
    Accessible.role: Accessible.Button
    Accessible.name: accessible_name
    Accessible.description: hint
    ToolTip.visible: hover.hovered
    ToolTip.delay: 500
    ToolTip.text: hint.length > 0 ? accessible_name + "\n" + hint : accessible_name
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: tile.pressed_tile()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: tile.selected ? Qt.rgba(0.38, 0.62, 1, 0.28) : (hover.hovered ? Qt.rgba(1, 1, 1, 0.10) : "transparent")
        border.width: tile.selected ? 3 : 1
        border.color: tile.selected ? Theme.accent : Qt.rgba(1, 1, 1, 0.14)
    }
    Image {
        anchors.fill: parent
        anchors.margins: 5
        source: tile.source
        sourceSize: Qt.size(60, 60)
        fillMode: Image.PreserveAspectFit
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    // Acts on press, as the grid's cells do, so a drag may go on from here.
    TapHandler { onPressedChanged: if (pressed) tile.pressed_tile() }
}
