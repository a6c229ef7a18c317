import QtQuick

// A glass control used without importing the module that holds it.
Item {
    GlassLabel { text: "x" }
}
