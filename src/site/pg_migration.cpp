/*
 * Copies a SQLite site with its level files into an empty PostgreSQL database, and backs up a
 * running SQLite site into one file. For the copy, one table of names and column kinds drives
 * everything: the SELECT on both sides, the INSERT, and the conversion of values to identical
 * bytes for the checksums. The stores open first to bring both schemas up to date, then a reader
 * and a writer each hold one transaction while rows pass from one to the other. After the commit,
 * the rows and files are read again and compared. Failures come back as a result with an error
 * text.
 */
#include "pg_migration.h"

#include "format/safe_save.h"
#include "pg_store.h"
#include "sqlite_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

/// How a column is read on both sides, so that both give the same text for
/// the checksum: whole numbers, text, bytes, a real number, or a flag
/// (SQLite's 0/1, PostgreSQL's boolean).
enum class Kind { whole, text, bytes, real, flag };

struct Column
{
    // Goes into the SQL text as it stands, so it must name the column on both sides and need no
    // quoting.
    const char *name;
    Kind kind;
};

struct Table
{
    const char *name;
    // Their order is the order of the values in a Row and of the $ parameters. For "levels"
    // migrate() relies on fixed places: row[0] is the ID, $2 the author, $3 the title and row[9]
    // the cover type, so a column added there belongs at the end.
    std::vector<Column> columns;
    const char *order; ///< a unique order, the same on both sides
    const char *source_order = nullptr; ///< the order rows are copied in, when it is another
};

/// Everything an embedded site keeps, in an order that satisfies the
/// references (accounts before what names them).
const std::vector<Table> &tables()
{
    // A table or column left out here is neither copied nor compared, and nothing reports it. A
    // new table goes after the ones it refers to.
    static const std::vector<Table> all = {
        {"meta", {{"key", Kind::text}, {"value", Kind::text}}, "key"},
        {"accounts",
         {{"id", Kind::whole}, {"name", Kind::text}, {"email", Kind::text}, {"password_hash", Kind::text},
          {"points", Kind::whole}, {"streak", Kind::whole}, {"total_days", Kind::whole},
          {"last_checkin_day", Kind::whole}, {"created_at", Kind::whole}, {"name_key", Kind::text},
          {"name_shape", Kind::text}},
         "id"},
        // Copied in the order they were made, which decides which ones an
        // account keeps when it signs in again.
        {"sessions", {{"token_hash", Kind::bytes}, {"account_id", Kind::whole}, {"expires_at", Kind::whole}},
         "token_hash", "rowid"},
        {"attempts", {{"key", Kind::text}, {"window_start", Kind::whole}, {"count", Kind::whole}, {"level", Kind::whole}},
         "key"},
        {"known_addresses", {{"account_id", Kind::whole}, {"address", Kind::text}, {"last_seen", Kind::whole}},
         "account_id, address"},
        {"levels",
         {{"id", Kind::whole}, {"author_id", Kind::whole}, {"title", Kind::text}, {"description", Kind::text},
          {"version_tag", Kind::text}, {"price", Kind::whole}, {"size", Kind::whole}, {"downloads", Kind::whole},
          {"difficulty", Kind::real}, {"cover_type", Kind::text}, {"created_at", Kind::whole},
          {"verified", Kind::whole}, {"score", Kind::whole}},
         "id"},
        {"purchases",
         {{"account_id", Kind::whole}, {"level_id", Kind::whole}, {"price", Kind::whole}, {"created_at", Kind::whole}},
         "account_id, level_id"},
        {"held_points",
         {{"buyer_id", Kind::whole}, {"author_id", Kind::whole}, {"level_id", Kind::whole}, {"points", Kind::whole}},
         "buyer_id, level_id"},
        {"level_downloads", {{"account_id", Kind::whole}, {"level_id", Kind::whole}, {"created_at", Kind::whole}},
         "account_id, level_id"},
        {"level_runs",
         {{"account_id", Kind::whole}, {"level_id", Kind::whole}, {"best", Kind::whole}, {"best_at", Kind::whole},
          {"runs", Kind::whole}},
         "account_id, level_id"},
        {"level_likes", {{"account_id", Kind::whole}, {"level_id", Kind::whole}}, "account_id, level_id"},
        {"level_counts",
         {{"level_id", Kind::whole}, {"plays", Kind::whole}, {"clears", Kind::whole}, {"likes", Kind::whole}},
         "level_id"},
        {"collections",
         {{"id", Kind::whole}, {"owner_id", Kind::whole}, {"title", Kind::text}, {"description", Kind::text},
          {"created_at", Kind::whole}},
         "id"},
        {"collection_levels", {{"collection_id", Kind::whole}, {"level_id", Kind::whole}}, "collection_id, level_id"},
        {"notices",
         {{"id", Kind::whole}, {"title", Kind::text}, {"body", Kind::text}, {"author", Kind::text},
          {"pinned", Kind::flag}, {"created_at", Kind::whole}},
         "id"},
    };
    return all;
}

