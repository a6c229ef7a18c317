#pragma once

#include <QtQuick/private/qaccessiblequickitem_p.h>

/// The accessible node of every Qt Quick item, honest about what a user
/// can do with it. Qt Quick 6.4 reports a disabled control as enabled and
/// runs its press action anyway, and keeps the whole screen behind an open
/// dialog showing and pressable, where the pointer cannot reach it. This
/// node reports a disabled control as disabled, and everything outside the
/// dialog shown last (a node of role Dialog: our modal cards, Qt's file
/// dialog) as hidden; in both cases its actions do nothing. A password
/// field keeps the name QML gave it.
///
/// The only user of Qt Quick's private accessibility class: a move to a Qt
/// that reports these itself removes this file and its install call.
class HonestAccessible : public QAccessibleQuickItem
{
public:
    explicit HonestAccessible(QQuickItem *item);

    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    void doAction(const QString &action_name) override;

    /// Puts this node in place of Qt Quick's own for every item made from
    /// now on. Once per process; call before the first window.
    static void install();

    /// Whether `item` is out of the user's reach: disabled, or behind the
    /// dialog shown last in its window.
    static bool out_of_reach(const QQuickItem *item);
    /// The dialog shown last in `window` that is still showing, or null.
    static QQuickItem *top_dialog(const QQuickWindow *window);
};
