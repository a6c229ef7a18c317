import QtQuick
import Nimbrel.Core

// A frosted panel face with a soft drop shadow. Given a `backdrop` (the item
// behind it), it also blurs that picture under itself; without one it is a
// translucent face only. A `glass_theme` set here reaches the glass controls
// inside it.
Item {
    id: panel
    property real radius: 16
    property real fill_alpha: 0.12
    property bool hovered_look: false
    property Item backdrop: null
    // One frosted copy of `backdrop` shared with other panels over it, when
    // there are many (GlassBackdrop); the panel then shows its piece of it.
    property GlassBackdrop shared_backdrop: null
    property real blur_strength: 2.0
    property int blur_span: 2
    property var glass_theme: ({})
    readonly property var glass_style: hovered_look ? GlassTheme.frost_hover(radius)
                                                    : GlassTheme.frost(radius, fill_alpha)
    default property alias content: body.data

    // Painted in order: shadow, then the blurred backdrop (opaque), then the
    // translucent face over it, then the content.
    GlassShadow {
        anchors.fill: parent
        glass_style: panel.glass_style
    }
    Item {
        objectName: "PanelFace"
        anchors.fill: parent
        Accessible.ignored: true
        GlassBlur {
            backdrop: panel.backdrop
            shared: panel.shared_backdrop
            corner_px: panel.radius
            strength: panel.blur_strength
            span: panel.blur_span
        }
        GlassFrame {
            anchors.fill: parent
            draw_shadow: false
            animate: true
            glass_style: panel.glass_style
        }
    }
    Item { id: body; anchors.fill: parent }
}
