#pragma once

#include <QString>

/// A throwaway PostgreSQL server for tests: a cluster made with initdb in a
/// new temporary folder, listening only on a Unix socket in that folder,
/// stopped and removed when this goes. Run as the `postgres` user when the
/// tests run as root (the server refuses root).
class PgCluster
{
public:
    PgCluster() = default;
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    /// Where the server's programs are, when they are installed.
    static QString bin_folder();
    /// Makes and starts the cluster; false with `why` when it cannot.
    bool start(QString *why);
    /// A new, empty database; false when it cannot be made.
    bool create_database(const QString &name);
    /// The address of database `name`, as nimbrel-site's --db takes it.
    QString address(const QString &name) const;
    QString folder() const { return _folder; }

private:
    bool _run(const QString &program, const QStringList &arguments, QString *output);
    QString _folder;
    bool _running = false;
};
