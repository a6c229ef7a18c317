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
    disconnect(_area);
    _editor = editor;
    if (_editor) {
        _changed = connect(_editor->overview(), &OverviewImage::changed, this, [this] { update(); });
        _area = connect(_editor, &Editor::area_changed, this, [this] { update(); });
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
    update();
}

void OverviewStrip::set_view_high_row(int row)
{
    if (row == _view_high)
        return;
    _view_high = row;
    emit view_changed();
    update();
}

void OverviewStrip::geometryChange(const QRectF &new_geometry, const QRectF &old_geometry)
{
    QQuickPaintedItem::geometryChange(new_geometry, old_geometry);
    if (new_geometry.height() != old_geometry.height())
        _follow_height();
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
    const double sx = width() / picture.width();
    const auto lanes_x = [sx](int lane) { return (OverviewImage::LANES_X + lane * OverviewImage::LANE_PX) * sx; };
    // The area, tinted over its lanes.
    if (_editor->has_area()) {
        const int low = _editor->area_row();
        const int high = low + _editor->area_rows() - 1;
        const double top = overview->y_of_row(high);
        const double bottom = std::max(overview->y_of_row(low - 1), top + 1);
        const QRectF area(lanes_x(_editor->area_lane()), top,
                          lanes_x(_editor->area_lane() + _editor->area_lanes()) - lanes_x(_editor->area_lane()),
                          (low == 0 ? height() : bottom) - top);
        painter->fillRect(area, QColor(90, 165, 255, 110));
    }
    // The rows in view, framed.
    if (_view_low >= 0 && _view_high >= _view_low) {
        const double top = overview->y_of_row(_view_high);
        const double bottom = _view_low == 0 ? height() : overview->y_of_row(_view_low - 1);
        QRectF frame(1, top, width() - 2, std::max(bottom - top, 3.0));
        painter->fillRect(frame, QColor(255, 255, 255, 40));
        painter->setPen(QPen(QColor(255, 210, 74), 2));
        painter->drawRect(frame.adjusted(0, 0, 0, -1));
    }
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
