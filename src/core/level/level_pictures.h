#pragma once

#include "format/level_map.h"
#include "format/piece_table.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <mutex>

/// The pictures of the levels in the list (LevelPicture as PNG), kept by the
/// content of their maps: a level that comes back unchanged, or a copy of
/// another, is not drawn again, and a changed level is a new key. Shared
/// between the list's scan thread and the interface thread.
class LevelPictures
{
public:
    /// What the list shows of a level's track.
    struct Made
    {
        QByteArray png;
        int rows = 0; ///< rows up to the last one holding a piece
    };

    explicit LevelPictures(PieceTable pieces) : _pieces(std::move(pieces)) {}

    /// For a map in its stored (canonical) text, as a package holds it: a
    /// kept picture is found from the bytes without reading the map.
    Made for_map_text(QByteArrayView canonical_utf8);
    /// For a map in memory (the editor's, after a save).
    Made for_map(const LevelMap &map);

    /// A picture as an address an image can be shown from.
    static QString data_url(const QByteArray &png);

    /// The pictures kept at most, in bytes: far more than a list of 10,000
    /// levels needs, so only a run that keeps changing levels reaches it,
    /// and then starts over.
    static constexpr qsizetype MAX_KEPT_BYTES = 48 * 1024 * 1024;

private:
    Made _made(const QByteArray &key, const LevelMap &map);
    static QByteArray _key(QByteArrayView canonical_utf8);

    const PieceTable _pieces;
    std::mutex _mutex;
    QHash<QByteArray, Made> _kept;
    qsizetype _kept_bytes = 0;
};
