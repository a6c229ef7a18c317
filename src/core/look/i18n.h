#pragma once

#include <QList>
#include <QString>

#include <functional>

class SiteAddress;

/// Interface translation: simplified Chinese texts are the keys, looked up
/// for traditional Chinese and English, and the language in force. Static,
/// as Qt's own translators are: one language is in force in the process.
/// The application controller sets it from the run's preferences (UiPrefs),
/// which keep the choice; this class never reads or saves them. The table
/// is constant apart from the three rows that quote the site address. Rewriting the captions of live controls is the interface's part
/// (src/app, TranslationWalk): the core has no controls to walk.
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
    /// Rebuilds the rows that quote the site host and address for `site`
    /// (the default site's until called).
    static void rebuild_site_rows(const SiteAddress &site);

    /// The text in the current language; a text that is no key comes back as it is.
    static QString t(const QString &zh);
    /// The text in the language `lang`, by the same rules.
    static QString t_in(const QString &zh, const QString &lang);
    static bool is_key(const QString &text);

    /// The language in force ("zh" until set).
    static QString lang();
    /// Puts the language in force and tells the listeners.
    static void set_lang(const QString &id);
    static int index_of(const QString &id);
    static QString label_of(const QString &id);
    /// Whether texts are being translated at all (any language but "zh").
    static bool is_on();

    /// Called with the new id whenever set_lang runs, in the order added.
    static int add_lang_listener(std::function<void(const QString &)> listener);
    static void remove_lang_listener(int handle);
};
