import QtQuick
import QtQuick.Layouts
import Nimbrel.Core

// A dimmed overlay with a card holding a title, a line of text and "关闭",
// for panels whose content arrives later. Given a C++ `panel`, it shows
// while the panel is visible and closes it; otherwise `shown` drives it.
// It takes the focus while it shows; Escape closes it as "关闭" does.
FocusScope {
    id: overlay
    property PlaceholderPanel panel
    property string title: panel ? panel.caption : ""
    property string body: "此面板正在建设中。"
    property bool shown: panel ? panel.visible : false
    property real card_width: 560
    property real card_height: 300
    property Item _return_focus: null
    signal close_requested()
    onClose_requested: if (panel) panel.close()
    anchors.fill: parent
    visible: shown

    onVisibleChanged: _follow_shown()
    Component.onCompleted: _follow_shown()
    Component.onDestruction: _give_focus_back()
    function _follow_shown() {
        if (!visible) {
            _give_focus_back()
            return
        }
        if (!close.activeFocus) {
            _return_focus = Window.activeFocusItem
            close.forceActiveFocus(Qt.TabFocusReason)
        }
    }
    function _give_focus_back() {
        const back = _return_focus
        _return_focus = null
        if (back && back.visible)
            back.forceActiveFocus(Qt.TabFocusReason)
    }
    Keys.onEscapePressed: (event) => { event.accepted = true; close.clicked() }

    Dimmer { onPressed: overlay.close_requested() }
    GlassPanel {
        objectName: "Card"
        width: overlay.card_width
        height: overlay.card_height
        anchors.centerIn: parent
        radius: 22
        fill_alpha: 0.16
        Accessible.role: Accessible.Dialog
        Accessible.name: overlay.title
        Accessible.description: overlay.body
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 28
            spacing: 14
            RowLayout {
                Text {
                    Layout.fillWidth: true
                    text: overlay.title
                    color: Theme.text
                    font.family: Theme.font_family
                    font.pixelSize: 26
                    font.bold: true
                }
                GlassButton {
                    id: close
                    objectName: "Close"
                    text: "关闭"
                    radius: 12
                    font_size: 18
                    KeyNavigation.tab: close
                    KeyNavigation.backtab: close
                    onClicked: overlay.close_requested()
                }
            }
            Text {
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: overlay.body
                Accessible.name: text
                wrapMode: Text.WordWrap
                color: Theme.muted
                font.family: Theme.font_family
                font.pixelSize: 18
            }
        }
    }
}
