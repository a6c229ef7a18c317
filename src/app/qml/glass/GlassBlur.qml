import QtQuick
import QtQuick.Window
import Nimbrel.Core

// Frosts the part of `backdrop` that lies under its holder (the parent it
// fills): a box blur of that picture, mixed with a light tint. It paints an
// opaque copy of what the backdrop shows there, so make it the holder's first
// child and let the holder's own face and content draw over it. Set
// `backdrop` to the item behind (a background image, a 3D view), not to an
// ancestor: an ancestor would feed the blur its own previous frame.
// It has no input handlers, so the pointer goes to whatever is under it.
// Given a `shared` GlassBackdrop of the same backdrop, it shows its own
// rectangle of that one frosted picture instead of blurring a capture of its
// own every frame (strength, span and tint are then the backdrop's).
Item {
    id: blur
    objectName: "GlassBlur"
    anchors.fill: parent
    Accessible.ignored: true

    property Item backdrop: null
    property GlassBackdrop shared: null
    property real corner_px: 0
    property real strength: 2.0
    property int span: 2
    property color tint: Qt.rgba(1, 1, 1, 0.08)

    readonly property bool sharing: shared !== null && shared.ready && shared.source === backdrop
    // Asked again whenever a program finishes baking in the background:
    // until its own is ready the blur stays hidden (see `ready`).
    readonly property var material: {
        GlassTheme.programs_baked
        return sharing ? GlassTheme.blur_cut_material(corner_px)
                       : GlassTheme.blur_material(strength, tint, span, corner_px)
    }
    // Follows the holder's size; the mask of rounded corners is cut from it.
    property size rect_size: Qt.size(material.rect_size.width, material.rect_size.height)
    readonly property bool ready: backdrop !== null && material.ok
    // Where the holder lies in the shared picture, 0..1 on each axis.
    property vector4d _area: Qt.vector4d(0, 0, 1, 1)

    visible: ready

    readonly property bool _inside_backdrop: {
        for (let p = blur.parent; p; p = p.parent) {
            if (p === blur.backdrop)
                return true
        }
        return false
    }

    function _sync() {
        if (blur.width !== rect_size.width || blur.height !== rect_size.height)
            rect_size = Qt.size(blur.width, blur.height)
        if (!backdrop)
            return
        // The holder may move with any ancestor (slides, scaling), so the
        // captured rectangle is re-read every frame rather than bound.
        const r = backdrop.mapFromItem(blur, 0, 0, blur.width, blur.height)
        if (sharing) {
            const bw = Math.max(1, backdrop.width)
            const bh = Math.max(1, backdrop.height)
            const a = Qt.vector4d(r.x / bw, r.y / bh, r.width / bw, r.height / bh)
            if (a.x !== _area.x || a.y !== _area.y || a.z !== _area.z || a.w !== _area.w)
                _area = a
            return
        }
        const sr = capture.sourceRect
        if (r.x !== sr.x || r.y !== sr.y || r.width !== sr.width || r.height !== sr.height)
            capture.sourceRect = r
        // Full screen resolution: one texel is one screen pixel.
        const s = blur.mapToItem(null, 0, 0, blur.width, blur.height)
        const dpr = Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
        const tw = Math.max(1, Math.ceil(s.width * dpr))
        const th = Math.max(1, Math.ceil(s.height * dpr))
        if (capture.textureSize.width !== tw || capture.textureSize.height !== th)
            capture.textureSize = Qt.size(tw, th)
    }

    onWidthChanged: _sync()
    onHeightChanged: _sync()
    onBackdropChanged: _sync()
    onSharingChanged: _sync()
    Component.onCompleted: {
        _sync()
        // Layouts settle the holder's size at the end of the frame.
        Qt.callLater(_sync)
    }
    Connections {
        target: blur.Window.window
        function onAfterAnimating() { blur._sync() }
    }

    ShaderEffectSource {
        id: capture
        sourceItem: blur.sharing ? null : blur.backdrop
        live: true
        hideSource: false
        recursive: blur._inside_backdrop
        smooth: true
        wrapMode: ShaderEffectSource.ClampToEdge
        visible: false
    }

    ShaderEffect {
        objectName: "GlassBlurEffect"
        anchors.fill: parent
        visible: blur.ready
        property variant source: blur.sharing ? blur.shared.texture : capture
        property vector4d area: blur._area
        property real radius: blur.material.radius
        // A vector, not a colour: colours reach the shader premultiplied.
        property vector4d tint: Qt.vector4d(blur.material.tint_rgba.r, blur.material.tint_rgba.g,
                                            blur.material.tint_rgba.b, blur.material.tint_rgba.a)
        property size texel: Qt.size(1 / capture.textureSize.width, 1 / capture.textureSize.height)
        property real corner: blur.material.corner
        property size rect_size: blur.rect_size
        fragmentShader: blur.material.ok ? blur.material.url : ""
    }
}
