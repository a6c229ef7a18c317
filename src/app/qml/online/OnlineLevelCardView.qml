import QtQuick
import QtQuick.Layouts
import Nimbrel.Core
import Nimbrel.App

// One level of the online library: its picture (the cover, else its track),
// title, facts line, likes, plays and clear rate, description, the action
// button (download, unlock or downloaded) and right of it, for owned levels,
// "合集". An accent border shows while the pointer is over it.
Rectangle {
    id: card
    required property OnlineLevelCard level
    signal action_pressed()
    signal collect_pressed()
    signal like_pressed()
    /// One of its buttons has the keyboard focus.
    readonly property bool has_focus: action.activeFocus || collect.activeFocus || like.activeFocus
    implicitHeight: level.desc.length > 0 ? 112 : 96
    radius: 12
    color: hover.hovered ? "#1f2740" : "#1a2030"
    border.width: 1
    border.color: hover.hovered ? "#4d8dff" : "#2a3247"
    Behavior on border.color { ColorAnimation { duration: 120 } }
    Accessible.role: Accessible.ListItem
    Accessible.name: level.title
    Accessible.description: level.facts + "  ·  " + level.stats
    HoverHandler { id: hover }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 16
        spacing: 16
        Image {
            objectName: "Picture"
            Layout.preferredWidth: 128
            Layout.preferredHeight: 72
            source: card.level.picture_url
            visible: status === Image.Ready
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            // A drawn track is one pixel per cell; a cover scaled this small
            // loses nothing by it either.
            smooth: false
            // Never more than the site's covers may be, whatever it sends.
            sourceSize.width: 320
            sourceSize.height: 180
            Accessible.role: Accessible.Graphic
            Accessible.name: card.level.picture_name
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "LevelTitle"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: card.level.title
                    color: "white"
                    font.family: Theme.font_family
                    font.pixelSize: 18
                    font.bold: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
                VerifiedBadge {
                    objectName: "VerifiedBadge"
                    visible: card.level.verified
                    text: card.level.verified_text
                }
                Item { Layout.fillWidth: true }
            }
            Text {
                objectName: "Facts"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.level.facts
                color: "#8f9ab3"
                font.family: Theme.font_family
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            Text {
                objectName: "Stats"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.level.stats
                color: "#f0b6c8"
                font.family: Theme.font_family
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            Text {
                objectName: "Desc"
                Layout.fillWidth: true
                visible: card.level.desc.length > 0
                text: card.level.desc
                color: "#b7c0d4"
                font.family: Theme.font_family
                font.pixelSize: 14
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
        }
        OnlineButton {
            id: like
            objectName: "Like"
            text: card.level.like_text
            kind: "ghost"
            // Pressed again it takes the like back: read as a toggle. Qt
            // Quick Controls publish a button's own checked state when a
            // reader is on, over what is declared here: bound again once made.
            Component.onCompleted: {
                Accessible.checkable = true
                Accessible.checked = Qt.binding(() => card.level.liked)
            }
            Accessible.description: card.level.title
            onClicked: card.like_pressed()
        }
        OnlineButton {
            id: action
            objectName: "Action"
            Layout.minimumWidth: 120
            text: card.level.action_text
            kind: card.level.action_kind
            enabled: card.level.action_enabled
            Accessible.description: card.level.title
            onClicked: card.action_pressed()
        }
        OnlineButton {
            id: collect
            objectName: "Collect"
            visible: card.level.show_collect
            text: "合集"
            kind: "ghost"
            Accessible.description: card.level.title
            onClicked: card.collect_pressed()
        }
    }
}