/// Tables whose IDs PostgreSQL hands out: their counters go past the copied ones.
const char *const IDENTITIES[] = {"accounts", "levels", "collections", "notices"};

// Used for reading and for inserting, so a value's place is the same in both. For "level_likes" it
// gives "account_id, level_id".
QByteArray column_list(const Table &t)
{
    QByteArray out;
    for (const Column &c : t.columns)
        out += (out.isEmpty() ? "" : ", ") + QByteArray(c.name);
    return out;
}

using Row = std::vector<QByteArray>;

/// A row's values as one checksum input: each value's length, then the value.
void add_to_checksum(QCryptographicHash &hash, const Row &row)
{
    for (const QByteArray &v : row) {
        // The length keeps the borders between values: "ab", "c" goes in as 2:ab1:c and "a", "bc"
        // as 1:a2:bc, while the bare values would give "abc" for both and hide a shift.
        hash.addData(QByteArray::number(v.size()) + ':');
        hash.addData(v);
    }
}

QByteArray real_text(double v)
{
    // Seventeen significant digits are enough to tell any two doubles apart, and the text reads
    // back as the same double. 0.1 becomes 0.10000000000000001 on both sides, however each
    // database would print it.
    return QByteArray::number(v, 'g', 17);
}

// Owns a read-only connection to the site's database. Its read transaction stays open until the
// object goes, which lets migrate() read a table twice and see the same rows.
class SqliteSource
{
public:
    // Closing also ends the transaction. SQLite accepts a null handle here, so an object that was
    // never opened is fine.
    ~SqliteSource() { sqlite3_close(_db); }

    bool open(const QString &path, QString *error)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            *error = u"cannot open "_s + path + u": "_s + QString::fromUtf8(sqlite3_errmsg(_db));
            return false;
        }
        // Waits up to ten seconds for a lock held by another connection before giving up.
        sqlite3_busy_timeout(_db, 10'000);
        // One read transaction for the whole copy: every table as of one moment.
        return sqlite3_exec(_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    /// Calls `each` with every row of `t`, in `order`; false when reading failed.
    bool rows(const Table &t, const char *order, const std::function<bool(const Row &)> &each)
    {
        const QByteArray sql = "SELECT " + column_list(t) + " FROM " + t.name + " ORDER BY " + order;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            return false;
        int rc = SQLITE_ROW;
        // Turns false when `each` asks to stop. `rc` is then still SQLITE_ROW, so the return value
        // below is false for a stop as well as for a read error; the caller has to tell them
        // apart.
        bool going = true;
        while (going && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < int(t.columns.size()); ++i) {
                switch (t.columns[size_t(i)].kind) {
                case Kind::whole: row.push_back(QByteArray::number(sqlite3_column_int64(st, i))); break;
                case Kind::flag: row.push_back(sqlite3_column_int64(st, i) ? "1" : "0"); break;
                case Kind::real: row.push_back(real_text(sqlite3_column_double(st, i))); break;
                case Kind::text:
                case Kind::bytes: {
                    // Text is read as raw bytes too, so a zero byte inside it does not cut it
                    // short. The pointer is asked for before the length, as SQLite wants, and is
                    // null for NULL or an empty blob; both become an empty value.
                    const void *p = sqlite3_column_blob(st, i);
                    row.emplace_back(static_cast<const char *>(p), p ? sqlite3_column_bytes(st, i) : 0);
                    break;
                }
                }
            }
            going = each(row);
        }
        // Runs after a stop or an error as well, since an unfinished statement would keep the
        // connection from closing.
        sqlite3_finalize(st);
        return going && rc == SQLITE_DONE;
    }

private:
    sqlite3 *_db = nullptr;
};

