#pragma once

#include "screens/editor.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqml.h>

/// The editor's window-wide input: the shortcuts, before any control sees
/// the key (but a text field keeps its editing keys); the left button's
/// state wherever it is pressed; painting by the pointer over the grid,
/// also when the press began outside it; Shift+drag spanning an area,
/// Alt+click and the right button erasing, the middle button picking.
/// It also makes the beat-row icon provider known to the engine.
class EditorInput : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Editor *editor READ editor WRITE set_editor NOTIFY editor_changed)
    /// The grid view: its `indexAt` says which cell lies under the pointer.
    Q_PROPERTY(QQuickItem *grid READ grid WRITE set_grid NOTIFY grid_changed)
    /// While true (a popup or message in front), the pointer paints nothing.
    Q_PROPERTY(bool blocked READ blocked WRITE set_blocked NOTIFY blocked_changed)
public:
    explicit EditorInput(QQuickItem *parent = nullptr);
    ~EditorInput() override;

    Editor *editor() const { return _editor; }
    void set_editor(Editor *editor);
    QQuickItem *grid() const { return _grid; }
    void set_grid(QQuickItem *grid);
    bool blocked() const { return _blocked; }
    void set_blocked(bool blocked);

    /// The model position of the cell under a point of the window; -1 when
    /// no cell of the shown part of the grid is there.
    int cell_at(const QPointF &scene_pos) const;
    /// A text field (or an item with `own_keys`) has the keyboard: the
    /// editor keeps out of its keys and Escape only leaves it.
    Q_INVOKABLE bool typing() const { return _typing(); }

    void classBegin() override;

signals:
    void editor_changed();
    void grid_changed();
    void blocked_changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void _watch(QQuickWindow *window);
    void _press(const QPointF &scene_pos, Qt::KeyboardModifiers mods);
    void _move(const QPointF &scene_pos);
    /// A text field has the keyboard.
    bool _typing() const;

    QPointer<Editor> _editor;
    QPointer<QQuickItem> _grid;
    QPointer<QQuickWindow> _window;
    bool _blocked = false;
    bool _selecting = false; ///< a Shift+drag is spanning an area
};
