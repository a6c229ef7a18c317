#include "register_look.h"

#include "glass_theme_bridge.h"
#include "i18n_bridge.h"
#include "look/i18n.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Visual children first, so the walk meets captions in the order they are
// drawn; then QObject children (popups, menus, non-visual holders) and a
// popup's content item, which lives outside its opener's item tree.
QList<QObject *> quick_children(QObject *node)
{
    QList<QObject *> out;
    if (auto *item = qobject_cast<QQuickItem *>(node)) {
        const QList<QQuickItem *> kids = item->childItems();
        for (QQuickItem *k : kids)
            out.append(k);
    } else if (auto *window = qobject_cast<QQuickWindow *>(node)) {
        out.append(window->contentItem());
    }
    out.append(I18n::default_children(node));
    return out;
}

} // namespace

void register_look_types()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qmlRegisterSingletonType<GlassThemeBridge>("Nimbrel.Core", 1, 0, "GlassTheme",
                                               [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                   return new GlassThemeBridge;
                                               });
    qmlRegisterSingletonType<I18nBridge>("Nimbrel.Core", 1, 0, "I18n",
                                         [](QQmlEngine *, QJSEngine *) -> QObject * {
                                             return new I18nBridge;
                                         });
    I18n::set_child_provider(quick_children);
}
