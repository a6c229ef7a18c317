import QtQuick
import Nimbrel.Core

// The red button of a destructive action: a glass button in red faces, so
// it takes the focus, the keys and the focus look every glass button has.
GlassButton {
    id: control
    radius: 14
    button_style: {
        const base = GlassTheme.style_button(false, radius)
        const face = (red) => {
            const f = GlassTheme.flat(red, control.radius, Qt.rgba(1, 1, 1, 0.28), 1)
            f.margin_left = f.margin_right = f.margin_top = f.margin_bottom = 12
            return f
        }
        return {
            normal: face(Qt.rgba(0.86, 0.26, 0.3, 0.92)),
            hover: face(Qt.rgba(0.95, 0.33, 0.36, 1)),
            pressed: face(Qt.rgba(0.75, 0.2, 0.24, 0.95)),
            focus: base.focus,
            text_color: "white",
            hover_text_color: "white",
            font_size: 18
        }
    }
}
