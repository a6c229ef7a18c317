import QtQuick
import Nimbrel.Core

// The accent ring around a control that has the keyboard focus. It shows
// only for focus reached by Tab (visualFocus), so pointer use keeps the
// plain glass faces. Drawn outside the control so it never hides its face.
Rectangle {
    id: ring
    // The control's own visualFocus, read where its type is known.
    property bool shown: false
    property real corner: 12

    anchors.fill: parent
    anchors.margins: -4
    radius: corner + 4
    color: "transparent"
    border.width: 2
    border.color: GlassTheme.accent
    visible: shown
    z: 100
    Accessible.ignored: true
}
