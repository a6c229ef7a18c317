import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// The announcements overlay of the glass side menu: a frosted card with
// "刷新" and "关闭", the notices the site publishes as cards (pinned ones
// with a badge), and the status line. A press beside the card closes it;
// it takes the focus while it shows and Escape closes it.
FocusScope {
    id: overlay
    objectName: "NoticesOverlay"
    required property NoticeBoard board
    property bool shown: false
    property Item backdrop: null
    property Item _return_focus: null
    signal close_requested()
    anchors.fill: parent
    visible: shown

    onVisibleChanged: _follow_shown()
    Component.onCompleted: _follow_shown()
    function _follow_shown() {
        if (!visible) {
            const back = _return_focus
            _return_focus = null
            if (back && back.visible)
                back.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        if (!close.activeFocus) {
            _return_focus = Window.activeFocusItem
            close.forceActiveFocus(Qt.TabFocusReason)
        }
    }
    Keys.onEscapePressed: (event) => { event.accepted = true; overlay.close_requested() }

    Dimmer { onPressed: overlay.close_requested() }
    GlassThemeScope {
        width: 720
        height: 540
        anchors.centerIn: parent
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        GlassPanel {
            objectName: "Card"
            anchors.fill: parent
            radius: 22
            fill_alpha: 0.15
            backdrop: overlay.backdrop
            blur_strength: 2.2
            blur_span: 3
            // A dark ground under the frost keeps white text readable over a bright picture.
            Rectangle {
                anchors.fill: parent
                radius: 22
                color: Qt.rgba(0.05, 0.07, 0.14, 0.58)
                Accessible.ignored: true
            }
        }
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 28
            spacing: 14
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                GlassLabel {
                    id: title
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: "更新公告"
                    font.pixelSize: 26
                    font.bold: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                BusyIndicator {
                    objectName: "NoticesBusy"
                    running: overlay.board.busy
                    visible: running
                    implicitWidth: 30
                    implicitHeight: 30
                    Accessible.role: Accessible.Animation
                    Accessible.name: status.text
                }
                GlassButton {
                    id: refresh
                    objectName: "Refresh"
                    text: "刷新"
                    primary: true
                    radius: 12
                    font_size: 16
                    KeyNavigation.backtab: list.count > 0 ? list : close
                    onClicked: overlay.board.load()
                }
                GlassButton {
                    id: close
                    objectName: "Close"
                    text: "关闭"
                    radius: 12
                    font_size: 16
                    KeyNavigation.tab: list.count > 0 ? list : refresh
                    onClicked: overlay.close_requested()
                }
            }
            ListView {
                id: list
                objectName: "NoticeList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 10
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                model: overlay.board.notices
                Accessible.role: Accessible.List
                Accessible.name: title.text
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                // Arrow keys and the page keys scroll the notices.
                activeFocusOnTab: count > 0
                KeyNavigation.tab: refresh
                KeyNavigation.backtab: close
                Keys.onUpPressed: flick(0, 900)
                Keys.onDownPressed: flick(0, -900)
                delegate: GlassPanel {
                    id: notice
                    required property var modelData
                    width: list.width - 12
                    height: notice_column.implicitHeight + 28
                    radius: 14
                    fill_alpha: 0.1
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.title
                    Accessible.description: modelData.body
                    ColumnLayout {
                        id: notice_column
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 6
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                objectName: "NoticeTitle"
                                Layout.fillWidth: implicitWidth > 0
                                Layout.maximumWidth: notice_column.width - (badge.visible ? badge.width + 8 : 0)
                                text: notice.modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: "white"
                                font.family: Theme.font_family
                                font.pixelSize: 18
                                font.bold: true
                                Accessible.ignored: true
                            }
                            Rectangle {
                                id: badge
                                objectName: "PinnedBadge"
                                visible: notice.modelData.pinned
                                // Never squeezed by a long title: the word fits in every language.
                                Layout.minimumWidth: badge_text.implicitWidth + 16
                                Layout.preferredWidth: badge_text.implicitWidth + 16
                                Layout.preferredHeight: 24
                                radius: 12
                                color: "#f0a93b"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: badge_text.text
                                Text {
                                    id: badge_text
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    // Translated here, so the badge is measured on the word it shows.
                                    text: I18n.t_in("置顶", I18n.lang)
                                    color: "#2a1a00"
                                    font.family: Theme.font_family
                                    font.pixelSize: 13
                                    font.bold: true
                                }
                            }
                            Item { Layout.fillWidth: true }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: notice.modelData.meta
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.muted
                            font.family: Theme.font_family
                            font.pixelSize: 13
                            Accessible.ignored: true
                        }
                        Text {
                            Layout.fillWidth: true
                            text: notice.modelData.body
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            color: Theme.text
                            font.family: Theme.font_family
                            font.pixelSize: 15
                            Accessible.ignored: true
                        }
                    }
                }
                Text {
                    objectName: "NoNotices"
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: parent.width - 40
                    visible: overlay.board.empty_visible
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "管理员在网站论坛的「公告」分类发帖后，这里会自动同步。"
                    color: Theme.muted
                    font.family: Theme.font_family
                    font.pixelSize: 16
                    Accessible.name: text
                }
            }
            Text {
                id: status
                objectName: "NoticeStatus"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: overlay.board.status
                elide: Text.ElideRight
                color: Theme.muted
                font.family: Theme.font_family
                font.pixelSize: 14
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
