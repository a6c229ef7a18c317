#pragma once

#include <QString>
#include <QVariantList>

/// The one way a text with placeholders is filled in, for the program's own
/// texts and the site's alike, so a translation made for one reads the
/// same in the other.
class MessageText
{
public:
    MessageText() = delete;

    /// Fills the placeholders of `pattern` in order: "%d" a whole number,
    /// "%s" a text, "%.1f" a number with one decimal. A "{s}" reads "s"
    /// unless the last whole number filled in before it was 1, for the
    /// English plurals ("%d download{s}"); a pattern without values is
    /// returned as it is.
    static QString fill(const QString &pattern, const QVariantList &args);
};