/// One libpq connection for the copy, which runs as one transaction.
class Target
{
public:
    // Ending the connection without a COMMIT makes the server roll back. The early returns in
    // migrate() rely on this: they undo the rows simply by leaving.
    ~Target() { PQfinish(_c); }

    bool open(const QString &address, QString *error)
    {
        _c = PQconnectdb(address.toUtf8().constData());
        if (PQstatus(_c) != CONNECTION_OK) {
            *error = u"cannot reach the database: "_s + QString::fromUtf8(PQerrorMessage(_c)).trimmed();
            return false;
        }
        // The texts from SQLite are passed on as UTF-8 and compared byte for byte when read back,
        // whatever encoding the server prefers for its clients.
        PQsetClientEncoding(_c, "UTF8");
        // Drops the server's notices, which libpq would otherwise print to stderr.
        PQsetNoticeProcessor(_c, [](void *, const char *) {}, nullptr);
        return true;
    }

    // Describes the latest command on this connection, so it has to be read before another one
    // runs.
    QString last_error() const { return QString::fromUtf8(PQerrorMessage(_c)).trimmed(); }

    /// Runs `sql` with `values` (bytes in binary form where `binary` says);
    /// the result, null when it failed.
    std::shared_ptr<PGresult> run(const QByteArray &sql, const Row &values = {}, const std::vector<int> &binary = {})
    {
        // These point into `values` without copying, so the rows must stay unchanged until the
        // call returns.
        std::vector<const char *> pointers;
        std::vector<int> lengths;
        for (const QByteArray &v : values) {
            pointers.push_back(v.constData());
            lengths.push_back(int(v.size()));
        }
        std::vector<int> formats = binary;
        // Values without an entry in `binary` are sent as text. libpq uses the lengths only for
        // the binary ones.
        formats.resize(values.size(), 0);
        // No parameter types are given, so the server infers them from the statement: the text
        // "42" becomes a number when its column is one. The last argument asks for results as
        // text, which rows() below expects.
        PGresult *r = PQexecParams(_c, sql.constData(), int(values.size()), nullptr, pointers.data(), lengths.data(),
                                   formats.data(), 0);
        const ExecStatusType s = PQresultStatus(r);
        // Statements such as INSERT and BEGIN end in the first status, a SELECT in the second.
        // Other outcomes count as failure, and the message stays on the connection for
        // last_error().
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
            PQclear(r);
            return nullptr;
        }
        return std::shared_ptr<PGresult>(r, PQclear);
    }

    /// Every row of `t` as read back, in `t.order`.
    bool rows(const Table &t, const std::function<void(const Row &)> &each)
    {
        const auto r = run("SELECT " + column_list(t) + " FROM " + t.name + " ORDER BY " + t.order);
        if (!r)
            return false;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            Row row;
            for (int c = 0; c < int(t.columns.size()); ++c) {
                // A NULL arrives as an empty string, matching the empty value that the SQLite side
                // gives for a NULL text.
                const QByteArray v(PQgetvalue(r.get(), i, c), PQgetlength(r.get(), i, c));
                // Brings PostgreSQL's text to the form SqliteSource gives: "t" becomes "1", a real
                // goes through the same 17 digits, and bytes written as \x0aff become the two
                // bytes 0a and ff. Whole numbers are plain decimal on both sides already.
                switch (t.columns[size_t(c)].kind) {
                case Kind::flag: row.push_back(v == "t" ? "1" : "0"); break;
                case Kind::real: row.push_back(real_text(v.toDouble())); break;
                case Kind::bytes: row.push_back(v.startsWith("\\x") ? QByteArray::fromHex(v.mid(2)) : v); break;
                default: row.push_back(v); break;
                }
            }
            each(row);
        }
        return true;
    }

