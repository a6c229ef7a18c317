#pragma once

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

/// Finds a visible item by object name (optionally under a named parent).
inline QQuickItem *find_item(QQuickWindow *window, const QString &name, QQuickItem *under = nullptr)
{
    QQuickItem *root = under ? under : window->contentItem();
    const QList<QQuickItem *> all = root->findChildren<QQuickItem *>(name);
    for (QQuickItem *item : all) {
        if (item->isVisible())
            return item;
    }
    // Popups keep their content under the window's overlay, not the item.
    if (!under) {
        const QList<QQuickItem *> any = window->findChildren<QQuickItem *>(name);
        for (QQuickItem *item : any) {
            if (item->isVisible())
                return item;
        }
    }
    return nullptr;
}

/// Clicks the centre of an item the way a user would.
inline void click_item(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

/// Text of a label or button, whichever property it has.
inline QString item_text(QQuickItem *item)
{
    return item ? item->property("text").toString() : QString();
}

/// Types text into the focused item, one character at a time, including
/// characters that have no key of their own (Chinese, symbols).
inline void type_text(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QGuiApplication::sendEvent(window, &press);
        QGuiApplication::sendEvent(window, &release);
    }
}
