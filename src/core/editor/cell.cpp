/*
 * Splits a cell's code text into a floor half and an obstacle half and derives a picture path from
 * each. The constructor and update_grid_path take the same route, and no member is written until
 * checking_grid has accepted the text.
 */
#include "cell.h"

#include "format/cell_code.h"

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_editor, "nimbrel.editor")

Cell::Cell(const QString &code)
{
    if (update_grid_path(code).isEmpty()) {
        qCWarning(lc_editor).noquote() << u"更新Cell路径失败"_s;
        created_successfully = false;
    }
}

QStringList Cell::checking_grid(const QString &code)
{
    if (!CellCode::is_code_text(code))
        return {};
    // The + 1 steps over the plus sign.
    return {code.first(CellCode::CODE_DIGITS), code.sliced(CellCode::CODE_DIGITS + 1)};
}

QStringList Cell::split_8str_to_4part(const QString &text)
{
    return {text.mid(0, 2), text.mid(2, 2), text.mid(4, 2), text.mid(6, 2)};
}

QString Cell::item_path(const QString &code)
{
    const QStringList parts = split_8str_to_4part(code);
    // The fourth field takes no part: "01020304" gives 01/02/03.jpg under the root.
    return ITEM_2D_ROOT + parts.at(0) + u'/' + parts.at(1) + u'/' + parts.at(2) + u".jpg"_s;
}

QStringList Cell::update_grid_path(const QString &code)
{
    const QStringList halves = checking_grid(code);
    if (halves.isEmpty())
        return {};
    ground_info = halves.at(0);
    obstacle_info = halves.at(1);
    ground_path = item_path(ground_info);
    obstacle_path = item_path(obstacle_info);
    return {split_8str_to_4part(ground_info).at(3), split_8str_to_4part(obstacle_info).at(3)};
}
