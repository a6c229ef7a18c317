#pragma once

#include <QLatin1StringView>

/// The names a published level travels under in the site's JSON (listings,
/// an upload's answer), for the site that writes them and the client that
/// reads them.
class LevelFields
{
public:
    LevelFields() = delete;

    static constexpr QLatin1StringView ID{"id"};
    static constexpr QLatin1StringView TITLE{"title"};
    static constexpr QLatin1StringView AUTHOR{"author"};
    static constexpr QLatin1StringView DIFFICULTY{"difficulty"};
    static constexpr QLatin1StringView VERSION{"version"};
    static constexpr QLatin1StringView SIZE{"size"};
    static constexpr QLatin1StringView DOWNLOADS{"downloads"};
    static constexpr QLatin1StringView DESCRIPTION{"desc"};
    static constexpr QLatin1StringView PRICE{"price"};
    static constexpr QLatin1StringView OWNED{"owned"};
    static constexpr QLatin1StringView COVER{"cover"};
    static constexpr QLatin1StringView CREATED_AT{"createdAt"};
    /// The site replayed the solution the level was uploaded with.
    static constexpr QLatin1StringView VERIFIED{"verified"};
    /// Where the level's picture is: its cover, else its track drawn.
    static constexpr QLatin1StringView PICTURE{"picture"};
    static constexpr QLatin1StringView LIKES{"likes"};
    static constexpr QLatin1StringView PLAYS{"plays"};
    static constexpr QLatin1StringView CLEARS{"clears"};
    /// Whether the signed-in account likes it.
    static constexpr QLatin1StringView LIKED{"liked"};
};