private:
    PGconn *_c = nullptr;
};

// `found` tells a file that cannot be opened from an empty one, since both give no bytes.
QByteArray read_file(const QString &path, bool *found)
{
    QFile f(path);
    *found = f.open(QIODevice::ReadOnly);
    return *found ? f.readAll() : QByteArray();
}

PgMigration::Result refused(const QString &why)
{
    PgMigration::Result r;
    r.error = why;
    return r;
}

} // namespace

PgMigration::Result PgMigration::migrate(const QString &from_folder, const QString &to_address,
                                         const QString &files_folder)
{
    const QString from = QFileInfo(from_folder).absoluteFilePath();
    // Asked before SqliteStore opens the folder, so a wrong path is refused whatever open() does
    // with a folder that holds no site.
    if (!QFileInfo(from + u"/site.db"_s).isFile())
        return refused(u"no site in "_s + from + u" (site.db is missing)"_s);
    QString error;
    {
        // Brings an older database up to date first (name keys, the index).
        SqliteStore current;
        // The inner block closes this store again before SqliteSource opens the same file.
        if (!current.open(from, &error))
            return refused(error);
    }
    {
        // Creates the tables when the database is new.
        PgStore schema;
        // Has to come before the LOCK TABLE below, which fails when its tables do not exist.
        if (!schema.open(to_address, files_folder, &error))
            return refused(error);
    }
    SqliteSource source;
    Target target;
    if (!source.open(from + u"/site.db"_s, &error) || !target.open(to_address, &error))
        return refused(error);
    // The lock lets others read but not write these tables until the transaction ends, so the
    // database found empty by the next query is still empty of them when the rows go in.
    if (!target.run("BEGIN") || !target.run("LOCK TABLE accounts, levels, meta IN EXCLUSIVE MODE"))
        return refused(u"cannot begin: "_s + target.last_error());
    // One sum over three tables must be exactly 0. A site without accounts or levels but with a
    // single row in "meta" gives 1 and is refused.
    const auto held = target.run("SELECT (SELECT COUNT(*) FROM accounts) + (SELECT COUNT(*) FROM levels) "
                                 "+ (SELECT COUNT(*) FROM meta)");
    if (!held || QByteArray(PQgetvalue(held.get(), 0, 0)) != "0")
        return refused(u"the database holds a site already; migrate into an empty one"_s);

    Result out;
    // Both lists run parallel to tables(): entry i belongs to table i, and the comparison after
    // the commit finds them by that index.
    QList<QByteArray> checksums;
    QList<qint64> counts;
    QHash<qint64, std::pair<QString, QString>> digests; // level → package, cover
    const QString files = QFileInfo(files_folder).absoluteFilePath();
    for (const Table &t : tables()) {
        // Builds one statement per table with a parameter for each value, for example INSERT INTO
        // level_likes(account_id, level_id) VALUES($1, $2).
        QByteArray sql = "INSERT INTO " + QByteArray(t.name) + "(" + column_list(t);
        const bool levels = qstrcmp(t.name, "levels") == 0;
        if (levels)
            sql += ", package_digest, cover_digest, search";
        sql += ") VALUES(";
        std::vector<int> binary;
        for (size_t i = 0; i < t.columns.size(); ++i) {
            sql += (i ? ", $" : "$") + QByteArray::number(qsizetype(i + 1));
            // The flag travels as the text 1 or 0. The first cast makes the parameter an INT, the
            // second turns that into a boolean.
            if (t.columns[i].kind == Kind::flag)
                sql += "::INT::BOOLEAN";
            // Token hashes may hold any byte, so they are sent raw with their length instead of as
            // escaped text.
            binary.push_back(t.columns[i].kind == Kind::bytes ? 1 : 0);
        }
        if (levels) {
            // The digests after the columns; the search text as the store makes it.
            const qsizetype at = qsizetype(t.columns.size());
            // With 13 columns the digests are $14 and $15. The author's name can be looked up
            // because "accounts" was filled earlier in this same transaction.
            sql += ", $" + QByteArray::number(at + 1) + ", $" + QByteArray::number(at + 2)
                + ", $3 || chr(1) || (SELECT name FROM accounts WHERE id = $2)";
        }
        sql += ")";
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 count = 0;
        // Keeps the reason when the callback stops the reading. An empty text together with a
        // false `read` means that SQLite itself failed, so this is checked first below.
        QString failure;
        const bool read = source.rows(t, t.source_order ? t.source_order : t.order, [&](const Row &row) {
            Row values = row;
            if (levels) {
                const qint64 id = row[0].toLongLong();
                bool found = false;
                const QByteArray package = read_file(from + u"/levels/%1.zip"_s.arg(id), &found);
                if (!found) {
                    failure = u"the package of level %1 is missing"_s.arg(id);
                    return false;
                }
                QString cover_digest;
                // An empty cover type means the level has no cover: no file is looked for, and an
                // empty digest is stored.
                if (!row[9].isEmpty()) { // cover_type
                    const QByteArray cover = read_file(from + u"/covers/%1.img"_s.arg(id), &found);
                    cover_digest = found ? PgStore::put_content(files, cover) : QString();
                    if (!found || cover_digest.isEmpty()) {
                        failure = u"the cover of level %1 cannot be copied"_s.arg(id);
                        return false;
                    }
                }
                // Files are written while the transaction is open, so a row never commits with a
                // digest whose file was not stored first. A copy refused later rolls back its
                // rows, but files already written stay in the folder.
                const QString package_digest = PgStore::put_content(files, package);
                if (package_digest.isEmpty()) {
                    failure = u"the package of level %1 cannot be copied"_s.arg(id);
                    return false;
                }
                digests.insert(id, {package_digest, cover_digest});
                values.push_back(package_digest.toLatin1());
                values.push_back(cover_digest.toLatin1());
            }
            // After a failed statement PostgreSQL refuses the rest of the transaction, so going on
            // with the next row would be pointless.
            if (!target.run(sql, values, binary)) {
                failure = QString::fromLatin1(t.name) + u": "_s + target.last_error();
                return false;
            }
            ++count;
            return true;
        });
        if (!failure.isEmpty())
            return refused(failure);
        if (!read)
            return refused(u"cannot read the table "_s + QString::fromLatin1(t.name));
        // The source's checksum in the order both sides are read back in.
        source.rows(t, t.order, [&](const Row &row) {
            // Hashes the row as SQLite holds it, without the digests and search text added for
            // "levels", because Target::rows reads back only the listed columns.
            add_to_checksum(hash, row);
            return true;
        });
        checksums.append(hash.result());
        counts.append(count);
    }
    for (const char *table : IDENTITIES) {
        // The rows brought their own IDs, which leaves the counter where it was, and new rows
        // would soon collide with copied ones. With false as the last argument the next ID is the
        // given number itself: a highest ID of 41 gives 42, an empty table gives 1.
        const QByteArray sql = "SELECT setval(pg_get_serial_sequence('" + QByteArray(table) + "', 'id'), "
            "COALESCE((SELECT MAX(id) FROM " + table + "), 0) + 1, false)";
        if (!target.run(sql))
            return refused(u"cannot move the IDs of "_s + QString::fromLatin1(table) + u" on: "_s + target.last_error());
    }
    // From here on the rows stay. A difference found below is reported, not undone, and another
    // attempt needs an empty database again.
    if (!target.run("COMMIT"))
        return refused(u"cannot commit: "_s + target.last_error());

    // Read back, after the commit, from what the database now holds.
    bool same = true;
    for (size_t i = 0; i < tables().size(); ++i) {
        const Table &t = tables()[i];
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 count = 0;
        if (!target.rows(t, [&](const Row &row) {
                add_to_checksum(hash, row);
                ++count;
            }))
            return refused(u"cannot read back "_s + QString::fromLatin1(t.name));
        // Compares the full 32-byte checksums; the report line shows only their first 16 hex
        // digits.
        const bool equal = count == counts[qsizetype(i)] && hash.result() == checksums[qsizetype(i)];
        same = same && equal;
        out.report << u"%1: %2 rows, checksum %3 %4"_s.arg(QString::fromLatin1(t.name))
                          .arg(count)
                          .arg(QString::fromLatin1(checksums[qsizetype(i)].toHex().left(16)))
                          .arg(equal ? u"matches"_s : u"DIFFERS"_s);
    }
    qint64 files_checked = 0;
    bool files_same = true;
    // Reads each stored file again and hashes it, as its digest is also what its path is made
    // from. A level with a cover counts as two files, one without as one, and two levels with the
    // same package count it twice.
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        for (const QString &digest : {it.value().first, it.value().second}) {
            if (digest.isEmpty())
                continue;
            bool found = false;
            const QByteArray bytes = read_file(PgStore::content_path(files, digest), &found);
            const bool fine = found
                && QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) == digest;
            files_same = files_same && fine;
            ++files_checked;
        }
    }
    out.report << u"files: %1 checked, %2"_s.arg(files_checked).arg(files_same ? u"all match"_s : u"SOME DIFFER"_s);
    out.ok = same && files_same;
    if (!out.ok)
        out.error = u"the copy does not match its source"_s;
    return out;
}

