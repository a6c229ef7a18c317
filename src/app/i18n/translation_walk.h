#pragma once

#include <QList>
#include <QObject>
#include <QString>

class Main;

/// The translation walk over the live interface: rewrites the captions of
/// every control and window under a root in the language in force and
/// remembers each caption's source text, so that a later walk in another
/// language translates it again. Views that appear later inside a walked
/// tree (a Loader's item, a Repeater's or an item view's delegates) are
/// walked as they appear, so nothing made after start-up stays in the
/// language it was written in.
class TranslationWalk
{
public:
    TranslationWalk() = delete;

    /// Rewrites "text", "tooltip_text" and "placeholder_text" of every
    /// control and window in the tree under `root`, root first, depth first.
    static void apply(QObject *root);
    /// Walks every top-level window of the application.
    static void apply_to_windows();

    /// The interface's one language change: saves it in `main`'s
    /// preferences, which puts it in force (its
    /// listeners update bindings on the language), lets `main` rewrite the
    /// texts its screens compose in code, then walks every window. The walk
    /// comes last so that it finds those texts already in the new language
    /// and leaves them, and their bindings, alone.
    static void change_language(const QString &id, Main *main);

    /// What the walk visits under a node: its visual child items, its
    /// QObject children, and a popup's or window's content item, which
    /// lives outside its opener's item tree.
    static QList<QObject *> children_of(QObject *node);

private:
    static void _translate(QObject *node, const char *prop);
    static void _watch_for_late_items(QObject *node);
};
