#pragma once

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>

#include <memory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

/// Every item under `root`, through the visual tree (view delegates and
/// popup contents have no QObject parent) and the QObject tree alike.
inline void collect_items(QQuickItem *root, QList<QQuickItem *> &out)
{
    if (!root || out.contains(root))
        return;
    out.append(root);
    for (QQuickItem *child : root->childItems())
        collect_items(child, out);
    for (QObject *child : root->children()) {
        if (auto *item = qobject_cast<QQuickItem *>(child))
            collect_items(item, out);
    }
}

/// Finds a visible item by object name (optionally under a given item).
inline QQuickItem *find_item(QQuickWindow *window, const QString &name, QQuickItem *under = nullptr)
{
    QList<QQuickItem *> all;
    collect_items(under ? under : window->contentItem(), all);
    for (QQuickItem *item : std::as_const(all)) {
        if (item->objectName() == name && item->isVisible())
            return item;
    }
    return nullptr;
}

/// Waits, as the QTRY_ macros do, until a visible item named `name` shows;
/// null when none did within `timeout_ms`.
inline QQuickItem *wait_for_item(QQuickWindow *window, const QString &name, QQuickItem *under = nullptr,
                                 int timeout_ms = 5000)
{
    QQuickItem *item = find_item(window, name, under);
    QDeadlineTimer deadline(timeout_ms);
    while (!item && !deadline.hasExpired()) {
        QTest::qWait(20);
        item = find_item(window, name, under);
    }
    return item;
}

/// The failure text of a lookup that found nothing, naming what was missing.
inline QByteArray missing_item_message(const QString &name, QQuickItem *under = nullptr)
{
    QString where;
    if (under)
        where = QStringLiteral(" under \"") + under->objectName() + u'"';
    return (QStringLiteral("no visible item named \"") + name + u'"' + where + QStringLiteral(" appeared")).toUtf8();
}

/// `QQuickItem *var` = the visible item named so (optionally under another
/// item); fails the test function with the item's name when none shows.
#define REQUIRE_ITEM(var, window, ...)                                                                       \
    QQuickItem *var = wait_for_item(window, __VA_ARGS__);                                                    \
    QVERIFY2(var, missing_item_message(__VA_ARGS__).constData())

/// Clicks the visible item named so (optionally under another item), or
/// fails the test function with the item's name when none shows.
#define CLICK_ITEM(window, ...)                                                                              \
    do {                                                                                                     \
        QQuickItem *item_to_click_ = wait_for_item(window, __VA_ARGS__);                                     \
        QVERIFY2(item_to_click_, missing_item_message(__VA_ARGS__).constData());                             \
        click_item(window, item_to_click_);                                                                  \
    } while (false)

/// Clicks the centre of an item the way a user would. A missing item fails
/// the running test instead of crashing it.
inline void click_item(QQuickWindow *window, QQuickItem *item)
{
    if (!item) {
        QTest::qFail("click_item: the item to click is missing", __FILE__, __LINE__);
        return;
    }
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

/// A QML snippet shown in its own window, for tests of single components.
struct QmlScene
{
    std::unique_ptr<QQuickView> view;
    QQuickItem *root = nullptr;
    QString error;
};

/// Loads `qml` (its URL `file` resolves relative imports) into a shown view
/// of the given size and waits until it is on screen. `root` stays null and
/// `error` says why when that fails.
inline QmlScene show_qml_scene(const QByteArray &qml, const QString &file, const QSize &size = QSize())
{
    QmlScene scene;
    scene.view = std::make_unique<QQuickView>();
    scene.view->engine()->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(scene.view->engine());
    component.setData(qml, QUrl::fromLocalFile(file));
    if (!component.isReady()) {
        scene.error = component.errorString();
        return scene;
    }
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        scene.error = QStringLiteral("the scene's root is not an item");
        return scene;
    }
    scene.view->setContent(QUrl(), nullptr, root);
    if (size.isValid())
        scene.view->resize(size);
    scene.view->show();
    if (!QTest::qWaitForWindowExposed(scene.view.get())) {
        scene.error = QStringLiteral("the window never showed");
        return scene;
    }
    scene.root = root;
    return scene;
}
