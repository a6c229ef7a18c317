import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// The online level library over the level list, in a dark look of its own:
// header with the status and the account, the search toolbar, the sign-in
// box or the list of levels, the pager, and the collections pop-up. It
// takes the focus while it shows, keeps Tab inside itself, and Escape
// closes the pop-up, then the panel.
FocusScope {
    id: root
    objectName: "OnlinePanel"
    required property OnlinePanel panel
    property Item _return_focus: null
    anchors.fill: parent
    visible: panel.visible

    // Opening puts the focus on "X", as in the other overlays; signing in
    // or out moves it to the input that comes next.
    Component.onCompleted: {
        _return_focus = Window.activeFocusItem
        close_button.forceActiveFocus(Qt.TabFocusReason)
    }
    Component.onDestruction: {
        const back = _return_focus
        if (back && back.visible)
            back.forceActiveFocus(Qt.TabFocusReason)
    }
    function _focus_start() {
        if (root.panel.signed_in)
            search_field.forceActiveFocus(Qt.TabFocusReason)
        else
            account_field.forceActiveFocus(Qt.TabFocusReason)
    }
    Connections {
        target: root.panel
        function onSigned_inChanged() { root._focus_start() }
        function onPassword_cleared() { password_field.text = "" }
        function onCollect_changed() {
            if (root.panel.collect_visible && !collect_box.visible_before) {
                collect_name.text = ""
                collect_cancel.forceActiveFocus(Qt.TabFocusReason)
            } else if (!root.panel.collect_visible && collect_box.visible_before) {
                root._focus_start()
            }
            collect_box.visible_before = root.panel.collect_visible
        }
        function onOpened_changed() {
            if (root.panel.opened_visible && !opened_box.visible_before)
                opened_back.forceActiveFocus(Qt.TabFocusReason)
            else if (!root.panel.opened_visible && opened_box.visible_before && root.panel.collect_visible)
                collect_cancel.forceActiveFocus(Qt.TabFocusReason)
            opened_box.visible_before = root.panel.opened_visible
        }
        function onUnlock_changed() {
            if (root.panel.unlock_visible)
                unlock_cancel.forceActiveFocus(Qt.TabFocusReason)
            else
                root._focus_start()
        }
    }
    Keys.onEscapePressed: (event) => {
        event.accepted = true
        if (root.panel.unlock_visible)
            root.panel.cancel_unlock()
        else if (root.panel.opened_visible)
            root.panel.close_collection()
        else if (root.panel.collect_visible)
            root.panel.hide_collect_popup()
        else
            root.panel._on_close()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0.01, 0.02, 0.05, 0.72)
        Accessible.ignored: true
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    // Keeps Tab inside the panel: past the last control comes the first.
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

    Rectangle {
        id: card
        objectName: "Card"
        width: 1080
        height: 650
        anchors.centerIn: parent
        radius: 18
        color: "#121623"
        border.width: 1
        border.color: "#2a3247"
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        TabWrap { id: wrap_start; to_first: false; start: wrap_start; end: wrap_end }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 28
            spacing: 16

            // Header
            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                ColumnLayout {
                    spacing: 2
                    Text {
                        id: title
                        objectName: "Title"
                        textFormat: Text.PlainText
                        text: "在线关卡库"
                        color: "white"
                        font.family: Theme.font_family
                        font.pixelSize: 28
                        font.bold: true
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        objectName: "Subtitle"
                        textFormat: Text.PlainText
                        text: root.panel.subtitle
                        color: "#7f8aa3"
                        font.family: Theme.font_family
                        font.pixelSize: 14
                        Accessible.name: text
                    }
                }
                Text {
                    id: status_line
                    objectName: "Status"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.panel.status
                    horizontalAlignment: Text.AlignRight
                    color: "#c9d2e6"
                    elide: Text.ElideLeft
                    font.family: Theme.font_family
                    font.pixelSize: 15
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Rectangle {
                    visible: root.panel.signed_in
                    Layout.preferredHeight: 34
                    Layout.preferredWidth: account_label.implicitWidth + 28
                    radius: 17
                    color: "#1d2436"
                    border.width: 1
                    border.color: "#2f3850"
                    Text {
                        id: account_label
                        objectName: "AccountName"
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, 220)
                        text: root.panel.account_name
                        color: "#e6ecf8"
                        elide: Text.ElideRight
                        font.family: Theme.font_family
                        font.pixelSize: 15
                        Accessible.name: text
                    }
                }
                Rectangle {
                    visible: root.panel.signed_in && root.panel.balance.length > 0
                    Layout.preferredHeight: 34
                    Layout.preferredWidth: balance_label.implicitWidth + 28
                    radius: 17
                    color: "#2a2413"
                    border.width: 1
                    border.color: "#6b5520"
                    Text {
                        id: balance_label
                        objectName: "Balance"
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: root.panel.balance
                        color: "#ffd66b"
                        font.family: Theme.font_family
                        font.pixelSize: 15
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                OnlineButton {
                    objectName: "Logout"
                    visible: root.panel.signed_in
                    text: "退出"
                    onClicked: root.panel._on_logout()
                }
                OnlineButton {
                    id: close_button
                    objectName: "Close"
                    // Shows "X"; read out (and translated) as what it does.
                    text: "关闭"
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: "X"
                        font: close_button.font
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }
                    onClicked: root.panel._on_close()
                }
            }

            // Toolbar
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                OnlineTextField {
                    id: search_field
                    objectName: "SearchInput"
                    Layout.fillWidth: true
                    maximumLength: root.panel.max_query_chars
                    placeholder_text: "搜索关卡名或作者"
                    onAccepted: root.panel.search(text)
                }
                OnlineButton {
                    objectName: "Search"
                    text: "搜索"
                    kind: "primary"
                    onClicked: root.panel.search(search_field.text)
                }
                OnlineButton {
                    objectName: "Refresh"
                    text: "刷新"
                    onClicked: root.panel.refresh()
                }
                OnlineButton {
                    objectName: "Hot"
                    text: "热门"
                    onClicked: { search_field.text = ""; root.panel.hot() }
                }
            }

            // The list of levels (signed in) or the sign-in box (signed out)
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    id: list
                    objectName: "LevelList"
                    anchors.fill: parent
                    visible: root.panel.signed_in
                    clip: true
                    spacing: 10
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.VerticalFlick
                    model: root.panel.cards
                    Accessible.role: Accessible.List
                    Accessible.name: title.text
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    delegate: OnlineLevelCardView {
                        required property OnlineLevelCard modelData
                        required property int index
                        width: list.width - 12
                        level: modelData
                        onAction_pressed: root.panel._on_download(index)
                        onCollect_pressed: root.panel._on_collect(level.level_id)
                        onLike_pressed: root.panel.like_pressed(index)
                        // Tabbing onto a card further down scrolls it into view.
                        onHas_focusChanged: if (has_focus) list.positionViewAtIndex(index, ListView.Contain)
                    }
                }
                Text {
                    objectName: "EmptyLine"
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: root.panel.signed_in && root.panel.empty_line_visible
                    text: "没有找到关卡喵"
                    color: "#6f7890"
                    font.family: Theme.font_family
                    font.pixelSize: 18
                    Accessible.name: text
                }

                Rectangle {
                    id: signin_box
                    objectName: "SignInBox"
                    visible: !root.panel.signed_in
                    anchors.centerIn: parent
                    width: 440
                    height: signin_column.implicitHeight + 56
                    radius: 16
                    color: "#1a2030"
                    border.width: 1
                    border.color: "#2a3247"
                    Accessible.role: Accessible.Grouping
                    Accessible.name: signin_title.text
                    ColumnLayout {
                        id: signin_column
                        anchors.fill: parent
                        anchors.margins: 28
                        spacing: 12
                        Text {
                            id: signin_title
                            textFormat: Text.PlainText
                            text: "登录账号"
                            color: "white"
                            font.family: Theme.font_family
                            font.pixelSize: 22
                            font.bold: true
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            objectName: "SignInTip"
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: root.panel.login_tip
                            wrapMode: Text.WordWrap
                            color: "#8f9ab3"
                            font.family: Theme.font_family
                            font.pixelSize: 14
                            Accessible.name: text
                        }
                        OnlineTextField {
                            id: account_field
                            objectName: "AccountInput"
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            maximumLength: 64
                            placeholder_text: "账号"
                            onAccepted: password_field.forceActiveFocus(Qt.TabFocusReason)
                        }
                        OnlineTextField {
                            id: password_field
                            objectName: "PasswordInput"
                            Layout.fillWidth: true
                            maximumLength: 128
                            echoMode: TextInput.Password
                            placeholder_text: "密码"
                            onAccepted: root.panel._on_login(account_field.text, text)
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            spacing: 12
                            OnlineButton {
                                objectName: "Login"
                                Layout.fillWidth: true
                                text: "登录"
                                kind: "primary"
                                enabled: !root.panel.busy
                                onClicked: root.panel._on_login(account_field.text, password_field.text)
                            }
                            OnlineButton {
                                objectName: "Register"
                                Layout.fillWidth: true
                                text: "注册"
                                enabled: !root.panel.busy
                                onClicked: root.panel._on_register(account_field.text, password_field.text)
                            }
                        }
                    }
                }
            }

            // Pager, with the transfer under way at its left
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                TransferBar {
                    objectName: "DownloadProgress"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 300
                    visible: root.panel.transfer_active
                    done: root.panel.transfer_done
                    total: root.panel.transfer_total
                    caption: root.panel.transfer_text
                }
                RowLayout {
                    anchors.centerIn: parent
                    spacing: 16
                    OnlineButton {
                        objectName: "PrevPage"
                        text: "上一页"
                        enabled: root.panel.prev_enabled
                        onClicked: root.panel.prev_page()
                    }
                    Text {
                        objectName: "PageLabel"
                        textFormat: Text.PlainText
                        text: root.panel.page_label
                        color: "#c9d2e6"
                        font.family: Theme.font_family
                        font.pixelSize: 16
                        Accessible.name: text
                    }
                    OnlineButton {
                        objectName: "NextPage"
                        text: "下一页"
                        enabled: root.panel.next_enabled
                        onClicked: root.panel.next_page()
                    }
                }
            }
        }

        TabWrap { id: wrap_end; to_first: true; start: wrap_start; end: wrap_end }

        // The collections pop-up, centred over the panel.
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            visible: root.panel.collect_visible
            color: Qt.rgba(0, 0, 0, 0.5)
            Accessible.ignored: true
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onWheel: (wheel) => wheel.accepted = true
            }
        }
        FocusScope {
            id: collect_box
            objectName: "CollectPopup"
            property bool visible_before: false
            visible: root.panel.collect_visible
            width: 500
            height: 380
            anchors.centerIn: parent
            Accessible.role: Accessible.Dialog
            Accessible.name: collect_title.text
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: "#171c2b"
                border.width: 1
                border.color: "#3a4560"
            }
            TabWrap { id: collect_start; to_first: false; start: collect_start; end: collect_end }
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 24
                spacing: 12
                Text {
                    id: collect_title
                    textFormat: Text.PlainText
                    text: "加入合集"
                    color: "white"
                    font.family: Theme.font_family
                    font.pixelSize: 22
                    font.bold: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "CollectQuestion"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.panel.collect_question
                    color: "#b7c0d4"
                    font.family: Theme.font_family
                    font.pixelSize: 15
                    Accessible.name: text
                }
                ListView {
                    id: collect_list
                    objectName: "CollectionList"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 160
                    clip: true
                    spacing: 6
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.VerticalFlick
                    model: root.panel.collections
                    Accessible.role: Accessible.List
                    Accessible.name: collect_title.text
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    // Each collection: its title adds the level to it,
                    // "打开" shows what it holds.
                    delegate: RowLayout {
                        id: collect_row
                        required property var modelData
                        width: collect_list.width - 12
                        spacing: 8
                        OnlineButton {
                            id: collect_add
                            Layout.fillWidth: true
                            text: collect_row.modelData.title
                            contentItem: Text {
                                textFormat: Text.PlainText
                                text: collect_add.text
                                font: collect_add.font
                                color: "white"
                                horizontalAlignment: Text.AlignLeft
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                            }
                            onClicked: root.panel._do_collect_add(collect_row.modelData.id, root.panel.collect_level_id)
                        }
                        OnlineButton {
                            objectName: "OpenCollection"
                            text: "打开"
                            Accessible.description: collect_row.modelData.title
                            onClicked: root.panel.open_collection(collect_row.modelData.id)
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        visible: collect_list.count === 0
                        text: "还没有合集，下面新建一个"
                        color: "#6f7890"
                        font.family: Theme.font_family
                        font.pixelSize: 15
                        Accessible.name: text
                    }
                }
                Item { Layout.fillHeight: true }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    OnlineTextField {
                        id: collect_name
                        objectName: "CollectionName"
                        Layout.fillWidth: true
                        maximumLength: 40
                        placeholder_text: "新合集名称"
                        onAccepted: root.panel._do_collect_create(text, root.panel.collect_level_id)
                    }
                    OnlineButton {
                        objectName: "CreateAndAdd"
                        text: "新建并加入"
                        kind: "gold"
                        onClicked: root.panel._do_collect_create(collect_name.text, root.panel.collect_level_id)
                    }
                    OnlineButton {
                        id: collect_cancel
                        objectName: "CollectCancel"
                        text: "取消"
                        onClicked: root.panel.hide_collect_popup()
                    }
                }
            }
            TabWrap { id: collect_end; to_first: true; start: collect_start; end: collect_end }
        }

        // A collection opened from the pop-up, over it: its levels, and for
        // its owner a "移出" on each.
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            visible: root.panel.opened_visible
            color: Qt.rgba(0, 0, 0, 0.5)
            Accessible.ignored: true
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onWheel: (wheel) => wheel.accepted = true
            }
        }
        FocusScope {
            id: opened_box
            objectName: "CollectionView"
            property bool visible_before: false
            visible: root.panel.opened_visible
            width: 560
            height: 460
            anchors.centerIn: parent
            Accessible.role: Accessible.Dialog
            Accessible.name: opened_title.text
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: "#171c2b"
                border.width: 1
                border.color: "#3a4560"
            }
            TabWrap { id: opened_start; to_first: false; start: opened_start; end: opened_end }
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 24
                spacing: 12
                Text {
                    id: opened_title
                    objectName: "CollectionTitle"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.panel.opened_title
                    elide: Text.ElideRight
                    color: "white"
                    font.family: Theme.font_family
                    font.pixelSize: 22
                    font.bold: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "CollectionCount"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.panel.opened_count
                    color: "#b7c0d4"
                    font.family: Theme.font_family
                    font.pixelSize: 15
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                ListView {
                    id: opened_list
                    objectName: "CollectionLevels"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 6
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.VerticalFlick
                    model: root.panel.opened_levels
                    Accessible.role: Accessible.List
                    Accessible.name: opened_title.text
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    delegate: Rectangle {
                        id: opened_row
                        required property var modelData
                        width: opened_list.width - 12
                        height: 56
                        radius: 10
                        color: "#1a2030"
                        border.width: 1
                        border.color: "#2a3247"
                        Accessible.role: Accessible.ListItem
                        Accessible.name: modelData.title
                        Accessible.description: modelData.author
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 10
                            spacing: 10
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: opened_row.modelData.title
                                    elide: Text.ElideRight
                                    color: "white"
                                    font.family: Theme.font_family
                                    font.pixelSize: 16
                                    Accessible.ignored: true
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: opened_row.modelData.author
                                    elide: Text.ElideRight
                                    color: "#8f9ab3"
                                    font.family: Theme.font_family
                                    font.pixelSize: 13
                                    Accessible.ignored: true
                                }
                            }
                            OnlineButton {
                                objectName: "TakeOut"
                                visible: root.panel.opened_mine
                                text: "移出"
                                Accessible.description: opened_row.modelData.title
                                onClicked: root.panel.take_out(opened_row.modelData.id)
                            }
                        }
                    }
                }
                OnlineButton {
                    id: opened_back
                    objectName: "CollectionBack"
                    Layout.alignment: Qt.AlignRight
                    text: "返回"
                    onClicked: root.panel.close_collection()
                }
            }
            TabWrap { id: opened_end; to_first: true; start: opened_start; end: opened_end }
        }

        // The question before points are spent.
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            visible: root.panel.unlock_visible
            color: Qt.rgba(0, 0, 0, 0.5)
            Accessible.ignored: true
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onWheel: (wheel) => wheel.accepted = true
            }
        }
        FocusScope {
            id: unlock_box
            objectName: "UnlockQuestion"
            visible: root.panel.unlock_visible
            width: 500
            height: unlock_column.implicitHeight + 48
            anchors.centerIn: parent
            Accessible.role: Accessible.Dialog
            Accessible.name: unlock_title.text
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: "#171c2b"
                border.width: 1
                border.color: "#3a4560"
            }
            TabWrap { id: unlock_start; to_first: false; start: unlock_start; end: unlock_end }
            ColumnLayout {
                id: unlock_column
                anchors.fill: parent
                anchors.margins: 24
                spacing: 16
                Text {
                    id: unlock_title
                    textFormat: Text.PlainText
                    text: "确认解锁"
                    color: "white"
                    font.family: Theme.font_family
                    font.pixelSize: 22
                    font.bold: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "UnlockText"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.panel.unlock_question
                    wrapMode: Text.Wrap
                    color: "#b7c0d4"
                    font.family: Theme.font_family
                    font.pixelSize: 15
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: 10
                    OnlineButton {
                        id: unlock_cancel
                        objectName: "UnlockCancel"
                        text: "取消"
                        onClicked: root.panel.cancel_unlock()
                    }
                    OnlineButton {
                        objectName: "UnlockConfirm"
                        text: "解锁"
                        kind: "gold"
                        onClicked: root.panel.confirm_unlock()
                    }
                }
            }
            TabWrap { id: unlock_end; to_first: true; start: unlock_start; end: unlock_end }
        }
    }
}
