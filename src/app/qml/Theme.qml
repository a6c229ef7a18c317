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
}
