#include "overview_strip.h"

#include "editor/overview_image.h"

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
    disconnect(_changed);
    disconnect(_rows);
    disconnect(_area);
    _editor = editor;
    if (_editor) {
        _changed = connect(_editor->overview(), &OverviewImage::changed, this, [this] { update(); });
        _rows = connect(_editor, &Editor::rows_changed, this, &OverviewStrip::marks_changed);
        _area = connect(_editor, &Editor::area_changed, this, &OverviewStrip::marks_changed);
        _follow_height();
    }
    emit editor_changed();
    update();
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
    return QRectF(1, top, width() - 2, std::max(_bottom_of_row(_view_low) - top, 3.0));
}

QRectF OverviewStrip::area_rect() const
{
    if (!_editor || !_editor->has_area())
        return {};
    const int low = _editor->area_row();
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
    painter->fillRect(_picture_rect(), QColor(OverviewImage::HOLE_COLOUR));
    if (!_editor)
        return;
    const OverviewImage *overview = _editor->overview();
    const QImage &picture = overview->image();
    if (picture.isNull())
        return;
    painter->drawImage(_picture_rect(), picture);
}

void OverviewStrip::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || !_editor) {
        event->ignore();
        return;
    }
    event->accept();
    emit row_requested(row_at(event->position().y()));
}

void OverviewStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!_editor)
        return;
    emit row_requested(row_at(std::clamp(event->position().y(), 0.0, height() - 1)));
}

void OverviewStrip::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
