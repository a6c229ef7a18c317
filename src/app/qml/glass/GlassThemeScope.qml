import QtQuick
import Nimbrel.Core

// A plain container that hands a theme record (GlassTheme.build() or an
// edited copy) to the glass controls inside it.
Item {
    property var glass_theme: GlassTheme.theme
}
