#pragma once

// Reading the interface the way assistive technology does: through Qt's own
// accessibility tree (the same one the AT-SPI bridge publishes), without
// D-Bus. Lookups return null or empty values when something is missing, so a
// test can fail with a message that shows what was there instead.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <functional>

/// Turns the accessibility tree on for this process (as a screen reader
/// would); call it before the window is made, e.g. in initTestCase().
inline void a11y_activate()
{
    // QAccessible::setActive() only tells the observers; isActive(), which
    // Qt Quick Controls consult before they publish names and states, asks
    // the platform layer, and that turns on by itself only when a screen
    // reader is on the bus.
    if (QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration()) {
        if (QPlatformAccessibility *a11y = platform->accessibility())
            a11y->setActive(true);
    }
    QAccessible::setActive(true);
}

/// The accessible node of a window (its frame), or null.
inline QAccessibleInterface *a11y_root(QWindow *window)
{
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

/// The role's name as Qt spells it ("Button", "CheckBox", ...), for messages.
inline QString a11y_role_name(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Window: return QStringLiteral("Window");
    case QAccessible::Dialog: return QStringLiteral("Dialog");
    case QAccessible::Button: return QStringLiteral("Button");
    case QAccessible::CheckBox: return QStringLiteral("CheckBox");
    case QAccessible::RadioButton: return QStringLiteral("RadioButton");
    case QAccessible::ComboBox: return QStringLiteral("ComboBox");
    case QAccessible::EditableText: return QStringLiteral("EditableText");
    case QAccessible::StaticText: return QStringLiteral("StaticText");
    case QAccessible::List: return QStringLiteral("List");
    case QAccessible::ListItem: return QStringLiteral("ListItem");
    case QAccessible::PageTab: return QStringLiteral("PageTab");
    case QAccessible::PageTabList: return QStringLiteral("PageTabList");
    case QAccessible::Pane: return QStringLiteral("Pane");
    case QAccessible::Client: return QStringLiteral("Client");
    case QAccessible::Graphic: return QStringLiteral("Graphic");
    case QAccessible::Link: return QStringLiteral("Link");
    case QAccessible::MenuItem: return QStringLiteral("MenuItem");
    case QAccessible::PopupMenu: return QStringLiteral("PopupMenu");
    case QAccessible::AlertMessage: return QStringLiteral("AlertMessage");
    case QAccessible::ScrollBar: return QStringLiteral("ScrollBar");
    case QAccessible::Heading: return QStringLiteral("Heading");
    default: return QStringLiteral("Role(0x%1)").arg(int(role), 0, 16);
    }
}

/// True when the node is shown: neither invisible nor off-screen.
inline bool a11y_showing(QAccessibleInterface *node)
{
    if (!node || !node->isValid())
        return false;
    const QAccessible::State s = node->state();
    return !s.invisible && !s.offscreen;
}

/// Walks the subtree depth-first in child order (which is the reading order
/// Qt Quick gives); `visit` returns false to stop.
inline bool a11y_walk(QAccessibleInterface *node, const std::function<bool(QAccessibleInterface *, int)> &visit,
                      int depth = 0)
{
    if (!node || !node->isValid() || depth > 64)
        return true;
    if (!visit(node, depth))
        return false;
    const int n = node->childCount();
    for (int i = 0; i < n; ++i) {
        if (!a11y_walk(node->child(i), visit, depth + 1))
            return false;
    }
    return true;
}

/// Every shown node of `role` under `root` whose name is `name` (any name
/// when `name` is null), in tree order.
inline QList<QAccessibleInterface *> a11y_find_all(QAccessibleInterface *root, QAccessible::Role role,
                                                   const QString &name = QString())
{
    QList<QAccessibleInterface *> found;
    a11y_walk(root, [&](QAccessibleInterface *node, int) {
        if (node->role() == role && a11y_showing(node)
            && (name.isNull() || node->text(QAccessible::Name) == name))
            found.append(node);
        return true;
    });
    return found;
}

/// The first shown node of `role` named `name` under `root`, or null.
inline QAccessibleInterface *a11y_find(QAccessibleInterface *root, QAccessible::Role role, const QString &name)
{
    const QList<QAccessibleInterface *> all = a11y_find_all(root, role, name);
    return all.isEmpty() ? nullptr : all.constFirst();
}

/// The first shown node of `role` named `name` under the window; waits as
/// the QTRY_ macros do (the tree fills as views are made), null on timeout.
inline QAccessibleInterface *a11y_wait_for(QWindow *window, QAccessible::Role role, const QString &name,
                                           int timeout_ms = 5000)
{
    QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        if (QAccessibleInterface *node = a11y_find(a11y_root(window), role, name))
            return node;
        if (deadline.hasExpired())
            return nullptr;
        QTest::qWait(20);
    }
}

