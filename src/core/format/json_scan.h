#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

/// A strict pass over JSON text from a stranger before anything of it is
/// built in memory: checks the syntax and the limits below, and tells where
/// the members of the outermost object and the elements of an array lie, so
/// a large array can be decoded one element at a time. Qt's own parser has
/// no limits but its nesting depth, and builds the whole document at once.
class JsonScan
{
public:
    /// Sizes no level file reaches: the settings are a handful of values,
    /// an events file one small object per event.
    struct Limits
    {
        int max_depth = 32;                    ///< arrays and objects inside each other
        qsizetype max_values = 1'000'000;      ///< values of every kind in the text
        qsizetype max_string = 64 * 1024;      ///< bytes of one string, key or number
        qsizetype max_bytes = 16 * 1024 * 1024; ///< the whole text
    };

    /// Where a value lies in the text: [begin, end).
    struct Span
    {
        qsizetype begin = 0;
        qsizetype end = 0;
    };
    struct Member
    {
        QString key;
        Span value;
    };

    /// The outermost value when the text is one JSON object or array within
    /// the limits (whitespace around it allowed), nothing otherwise.
    static std::optional<Span> root(QByteArrayView text, const Limits &limits);
    /// The members of the object at `span` of a text `root` accepted, keys
    /// decoded, in text order.
    static QList<Member> members(QByteArrayView text, Span span);
    /// The elements of the array at `span` of a text `root` accepted.
    static QList<Span> elements(QByteArrayView text, Span span);
    /// The number of elements of that array, without listing them.
    static qsizetype element_count(QByteArrayView text, Span span);
};
