#pragma once

#include "format/text_rules.h"

#include <QString>

/// What a collection's title and description may be, for the client that
/// asks for one and the site that makes it: lengths in characters (code
/// points, as TextRules counts them), so an emoji counts once on both sides.
class CollectionRules
{
public:
    CollectionRules() = delete;

    static constexpr int TITLE_MIN = 2;
    static constexpr int TITLE_MAX = 40;
    static constexpr int DESCRIPTION_MAX = 200;

    /// Whether a title, already trimmed, is within the lengths.
    static bool title_fits(const QString &title)
    {
        const qsizetype n = TextRules::char_count(title);
        return n >= TITLE_MIN && n <= TITLE_MAX;
    }
};
