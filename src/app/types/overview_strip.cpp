/*
 * Paints the whole level as one picture, lays the music's waveform and the clear check's result
 * over it, and turns presses and drags into row requests. The picture belongs to the editor; the
 * strip passes its own height on to it and uses its conversions between y and row. Changes arrive
 * through the signals connected in set_editor: some only repaint, others mark the waveform stale,
 * to be drawn again when next asked for. The rectangles of the view frame and the area are only
 * computed here, and marks_changed announces them.
 */
#include "overview_strip.h"

#include "editor/overview_image.h"
#include "editor/overview_waveform.h"
#include "play/track_layout.h"
#include "screens/clear_check_panel.h"
#include "screens/editor_music.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

OverviewStrip::OverviewStrip(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setOpaquePainting(true);
    // The picture's own width: one pixel of it per pixel on screen.
    setImplicitWidth(OverviewImage::STRIP_WIDTH);
}

void OverviewStrip::set_editor(Editor *editor)
{
    if (_editor == editor)
        return;
    // The senders include the editor's overview, music and clear check, so each connection is kept
    // and dropped by its own handle. On the first call the handles are empty and disconnecting
    // them does nothing.
    disconnect(_changed);
    disconnect(_rows);
    disconnect(_area);
    disconnect(_check);
    disconnect(_analysis);
    disconnect(_mapping);
    disconnect(_row_count);
    _editor = editor;
    if (_editor) {
        _changed = connect(_editor->overview(), &OverviewImage::changed, this, [this] { update(); });
        _rows = connect(_editor, &Editor::rows_changed, this, &OverviewStrip::marks_changed);
        _area = connect(_editor, &Editor::area_changed, this, &OverviewStrip::marks_changed);
        _check = connect(_editor->clear_check(), &ClearCheckPanel::state_changed, this, [this] { update(); });
        const auto redraw = [this] { _waveform_changed(); };
        _analysis = connect(_editor->music(), &EditorMusic::analysis_changed, this, redraw);
        _mapping = connect(_editor->music(), &EditorMusic::mapping_changed, this, redraw);
        _row_count = connect(_editor, &Editor::rows_changed, this, redraw);
        // The strip may already have its final size, and then no geometryChange would come to pass
        // the height on to this editor's picture.
        _follow_height();
    }
    emit editor_changed();
    _waveform_changed();
}

void OverviewStrip::set_view_low_row(int row)
{
    if (row == _view_low)
        return;
    _view_low = row;
    emit view_changed();
    emit marks_changed();
}

void OverviewStrip::set_view_high_row(int row)
{
    if (row == _view_high)
        return;
    _view_high = row;
    emit view_changed();
    emit marks_changed();
}

void OverviewStrip::geometryChange(const QRectF &new_geometry, const QRectF &old_geometry)
{
    QQuickPaintedItem::geometryChange(new_geometry, old_geometry);
    if (new_geometry.size() != old_geometry.size()) {
        _follow_height();
        _waveform_changed();
        emit marks_changed();
    }
}

void OverviewStrip::_follow_height()
{
    // The picture is drawn as tall as the strip, one line per pixel.
    if (_editor)
        _editor->overview()->set_height(int(height()));
}

int OverviewStrip::row_at(double y) const
{
    return _editor ? int(_editor->overview()->row_at(y)) : -1;
}

double OverviewStrip::y_of_row(int row) const
{
    return _editor ? _editor->overview()->y_of_row(row) : 0.0;
}

double OverviewStrip::_bottom_of_row(int row) const
{
    // Rows count upwards, so a row ends where the one below it begins, and row 0 ends at the
    // strip's bottom.
    return row <= 0 ? height() : y_of_row(row - 1);
}

double OverviewStrip::_x_of_lane(int lane) const
{
    return (OverviewImage::LANES_X + lane * OverviewImage::LANE_PX) * width() / OverviewImage::STRIP_WIDTH;
}

