#pragma once

#include "editor/overview_image.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

class CellModel;

/// How the editor shows its level, apart from the level itself: the grid's
/// cell size (the zoom, kept from one opened level to the next for the
/// program's run) and the overview strip's picture. The grid and the strip
/// are separate views of the same cells; another strip beside the grid
/// takes its rows from the same `row_at_position` and `position_of_row`.
class EditorViewState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int cell_size READ cell_size NOTIFY zoom_changed)
    Q_PROPERTY(int zoom_index READ zoom_index WRITE set_zoom_index NOTIFY zoom_changed)
    Q_PROPERTY(bool can_zoom_in READ can_zoom_in NOTIFY zoom_changed)
    Q_PROPERTY(bool can_zoom_out READ can_zoom_out NOTIFY zoom_changed)
    /// "70%": the cell size against the usual one.
    Q_PROPERTY(QString zoom_caption READ zoom_caption NOTIFY zoom_changed)
public:
    /// The grid's cell sizes in pixels, smallest first, and the usual one.
    static constexpr std::array<int, 5> CELL_SIZES = {36, 48, 62, 84, 112};
    static constexpr int DEFAULT_ZOOM = 2;
    /// From this size up every row shows its number.
    static constexpr int EVERY_ROW_LABEL_SIZE = 84;

    explicit EditorViewState(CellModel *cells, QObject *parent = nullptr);

    int cell_size() const { return CELL_SIZES[size_t(_zoom)]; }
    int zoom_index() const { return _zoom; }
    void set_zoom_index(int index);
    bool can_zoom_in() const { return _zoom + 1 < int(CELL_SIZES.size()); }
    bool can_zoom_out() const { return _zoom > 0; }
    QString zoom_caption() const;
    Q_INVOKABLE void zoom_in() { set_zoom_index(_zoom + 1); }
    Q_INVOKABLE void zoom_out() { set_zoom_index(_zoom - 1); }
    /// A wheel turn with Ctrl: one step per notch, either way.
    Q_INVOKABLE void zoom_by_wheel(int angle_delta);

    OverviewImage *overview() { return &_overview; }
    const OverviewImage *overview() const { return &_overview; }

    /// A typed row number ("  120 ") within a level of `rows` rows; nothing
    /// for anything else.
    static std::optional<int> parse_row(const QString &text, qsizetype rows);

signals:
    /// Before the size changes, so a view can note which row it centres.
    void zoom_about_to_change();
    void zoom_changed();

private:
    CellModel *_cells;
    OverviewImage _overview;
    int _zoom = DEFAULT_ZOOM;
    int _wheel_rest = 0; ///< eighths of a degree not yet a notch
};
