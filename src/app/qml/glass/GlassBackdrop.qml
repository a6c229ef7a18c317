import QtQuick
import QtQuick.Window
import Nimbrel.Core

// `source` frosted once for every panel over it: one capture of the picture,
// blurred and tinted into one texture that is drawn again only when the
// picture or its size changes. A GlassBlur given this as `shared` (and the
// same item as its `backdrop`) shows its own rectangle of it, so a scrolling
// grid of cards costs no blur pass per card per frame. The blur is the one a
// GlassBlur of the same strength, span and tint computes, read across the
// whole picture. It draws nothing itself; put it anywhere outside `source`.
Item {
    id: shared
    objectName: "GlassBackdrop"
    Accessible.ignored: true
    width: source ? source.width : 0
    height: source ? source.height : 0

    property Item source: null
    property real strength: 2.0
    property int span: 2
    property color tint: Qt.rgba(1, 1, 1, 0.08)

    // Asked again once a program baked in the background is ready.
    readonly property var material: { GlassTheme.programs_baked; return GlassTheme.blur_material(strength, tint, span, 0) }
    readonly property bool ready: source !== null && material.ok && width > 0 && height > 0
    /// The frosted picture, for the panels' effects.
    readonly property Item texture: frosted

    // Full screen resolution: one texel is one screen pixel, as in GlassBlur.
    readonly property size _pixels: {
        const dpr = Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
        return Qt.size(Math.max(1, Math.ceil(width * dpr)), Math.max(1, Math.ceil(height * dpr)))
    }

    ShaderEffectSource {
        id: capture
        sourceItem: shared.ready ? shared.source : null
        live: true
        hideSource: false
        smooth: true
        wrapMode: ShaderEffectSource.ClampToEdge
        textureSize: shared._pixels
        visible: false
    }

    ShaderEffect {
        id: blurred
        width: shared.width
        height: shared.height
        visible: shared.ready
        property variant source: capture
        property real radius: shared.material.radius
        // A vector, not a colour: colours reach the shader premultiplied.
        property vector4d tint: Qt.vector4d(shared.material.tint_rgba.r, shared.material.tint_rgba.g,
                                            shared.material.tint_rgba.b, shared.material.tint_rgba.a)
        property size texel: Qt.size(1 / shared._pixels.width, 1 / shared._pixels.height)
        fragmentShader: shared.material.ok ? shared.material.url : ""
    }

    ShaderEffectSource {
        id: frosted
        sourceItem: shared.ready ? blurred : null
        live: true
        hideSource: true
        smooth: true
        wrapMode: ShaderEffectSource.ClampToEdge
        textureSize: shared._pixels
        visible: false
    }
}
