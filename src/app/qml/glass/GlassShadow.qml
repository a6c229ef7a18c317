import QtQuick

// The drop shadow of a glass style record. Qt Quick 6.4 has no blur effect
// to spare for every panel, so a few widening translucent rounded layers
// fake the soft falloff: dense in the middle, fading out over `shadow_size`.
Item {
    id: shadow
    property var glass_style: ({})
    Accessible.ignored: true
    readonly property int layers: 4
    readonly property real size: glass_style && glass_style.shadow_size ? glass_style.shadow_size : 0
    readonly property color tone: glass_style && glass_style.shadow_color ? glass_style.shadow_color : "transparent"

    Repeater {
        model: shadow.size > 0 && shadow.tone.a > 0 ? shadow.layers : 0
        Rectangle {
            readonly property real spread: shadow.size * (index + 1) / shadow.layers
            x: shadow.glass_style.shadow_x - spread
            y: shadow.glass_style.shadow_y - spread
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.glass_style.radius + spread
            color: Qt.rgba(shadow.tone.r, shadow.tone.g, shadow.tone.b, shadow.tone.a / shadow.layers)
        }
    }
}
