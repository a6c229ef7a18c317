import QtQuick
import Nimbrel.Core
import Nimbrel.App

// The overview strip: every row of the level, its pieces' colours, the
// event marks and checkpoints, the rows in view framed. A press or a drag
// moves the grid there.
OverviewStrip {
    id: strip
    objectName: "Overview"
    /// The rows the grid shows, highest first.
    property int rows_in_view: Math.max(1, view_high_row - view_low_row + 1)
    signal page(int rows)

    Accessible.role: Accessible.ScrollBar
    Accessible.name: I18n.t_in("关卡总览", I18n.lang)
    Accessible.description: I18n.t_in("第 %1–%2 行，共 %3 行", I18n.lang)
                                .arg(view_low_row).arg(view_high_row).arg(editor ? editor.row_total : 0)
    Accessible.onIncreaseAction: if (strip.enabled) strip.page(strip.rows_in_view)
    Accessible.onDecreaseAction: if (strip.enabled) strip.page(-strip.rows_in_view)
    Accessible.onScrollUpAction: if (strip.enabled) strip.page(strip.rows_in_view)
    Accessible.onScrollDownAction: if (strip.enabled) strip.page(-strip.rows_in_view)

    // The area, tinted over its lanes; the rows in view, framed.
    Rectangle {
        objectName: "OverviewArea"
        visible: strip.area_rect.width > 0
        x: strip.area_rect.x
        y: strip.area_rect.y
        width: strip.area_rect.width
        height: strip.area_rect.height
        color: Qt.rgba(0.35, 0.65, 1.0, 0.43)
    }
    Rectangle {
        objectName: "OverviewFrame"
        visible: strip.frame_rect.height > 0
        x: strip.frame_rect.x
        y: strip.frame_rect.y
        width: strip.frame_rect.width
        height: strip.frame_rect.height
        color: Qt.rgba(1, 1, 1, 0.16)
        border.width: 2
        border.color: "#ffd24a"
    }
}
