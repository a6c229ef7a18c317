#pragma once

#include <QList>
#include <QString>

/// The colours the events column offers for a "bg" event: dark enough
/// that the track's tiles stay readable on them. Each is a code play
/// reads and a name for the picker's buttons (a key of the translation
/// table).
class BgSwatches
{
public:
    struct Swatch
    {
        QString code;
        QString name;
    };
    static const QList<Swatch> &all();
    /// The swatch whose colour a value gives as play reads it ("#203A70",
    /// "203a70" and "#203a70ff" are one colour), or -1.
    static int index_of(const QString &value);
};
