import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// The profile panel: a frosted card over the glass menu with the account
// line, the daily check-in, the e-mail change and sign-out. It takes the
// focus while it shows, keeps Tab inside, and Escape closes it.
FocusScope {
    id: root
    objectName: "ProfilePanel"
    required property ProfilePanel panel
    property Item backdrop: null
    property Item _return_focus: null
    anchors.fill: parent
    visible: panel.visible

    Component.onCompleted: {
        _return_focus = Window.activeFocusItem
        checkin.forceActiveFocus(Qt.TabFocusReason)
    }
    Component.onDestruction: {
        const back = _return_focus
        if (back && back.visible)
            back.forceActiveFocus(Qt.TabFocusReason)
    }
    Connections {
        target: root.panel
        function onEmail_inputs_cleared() { email.text = ""; password.text = "" }
    }
    Keys.onEscapePressed: (event) => { event.accepted = true; root.panel._on_close() }

    Dimmer { }
    GlassThemeScope {
        id: scope
        width: 560
        height: column.implicitHeight + 64
        anchors.centerIn: parent
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        GlassPanel {
            objectName: "Card"
            anchors.fill: parent
            radius: 22
            fill_alpha: 0.16
            backdrop: root.backdrop
            blur_strength: 2.4
            blur_span: 3
            // A dark ground under the frost keeps white text readable over a bright picture.
            Rectangle {
                anchors.fill: parent
                radius: 22
                color: Qt.rgba(0.05, 0.07, 0.14, 0.58)
                Accessible.ignored: true
            }
        }
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        component TabWrap: Item {
            property bool to_first: true
            property Item start
            property Item end
            width: 0
            height: 0
            activeFocusOnTab: true
            Accessible.ignored: true
            onActiveFocusChanged: {
                if (!activeFocus)
                    return
                const next = to_first ? start.nextItemInFocusChain(true) : end.nextItemInFocusChain(false)
                if (next)
                    next.forceActiveFocus(to_first ? Qt.TabFocusReason : Qt.BacktabFocusReason)
            }
        }
        TabWrap { id: wrap_start; to_first: false; start: wrap_start; end: wrap_end }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 32
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                GlassLabel {
                    id: title
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: "个人中心"
                    font.pixelSize: 26
                    font.bold: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                GlassButton {
                    objectName: "Close"
                    text: "关闭"
                    radius: 12
                    font_size: 16
                    onClicked: root.panel._on_close()
                }
            }
            Text {
                objectName: "Info"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.panel.info
                wrapMode: Text.WordWrap
                color: Theme.text
                font.family: Theme.font_family
                font.pixelSize: 17
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            GlassButton {
                id: checkin
                objectName: "Checkin"
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                text: root.panel.checkin_text
                primary: true
                font_size: 19
                enabled: root.panel.checkin_enabled
                onClicked: root.panel._on_checkin()
            }
            GlassLabel {
                textFormat: Text.PlainText
                Layout.topMargin: 10
                text: "修改邮箱"
                font.pixelSize: 18
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            GlassTextField {
                id: email
                objectName: "EmailInput"
                Layout.fillWidth: true
                maximumLength: 254
                placeholder_text: "新邮箱"
                inputMethodHints: Qt.ImhEmailCharactersOnly
            }
            GlassTextField {
                id: password
                objectName: "CurrentPassword"
                Layout.fillWidth: true
                maximumLength: 128
                echoMode: TextInput.Password
                placeholder_text: "当前密码"
                onAccepted: root.panel._on_save_email(email.text, password.text)
            }
            GlassButton {
                objectName: "SaveEmail"
                text: "保存邮箱"
                radius: 12
                font_size: 16
                onClicked: root.panel._on_save_email(email.text, password.text)
            }
            GlassNote {
                objectName: "Note"
                Layout.fillWidth: true
                kind: "error"
                text: root.panel.note
                visible: text.length > 0
                wrapMode: Text.WordWrap
            }
            GlassNote {
                objectName: "Status"
                Layout.fillWidth: true
                text: root.panel.status
                wrapMode: Text.WordWrap
            }
            GlassButton {
                objectName: "Logout"
                Layout.topMargin: 6
                text: "退出登录"
                radius: 12
                font_size: 16
                onClicked: root.panel._on_logout()
            }
        }
        TabWrap { id: wrap_end; to_first: true; start: wrap_start; end: wrap_end }
    }
}