QRectF OverviewStrip::frame_rect() const
{
    if (!_editor || _view_low < 0 || _view_high < _view_low)
        return {};
    const double top = y_of_row(_view_high);
    // In a long level a row can be thinner than a pixel; the frame keeps a height of at least 3 so
    // that it can still be seen.
    return QRectF(1, top, width() - 2, std::max(_bottom_of_row(_view_low) - top, 3.0));
}

QRectF OverviewStrip::area_rect() const
{
    if (!_editor || !_editor->has_area())
        return {};
    const int low = _editor->area_row();
    // The top comes from the highest row: an area of 3 rows from row 4 ends at row 6.
    const double top = y_of_row(low + _editor->area_rows() - 1);
    const double left = _x_of_lane(_editor->area_lane());
    return QRectF(left, top, _x_of_lane(_editor->area_lane() + _editor->area_lanes()) - left,
                  std::max(_bottom_of_row(low) - top, 1.0));
}

QRectF OverviewStrip::_picture_rect() const
{
    return QRectF(0, 0, width(), height());
}

void OverviewStrip::paint(QPainter *painter)
{
    // The item is declared opaque, so every pixel has to be filled, also when there is no editor
    // or picture.
    painter->fillRect(_picture_rect(), QColor(OverviewImage::HOLE_COLOUR));
    if (!_editor)
        return;
    const OverviewImage *overview = _editor->overview();
    const QImage &picture = overview->image();
    if (picture.isNull())
        return;
    painter->drawImage(_picture_rect(), picture);
    const QImage &music = waveform();
    if (!music.isNull())
        painter->drawImage(_picture_rect(), music);
    _paint_clear_check(painter);
}

void OverviewStrip::_waveform_changed()
{
    // Only marks it: several changes before the next paint cost one drawing.
    _waveform_dirty = true;
    update();
}

const QImage &OverviewStrip::waveform()
{
    if (_waveform_dirty) {
        _waveform_dirty = false;
        _draw_waveform();
    }
    return _waveform;
}

void OverviewStrip::_draw_waveform()
{
    _waveform = _editor ? OverviewWaveform::draw(*_editor->overview(), _editor->music()->analysis(),
                                                 _editor->music()->row_time())
                        : QImage();
}

void OverviewStrip::_paint_clear_check(QPainter *painter) const
{
    const ClearCheckPanel *check = _editor->clear_check();
    // A stopping row takes precedence; the path is then not drawn.
    if (check->stop_row() >= 0) {
        const double top = y_of_row(check->stop_row());
        const QRectF band(0, top, width(), std::max(_bottom_of_row(check->stop_row()) - top, 3.0));
        painter->fillRect(band, QColor(255, 90, 90, 200));
        return;
    }
    const std::vector<ClearCheck::PathPoint> &path = check->path();
    if (path.empty())
        return;
    // One point per line of the strip, however many rows share it; lanes
    // run from +3 on the left.
    const double lane_width = _x_of_lane(1) - _x_of_lane(0);
    QPolygonF line;
    for (int y = int(height()) - 1; y >= 0; --y) {
        const int row = row_at(y + 0.5);
        if (row < 0 || row >= int(path.size()))
            continue;
        // Lane LANES / 2 becomes index 0, the leftmost, and lower lanes follow to the right; the
        // 0.5 added below puts the point in the lane's middle.
        const double index = TrackLayout::LANES / 2 - path[size_t(row)].lane;
        line.append(QPointF(_x_of_lane(0) + (index + 0.5) * lane_width, y + 0.5));
    }
    painter->setPen(QPen(QColor(57, 208, 255), 2));
    painter->drawPolyline(line);
}

void OverviewStrip::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || !_editor) {
        event->ignore();
        return;
    }
    // Accepting the press makes this item receive the moves and the release that follow.
    event->accept();
    emit row_requested(row_at(event->position().y()));
}

void OverviewStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!_editor)
        return;
    // A drag beyond an edge holds to the edge's line: in a strip 400 high, y -30 becomes 0 and 450
    // becomes 399.
    emit row_requested(row_at(std::clamp(event->position().y(), 0.0, height() - 1)));
}

void OverviewStrip::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
