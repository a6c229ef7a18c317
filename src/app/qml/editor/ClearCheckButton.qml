import QtQuick
import Nimbrel.Core
import Nimbrel.App

// "检查关卡": starts the clear check; busy (and off) while one runs.
GlassButton {
    id: button
    required property ClearCheckPanel check
    objectName: "CheckLevel"
    text: "检查关卡"
    font_size: 16
    enabled: !check.busy
    // Read by the accessible node: the check it starts is under way.
    property bool accessible_busy: check.busy
    onClicked: check.check()
}
