#include "editor_input.h"

#include "tint_image_provider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTouchEvent>

EditorInput::EditorInput(QQuickItem *parent) : QQuickItem(parent) {}

EditorInput::~EditorInput()
{
    if (_window)
        _window->removeEventFilter(this);
}

void EditorInput::classBegin()
{
    QQuickItem::classBegin();
    // Before any delegate asks for a tinted icon.
    if (QQmlEngine *engine = qmlEngine(this)) {
        if (!engine->imageProvider(CellModel::TINT_PROVIDER))
            engine->addImageProvider(CellModel::TINT_PROVIDER, new TintImageProvider);
    }
}

void EditorInput::set_editor(Editor *editor)
{
    if (_editor == editor)
        return;
    _editor = editor;
    emit editor_changed();
}

void EditorInput::set_grid(QQuickItem *grid)
{
    if (_grid == grid)
        return;
    _grid = grid;
    emit grid_changed();
}

void EditorInput::set_blocked(bool blocked)
{
    if (_blocked == blocked)
        return;
    _blocked = blocked;
    emit blocked_changed();
}

void EditorInput::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange)
        _watch(value.window);
    QQuickItem::itemChange(change, value);
}

void EditorInput::_watch(QQuickWindow *window)
{
    if (_window == window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    if (_window)
        _window->installEventFilter(this);
}

int EditorInput::cell_at(const QPointF &scene_pos) const
{
    if (!_grid || !_grid->isVisible())
        return -1;
    const QPointF local = _grid->mapFromScene(scene_pos);
    if (local.x() < 0 || local.y() < 0 || local.x() >= _grid->width() || local.y() >= _grid->height())
        return -1;
    const qreal x = local.x() + _grid->property("contentX").toReal();
    const qreal y = local.y() + _grid->property("contentY").toReal();
    int index = -1;
    QMetaObject::invokeMethod(_grid, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, x), Q_ARG(qreal, y));
    return index;
}

void EditorInput::_press(const QPointF &scene_pos, Qt::KeyboardModifiers mods)
{
    const int cell = _blocked ? -1 : cell_at(scene_pos);
    // Shift+drag spans an area and Alt+click erases: neither paints.
    _selecting = cell >= 0 && (mods & Qt::ShiftModifier);
    if (_selecting) {
        _editor->set_cursor(cell); // the area's anchor
        _editor->extend_area(cell);
        return;
    }
    if (cell >= 0 && (mods & Qt::AltModifier)) {
        _editor->erase_cell(cell);
        return;
    }
    _editor->pointer_button(true);
    if (cell < 0)
        return;
    _editor->set_cursor(cell);
    _editor->_on_cell_pressed(cell);
}

void EditorInput::_move(const QPointF &scene_pos)
{
    if (_blocked)
        return;
    if (_selecting) {
        const int cell = cell_at(scene_pos);
        if (cell >= 0)
            _editor->extend_area(cell);
        return;
    }
    if (!_editor->is_mouse_pressed())
        return;
    _editor->pointer_over(cell_at(scene_pos));
}

bool EditorInput::_typing() const
{
    const QQuickItem *focus = _window ? _window->activeFocusItem() : nullptr;
    // Besides text fields, an item may say it takes the keys itself (a
    // group moved through with the arrows, pressed with Space).
    return focus
        && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit")
            || focus->property("own_keys").toBool());
}

bool EditorInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _window || !_editor || !_editor->visible())
        return QQuickItem::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // A text field keeps its own editing keys (arrows, Delete, Ctrl+C,
        // Ctrl+V...); undo, redo and save stay the editor's everywhere.
        const bool history_key = (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            && (key->key() == Qt::Key_Z || key->key() == Qt::Key_Y || key->key() == Qt::Key_S);
        if (_typing() && !history_key)
            break;
        // Space presses the focused button; elsewhere it places on the cursor.
        const QQuickItem *focus = _window->activeFocusItem();
        if (key->key() == Qt::Key_Space && focus && focus->inherits("QQuickAbstractButton"))
            break;
        if (_editor->handle_key(key->key(), int(key->modifiers()), key->isAutoRepeat()))
            return true; // consumed: no control sees it
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const bool press = event->type() == QEvent::MouseButtonPress;
        if (press && !_blocked && (mouse->button() == Qt::RightButton || mouse->button() == Qt::MiddleButton)) {
            // The right button erases, the middle one picks what it presses.
            const int cell = cell_at(mouse->scenePosition());
            if (cell >= 0 && mouse->button() == Qt::RightButton)
                _editor->erase_cell(cell);
            else if (cell >= 0)
                _editor->pick_cell(cell);
            break;
        }
        if (mouse->button() != Qt::LeftButton)
            break;
        if (press) {
            _press(mouse->scenePosition(), mouse->modifiers());
        } else {
            _selecting = false;
            _editor->pointer_button(false);
        }
        break;
    }
    case QEvent::MouseMove: {
        // The button's state as the event has it: a release that happened
        // while the editor was hidden must not leave it painting on hover.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            _selecting = false;
            _editor->pointer_button(false);
            break;
        }
        _move(mouse->scenePosition());
        break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        // A finger paints as the left button does.
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->points().isEmpty())
            break;
        const QPointF at = touch->points().constFirst().scenePosition();
        if (event->type() == QEvent::TouchBegin)
            _press(at, Qt::NoModifier);
        else if (event->type() == QEvent::TouchUpdate)
            _move(at);
        else
            _editor->pointer_button(false);
        break;
    }
    default:
        break;
    }
    return QQuickItem::eventFilter(watched, event);
}
