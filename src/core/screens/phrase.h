#pragma once

#include <QString>
#include <QVariantMap>
#include <QVariantList>

/// A text the interface shows, kept as its simplified Chinese key and the
/// values of its placeholders, so the screen that holds it can show it
/// again in another language without knowing how it was made. Texts that
/// are no key (a site's own messages, names) come back unchanged.
class Phrase
{
public:
    Phrase() = default;
    Phrase(const QString &key, const QVariantList &args = {}) : _key(key), _args(args) {}

    QString key() const { return _key; }
    bool is_empty() const { return _key.isEmpty(); }
    /// In the language in force: the key translated, then each "%d", "%s",
    /// "%.1f" replaced in order by the next value.
    QString text() const;
    /// The same, in simplified Chinese.
    QString source_text() const;

    /// Fills the placeholders of `pattern` in order. A "{s}" reads "s"
    /// unless the last whole number filled in before it was 1, for the
    /// English plurals ("%d download{s}"); a pattern without values is
    /// returned as it is.
    static QString fill(const QString &pattern, const QVariantList &args);

    /// A message of a reply record: one of the program's own numbered
    /// texts ("网络异常 (7)") is kept as its key and number, so it shows in
    /// the language in force; any other text (the site's) as it is.
    static Phrase of_message(const QString &text);
    /// The message of a site's reply record: by its `reason` code and
    /// `values` where this program knows the code (so it shows, and follows,
    /// the language in force), else its `error` or `message` text as
    /// of_message reads it, else `fallback`.
    static Phrase of_reply(const QVariantMap &result, const QString &fallback = {});

    bool operator==(const Phrase &other) const { return _key == other._key && _args == other._args; }

private:
    QString _key;
    QVariantList _args;
};
