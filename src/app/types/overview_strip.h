#pragma once

#include "screens/editor.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqml.h>

/// The overview strip beside the editor grid: the whole level as the
/// editor's OverviewImage draws it. The frame of the rows in view and the
/// area's tint are the view's own items over it, so scrolling moves them
/// without painting the picture again. A press or a drag on it asks for the
/// row under the pointer (`row_requested`), which the map brings into view.
/// When the level's music has been analysed its waveform (OverviewWaveform)
/// lies over the lanes; it is drawn again only when the analysis, the
/// speeds, the row count or the size change, never while scrolling.
class OverviewStrip : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Editor *editor READ editor WRITE set_editor NOTIFY editor_changed)
    /// The lowest and highest rows the grid shows; -1 when unknown.
    Q_PROPERTY(int view_low_row READ view_low_row WRITE set_view_low_row NOTIFY view_changed)
    Q_PROPERTY(int view_high_row READ view_high_row WRITE set_view_high_row NOTIFY view_changed)
    /// Where the frame of the rows in view and the area's tint go; empty
    /// when there are none.
    Q_PROPERTY(QRectF frame_rect READ frame_rect NOTIFY marks_changed)
    Q_PROPERTY(QRectF area_rect READ area_rect NOTIFY marks_changed)
public:
    explicit OverviewStrip(QQuickItem *parent = nullptr);

    Editor *editor() const { return _editor; }
    void set_editor(Editor *editor);
    int view_low_row() const { return _view_low; }
    void set_view_low_row(int row);
    int view_high_row() const { return _view_high; }
    void set_view_high_row(int row);

    /// The level row under a point of the strip; -1 with no level.
    Q_INVOKABLE int row_at(double y) const;
    /// The strip's y of a row's top edge.
    Q_INVOKABLE double y_of_row(int row) const;
    QRectF frame_rect() const;
    QRectF area_rect() const;

    void paint(QPainter *painter) override;

    /// The waveform laid over the picture, at the picture's size
    /// (transparent where the music is silent or there is none), brought up
    /// to date first.
    const QImage &waveform();

signals:
    void editor_changed();
    void view_changed();
    void marks_changed();
    void row_requested(int row);

protected:
    void geometryChange(const QRectF &new_geometry, const QRectF &old_geometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _follow_height();
    /// The clear check's verdict over the picture: the solution's way as a
    /// line, or the row that stops the ball as a red band.
    void _paint_clear_check(QPainter *painter) const;
    QRectF _picture_rect() const;
    /// The bottom edge of a row; the lanes' left edge (lane count: the right).
    double _bottom_of_row(int row) const;
    double _x_of_lane(int lane) const;
    void _waveform_changed();
    void _draw_waveform();

    QPointer<Editor> _editor;
    QMetaObject::Connection _changed;
    QMetaObject::Connection _rows;
    QMetaObject::Connection _area;
    QMetaObject::Connection _check;
    QMetaObject::Connection _analysis;
    QMetaObject::Connection _mapping;
    QMetaObject::Connection _row_count;
    QImage _waveform;
    bool _waveform_dirty = true;
    int _view_low = -1;
    int _view_high = -1;
};
