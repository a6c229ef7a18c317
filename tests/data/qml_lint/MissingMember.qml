import QtQuick
import Nimbrel.Core

// A read of a member the editor object does not have.
Item {
    required property Editor editor
    width: editor.no_such_width
}