/// One line of the dump: role, name, states and extent.
inline QString a11y_describe(QAccessibleInterface *node)
{
    if (!node || !node->isValid())
        return QStringLiteral("(missing)");
    const QAccessible::State s = node->state();
    QStringList flags;
    if (s.invisible) flags << QStringLiteral("invisible");
    if (s.offscreen) flags << QStringLiteral("offscreen");
    if (s.disabled) flags << QStringLiteral("disabled");
    if (s.focused) flags << QStringLiteral("focused");
    if (s.focusable) flags << QStringLiteral("focusable");
    if (s.checkable) flags << QStringLiteral("checkable");
    if (s.checked) flags << QStringLiteral("checked");
    if (s.modal) flags << QStringLiteral("modal");
    const QRect r = node->rect();
    return a11y_role_name(node->role()) + QStringLiteral(" \"") + node->text(QAccessible::Name)
           + QStringLiteral("\" [") + flags.join(u',')
           + QStringLiteral("] %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

/// One indented line per node, for failure messages. With `shown_only`
/// the subtrees of hidden nodes are left out (they are most of the tree
/// while a single screen shows).
inline QString a11y_dump(QAccessibleInterface *root, bool shown_only = false, int max_lines = 300)
{
    QString out;
    int lines = 0;
    std::function<void(QAccessibleInterface *, int)> visit = [&](QAccessibleInterface *node, int depth) {
        if (!node || !node->isValid() || depth > 64 || lines > max_lines)
            return;
        if (shown_only && depth > 0 && !a11y_showing(node))
            return;
        if (++lines > max_lines) {
            out += QStringLiteral("...\n");
            return;
        }
        out += QString(depth * 2, u' ') + a11y_describe(node) + u'\n';
        const int n = node->childCount();
        for (int i = 0; i < n; ++i)
            visit(node->child(i), depth + 1);
    };
    visit(root, 0);
    return out;
}

/// The failure text of a lookup that found nothing, with the window's
/// shown tree.
inline QByteArray a11y_missing_message(QWindow *window, QAccessible::Role role, const QString &name)
{
    return (QStringLiteral("no shown accessible %1 named \"%2\"; the shown tree:\n").arg(a11y_role_name(role), name)
            + a11y_dump(a11y_root(window), true))
        .toUtf8();
}

/// `QAccessibleInterface *var` = the shown node of `role` named `name` under
/// `window`; fails the test function with the tree when none shows.
#define REQUIRE_A11Y(var, window, role, name)                                                               \
    QAccessibleInterface *var = a11y_wait_for(window, role, name);                                          \
    QVERIFY2(var, a11y_missing_message(window, role, name).constData())

/// Names of the node's actions ("Press", "SetFocus", "Toggle", ...).
inline QStringList a11y_actions(QAccessibleInterface *node)
{
    QAccessibleActionInterface *actions = node && node->isValid() ? node->actionInterface() : nullptr;
    return actions ? actions->actionNames() : QStringList();
}

/// Runs one of the node's actions as assistive technology does; false when
/// the node has no such action.
inline bool a11y_do_action(QAccessibleInterface *node, const QString &action)
{
    QAccessibleActionInterface *actions = node && node->isValid() ? node->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}

/// Presses the node through its accessible press action.
inline bool a11y_press(QAccessibleInterface *node)
{
    return a11y_do_action(node, QAccessibleActionInterface::pressAction());
}

/// Toggles the node through its accessible toggle action (switches), or
/// presses it when it only has a press action.
inline bool a11y_toggle(QAccessibleInterface *node)
{
    return a11y_do_action(node, QAccessibleActionInterface::toggleAction()) || a11y_press(node);
}

/// The node's states; all clear for a missing node.
inline QAccessible::State a11y_state(QAccessibleInterface *node)
{
    return node && node->isValid() ? node->state() : QAccessible::State();
}

/// The node's accessible name; empty for a missing node.
inline QString a11y_name(QAccessibleInterface *node)
{
    return node && node->isValid() ? node->text(QAccessible::Name) : QString();
}

/// The Qt Quick item behind a node, or null (windows, missing nodes).
inline QQuickItem *a11y_item(QAccessibleInterface *node)
{
    return node && node->isValid() ? qobject_cast<QQuickItem *>(node->object()) : nullptr;
}

/// The node of the item that has the active focus in the window, or null.
inline QAccessibleInterface *a11y_focused(QQuickWindow *window)
{
    QQuickItem *item = window ? window->activeFocusItem() : nullptr;
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

/// Accessible name of the focused control after each Tab (or Shift+Tab)
/// press, `count` presses in all; controls that are not themselves
/// accessible (text field internals) are climbed to their nearest named one.
inline QStringList a11y_tab_names(QQuickWindow *window, int count, bool backwards = false)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        if (backwards)
            QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *item = window->activeFocusItem();
        QString name;
        for (; item && name.isEmpty(); item = item->parentItem()) {
            if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item))
                name = node->text(QAccessible::Name);
        }
        names.append(name);
    }
    return names;
}
