#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lc_editor)

/// One cell of the editor grid as the editor names it: its floor and
/// obstacle codes and the packaged 2D item pictures they stand for. The
/// grid itself keeps its cells packed (CellModel); a Cell is made where a
/// rule needs the codes as text, so a 20,000-row level holds no object per
/// cell.
class Cell
{
public:
    static inline const QString EMPTY_OBSTACLE_INFO = QStringLiteral("01000000");
    /// Where the 2D item pictures are packaged.
    static inline const QString ITEM_2D_ROOT = QStringLiteral("assets/item/2D/");

    Cell() = default;
    /// A cell of `code`; a malformed code leaves it empty with
    /// `created_successfully` false and the warning "更新Cell路径失败".
    explicit Cell(const QString &code);

    /// The floor and obstacle codes of a text that is exactly
    /// "^\d{8}\+\d{8}$"; empty otherwise.
    static QStringList checking_grid(const QString &code);
    /// The four 2-digit fields of an 8-digit code.
    static QStringList split_8str_to_4part(const QString &text);
    /// The packaged item picture of an 8-digit code: the first three fields
    /// as folders and file name, ".jpg".
    static QString item_path(const QString &code);

    /// Takes `code` when it is well formed and returns the fourth field of
    /// each half; an empty list (and no change) otherwise.
    QStringList update_grid_path(const QString &code);

    QString code() const { return ground_info + u'+' + obstacle_info; }

    bool created_successfully = true;
    QString ground_info;
    QString obstacle_info;
    QString ground_path;
    QString obstacle_path;
};
