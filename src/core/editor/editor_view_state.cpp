#include "editor_view_state.h"

#include "editor/cell_model.h"

#include <algorithm>

using namespace Qt::StringLiterals;

EditorViewState::EditorViewState(CellModel *cells, QObject *parent)
    : QObject(parent), _cells(cells), _overview(cells)
{
    _cells->set_label_every(cell_size() >= EVERY_ROW_LABEL_SIZE ? 1 : CellModel::ROW_LABEL_EVERY);
}

void EditorViewState::set_zoom_index(int index)
{
    index = std::clamp(index, 0, int(CELL_SIZES.size()) - 1);
    if (index == _zoom)
        return;
    emit zoom_about_to_change();
    _zoom = index;
    // Large cells have room for every row's number; small ones keep the
    // every-tenth labels so the numbers do not cover the pieces.
    _cells->set_label_every(cell_size() >= EVERY_ROW_LABEL_SIZE ? 1 : CellModel::ROW_LABEL_EVERY);
    emit zoom_changed();
}

QString EditorViewState::zoom_caption() const
{
    return QString::number(std::lround(100.0 * cell_size() / CELL_SIZES[DEFAULT_ZOOM])) + u'%';
}

void EditorViewState::zoom_by_wheel(int angle_delta)
{
    // 120 eighths of a degree are one notch; a touchpad sends small parts.
    _wheel_rest += angle_delta;
    while (_wheel_rest >= 120) {
        _wheel_rest -= 120;
        zoom_in();
    }
    while (_wheel_rest <= -120) {
        _wheel_rest += 120;
        zoom_out();
    }
}

std::optional<int> EditorViewState::parse_row(const QString &text, qsizetype rows)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    // Digits only: no sign, no spaces inside, no "1e3".
    if (trimmed.isEmpty() || trimmed.size() > 9
        || !std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int row = trimmed.toInt(&ok);
    if (!ok || row < 0 || row >= rows)
        return std::nullopt;
    return row;
}
