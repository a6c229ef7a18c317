import QtQuick
import QtQuick.Controls.Basic

// A frosted button: translucent white, or the accent blue when primary.
Button {
    id: control
    property bool primary: false
    property real radius: 14
    property int font_size: 20
    property string tooltip_text: ""

    hoverEnabled: true
    font.family: Theme.font_family
    font.pixelSize: font_size
    padding: 12
    ToolTip.visible: tooltip_text.length > 0 && hovered
    ToolTip.text: tooltip_text
    ToolTip.delay: 500

    readonly property color base: primary ? Qt.rgba(0.36, 0.62, 1.0, 0.92) : Qt.rgba(1, 1, 1, 0.14)
    readonly property color hover: primary ? Qt.rgba(0.46, 0.7, 1.0, 1.0) : Qt.rgba(1, 1, 1, 0.22)

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled ? "white" : Qt.rgba(1, 1, 1, 0.35)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 48
        radius: control.radius
        color: control.down ? Qt.rgba(control.base.r * 0.88, control.base.g * 0.88, control.base.b * 0.88, control.base.a)
                            : (control.hovered ? control.hover : control.base)
        border.width: 1
        border.color: control.primary ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(1, 1, 1, 0.24)
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