// Copies into a temporary file beside the target and moves it into place at the end. The target is
// not touched before that, so a failure on the way leaves an earlier backup as it was.
PgMigration::Result PgMigration::backup(const QString &folder, const QString &file)
{
    const QString source_path = QFileInfo(folder).absoluteFilePath() + u"/site.db"_s;
    if (!QFileInfo(source_path).isFile())
        return refused(u"no site in "_s + folder + u" (site.db is missing)"_s);
    const QString target = QFileInfo(file).absoluteFilePath();
    // The copy holds password hashes: private from its first byte, and put
    // in place whole.
    const QString temp = target + u".part-"_s + QString::number(QRandomGenerator::global()->generate(), 16);
    // Created here rather than by SQLite so that only the owner can read it from the start. O_EXCL
    // refuses a name that already exists, a symbolic link included, and SQLite then opens the file
    // without the flag to create one.
    const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return refused(u"cannot write "_s + temp);
    ::close(fd);
    sqlite3 *src = nullptr;
    sqlite3 *dst = nullptr;
    QString why;
    if (sqlite3_open_v2(QFile::encodeName(source_path).constData(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_open_v2(QFile::encodeName(temp).constData(), &dst, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        why = u"cannot open the databases"_s;
    } else {
        sqlite3_busy_timeout(src, 10'000);
        // A null return leaves its error on the destination, which is why the message is read from
        // `dst`.
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
        if (!b) {
            why = QString::fromUtf8(sqlite3_errmsg(dst));
        } else {
            // All pages in one step: one read transaction, so the copy is the
            // database as of one commit, while the site goes on writing.
            int rc = SQLITE_OK;
            do {
                // A count of -1 asks for all remaining pages. BUSY and LOCKED are not final: the
                // same backup object can be stepped again after a short wait. SQLITE_DONE is the
                // one good end.
                rc = sqlite3_backup_step(b, -1);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(50);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE)
                why = QString::fromUtf8(sqlite3_errstr(rc));
        }
    }
    if (why.isEmpty()) {
        // One file on its own, readable without the site's WAL.
        char *message = nullptr;
        // The copied pages carry over the source's journal mode, so it is changed in the copy
        // itself.
        if (sqlite3_exec(dst, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &message) != SQLITE_OK)
            why = QString::fromUtf8(message ? message : "?");
        sqlite3_free(message);
    }
    // Closed before the move, so SQLite no longer holds the file when it takes its final name. If
    // the source could not be opened, `dst` is still null, which SQLite accepts.
    sqlite3_close(dst);
    sqlite3_close(src);
    if (!why.isEmpty()) {
        // A partial copy may already hold password hashes, so it is not left behind.
        QFile::remove(temp);
        return refused(u"the backup failed: "_s + why);
    }
    const SaveResult saved = SafeSave::replace(temp, target);
    if (!saved.ok) {
        QFile::remove(temp);
        return refused(u"cannot put the backup in place: "_s + saved.error);
    }
    Result out;
    out.ok = true;
    out.report << u"backed up "_s + source_path + u" to "_s + target;
    return out;
}
