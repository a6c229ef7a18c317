import QtQuick
import Nimbrel.App

// A binding to a property the glass label does not have.
Item {
    GlassLabel { no_such_setting: 3 }
}
