import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Nimbrel.Core
import Nimbrel.App

// The upload dialog of a level card: a frosted modal form (title, price,
// section tag, description, cover), then, once "上传" was pressed, a small
// bar with the upload's progress that leaves the screen usable.
Item {
    id: root
    objectName: "UploadDialog"
    required property UploadDialog dialog
    property Item backdrop: null
    property Item _return_focus: null
    anchors.fill: parent

    Component.onCompleted: {
        _return_focus = Window.activeFocusItem
        title_field.forceActiveFocus(Qt.TabFocusReason)
        title_field.selectAll()
    }
    function _give_focus_back() {
        const back = _return_focus
        _return_focus = null
        if (back && back.visible)
            back.forceActiveFocus(Qt.TabFocusReason)
    }
    Component.onDestruction: _give_focus_back()
    Connections {
        target: root.dialog
        function onForm_openChanged() { if (!root.dialog.form_open) root._give_focus_back() }
    }

    FocusScope {
        id: form
        anchors.fill: parent
        visible: root.dialog.form_open
        Keys.onEscapePressed: (event) => { event.accepted = true; root.dialog.cancel() }

        Dimmer { }
        GlassThemeScope {
            width: 640
            height: column.implicitHeight + 60
            anchors.centerIn: parent
            Accessible.role: Accessible.Dialog
            Accessible.name: heading.text
            GlassPanel {
                objectName: "Card"
                anchors.fill: parent
                radius: 22
                fill_alpha: 0.16
                backdrop: root.backdrop
                blur_strength: 3.0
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
            component FieldLabel: GlassLabel {
                font.pixelSize: 14
                color: Theme.muted
                Layout.topMargin: 4
            }
            TabWrap { id: wrap_start; to_first: false; start: wrap_start; end: wrap_end }

            ColumnLayout {
                id: column
                anchors.fill: parent
                anchors.margins: 30
                spacing: 6
                GlassLabel {
                    id: heading
                    textFormat: Text.PlainText
                    text: "上线到网站"
                    font.pixelSize: 26
                    font.bold: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "Subtitle"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.bottomMargin: 6
                    text: root.dialog.subtitle
                    color: Theme.muted
                    wrapMode: Text.WordWrap
                    font.family: Theme.font_family
                    font.pixelSize: 14
                    Accessible.name: text
                }
                FieldLabel { id: title_label; text: "名称（2–80 字）" }
                GlassTextField {
                    id: title_field
                    objectName: "TitleInput"
                    Layout.fillWidth: true
                    maximumLength: 200
                    text: root.dialog.initial_title
                    Accessible.name: title_label.text
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    ColumnLayout {
                        Layout.preferredWidth: 1
                        Layout.fillWidth: true
                        spacing: 6
                        FieldLabel { id: price_label; text: "价格（积分，0 = 免费）" }
                        GlassTextField {
                            id: price_field
                            objectName: "PriceInput"
                            Layout.fillWidth: true
                            maximumLength: 12
                            text: "0"
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            Accessible.name: price_label.text
                        }
                    }
                    ColumnLayout {
                        Layout.preferredWidth: 1
                        Layout.fillWidth: true
                        spacing: 6
                        FieldLabel { id: tag_label; text: "分区（可留空，例如 3.7.9）" }
                        GlassTextField {
                            id: tag_field
                            objectName: "TagInput"
                            Layout.fillWidth: true
                            maximumLength: 32
                            Accessible.name: tag_label.text
                        }
                    }
                }
                FieldLabel { id: desc_label; text: "简介（最多 500 字）" }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 96
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                    TextArea {
                        id: desc_field
                        objectName: "DescInput"
                        wrapMode: TextEdit.Wrap
                        color: "white"
                        selectByMouse: true
                        font.family: Theme.font_family
                        font.pixelSize: 15
                        selectionColor: Qt.rgba(0.36, 0.62, 1.0, 0.5)
                        Accessible.name: desc_label.text
                        // Tab moves on rather than typing a tab character.
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.tab: cover_button
                        KeyNavigation.backtab: tag_field
                        background: Rectangle {
                            radius: 12
                            color: Qt.rgba(1, 1, 1, desc_field.activeFocus ? 0.14 : 0.08)
                            border.width: desc_field.activeFocus ? 2 : 1
                            border.color: desc_field.activeFocus ? Theme.accent : Theme.edge
                        }
                    }
                }
                FieldLabel { id: cover_label; text: "背景图（可选，≤3MB）" }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Text {
                        objectName: "CoverLine"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: root.dialog.cover_text
                        color: Theme.text
                        elide: Text.ElideMiddle
                        font.family: Theme.font_family
                        font.pixelSize: 15
                        Accessible.name: cover_label.text + " " + text
                    }
                    GlassButton {
                        id: cover_button
                        objectName: "ChooseCover"
                        text: "选择图片"
                        radius: 12
                        font_size: 15
                        onClicked: picker_loader.open()
                    }
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    Layout.topMargin: 12
                    spacing: 12
                    GlassButton {
                        objectName: "Cancel"
                        text: "取消"
                        font_size: 17
                        onClicked: root.dialog.cancel()
                    }
                    GlassButton {
                        objectName: "Upload"
                        text: "上传"
                        primary: true
                        font_size: 17
                        onClicked: root.dialog._confirm_upload(title_field.text, price_field.text, tag_field.text,
                                                               desc_field.text)
                    }
                }
            }
            TabWrap { id: wrap_end; to_first: true; start: wrap_start; end: wrap_end }
        }
    }

    // The cover picker: made on first use, then kept for this dialog.
    Text { id: picture_word; visible: false; text: "图片" }
    Loader {
        id: picker_loader
        active: false
        function open() {
            active = true
            (item as FileDialog).open()
        }
        sourceComponent: FileDialog {
            title: cover_label.text
            fileMode: FileDialog.OpenFile
            nameFilters: [picture_word.text + " (*.png *.jpg *.jpeg *.webp)"]
            onAccepted: root.dialog.choose_cover(String(selectedFile))
        }
    }

    // The upload under way: a small bar at the bottom; the screen stays usable.
    Rectangle {
        objectName: "UploadProgress"
        visible: root.dialog.uploading
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        width: 460
        height: 78
        radius: 16
        color: Theme.overlay_base
        border.width: 1
        border.color: Theme.edge
        Accessible.role: Accessible.Grouping
        Accessible.name: upload_caption.text
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 14
            spacing: 6
            Text {
                id: upload_caption
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.dialog.upload_title
                color: Theme.text
                elide: Text.ElideRight
                font.family: Theme.font_family
                font.pixelSize: 15
                Accessible.ignored: true
            }
            TransferBar {
                Layout.fillWidth: true
                done: root.dialog.transfer_done
                total: root.dialog.transfer_total
                caption: root.dialog.transfer_text
                accent: Theme.accent
            }
        }
    }
}
