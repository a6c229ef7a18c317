import QtQuick

// The dark layer under a modal card: it takes every press and wheel turn,
// and reports them so an overlay can close on a press beside its card.
Rectangle {
    id: dimmer
    signal pressed()
    anchors.fill: parent
    color: Qt.rgba(0, 0, 0, 0.55)
    Accessible.ignored: true
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: dimmer.pressed()
        onWheel: (wheel) => { wheel.accepted = true; dimmer.pressed() }
    }
}
