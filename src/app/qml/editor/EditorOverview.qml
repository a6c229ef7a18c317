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
}
