pragma Singleton
import QtQuick

// Shared colours and fonts of the glass look.
QtObject {
    readonly property string font_family: "Noto Sans CJK SC"
    readonly property color text: Qt.rgba(1, 1, 1, 0.94)
    readonly property color muted: Qt.rgba(1, 1, 1, 0.62)
    readonly property color edge: Qt.rgba(1, 1, 1, 0.22)
    readonly property color accent: Qt.rgba(0.36, 0.62, 1.0, 1)
}
