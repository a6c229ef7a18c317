#pragma once

#include <QString>
#include <QStringList>

/// Moving an embedded site to a database server, and keeping copies of an
/// embedded one.
class PgMigration
{
public:
    struct Result
    {
        bool ok = false;
        QString error;
        QStringList report; ///< one line per table and for the files: rows, checksum
    };

    /// Copies everything of the SQLite site in `from_folder` (accounts with
    /// their hashes, sessions, throttle counts, levels with their package
    /// and cover files, purchases, held points, collections, notices, the
    /// site's own marks) into the empty PostgreSQL database at `to_address`,
    /// the files into `files_folder`, IDs kept. Then reads every table back
    /// and compares its rows' count and checksum, and every file's digest,
    /// with the source. Refuses a database that holds a site already.
    static Result migrate(const QString &from_folder, const QString &to_address, const QString &files_folder);

    /// A consistent copy of the database of the SQLite site in `folder`,
    /// taken while it runs (SQLite's online backup), written whole to
    /// `file` (0600) or not at all. The package and cover files are not in
    /// it: they are written once under their level's ID, so a copy of the
    /// folders taken after this holds every file the copy names.
    static Result backup(const QString &folder, const QString &file);
};
