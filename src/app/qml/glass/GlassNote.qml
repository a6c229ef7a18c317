import QtQuick
import Nimbrel.App

// A text on a solid ground of its own, for messages and small print over
// glass: whatever the glass lets through (a bright sky, red tiles), the
// text keeps a contrast of at least 4.5:1 against what is behind it
// (WCAG 2.1 AA). `kind` is "error" (warm) or "info" (cool grey-white).
// The ground is a child drawn below the text, so it follows the text's
// size and hides with it.
Text {
    id: note
    textFormat: Text.PlainText
    property string kind: "info"

    color: kind === "error" ? "#ffb8b8" : "#dfe5f2"
    font.family: Theme.font_family
    font.pixelSize: 14
    leftPadding: 10
    rightPadding: 10
    topPadding: 4
    bottomPadding: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: text.length === 0

    Rectangle {
        z: -1
        anchors.fill: parent
        radius: 8
        visible: note.text.length > 0
        color: note.kind === "error" ? "#3a1219" : "#151b2e"
        border.width: 1
        border.color: note.kind === "error" ? Qt.rgba(1, 0.45, 0.45, 0.45) : Qt.rgba(1, 1, 1, 0.14)
        Accessible.ignored: true
    }
}
