#pragma once

#include "format/piece_table.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>

/// The drawn pictures of the site's levels (LevelPicture, the same bytes the
/// program makes), made from a level's package the first time it is asked
/// for and kept in memory by level, so a popular level is drawn once. A
/// package that changes on disk (size or time) is drawn again.
class SitePictures
{
public:
    /// The packaged item table built into the site, the program's own.
    static PieceTable packaged_pieces();

    explicit SitePictures(PieceTable pieces = packaged_pieces()) : _pieces(std::move(pieces)) {}

    /// The PNG of the level whose package is at `package_path`; empty when
    /// the package cannot be read as a level.
    QByteArray picture(qint64 level_id, const QString &package_path);

    /// The pictures kept at most, in bytes (each is a few KiB): past it the
    /// shelf starts over.
    static constexpr qsizetype MAX_KEPT_BYTES = 32 * 1024 * 1024;

private:
    struct Kept
    {
        QByteArray png;
        qint64 size = -1;
        qint64 changed_ms = 0;
    };

    const PieceTable _pieces;
    std::mutex _mutex;
    QHash<qint64, Kept> _kept;
    qsizetype _kept_bytes = 0;
};
