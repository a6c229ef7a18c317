pragma Singleton
import QtQuick
import Nimbrel.Core

// Shared colours and fonts of the glass look. The colours are GlassTheme's
// palette, so there is one record of them.
QtObject {
    readonly property string font_family: "Noto Sans CJK SC"
    readonly property color text: GlassTheme.text
    readonly property color muted: GlassTheme.muted
    readonly property color edge: GlassTheme.edge
    readonly property color accent: GlassTheme.accent
    // The dark ground under the menus' overlays and under list popups: a
    // translucent glass face over other controls would let them show through.
    readonly property color overlay_base: "#1b2034"
}
