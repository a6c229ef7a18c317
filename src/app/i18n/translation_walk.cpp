#include "translation_walk.h"

#include "look/i18n.h"
#include "screens/main.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QVariant>

namespace {

const char *const CAPTION_PROPS[] = {"text", "tooltip_text", "placeholder_text"};

// Controls and windows carry captions; plain objects (models, timers,
// popups themselves) only lead to them.
bool is_captioned(const QObject *node)
{
    return node->isWindowType() || qobject_cast<const QQuickItem *>(node);
}

/// Walks the items that a Loader, a Repeater or an item view makes after the
/// tree around them was walked.
class LateItemWatcher : public QObject
{
    Q_OBJECT

public slots:
    void _on_loader_item_changed()
    {
        if (QObject *loader = sender())
            TranslationWalk::apply(loader->property("item").value<QObject *>());
    }
    void _on_repeater_item_added(int, QQuickItem *item) { TranslationWalk::apply(item); }
    void _on_view_content_changed()
    {
        // A delegate is parented before its bindings settle, so this runs
        // queued; the ones walked before are left as they are by the walk.
        // A view that makes a screenful of delegates announces each one:
        // one walk of them all after the last, not one walk of them all per
        // delegate (seconds for a grid of cards).
        auto *content = qobject_cast<QQuickItem *>(sender());
        if (!content || content->property(PENDING_WALK).toBool())
            return;
        content->setProperty(PENDING_WALK, true);
        QMetaObject::invokeMethod(
            content,
            [content] {
                content->setProperty(PENDING_WALK, false);
                // Only the delegates made since the last walk: a scrolling
                // grid makes one every few frames, and walking every card
                // again each time held scrolling far below the frame rate.
                const QVariant lang(I18n::lang());
                const QList<QQuickItem *> kids = content->childItems();
                for (QQuickItem *k : kids) {
                    if (k->property(WALKED_IN) == lang)
                        continue;
                    TranslationWalk::apply(k);
                    k->setProperty(WALKED_IN, lang);
                }
            },
            Qt::QueuedConnection);
    }

private:
    static constexpr const char *PENDING_WALK = "i18n_walk_pending";
    /// The language a delegate was last walked in.
    static constexpr const char *WALKED_IN = "i18n_walked_in";
};

LateItemWatcher &watcher()
{
    static LateItemWatcher w;
    return w;
}

} // namespace

QList<QObject *> TranslationWalk::children_of(QObject *node)
{
    QList<QObject *> out;
    // Visual children first, so captions are met in the order they are drawn.
    if (auto *item = qobject_cast<QQuickItem *>(node)) {
        const QList<QQuickItem *> kids = item->childItems();
        for (QQuickItem *k : kids)
            out.append(k);
    } else if (auto *window = qobject_cast<QQuickWindow *>(node)) {
        out.append(window->contentItem());
    }
    out.append(node->children());
    if (QObject *content = node->property("contentItem").value<QObject *>())
        out.append(content);
    return out;
}

void TranslationWalk::apply(QObject *root)
{
    if (!root)
        return;
    QSet<QObject *> seen;
    // Explicit stack rather than recursion: QML trees can be deep.
    QList<QObject *> stack{root};
    while (!stack.isEmpty()) {
        QObject *node = stack.takeLast();
        if (!node || seen.contains(node))
            continue;
        seen.insert(node);
        if (is_captioned(node)) {
            for (const char *prop : CAPTION_PROPS)
                _translate(node, prop);
        }
        _watch_for_late_items(node);
        const QList<QObject *> kids = children_of(node);
        for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
            if (*it && !seen.contains(*it))
                stack.append(*it);
        }
    }
}

void TranslationWalk::_watch_for_late_items(QObject *node)
{
    const auto unique = Qt::UniqueConnection;
    if (node->inherits("QQuickLoader")) {
        QObject::connect(node, SIGNAL(itemChanged()), &watcher(), SLOT(_on_loader_item_changed()), unique);
    } else if (node->inherits("QQuickRepeater")) {
        QObject::connect(node, SIGNAL(itemAdded(int, QQuickItem *)), &watcher(),
                         SLOT(_on_repeater_item_added(int, QQuickItem *)), unique);
    } else if (node->inherits("QQuickItemView")) {
        if (QObject *content = node->property("contentItem").value<QObject *>())
            QObject::connect(content, SIGNAL(childrenChanged()), &watcher(), SLOT(_on_view_content_changed()),
                             Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
}

void TranslationWalk::_translate(QObject *node, const char *prop)
{
    const QVariant value = node->property(prop);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return;
    const QString current = value.toString();
    const QByteArray source_name = QByteArray("i18n_") + prop;
    const QByteArray last_name = QByteArray("i18n_last_") + prop;
    const QVariant source = node->property(source_name.constData());
    const QVariant last = node->property(last_name.constData());

    auto write = [&](const QString &text) {
        // Writing the same text again would only fire change signals (and
        // cut a binding that already shows it).
        if (text != current)
            node->setProperty(prop, text);
        node->setProperty(last_name.constData(), text);
    };

    if (source.isValid() && current == last.toString()) {
        // Still showing what the last walk wrote: follow the language.
        write(I18n::t(source.toString()));
        return;
    }
    if (!I18n::is_key(current))
        return; // set by code to something of its own: leave it alone
    node->setProperty(source_name.constData(), current);
    write(I18n::t(current));
}

void TranslationWalk::apply_to_windows()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (QWindow *w : windows)
        apply(w);
}

void TranslationWalk::change_language(const QString &id, Main *main)
{
    if (main) {
        // The preferences keep the choice; saving them puts it in force.
        main->context().prefs().set_lang(id);
        main->refresh_lang();
    } else {
        I18n::set_lang(id);
    }
    apply_to_windows();
}

#include "translation_walk.moc"
