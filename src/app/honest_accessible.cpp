#include "honest_accessible.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QQuickWindow>
#include <QTimer>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {

/// Every item that has a node, and the dialogs among them in the order they
/// came to show. Which dialog is on top is worked out once per turn of the
/// event loop (a tree walk asks every node in one turn) and kept until the
/// next, when a dialog may have opened or closed.
struct Registry
{
    QHash<const QQuickItem *, QPointer<QQuickItem>> items;
    QHash<const QQuickItem *, quint64> shown_since; ///< showing dialogs, by turn first seen showing
    QHash<const QQuickWindow *, QPointer<QQuickItem>> top;
    QSet<const QQuickItem *> watched; ///< dialogs whose showing and hiding reset `top`
    quint64 turn = 0;
    bool top_valid = false;
};

Registry &registry()
{
    static Registry r;
    return r;
}

bool showing(const QQuickItem *item)
{
    return item && item->isVisible() && item->window() && item->window()->isVisible();
}

bool is_dialog(const QQuickItem *item)
{
    const QQuickAccessibleAttached *attached = QQuickAccessibleAttached::attachedProperties(item);
    return attached && attached->role() == QAccessible::Dialog;
}

void find_top_dialogs()
{
    Registry &r = registry();
    r.top.clear();
    ++r.turn;
    QHash<const QQuickWindow *, quint64> top_turn;
    QHash<const QQuickItem *, quint64> still_shown;
    for (const QPointer<QQuickItem> &item : std::as_const(r.items)) {
        if (!item || !is_dialog(item))
            continue;
        if (!r.watched.contains(item)) {
            // A dialog that opens or closes within this turn changes the answer.
            r.watched.insert(item);
            QObject::connect(item, &QQuickItem::visibleChanged, item, [] { registry().top_valid = false; });
        }
        if (!showing(item))
            continue;
        const quint64 since = r.shown_since.value(item, r.turn);
        still_shown.insert(item, since);
        const QQuickWindow *window = item->window();
        if (!r.top.contains(window) || since >= top_turn.value(window)) {
            r.top.insert(window, item);
            top_turn.insert(window, since);
        }
    }
    r.shown_since = still_shown;
    r.top_valid = true;
    QTimer::singleShot(0, [] { registry().top_valid = false; });
}

QQuickItem *logical_parent(const QQuickItem *item)
{
    if (item->inherits("QQuickPopupItem") && item->parent()) {
        if (auto *opener = item->parent()->property("parent").value<QQuickItem *>())
            return opener;
    }
    return item->parentItem();
}

bool inside(const QQuickItem *item, const QQuickItem *scope)
{
    for (const QQuickItem *p = item; p; p = logical_parent(p)) {
        if (p == scope)
            return true;
    }
    return false;
}

QAccessibleInterface *honest_factory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    // As Qt Quick's own factory: only items that take part in accessibility.
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new HonestAccessible(item);
}

} // namespace

HonestAccessible::HonestAccessible(QQuickItem *item) : QAccessibleQuickItem(item)
{
    registry().items.insert(item, QPointer<QQuickItem>(item));
    QObject::connect(item, &QObject::destroyed, [item] {
        registry().items.remove(item);
        registry().shown_since.remove(item);
        registry().watched.remove(item);
    });
}

void HonestAccessible::install()
{
    static const bool installed = [] {
        // Factories installed later are asked first.
        QAccessible::installFactory(honest_factory);
        return true;
    }();
    Q_UNUSED(installed);
}

QQuickItem *HonestAccessible::top_dialog(const QQuickWindow *window)
{
    if (!registry().top_valid)
        find_top_dialogs();
    QQuickItem *top = registry().top.value(window);
    // Closed within this turn: nothing is on top of it any more.
    return showing(top) ? top : nullptr;
}

bool HonestAccessible::out_of_reach(const QQuickItem *item)
{
    if (!item->isEnabled())
        return true;
    const QQuickItem *dialog = top_dialog(item->window());
    // The dialog's own ancestors hold it: hiding them would hide it too.
    return dialog && !inside(item, dialog) && !inside(dialog, item);
}

QAccessible::State HonestAccessible::state() const
{
    QAccessible::State st = QAccessibleQuickItem::state();
    if (!item()->isEnabled()) {
        st.disabled = true;
        st.focusable = false;
    }
    // QML's Accessible has no busy state: an item says it works on
    // something (a check under way) through its own "accessible_busy".
    if (item()->property("accessible_busy").toBool())
        st.busy = true;
    const QQuickItem *dialog = top_dialog(item()->window());
    if (dialog && !inside(item(), dialog) && !inside(dialog, item()))
        st.invisible = true;
    return st;
}

void HonestAccessible::doAction(const QString &action_name)
{
    if (out_of_reach(item()))
        return;
    QAccessibleQuickItem::doAction(action_name);
}

QString HonestAccessible::text(QAccessible::Text kind) const
{
    const QString shown = QAccessibleQuickItem::text(kind);
    if ((kind != QAccessible::Name && kind != QAccessible::Description) || !shown.isEmpty())
        return shown;
    // A popup's own frame has no name of its own: it takes its content's
    // (a menu's title, and what it acts on), so no unnamed dialog wraps
    // the named one.
    if (item()->inherits("QQuickPopupItem") && item()->parent()) {
        const auto *content = item()->parent()->property("contentItem").value<QQuickItem *>();
        const QQuickAccessibleAttached *attached = content ? QQuickAccessibleAttached::attachedProperties(content)
                                                           : nullptr;
        if (!attached)
            return shown;
        return kind == QAccessible::Name ? attached->name() : attached->description();
    }
    if (kind != QAccessible::Name)
        return shown;
    // Qt 6.4 clears the name of a field in password mode, the one set in
    // QML included, and leaves a screen reader with an unnamed field: it
    // is named by the hint it shows, as the other fields are.
    if (role() != QAccessible::EditableText)
        return shown;
    return item()->property("placeholderText").toString();
}
