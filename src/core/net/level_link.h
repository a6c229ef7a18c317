#pragma once

#include <QString>

#include <optional>

/// The address a level's web page links to, "nimbrel://level/<id>", as the
/// desktop hands it to the program. It comes from any web page, so only that
/// exact form is taken: it becomes a level id and nothing else, never a
/// path, a file or part of a command.
class LevelLink
{
public:
    static constexpr QStringView PREFIX = u"nimbrel://level/";
    /// Longer than any address of the form; a longer argument is not read.
    static constexpr qsizetype MAX_CHARS = 64;
    /// Ids stay below 2^53, the largest whole number QML and JSON carry.
    static constexpr qint64 MAX_ID = (qint64(1) << 53) - 1;

    /// The level id of `text`, none when it is not such an address: only
    /// ASCII digits after the prefix (one trailing "/" allowed, as some
    /// browsers add), no sign, no leading zero, 1..MAX_ID.
    static std::optional<qint64> parse(QStringView text);
    /// The address of level `id`.
    static QString of(qint64 id);
};
