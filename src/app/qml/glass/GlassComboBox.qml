import QtQuick
import QtQuick.Controls.Basic
import Nimbrel.Core
import Nimbrel.App

// A drop-down picker in the theme's "picker" look, its list on a glass popup.
// Choices are interface texts (table keys) shown in the language in force;
// the bindings follow the language themselves, so the translation walk finds
// nothing to rewrite here and the shown choice keeps following currentIndex.
ComboBox {
    id: control
    property string tooltip_text: ""
    readonly property var theme_record: _theme_of.record
    readonly property GlassThemeOf _theme_of: GlassThemeOf { item: control }
    readonly property var look: theme_record.picker
    readonly property var face: !enabled ? look.disabled
                                         : down ? look.pressed
                                                : hovered ? look.hover : look.normal

    hoverEnabled: true
    font.family: Theme.font_family
    font.pixelSize: look.font_size
    leftPadding: face.margin_left
    rightPadding: face.margin_right + 22
    topPadding: face.margin_top
    bottomPadding: face.margin_bottom
    ToolTip.visible: tooltip_text.length > 0 && hovered && !popup.visible
    ToolTip.text: tooltip_text
    ToolTip.delay: 500
    // Read out as the shown choice, in the language shown; the label beside
    // it (`accessible_label`) says what is chosen.
    property string accessible_label: ""
    Accessible.name: I18n.t_in(control.displayText, I18n.lang)
    Accessible.description: accessible_label
    Accessible.onPressAction: control.popup.visible ? control.popup.close() : control.popup.open()
    // Enter opens the list; in the open list it chooses the highlighted
    // entry, as a stock list does (closing without choosing would drop the
    // choice the arrows just made).
    Keys.onReturnPressed: control._on_enter()
    Keys.onEnterPressed: control._on_enter()
    // The stock control acts on the release of Enter as well (it closes
    // the list it finds open): the press above has done all of it.
    Keys.onReleased: (event) => { event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter }
    function _on_enter() {
        if (!popup.visible)
            popup.open()
        else if (highlightedIndex >= 0)
            _choose(highlightedIndex)
        else
            popup.close()
    }
    // Chosen as a click chooses it. The popup closes first: the choice may
    // replace the screen that holds this picker.
    function _choose(index) {
        popup.close()
        currentIndex = index
        activated(index)
    }

    contentItem: Text {
        text: I18n.t_in(control.displayText, I18n.lang)
        font: control.font
        color: !control.enabled ? control.look.disabled_text_color
                                : control.hovered ? control.look.hover_text_color : control.look.text_color
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    GlassFocusRing { shown: control.visualFocus; corner: control.face.radius || 10 }
    indicator: Text {
        x: control.width - width - control.face.margin_right
        anchors.verticalCenter: parent.verticalCenter
        text: "▾"
        font.pixelSize: control.font.pixelSize
        color: control.look.text_color
    }
    background: GlassFrame {
        implicitWidth: 160
        implicitHeight: 40
        animate: true
        glass_style: control.face
    }
    delegate: ItemDelegate {
        id: option
        width: control.width - 12
        hoverEnabled: true
        highlighted: control.highlightedIndex === index
        Accessible.name: (option.contentItem as Text).text
        Accessible.onPressAction: control._choose(index)
        contentItem: Text {
            text: I18n.t_in(control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole]
                                                                             : model[control.textRole])
                                             : modelData, I18n.lang)
            font: control.font
            color: option.highlighted ? control.look.hover_text_color : control.look.text_color
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: GlassFrame {
            glass_style: option.highlighted ? control.look.hover : ({})
        }
    }
    popup: Popup {
        y: control.height + 4
        width: control.width
        padding: 6
        implicitHeight: Math.min(contentItem.implicitHeight + 12, 320)
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
        }
        background: Item {
            Rectangle {
                anchors.fill: parent
                radius: control.theme_record.popup_panel.normal.radius || 0
                color: Theme.overlay_base
            }
            GlassFrame {
                anchors.fill: parent
                glass_style: control.theme_record.popup_panel.normal
            }
        }
    }
}
