import QtQuick
import Nimbrel.Core
import Nimbrel.App

// Our types used as they are declared.
Item {
    required property Editor editor
    width: editor.level_name.length > 0 ? 10 : 20
    GlassLabel { text: "x" }
}
