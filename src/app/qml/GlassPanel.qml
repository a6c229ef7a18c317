import QtQuick

// A frosted panel face with a soft drop shadow.
Item {
    id: panel
    property real radius: 16
    property real fill_alpha: 0.12
    property bool hovered_look: false
    default property alias content: body.data

    Rectangle {
        // shadow
        anchors.fill: parent
        anchors.topMargin: panel.hovered_look ? 8 : 6
        anchors.bottomMargin: -(panel.hovered_look ? 8 : 6)
        radius: panel.radius
        color: Qt.rgba(0, 0, 0, 0.22)
    }
    Rectangle {
        anchors.fill: parent
        radius: panel.radius
        color: Qt.rgba(1, 1, 1, panel.hovered_look ? 0.2 : panel.fill_alpha)
        border.width: 1
        border.color: panel.hovered_look ? Qt.rgba(0.36, 0.62, 1.0, 0.85) : Qt.rgba(1, 1, 1, 0.2)
    }
    Item { id: body; anchors.fill: parent }
}
