import QtQuick
import Nimbrel.Core

// Finds the theme a glass control draws with: the `glass_theme` of the
// nearest enclosing item that sets one, else GlassTheme.theme. Done in QML
// so the choice follows reparenting and later changes of the container's
// theme (bindings track every parent and glass_theme read on the way up).
QtObject {
    property Item item: null
    readonly property var record: {
        for (let p = item ? item.parent : null; p; p = p.parent) {
            const t = p.glass_theme
            if (t && t.button)
                return t
        }
        return GlassTheme.theme
    }
}
