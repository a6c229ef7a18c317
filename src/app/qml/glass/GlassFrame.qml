import QtQuick

// Draws one glass style record (GlassTheme.flat / frost / a theme state):
// a soft drop shadow, then the fill and border. An empty record draws nothing.
Item {
    id: frame
    property var glass_style: ({})
    Accessible.ignored: true
    property bool draw_shadow: true
    // Hover and press fade rather than jump.
    property bool animate: false

    readonly property bool _drawn: !!glass_style && glass_style.empty === false

    GlassShadow {
        anchors.fill: parent
        visible: frame.draw_shadow && frame._drawn
        glass_style: frame.glass_style
    }
    Rectangle {
        objectName: "GlassFace"
        anchors.fill: parent
        visible: frame._drawn
        radius: frame._drawn ? frame.glass_style.radius : 0
        color: frame._drawn ? frame.glass_style.color : "transparent"
        border.width: frame._drawn ? frame.glass_style.border_width : 0
        border.color: frame._drawn ? frame.glass_style.border_color : "transparent"
        Behavior on color { enabled: frame.animate; ColorAnimation { duration: 120 } }
        Behavior on border.color { enabled: frame.animate; ColorAnimation { duration: 120 } }
    }
}
