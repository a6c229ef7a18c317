import QtQuick

// A pointing hand for the start hint: a fingertip over a rounded palm.
Item {
    width: 44
    height: 60
    Rectangle {
        x: 15; y: 0; width: 14; height: 34; radius: 7
        color: "white"
    }
    Rectangle {
        x: 4; y: 22; width: 36; height: 34; radius: 12
        color: "white"
    }
    Rectangle {
        x: 11; y: 4; width: 22; height: 22; radius: 11
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.5)
        border.width: 2
        scale: 1.6
    }
}
