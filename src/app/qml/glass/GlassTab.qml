import QtQuick
import Nimbrel.Core
import Nimbrel.App

// A pill-shaped tab of a tab row; the chosen one is `active`.
GlassButton {
    id: tab
    property bool active: false
    button_style: GlassTheme.style_tab(active)
}
