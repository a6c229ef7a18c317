/*
 * Runs a private PostgreSQL 15 server by calling initdb and pg_ctl as child processes, and creates
 * databases on it through libpq. start() has to succeed first: it chooses the folder that holds
 * the data, the log and the socket, and address() and create_database() reach the server through
 * that folder. The destructor stops the server before it deletes the folder.
 */
#include "pg_cluster.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <libpq-fe.h>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString PgCluster::bin_folder()
{
    const QString folder = u"/usr/lib/postgresql/15/bin"_s;
    return QFileInfo(folder + u"/initdb"_s).isExecutable() && QFileInfo(folder + u"/pg_ctl"_s).isExecutable()
        ? folder
        : QString();
}

PgCluster::~PgCluster()
{
    // An immediate stop skips the shutdown checkpoint, which costs nothing as the data is deleted
    // next. `-w` waits for the server to end, so it is not still writing while its folder is
    // removed.
    if (_running) {
        QString output;
        _run(bin_folder() + u"/pg_ctl"_s, {u"-D"_s, _folder + u"/data"_s, u"-m"_s, u"immediate"_s, u"-w"_s, u"stop"_s},
             &output);
    }
    // Also cleans up after a start() that failed once the folder was made. The check matters: QDir
    // takes an empty path as the working directory.
    if (!_folder.isEmpty())
        QDir(_folder).removeRecursively();
}

bool PgCluster::_run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(_folder);
    if (::geteuid() == 0)
        p.start(u"runuser"_s, QStringList{u"-u"_s, u"postgres"_s, u"--"_s, program} + arguments);
    else
        p.start(program, arguments);
    const bool finished = p.waitForFinished(120'000);
    *output = QString::fromLocal8Bit(p.readAll());
    // A program that cannot be started, runs past two minutes, crashes or exits with another code
    // than 0 counts as failed. `output` is filled either way, for the caller's message.
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PgCluster::start(QString *why)
{
    const QString bin = bin_folder();
    if (bin.isEmpty()) {
        *why = u"the PostgreSQL server's programs are not installed (/usr/lib/postgresql/15/bin)"_s;
        return false;
    }
    // mkdtemp replaces the X's in place, so this has to be a writable buffer. A short path under
    // /tmp also matters for the socket made in it, as Unix socket paths are limited to about 100
    // bytes.
    QByteArray pattern = "/tmp/nimbrel-pg-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        *why = u"no temporary folder for the cluster"_s;
        return false;
    }
    _folder = QString::fromLocal8Bit(pattern);
    // mkdtemp gives the folder to the current user with mode 0700. Under root, the postgres user
    // that _run() switches to could not enter it without this chown.
    if (::geteuid() == 0) {
        const passwd *pg = ::getpwnam("postgres");
        if (!pg || ::chown(pattern.constData(), pg->pw_uid, pg->pw_gid) != 0) {
            *why = u"running as root, and there is no postgres user to run the server as"_s;
            return false;
        }
    }
    QString output;
    if (!_run(bin + u"/initdb"_s,
              {u"-D"_s, _folder + u"/data"_s, u"-U"_s, u"nimbrel"_s, u"-A"_s, u"trust"_s, u"-E"_s, u"UTF8"_s,
               u"--locale=C.UTF-8"_s, u"--no-sync"_s},
              &output)) {
        *why = u"initdb failed: "_s + output.right(2000);
        return false;
    }
    // No TCP port at all: the socket in the folder is the only way in, and
    // no fsync, as nothing here needs to survive a power cut.
    const QString server_options = u"-k %1 -c listen_addresses= -F -c max_connections=300"_s.arg(_folder);
    if (!_run(bin + u"/pg_ctl"_s,
              {u"-D"_s, _folder + u"/data"_s, u"-l"_s, _folder + u"/log"_s, u"-w"_s, u"-o"_s, server_options,
               u"start"_s},
              &output)) {
        *why = u"the server did not start: "_s + output.right(2000);
        return false;
    }
    _running = true;
    return true;
}

QString PgCluster::address(const QString &name) const
{
    // The folder is percent-encoded, so /tmp/x becomes %2Ftmp%2Fx, and libpq takes a host that
    // starts with a slash as a socket folder. Both values go into one arg() call: in a chained
    // second call, the %2 of an encoded slash would be taken for a placeholder.
    return u"postgresql:///%1?host=%2&user=nimbrel"_s.arg(name, QString::fromLatin1(QUrl::toPercentEncoding(_folder)));
}

bool PgCluster::create_database(const QString &name)
{
    // CREATE DATABASE needs a connection to a database that exists already, and initdb always
    // makes `postgres`. PQfinish below is due even when connecting failed.
    PGconn *c = PQconnectdb(address(u"postgres"_s).toUtf8().constData());
    bool made = PQstatus(c) == CONNECTION_OK;
    if (made) {
        // The name is the test's own, letters, digits and underscores only.
        PGresult *r = PQexec(c, (u"CREATE DATABASE "_s + name).toUtf8().constData());
        made = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!made)
            qWarning("CREATE DATABASE failed: %s", PQerrorMessage(c));
        PQclear(r);
    }
    PQfinish(c);
    return made;
}
