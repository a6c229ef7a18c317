#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

/// Interface translation: simplified Chinese texts are the keys, looked up
/// for traditional Chinese and English, and a walk that rewrites captions of
/// a live object tree in place. Static; the table is constant apart from the
/// three rows that quote the site address.
class I18n
{
public:
    I18n() = delete;

    /// One interface language: its id in the preferences and its menu label.
    struct Lang
    {
        QString id;
        QString label;
    };
    /// One translated text.
    struct Row
    {
        QString key; ///< simplified Chinese, as written in the interface
        QString zh_hant;
        QString en;
    };

    static const QList<Lang> LANGS;

    /// Every row, the site rows built from the current site setting.
    static const QList<Row> &table();
    /// Rebuilds the rows that quote the site host and address; call after
    /// GlobalData::set_site.
    static void rebuild_site_rows();

    /// The text in the current language; a text that is no key comes back as it is.
    static QString t(const QString &zh);
    static bool is_key(const QString &text);

    /// Rewrites "text", "tooltip_text" and "placeholder_text" of every control
    /// and window in the tree under `root` (root first, depth first).
    static void apply(QObject *root);
    /// Stores the language, saves the preferences and walks the open windows.
    static void set_lang(const QString &id);
    static int index_of(const QString &id);
    static QString label_of(const QString &id);
    /// Whether texts are being translated at all (any language but "zh").
    static bool is_on();

    /// The objects set_lang walks; by default the application's top-level windows.
    static void set_root_provider(std::function<QList<QObject *>()> provider);
    /// The objects under a node that the walk visits next; by default its
    /// QObject children and its "contentItem". The interface layer widens it
    /// to visual child items.
    static void set_child_provider(std::function<QList<QObject *>(QObject *)> provider);
    static QList<QObject *> default_children(QObject *node);

    /// Called with the new id whenever set_lang runs, before the walk.
    static int add_lang_listener(std::function<void(const QString &)> listener);
    static void remove_lang_listener(int handle);

private:
    static void _translate(QObject *node, const char *prop);
};
