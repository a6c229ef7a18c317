/*
 * Keeps the site's records in one SQLite database in WAL mode, with level packages and covers as
 * files beside it. Reads borrow a pooled connection and run on the calling thread. Writes are
 * queued by _write() for a single writer thread, which runs a batch in one transaction and wakes
 * its callers after the commit. Another thread copies the WAL back into the database. open() must
 * succeed first, since it makes the folders, updates the schema and starts the threads. Download
 * counts gather in memory and are written in groups, so the store's own level reads add what is
 * still pending.
 */
#include "sqlite_store.h"

#include "format/safe_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lc_site_store, "nimbrel.site.store")

using namespace Qt::StringLiterals;

namespace {

// How long a statement waits for another connection's lock before it gives up with SQLITE_BUSY.
constexpr int BUSY_TIMEOUT_MS = 10000;

// Run at every open, so each statement must do nothing on a database that already has its table. A
// new column for an existing table belongs in _migrate() or _migrate_runs(), because IF NOT EXISTS
// leaves an old table as it is. Names are unique under NOCASE, which folds ASCII letters only:
// "Anna" and "anna" are one name. The CHECK on points makes any update that would go below 0 fail.
const char *const SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS meta(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  email TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  points INTEGER NOT NULL CHECK(points >= 0),
  streak INTEGER NOT NULL DEFAULT 0,
  total_days INTEGER NOT NULL DEFAULT 0,
  last_checkin_day INTEGER NOT NULL DEFAULT -1,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash BLOB PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  expires_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_account ON sessions(account_id);
CREATE TABLE IF NOT EXISTS levels(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  author_id INTEGER NOT NULL REFERENCES accounts(id),
  title TEXT NOT NULL,
  description TEXT NOT NULL,
  version_tag TEXT NOT NULL,
  price INTEGER NOT NULL CHECK(price >= 0),
  size INTEGER NOT NULL,
  downloads INTEGER NOT NULL DEFAULT 0,
  difficulty REAL NOT NULL,
  cover_type TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS levels_hot ON levels(downloads DESC, id DESC);
CREATE TABLE IF NOT EXISTS purchases(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  level_id INTEGER NOT NULL REFERENCES levels(id),
  price INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY(account_id, level_id));
CREATE TABLE IF NOT EXISTS collections(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES accounts(id),
  title TEXT NOT NULL,
  description TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS collections_owner ON collections(owner_id);
CREATE TABLE IF NOT EXISTS collection_levels(
  collection_id INTEGER NOT NULL REFERENCES collections(id),
  level_id INTEGER NOT NULL REFERENCES levels(id),
  PRIMARY KEY(collection_id, level_id));
CREATE TABLE IF NOT EXISTS attempts(
  key TEXT PRIMARY KEY,
  window_start INTEGER NOT NULL,
  count INTEGER NOT NULL,
  level INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS known_addresses(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  address TEXT NOT NULL,
  last_seen INTEGER NOT NULL,
  PRIMARY KEY(account_id, address));
CREATE TABLE IF NOT EXISTS held_points(
  buyer_id INTEGER NOT NULL REFERENCES accounts(id),
  author_id INTEGER NOT NULL REFERENCES accounts(id),
  level_id INTEGER NOT NULL REFERENCES levels(id),
  points INTEGER NOT NULL CHECK(points > 0),
  PRIMARY KEY(buyer_id, level_id));
CREATE INDEX IF NOT EXISTS held_points_author ON held_points(author_id);
CREATE INDEX IF NOT EXISTS levels_author ON levels(author_id, created_at);
CREATE TABLE IF NOT EXISTS notices(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  author TEXT NOT NULL,
  pinned INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
)sql";

} // namespace

/// A connection with the statements prepared on it, each prepared once
/// and kept for the connection's life: preparing anew on every query
/// costs more than most of the queries themselves.
struct SqliteDb
{
    // Owned by this struct: filled in by _open_connection() and closed by the destructor.
    sqlite3 *db = nullptr;
    // Keyed by the SQL text and not by its address, so equal queries written in two places share
    // one statement.
    std::unordered_map<std::string, sqlite3_stmt *> statements;
    /// Writes of the batch renamed packages or covers into place: those
    /// folders are flushed before the commit, so no committed row names a
    /// file a power cut could lose.
    bool renamed_packages = false;
    bool renamed_covers = false;

    // Statements go first: sqlite3_close() refuses a connection that still has unfinalized
    // statements and would leave it open.
    ~SqliteDb()
    {
        for (auto &entry : statements)
            sqlite3_finalize(entry.second);
        sqlite3_close(db);
    }

    // Looks the SQL up and prepares it on first use. The statement stays owned by this connection,
    // so callers must not finalize it. Gives null when the SQL cannot be prepared; that failure is
    // not remembered, so the next call tries again.
    sqlite3_stmt *statement(const char *sql)
    {
        auto it = statements.find(sql);
        if (it != statements.end())
            return it->second;
        sqlite3_stmt *st = nullptr;
        // The persistent flag tells SQLite that the statement will live long. Only the first
        // statement in the text is compiled; scripts of several go through exec().
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            qCWarning(lc_site_store) << "prepare failed:" << sqlite3_errmsg(db);
            sqlite3_finalize(st);
            return nullptr;
        }
        statements.emplace(sql, st);
        return st;
    }
};

namespace {

/// One use of a cached statement; values are only ever bound, never
/// spliced in. Reset and unbound when done, ready for the next use.
class Stmt
{
public:
    // A null connection or a failed prepare leaves _st null. Binds then do nothing and step()
    // reports an error, so callers need only look at run() or row(). Two live Stmt objects with
    // the same SQL on one connection would share one statement and disturb each other: let the
    // first go out of scope before making the second.
    Stmt(SqliteDb *db, const char *sql) : _st(db ? db->statement(sql) : nullptr) {}
    // Resetting also ends the statement's read. A read left open would keep its snapshot, and a
    // checkpoint cannot copy past what a reader still needs.
    ~Stmt() { reset(); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    bool ok() const { return _st != nullptr; }
    Stmt &bind_int(int i, qint64 v)
    {
        if (_st)
            sqlite3_bind_int64(_st, i, v);
        return *this;
    }
    Stmt &bind_real(int i, double v)
    {
        if (_st)
            sqlite3_bind_double(_st, i, v);
        return *this;
    }
    Stmt &bind_text(int i, const QString &v) { return bind_text_bytes(i, v.toUtf8()); }
    Stmt &bind_text_bytes(int i, const QByteArray &bytes)
    {
        // SQLITE_TRANSIENT makes SQLite take a copy during the call. It is needed because
        // bind_text() passes a temporary that is gone before the statement is stepped.
        if (_st)
            sqlite3_bind_text(_st, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt &bind_blob(int i, const QByteArray &v)
    {
        if (_st)
            sqlite3_bind_blob(_st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    /// SQLITE_ROW, SQLITE_DONE or an error code.
    int step()
    {
        if (!_st)
            return SQLITE_ERROR;
        const int rc = sqlite3_step(_st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            qCWarning(lc_site_store) << "statement failed:" << sqlite3_errmsg(sqlite3_db_handle(_st));
        return rc;
    }
    // Success means the statement ran to its end. A query that yields a row is not a success here;
    // use row() for those.
    bool run() { return step() == SQLITE_DONE; }
    /// Ready to run again with new values.
    void reset()
    {
        if (_st) {
            // SQLite refuses new values on a statement that has been stepped and not reset, so
            // this comes before any further bind.
            sqlite3_reset(_st);
            // A reset alone keeps the old values; clearing them stops one use's parameters from
            // leaking into the next.
            sqlite3_clear_bindings(_st);
        }
    }
    // False means either no more rows or an error; only the error is logged, by step(). Readers
    // built on this give an empty result in both cases.
    bool row() { return step() == SQLITE_ROW; }

    // Columns count from 0, while bound parameters count from 1. The column readers do not check
    // _st, so call them only after row() has returned true.
    qint64 int64(int c) const { return sqlite3_column_int64(_st, c); }
    double real(int c) const { return sqlite3_column_double(_st, c); }
    QByteArray bytes(int c) const
    {
        // SQLite gives a null pointer for NULL and for an empty blob, and both become an empty
        // array. The bytes are copied because SQLite's pointer lasts only until the next step or
        // reset.
        const void *p = sqlite3_column_blob(_st, c);
        const int n = sqlite3_column_bytes(_st, c);
        return p ? QByteArray(static_cast<const char *>(p), n) : QByteArray();
    }
    QString text(int c) const { return QString::fromUtf8(bytes(c)); }

private:
    sqlite3_stmt *_st = nullptr;
};

// Runs SQL text that has no values to bind, one statement or several in a row, and logs a failure.
// With several, it stops at the first that fails and leaves the earlier ones in force, so the
// callers that need all or nothing wrap it in a transaction.
bool exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    qCWarning(lc_site_store) << "statement failed:" << (message ? message : "?") << sql;
    sqlite3_free(message);
    return false;
}

// Reads by position, so the order must match ACCOUNT_COLUMNS and the column list written out in
// account_by_session(). A column added to one must be added to all three at the same place.
AccountRecord account_from(const Stmt &s)
{
    AccountRecord a;
    a.id = s.int64(0);
    a.name = s.text(1);
    a.email = s.text(2);
    a.password_hash = s.bytes(3);
    a.points = s.int64(4);
    a.streak = int(s.int64(5));
    a.total_days = int(s.int64(6));
    a.last_checkin_day = s.int64(7);
    a.created_at = s.int64(8);
    a.name_key = s.text(9);
    a.name_shape = s.text(10);
    return a;
}

// Needs the columns that _migrate() adds, so it can be used only once the migration has run.
#define ACCOUNT_COLUMNS \
    "id, name, email, password_hash, points, streak, total_days, last_checkin_day, created_at, name_key, name_shape"

// Expects levels under the alias l and accounts under a in the query it is put in, in the order
// level_from() reads.
#define LEVEL_COLUMNS                                                                                   \
    "l.id, l.author_id, a.name, l.title, l.description, l.version_tag, l.price, l.size, l.downloads, " \
    "l.difficulty, l.cover_type, l.created_at, l.verified"

LevelRecord level_from(const Stmt &s)
{
    LevelRecord l;
    l.id = s.int64(0);
    l.author_id = s.int64(1);
    l.author = s.text(2);
    l.title = s.text(3);
    l.description = s.text(4);
    l.version_tag = s.text(5);
    l.price = int(s.int64(6));
    l.size = s.int64(7);
    l.downloads = s.int64(8);
    l.difficulty = s.real(9);
    l.cover_type = s.text(10);
    l.created_at = s.int64(11);
    l.verified = s.int64(12) != 0;
    return l;
}

/// The account of `id` on `db`, inside whatever transaction it is in.
std::optional<AccountRecord> account_row(SqliteDb *db, qint64 id)
{
    Stmt s(db, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE id = ?1");
    s.bind_int(1, id);
    // No such account and a failed read look the same to the caller; a failure shows only in the
    // log.
    if (!s.row())
        return std::nullopt;
    return account_from(s);
}

/// The level of `id` with its author's name, as stored.
std::optional<LevelRecord> level_row(SqliteDb *db, qint64 id)
{
    Stmt s(db, "SELECT " LEVEL_COLUMNS " FROM levels l JOIN accounts a ON a.id = l.author_id WHERE l.id = ?1");
    s.bind_int(1, id);
    if (!s.row())
        return std::nullopt;
    return level_from(s);
}

} // namespace


/// A pooled connection borrowed for one read.
class SqliteStore::Connection
{
public:
    // Borrows on construction and gives back on destruction. Declare it before the Stmt objects
    // that use it: locals are destroyed in reverse order, so the statements are then reset before
    // another thread can get the connection. db() is null when no connection could be opened,
    // which Stmt tolerates.
    explicit Connection(SqliteStore &store) : _store(store), _db(store._acquire()) {}
    ~Connection()
    {
        if (_db)
            _store._release(_db);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    SqliteDb *db() const { return _db; }

private:
    SqliteStore &_store;
    SqliteDb *_db;
};

// One queued write. It lives on the stack of the thread waiting in _write(), and the writer holds
// only a pointer to it. The flags are read and written under _queue_mutex.
struct SqliteStore::WriteJob
{
    WriteBody body;
    // The caller accepts losing this write in a power cut. It takes effect only when the whole
    // batch is relaxed.
    bool relaxed = false;
    bool done = false;
    // Tells whether the batch was committed, not whether this body succeeded: a body that returned
    // false is rolled back alone and still sees true here. That is why the write methods below
    // carry a status or flag of their own out of the lambda.
    bool committed = false;
    /// Its own, so that a commit wakes the threads of its batch alone.
    std::condition_variable finished;
};

namespace {

/// The storage operations of a write, run by the writer thread inside the
/// savepoint of that write: the one writer is the lock, so lock_*() read.
class SqliteTransaction final : public StoreTransaction
{
public:
    explicit SqliteTransaction(SqliteDb &db) : _db(db) {}

    std::optional<AccountRecord> lock_account(qint64 id) override { return account_row(&_db, id); }

    bool add_points(qint64 account_id, qint64 delta) override
    {
        // The change is made inside SQL, with no value read beforehand. With 30 points and a delta
        // of -50 the sum is -20, the CHECK on points fails and the result is false with the
        // balance untouched. An unknown account changes no row, which also gives false.
        Stmt s(&_db, "UPDATE accounts SET points = points + ?1 WHERE id = ?2");
        s.bind_int(1, delta).bind_int(2, account_id);
        return s.run() && sqlite3_changes(_db.db) == 1;
    }

    bool set_checkin(qint64 account_id, qint64 points, int streak, int total_days, qint64 day) override
    {
        Stmt s(&_db, "UPDATE accounts SET points = ?1, streak = ?2, total_days = ?3, last_checkin_day = ?4 "
                     "WHERE id = ?5");
        // These are final values, not differences, so the caller has to work them out from a
        // lock_account() read in the same transaction.
        s.bind_int(1, points).bind_int(2, streak).bind_int(3, total_days).bind_int(4, day).bind_int(5, account_id);
        return s.run() && sqlite3_changes(_db.db) == 1;
    }

    bool add_session(qint64 account_id, const QByteArray &token_hash, qint64 expires_at) override
    {
        Stmt s(&_db, "INSERT INTO sessions(token_hash, account_id, expires_at) VALUES(?1, ?2, ?3)");
        s.bind_blob(1, token_hash).bind_int(2, account_id).bind_int(3, expires_at);
        return s.run();
    }

    bool keep_newest_sessions(qint64 account_id, int keep) override
    {
        // Sessions that expire last are the ones kept, and rowid settles ties in favour of the
        // later insert. With keep = 3 and five sessions, the two that expire first go. With keep =
        // 0 all of them go.
        Stmt s(&_db, "DELETE FROM sessions WHERE account_id = ?1 AND token_hash NOT IN "
                     "(SELECT token_hash FROM sessions WHERE account_id = ?1 "
                     "ORDER BY expires_at DESC, rowid DESC LIMIT ?2)");
        s.bind_int(1, account_id).bind_int(2, keep);
        return s.run();
    }

    QList<AttemptCounter> lock_attempts(const QStringList &keys) override
    {
        QList<AttemptCounter> counters;
        for (const QString &key : keys) {
            // A key with no row still yields a counter that carries just the key, so the result
            // has one entry per key in the order asked.
            AttemptCounter c;
            c.key = key;
            // Made anew for each key: its destructor resets the cached statement, so the next turn
            // can bind again.
            Stmt read(&_db, "SELECT window_start, count, level FROM attempts WHERE key = ?1");
            read.bind_text(1, key);
            if (read.row()) {
                c.window_start = read.int64(0);
                c.count = int(read.int64(1));
                c.level = int(read.int64(2));
            }
            counters.append(c);
        }
        return counters;
    }

    bool put_attempt(const AttemptCounter &c) override
    {
        // Inserts the counter or overwrites all its values. The caller reads with lock_attempts()
        // and writes back here in the same transaction, so no other write comes between.
        Stmt s(&_db, "INSERT INTO attempts(key, window_start, count, level) VALUES(?1, ?2, ?3, ?4) "
                     "ON CONFLICT(key) DO UPDATE SET window_start = ?2, count = ?3, level = ?4");
        s.bind_text(1, c.key).bind_int(2, c.window_start).bind_int(3, c.count).bind_int(4, c.level);
        return s.run();
    }

    bool put_known_address(qint64 account_id, const QString &address, qint64 now) override
    {
        // Seeing an address again only moves its last_seen, which is what
        // keep_newest_known_addresses() sorts by.
        Stmt s(&_db, "INSERT INTO known_addresses(account_id, address, last_seen) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(account_id, address) DO UPDATE SET last_seen = ?3");
        s.bind_int(1, account_id).bind_text(2, address).bind_int(3, now);
        return s.run();
    }

    bool keep_newest_known_addresses(qint64 account_id, int keep) override
    {
        // Drops the addresses seen longest ago until at most keep are left for the account.
        Stmt s(&_db, "DELETE FROM known_addresses WHERE account_id = ?1 AND address NOT IN "
                     "(SELECT address FROM known_addresses WHERE account_id = ?1 "
                     "ORDER BY last_seen DESC LIMIT ?2)");
        s.bind_int(1, account_id).bind_int(2, keep);
        return s.run();
    }

    std::optional<LevelRecord> level(qint64 id) override { return level_row(&_db, id); }

    bool purchased(qint64 buyer_id, qint64 level_id) override
    {
        Stmt s(&_db, "SELECT 1 FROM purchases WHERE account_id = ?1 AND level_id = ?2");
        s.bind_int(1, buyer_id).bind_int(2, level_id);
        return s.row();
    }

    bool add_purchase(qint64 buyer_id, qint64 level_id, qint64 price, qint64 now) override
    {
        // The primary key is buyer and level, so a second purchase of the same level fails here
        // instead of being recorded twice.
        Stmt s(&_db, "INSERT INTO purchases(account_id, level_id, price, created_at) VALUES(?1, ?2, ?3, ?4)");
        s.bind_int(1, buyer_id).bind_int(2, level_id).bind_int(3, price).bind_int(4, now);
        return s.run();
    }

    bool add_held(qint64 buyer_id, qint64 author_id, qint64 level_id, qint64 points) override
    {
        // A share of 0 points breaks the table's CHECK and fails, so leave the call out when there
        // is nothing to hold.
        Stmt s(&_db, "INSERT INTO held_points(buyer_id, author_id, level_id, points) VALUES(?1, ?2, ?3, ?4)");
        s.bind_int(1, buyer_id).bind_int(2, author_id).bind_int(3, level_id).bind_int(4, points);
        return s.run();
    }

    QList<HeldPoints> held_by(qint64 buyer_id) override
    {
        QList<HeldPoints> out;
        // Sums per author, so each author appears once: held shares of 5 and 7 for one author come
        // back as a single 12. Deletes nothing; remove_held() does that, and both belong in one
        // transaction so that no share is paid out twice.
        Stmt s(&_db, "SELECT author_id, SUM(points) FROM held_points WHERE buyer_id = ?1 "
                     "GROUP BY author_id ORDER BY author_id");
        s.bind_int(1, buyer_id);
        while (s.row())
            out.append(HeldPoints{s.int64(0), s.int64(1)});
        return out;
    }

    bool remove_held(qint64 buyer_id) override
    {
        Stmt s(&_db, "DELETE FROM held_points WHERE buyer_id = ?1");
        // Having nothing to remove still counts as success.
        s.bind_int(1, buyer_id);
        return s.run();
    }

    std::optional<qint64> collection_owner(qint64 collection_id) override
    {
        Stmt s(&_db, "SELECT owner_id FROM collections WHERE id = ?1");
        s.bind_int(1, collection_id);
        if (!s.row())
            return std::nullopt;
        return s.int64(0);
    }

    qint64 collection_count(qint64 owner_id) override
    {
        Stmt s(&_db, "SELECT COUNT(*) FROM collections WHERE owner_id = ?1");
        s.bind_int(1, owner_id);
        return s.row() ? s.int64(0) : 0;
    }

    std::optional<qint64> add_collection(const CollectionRecord &collection) override
    {
        Stmt s(&_db, "INSERT INTO collections(owner_id, title, description, created_at) VALUES(?1, ?2, ?3, ?4)");
        s.bind_int(1, collection.owner_id)
            .bind_text(2, collection.title)
            .bind_text(3, collection.description)
            .bind_int(4, collection.created_at);
        if (!s.run())
            return std::nullopt;
        // Right only because this connection has one user, the writer thread, and nothing was
        // inserted since the line above.
        return sqlite3_last_insert_rowid(_db.db);
    }

    bool add_collection_level(qint64 collection_id, qint64 level_id, bool *added) override
    {
        // A level already in the collection is skipped without an error: the result is true and
        // *added is false. A level or collection that does not exist still fails, because OR
        // IGNORE does not cover foreign keys.
        Stmt s(&_db, "INSERT OR IGNORE INTO collection_levels(collection_id, level_id) VALUES(?1, ?2)");
        s.bind_int(1, collection_id).bind_int(2, level_id);
        if (!s.run())
            return false;
        if (added)
            *added = sqlite3_changes(_db.db) == 1;
        return true;
    }

    bool remove_collection_level(qint64 collection_id, qint64 level_id, bool *removed) override
    {
        Stmt s(&_db, "DELETE FROM collection_levels WHERE collection_id = ?1 AND level_id = ?2");
        s.bind_int(1, collection_id).bind_int(2, level_id);
        if (!s.run())
            return false;
        // The result says whether the statement ran; whether the level was in the collection at
        // all is told here.
        if (removed)
            *removed = sqlite3_changes(_db.db) == 1;
        return true;
    }

private:
    SqliteDb &_db;
};

// Every text is indexed with two U+0001 after it (a character no title
// or name may hold, so no query finds it): then every place where a text
// of one or two characters occurs starts a trigram of the index, and a
// short query is a range of its terms rather than a scan of every level.
const char *const FTS_SCHEMA = R"sql(
CREATE VIRTUAL TABLE IF NOT EXISTS levels_fts USING fts5(title, author, tokenize='trigram');
CREATE VIRTUAL TABLE IF NOT EXISTS levels_fts_terms USING fts5vocab(levels_fts, instance);
CREATE TRIGGER IF NOT EXISTS levels_fts_insert AFTER INSERT ON levels BEGIN
  INSERT INTO levels_fts(rowid, title, author)
    VALUES(new.id, new.title || char(1, 1), (SELECT name FROM accounts WHERE id = new.author_id) || char(1, 1));
END;
CREATE TRIGGER IF NOT EXISTS levels_fts_delete AFTER DELETE ON levels BEGIN
  DELETE FROM levels_fts WHERE rowid = old.id;
END;
CREATE TRIGGER IF NOT EXISTS levels_fts_update AFTER UPDATE OF title, author_id ON levels BEGIN
  UPDATE levels_fts SET title = new.title || char(1, 1),
                        author = (SELECT name FROM accounts WHERE id = new.author_id) || char(1, 1)
    WHERE rowid = new.id;
END;
CREATE TRIGGER IF NOT EXISTS levels_fts_rename AFTER UPDATE OF name ON accounts BEGIN
  UPDATE levels_fts SET author = new.name || char(1, 1)
    WHERE rowid IN (SELECT id FROM levels WHERE author_id = new.id);
END;
)sql";

/// Files the store writes (its own and the safe-save temporaries) for the
/// owner alone: the database holds password hashes and session digests.
void owner_only(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    ::chmod(native.constData(), S_IRUSR | S_IWUSR);
}

/// The query as an FTS5 phrase: one quoted string, its quotes doubled, so
/// nothing in it is read as query syntax.
QString fts_phrase(const QString &query)
{
    // For example a"b becomes "a""b" with the outer quotes included, which FTS5 reads as the plain
    // text a"b.
    QString out = query;
    out.replace(u'"', u"\"\""_s);
    return u'"' + out + u'"';
}

/// Files of an upload before its level has an ID.
const QString NEW_FILE_PREFIX = u"new-"_s;

/// Flushes a folder's entries (renames into it) to the disk.
void sync_folder(const QString &path)
{
    // A rename survives a power cut for certain only after its folder is flushed. If the folder
    // cannot be opened, the flush is skipped and the commit goes on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

/// A query of one or two characters as the range of index terms that
/// start with it (folded as the index folds): [from, to).
std::pair<QString, QString> term_range(const QString &query)
{
    // Works on code points, so a character outside the basic plane counts as one. "Go" is folded
    // to "go" and gives the range from "go" up to but not including "gp", which holds every term
    // that starts with "go". The query must not be empty, since the last point is raised by one.
    QList<uint> points = QStringView(query.toLower()).toUcs4();
    const QString from = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
    points.last() += 1;
    return {from, QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size())};
}

} // namespace

SqliteStore::SqliteStore() = default;

// Pending downloads go first, while _write() still accepts work. Then _stopping is set under the
// lock and both threads are woken: the writer finishes what is queued before it ends, and the
// checkpointer leaves at its next look. The connections are closed only after both threads have
// been joined, because the threads use them without a lock.
SqliteStore::~SqliteStore()
{
    if (_writer.joinable()) {
        _flush_downloads();
        {
            std::lock_guard lock(_queue_mutex);
            _stopping = true;
        }
        _queue_wake.notify_all();
        _checkpoint_wake.notify_all();
        _writer.join();
    }
    if (_checkpointer.joinable())
        _checkpointer.join();
    _checkpoint_db.reset();
    _writer_db.reset();
    std::lock_guard lock(_pool_mutex);
    _idle.clear();
}

void SqliteStore::configure_library()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Before the library's first use, or it refuses (SQLITE_MISUSE),
        // which is harmless: the statistics then simply stay on.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

qint64 SqliteStore::commit_count() const
{
    // Counts committed batches and not single writes: ten writes that share a transaction add one.
    std::lock_guard lock(_queue_mutex);
    return _commits;
}

// The order matters. The folders and file modes come before SQLite first touches the database, the
// schema before the migration that alters it, and the threads last, once everything they read is
// in place. On any false return no thread has started, so _write() refuses every write.
bool SqliteStore::open(const QString &folder, QString *error)
{
    configure_library();
    const QString abs = QFileInfo(folder).absoluteFilePath();
    QDir dir;
    if (!dir.mkpath(abs + u"/levels"_s) || !dir.mkpath(abs + u"/covers"_s)) {
        if (error)
            *error = u"cannot create the data folder "_s + abs;
        return false;
    }
    // Password hashes and session digests live here: keep it the owner's.
    QFile::setPermissions(abs, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    _folder = abs;
    _db_path = abs + u"/site.db"_s;
    // Has to happen before the writer thread exists, or it could delete an upload in progress.
    _remove_stale_temporaries();

    // SQLite gives the WAL and shared-memory files the mode of the database
    // file: make that one the owner's before SQLite first opens it.
    if (!QFileInfo::exists(_db_path)) {
        const QByteArray native = QFile::encodeName(_db_path);
        // O_EXCL makes this create the file or do nothing: one that appeared since the check is
        // left as it is. SQLite takes an empty file for a new database.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0)
            ::close(fd);
    }
    // Also covers files left by an earlier run that may have had wider modes.
    for (const QString &path : {_db_path, _db_path + u"-wal"_s, _db_path + u"-shm"_s}) {
        if (QFileInfo::exists(path))
            owner_only(path);
    }

    QString why;
    std::unique_ptr<SqliteDb> db = _open_connection(&why);
    if (!db) {
        if (error)
            *error = why;
        return false;
    }
    char *message = nullptr;
    // WAL mode lets pooled readers go on while the writer commits. The mode is stored in the
    // database file, so the connections opened later need not set it.
    if (sqlite3_exec(db->db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &message) != SQLITE_OK
        || sqlite3_exec(db->db, SCHEMA, nullptr, nullptr, &message) != SQLITE_OK) {
        if (error)
            *error = u"cannot set up the database: "_s + QString::fromUtf8(message ? message : "?");
        sqlite3_free(message);
        return false;
    }
    if (!_migrate(*db, error))
        return false;
    // Again, because switching to WAL may just have created these two files.
    for (const QString &path : {_db_path + u"-wal"_s, _db_path + u"-shm"_s}) {
        if (QFileInfo::exists(path))
            owner_only(path);
    }
    // The writer commits, the checkpointer copies: a checkpoint after a
    // commit would hold the next writes up for its own fsync.
    exec(db->db, "PRAGMA wal_autocheckpoint=0");
    // From here on the connection belongs to the writer thread alone. It was opened without
    // SQLite's own mutex, so no other thread may use it.
    _writer_db = std::move(db);
    _checkpoint_db = _open_connection(&why);
    _writer = std::thread([this] { _writer_loop(); });
    pthread_setname_np(_writer.native_handle(), "site-writer");
    if (_checkpoint_db) {
        _checkpointer = std::thread([this] { _checkpoint_loop(); });
        // Linux allows a thread name of 15 characters at most, and this one uses all 15; a longer
        // name would be refused.
        pthread_setname_np(_checkpointer.native_handle(), "site-checkpoint");
    } else {
        // The store still opens without the checkpointer. Only the copying of the WAL during
        // operation is missing, as automatic checkpoints were turned off above.
        qCWarning(lc_site_store).noquote() << "no background checkpoints:" << why;
    }
    return true;
}

// Adds what older databases lack, in one transaction, so a failure part-way leaves the old schema
// whole. Each step looks at the schema and not at a version number, so opening twice changes
// nothing more. A new step must likewise detect its own work and roll back before it refuses.
bool SqliteStore::_migrate(SqliteDb &db, QString *error)
{
    const auto refuse = [&](const char *what) {
        if (error)
            *error = u"cannot bring the database up to date ("_s + QString::fromLatin1(what) + u"): "_s
                + QString::fromUtf8(sqlite3_errmsg(db.db));
        return false;
    };
    // IMMEDIATE takes the write lock at once, so nothing can change between looking at the schema
    // and altering it.
    if (!exec(db.db, "BEGIN IMMEDIATE"))
        return refuse("begin");
    // Names gained their look-alike keys: older accounts get them filled
    // in by the service at start (SiteService::prepare).
    bool has_keys = false;
    {
        // The block is needed: it ends the read of the table's columns before ALTER TABLE changes
        // them.
        Stmt s(&db, "SELECT 1 FROM pragma_table_info('accounts') WHERE name = 'name_key'");
        has_keys = s.row();
    }
    // ALTER TABLE has no IF NOT EXISTS, hence the check. The empty default marks an account whose
    // keys are still to be made, which is what accounts_without_name_keys() looks for.
    if (!has_keys
        && (!exec(db.db, "ALTER TABLE accounts ADD COLUMN name_key TEXT NOT NULL DEFAULT ''")
            || !exec(db.db, "ALTER TABLE accounts ADD COLUMN name_shape TEXT NOT NULL DEFAULT ''"))) {
        exec(db.db, "ROLLBACK");
        return refuse("name keys");
    }
    // Levels gained the mark of a replayed solution; older ones have none.
    bool has_verified = false;
    {
        Stmt s(&db, "SELECT 1 FROM pragma_table_info('levels') WHERE name = 'verified'");
        has_verified = s.row();
    }
    if (!has_verified && !exec(db.db, "ALTER TABLE levels ADD COLUMN verified INTEGER NOT NULL DEFAULT 0")) {
        exec(db.db, "ROLLBACK");
        return refuse("verified mark");
    }
    // Comes after the columns exist, which is why these indexes are not in SCHEMA.
    if (!exec(db.db, "CREATE INDEX IF NOT EXISTS accounts_name_key ON accounts(name_key);"
                     "CREATE INDEX IF NOT EXISTS accounts_name_shape ON accounts(name_shape);")) {
        exec(db.db, "ROLLBACK");
        return refuse("name indexes");
    }
    // The search index, filled from the levels already there when it is new.
    bool has_index = false;
    {
        // Must be asked before FTS_SCHEMA runs, since that creates the table and the answer would
        // then always be yes.
        Stmt s(&db, "SELECT 1 FROM sqlite_master WHERE name = 'levels_fts'");
        has_index = s.row();
    }
    // The triggers keep the index in step from here on, so no write method touches it. The update
    // trigger fires only for title and author_id, so the frequent updates of downloads and score
    // do not index a level again.
    if (!exec(db.db, FTS_SCHEMA)) {
        exec(db.db, "ROLLBACK");
        return refuse("search index");
    }
    // The two U+0001 must be the same as in the triggers, or short queries would find new levels
    // and miss these. With an index already there this is skipped, as a second fill would collide
    // with its rows.
    if (!has_index
        && !exec(db.db, "INSERT INTO levels_fts(rowid, title, author) "
                        "SELECT l.id, l.title || char(1, 1), a.name || char(1, 1) "
                        "FROM levels l JOIN accounts a ON a.id = l.author_id")) {
        exec(db.db, "ROLLBACK");
        return refuse("filling the search index");
    }
    if (!_migrate_runs(db)) {
        exec(db.db, "ROLLBACK");
        return refuse("runs and likes");
    }
    if (!exec(db.db, "COMMIT")) {
        exec(db.db, "ROLLBACK");
        return refuse("commit");
    }
    // The statements prepared above read the schema as it was.
    for (auto &entry : db.statements)
        sqlite3_finalize(entry.second);
    // The map would otherwise hand out the finalized statements on the next lookup.
    db.statements.clear();
    return true;
}

void SqliteStore::_remove_stale_temporaries()
{
    // Nothing writes yet: every temporary here is one a killed process left
    // (a safe save's, or an upload's files that never got their level).
    for (const char *sub : {"levels", "covers"}) {
        QDir dir(_folder + u'/' + QString::fromLatin1(sub));
        // Matches safe-save temporaries and uploads that never got an ID. Finished files, named by
        // their ID, match neither pattern.
        const QStringList left = dir.entryList({u"*.tmp"_s, NEW_FILE_PREFIX + u'*'},
                                               QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : left) {
            if (!dir.remove(name))
                qCWarning(lc_site_store).noquote() << "cannot remove a stale temporary file:" << dir.filePath(name);
        }
    }
}

// Opens a connection with the settings that last only as long as it does: the wait for locks,
// foreign keys (off by default in SQLite), the flush mode and the cache size. Every connection has
// to come from here, or foreign keys would go unchecked on it. NOMUTEX means one thread at a time
// may use it, which the pool and the two dedicated threads ensure.
std::unique_ptr<SqliteDb> SqliteStore::_open_connection(QString *error)
{
    auto db = std::make_unique<SqliteDb>();
    const QByteArray path = QFile::encodeName(_db_path);
    const int rc = sqlite3_open_v2(path.constData(), &db->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite may hand out a handle even when opening fails; returning null destroys the struct,
    // and its destructor closes that handle.
    if (rc != SQLITE_OK) {
        if (error)
            *error = u"cannot open "_s + _db_path + u": "_s + QString::fromUtf8(sqlite3_errstr(rc));
        return nullptr;
    }
    sqlite3_busy_timeout(db->db, BUSY_TIMEOUT_MS);
    // A small page cache each: the pool may hold one connection per worker.
    // FULL: a commit returns once the WAL is on the disk, so what a client
    // was told is stored survives a power cut, not only a crash.
    sqlite3_exec(db->db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; PRAGMA cache_size=-1024", nullptr,
                 nullptr, nullptr);
    return db;
}

// Takes the connection used last, whose cached pages and statements are the most likely to be of
// use, or opens a new one when none is idle. The pool therefore grows to the highest number of
// simultaneous reads and is emptied only by the destructor. The caller owns the result until
// _release(). Null means that opening failed.
SqliteDb *SqliteStore::_acquire()
{
    {
        std::lock_guard lock(_pool_mutex);
        if (!_idle.empty()) {
            SqliteDb *db = _idle.back().release();
            _idle.pop_back();
            return db;
        }
    }
    // Opened outside the lock, so a slow open does not hold up threads that only want to return a
    // connection.
    QString error;
    std::unique_ptr<SqliteDb> db = _open_connection(&error);
    if (!db)
        qCWarning(lc_site_store).noquote() << error;
    return db.release();
}

void SqliteStore::_release(SqliteDb *db)
{
    std::lock_guard lock(_pool_mutex);
    _idle.emplace_back(db);
}

// Queues the body and blocks until its batch has been committed or has failed. The body runs on
// the writer thread, so it may capture the caller's locals by reference, but it must never call
// _write() itself: the writer would wait for itself for ever. The result is that of the batch; see
// WriteJob::committed.
bool SqliteStore::_write(WriteBody body, bool relaxed)
{
    // No writer means open() has not succeeded, and nobody would ever take the job from the queue.
    if (!_writer.joinable())
        return false;
    WriteJob job;
    job.body = std::move(body);
    job.relaxed = relaxed;
    std::unique_lock lock(_queue_mutex);
    // Checked under the same lock that sets it, so no job can enter the queue after the writer has
    // found it empty and left.
    if (_stopping)
        return false;
    _queue.push_back(&job);
    _queue_wake.notify_one(); // the writer
    // Waiting releases the lock so that the writer can work. The predicate guards against spurious
    // wake-ups, which would otherwise destroy the job while the writer still points to it.
    job.finished.wait(lock, [&job] { return job.done; });
    return job.committed;
}

// Runs body on the writer thread with a transaction object that is valid only during the call.
// When body returns false its changes are undone, yet the result still tells whether the batch was
// committed, so an outcome the caller needs must be carried out of body. Calling another write
// method of the store from inside body would block for ever.
bool SqliteStore::transact(const std::function<bool(StoreTransaction &tx)> &body, Durability durability)
{
    return _write(
        [&body](SqliteDb &db) {
            SqliteTransaction tx(db);
            return body(tx);
        },
        durability == Durability::relaxed);
}

bool SqliteStore::run_exclusive(const QString &name, const std::function<bool()> &body)
{
    // One process owns the folder, so a lock of the process is the site's.
    Q_UNUSED(name);
    // The writer loop does not take this mutex, so body may call transact() and the other write
    // methods.
    std::lock_guard lock(_exclusive_mutex);
    return body();
}

// Takes whatever has queued up, runs it in one transaction and answers all callers together, so
// many writes share one flush. While one batch commits, the next gathers in the queue. A single
// slow body delays everyone in its batch, so bodies should do no long work.
void SqliteStore::_writer_loop()
{
    // A batch is bounded so that the first write in it is not held up
    // without end by the ones that keep arriving.
    constexpr size_t MAX_BATCH = 256;
    SqliteDb &db = *_writer_db;
    bool synced = true;
    for (;;) {
        std::vector<WriteJob *> batch;
        {
            std::unique_lock lock(_queue_mutex);
            _queue_wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            // An empty queue after the wait means the store is stopping. With jobs left the loop
            // goes on, so everything accepted before the stop is still written.
            if (_queue.empty())
                return;
            while (!_queue.empty() && batch.size() < MAX_BATCH) {
                batch.push_back(_queue.front());
                _queue.pop_front();
            }
        }
        // The batch waits for the disk unless every write in it is one whose
        // loss in a power cut costs nothing that matters (a new session: sign
        // in again; a download count). WAL keeps the database whole either way.
        const bool relaxed = std::all_of(batch.begin(), batch.end(), [](const WriteJob *j) { return j->relaxed; });
        // Equal values mean the mode is the wrong one: relaxed while still synced, or strict while
        // not. The switch comes before BEGIN because SQLite does not allow it inside a
        // transaction. One strict write among 255 relaxed ones makes the whole batch strict.
        if (relaxed == synced) {
            exec(db.db, relaxed ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
            synced = !relaxed;
        }
        // If this fails no body runs, and all callers of the batch are told that nothing was
        // committed.
        bool committed = exec(db.db, "BEGIN IMMEDIATE");
        if (committed) {
            for (WriteJob *job : batch) {
                // Each write in a savepoint of its own: one that fails or
                // refuses leaves the others' changes standing.
                if (!exec(db.db, "SAVEPOINT one_write")) {
                    // Without a savepoint this write could not be undone alone, so the whole batch
                    // is given up and rolled back.
                    committed = false;
                    break;
                }
                // Statements used by the body are reset when it returns, before its savepoint is
                // undone or released.
                const bool keep = job->body(db);
                if (!keep)
                    exec(db.db, "ROLLBACK TO one_write");
                // Runs in both cases, because ROLLBACK TO undoes the changes but leaves the
                // savepoint itself open.
                exec(db.db, "RELEASE one_write");
            }
            if (committed && db.renamed_packages)
                sync_folder(_folder + u"/levels"_s);
            if (committed && db.renamed_covers)
                sync_folder(_folder + u"/covers"_s);
            // Cleared after a failed batch too, so the next batch flushes only for renames of its
            // own.
            db.renamed_packages = db.renamed_covers = false;
            if (committed)
                committed = exec(db.db, "COMMIT");
            if (!committed)
                exec(db.db, "ROLLBACK");
        }
        // The lock is held through the whole loop on purpose. A woken caller destroys its job as
        // soon as it can take the lock, so it must not get it before notify_one() on that job has
        // returned.
        std::lock_guard lock(_queue_mutex);
        if (committed)
            ++_commits;
        for (WriteJob *job : batch) {
            job->committed = committed;
            job->done = true;
            job->finished.notify_one();
        }
    }
}

// Copies committed pages from the WAL into the database file, on a connection of its own. Waits on
// _queue_mutex because _stopping and _commits are guarded by it.
void SqliteStore::_checkpoint_loop()
{
    // A passive checkpoint copies what no reader still needs and blocks
    // nobody; a quarter of a second keeps the WAL short under steady writes.
    constexpr auto PERIOD = std::chrono::milliseconds(250);
    // No commit count equals -1, so the first turn always checkpoints, even when this run has
    // written nothing yet but an earlier one left a WAL behind.
    qint64 done = -1;
    for (;;) {
        {
            const auto deadline = std::chrono::steady_clock::now() + PERIOD;
            std::unique_lock lock(_queue_mutex);
            // True ends the loop at once on shutdown; otherwise this simply sleeps until the
            // deadline.
            _checkpoint_wake.wait_until(lock, deadline, [this] { return _stopping; });
            if (_stopping)
                return;
            if (_commits == done)
                continue;
            // Noted before the copy starts: a commit that arrives during it makes the counts
            // differ, and the next turn picks it up.
            done = _commits;
        }
        int log = 0;
        int copied = 0;
        // Run without the lock, so writes can be queued while it copies. What a reader still holds
        // back is left for a later turn.
        sqlite3_wal_checkpoint_v2(_checkpoint_db->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    }
}

// The path follows from the ID alone and is stored nowhere, so a change of this pattern would lose
// every package already on the disk.
QString SqliteStore::_package_path(qint64 id) const
{
    return _folder + u"/levels/"_s + QString::number(id) + u".zip"_s;
}

QString SqliteStore::_cover_path(qint64 id) const
{
    return _folder + u"/covers/"_s + QString::number(id) + u".img"_s;
}

// --- accounts and sessions

StoreStatus SqliteStore::create_account(const AccountRecord &account, qint64 *id)
{
    // Set inside the body, read after the commit. A name conflict returns false from the body but
    // still counts as committed, so the conflict reaches the caller instead of a plain failure.
    StoreStatus status = StoreStatus::failed;
    qint64 new_id = 0;
    const bool committed = _write([&](SqliteDb &db) {
        {
            // Checked here even if the caller asked name_taken() before: only inside the single
            // writer can no other account slip in between check and insert. Empty keys are left
            // out of the comparison, as otherwise a new account without a key would clash with
            // every old one that has none yet.
            Stmt taken(&db, "SELECT 1 FROM accounts WHERE name = ?1 OR (?2 != '' AND name_key = ?2) "
                            "OR (?3 != '' AND name_shape = ?3)");
            taken.bind_text(1, account.name).bind_text(2, account.name_key).bind_text(3, account.name_shape);
            if (taken.row()) {
                status = StoreStatus::conflict;
                return false;
            }
        }
        Stmt s(&db, "INSERT INTO accounts(name, email, password_hash, points, created_at, name_key, name_shape) "
                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        s.bind_text(1, account.name)
            .bind_text(2, account.email)
            .bind_text_bytes(3, account.password_hash)
            .bind_int(4, account.points)
            .bind_int(5, account.created_at)
            .bind_text(6, account.name_key)
            .bind_text(7, account.name_shape);
        if (!s.run())
            return false;
        new_id = sqlite3_last_insert_rowid(db.db);
        status = StoreStatus::ok;
        return true;
    });
    if (!committed)
        return StoreStatus::failed;
    if (status == StoreStatus::ok && id)
        *id = new_id;
    return status;
}

bool SqliteStore::name_taken(const QString &name, const QString &key, const QString &shape)
{
    // A first answer for the user, which may be out of date a moment later, and a failed read also
    // says false. The check in create_account() is the one that decides.
    Connection c(*this);
    Stmt s(c.db(), "SELECT 1 FROM accounts WHERE name = ?1 OR (?2 != '' AND name_key = ?2) "
                   "OR (?3 != '' AND name_shape = ?3)");
    s.bind_text(1, name).bind_text(2, key).bind_text(3, shape);
    return s.row();
}

QList<AccountRecord> SqliteStore::accounts_without_name_keys(int limit)
{
    // Fills in only id and name, so do not write these records back as whole accounts. Each
    // set_name_keys() with a key that is not empty takes its account out of the next result, so
    // calling this repeatedly works through them all in portions.
    QList<AccountRecord> out;
    Connection c(*this);
    Stmt s(c.db(), "SELECT id, name FROM accounts WHERE name_key = '' ORDER BY id LIMIT ?1");
    s.bind_int(1, limit);
    while (s.row()) {
        AccountRecord a;
        a.id = s.int64(0);
        a.name = s.text(1);
        out.append(a);
    }
    return out;
}

bool SqliteStore::set_name_keys(qint64 account_id, const QString &key, const QString &shape)
{
    bool changed = false;
    const bool committed = _write([&](SqliteDb &db) {
        Stmt s(&db, "UPDATE accounts SET name_key = ?1, name_shape = ?2 WHERE id = ?3");
        s.bind_text(1, key).bind_text(2, shape).bind_int(3, account_id);
        // Both parts count: the statement ran, and it found the account.
        changed = s.run() && sqlite3_changes(db.db) == 1;
        return changed;
    });
    return committed && changed;
}

std::optional<AccountRecord> SqliteStore::account_by_name(const QString &name)
{
    Connection c(*this);
    // The column's NOCASE collation applies here, so the name is found in whatever ASCII case it
    // is typed.
    Stmt s(c.db(), "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE name = ?1");
    s.bind_text(1, name);
    if (!s.row())
        return std::nullopt;
    return account_from(s);
}

std::optional<AccountRecord> SqliteStore::account_by_id(qint64 id)
{
    Connection c(*this);
    return account_row(c.db(), id);
}

std::optional<AccountRecord> SqliteStore::account_by_session(const QByteArray &token_hash, qint64 now)
{
    Connection c(*this);
    // The columns must stay in the order account_from() reads. A session whose expires_at equals
    // now has already expired.
    Stmt s(c.db(), "SELECT a.id, a.name, a.email, a.password_hash, a.points, a.streak, a.total_days, "
                   "a.last_checkin_day, a.created_at, a.name_key, a.name_shape "
                   "FROM sessions s JOIN accounts a ON a.id = s.account_id "
                   "WHERE s.token_hash = ?1 AND s.expires_at > ?2");
    s.bind_blob(1, token_hash).bind_int(2, now);
    if (!s.row())
        return std::nullopt;
    return account_from(s);
}

bool SqliteStore::remove_session(const QByteArray &token_hash)
{
    bool removed = false;
    const bool committed = _write([&](SqliteDb &db) {
        Stmt s(&db, "DELETE FROM sessions WHERE token_hash = ?1");
        s.bind_blob(1, token_hash);
        // Succeeds also when there was no such session, so signing out twice is no error.
        removed = s.run();
        return removed;
    });
    return committed && removed;
}

bool SqliteStore::set_email(qint64 account_id, const QString &email)
{
    bool changed = false;
    const bool committed = _write([&](SqliteDb &db) {
        Stmt s(&db, "UPDATE accounts SET email = ?1 WHERE id = ?2");
        s.bind_text(1, email).bind_int(2, account_id);
        changed = s.run() && sqlite3_changes(db.db) == 1;
        return changed;
    });
    return committed && changed;
}

// --- attempt counters

bool SqliteStore::clear_attempts(const QStringList &keys)
{
    bool cleared = true;
    const bool committed = _write(
        [&](SqliteDb &db) {
            for (const QString &key : keys) {
                Stmt s(&db, "DELETE FROM attempts WHERE key = ?1");
                s.bind_text(1, key);
                // After a first failure the remaining keys are skipped, and returning false undoes
                // the ones already deleted: all keys are cleared or none.
                cleared = cleared && s.run();
            }
            return cleared;
        },
        true);
    return committed && cleared;
}

bool SqliteStore::prune_attempts(qint64 before)
{
    bool pruned = false;
    const bool committed = _write(
        [&](SqliteDb &db) {
            // Counters whose level is above 0 stay however old they are; only clear_attempts() or
            // a new put_attempt() changes those.
            Stmt s(&db, "DELETE FROM attempts WHERE window_start < ?1 AND level = 0");
            s.bind_int(1, before);
            pruned = s.run();
            return pruned;
        },
        true);
    return committed && pruned;
}

bool SqliteStore::is_known_address(qint64 account_id, const QString &address)
{
    Connection c(*this);
    // A failed read answers false, so the address then counts as unknown.
    Stmt s(c.db(), "SELECT 1 FROM known_addresses WHERE account_id = ?1 AND address = ?2");
    s.bind_int(1, account_id).bind_text(2, address);
    return s.row();
}

// --- points

qint64 SqliteStore::held_for(qint64 author_id)
{
    Connection c(*this);
    // SUM over no rows is NULL; COALESCE turns it into 0.
    Stmt s(c.db(), "SELECT COALESCE(SUM(points), 0) FROM held_points WHERE author_id = ?1");
    s.bind_int(1, author_id);
    return s.row() ? s.int64(0) : 0;
}

QSet<qint64> SqliteStore::bought_levels(qint64 account_id, const QList<qint64> &level_ids)
{
    return _levels_with_row("SELECT 1 FROM purchases WHERE account_id = ?1 AND level_id = ?2", account_id, level_ids);
}

// Returns those of level_ids for which the query finds a row. The SQL must take the account as ?1
// and the level as ?2. One prepared statement is run once per ID, which suits a page of levels and
// needs no IN list of varying length.
QSet<qint64> SqliteStore::_levels_with_row(const char *sql, qint64 account_id, const QList<qint64> &level_ids)
{
    QSet<qint64> out;
    if (level_ids.isEmpty())
        return out;
    Connection c(*this);
    Stmt one(c.db(), sql);
    for (const qint64 id : level_ids) {
        // The previous turn has stepped the statement, and SQLite takes new values only after a
        // reset.
        one.reset();
        one.bind_int(1, account_id).bind_int(2, id);
        if (one.row())
            out.insert(id);
    }
    return out;
}

// --- levels

std::optional<qint64> SqliteStore::add_level(const LevelRecord &level, const QByteArray &package,
                                             const QByteArray &cover)
{
    // The files are written whole, and flushed, before the write goes to the
    // writer, under names of their own: the writer only renames them to the
    // level's ID, so one upload's disk work does not hold up the purchases
    // and check-ins that share its commit.
    const QString tag = QString::fromLatin1(QByteArray::number(QRandomGenerator::global()->generate64(), 16));
    // The new- prefix lets _remove_stale_temporaries() recognise the file if the process dies
    // before the rename. It lies in the same folder as its final name because a rename cannot
    // cross file systems.
    const QString new_package = _folder + u"/levels/"_s + NEW_FILE_PREFIX + tag + u".zip"_s;
    const QString new_cover = _folder + u"/covers/"_s + NEW_FILE_PREFIX + tag + u".img"_s;
    const SaveResult saved = SafeSave::write(new_package, package);
    if (!saved.ok) {
        qCWarning(lc_site_store).noquote() << "cannot store the package:" << saved.error;
        QFile::remove(new_package);
        return std::nullopt;
    }
    if (!cover.isEmpty()) {
        const SaveResult cover_saved = SafeSave::write(new_cover, cover);
        if (!cover_saved.ok) {
            qCWarning(lc_site_store).noquote() << "cannot store the cover:" << cover_saved.error;
            // The package was already written whole, so it has to go as well when the cover fails.
            QFile::remove(new_package);
            QFile::remove(new_cover);
            return std::nullopt;
        }
    }
    qint64 id = 0;
    bool stored = false;
    const bool committed = _write([&](SqliteDb &db) {
        Stmt s(&db, "INSERT INTO levels(author_id, title, description, version_tag, price, size, difficulty, "
                    "cover_type, created_at, verified) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        // The size stored is that of the package given here, not the one in the record, and the
        // cover type is left empty when there is no cover.
        s.bind_int(1, level.author_id)
            .bind_text(2, level.title)
            .bind_text(3, level.description)
            .bind_text(4, level.version_tag)
            .bind_int(5, level.price)
            .bind_int(6, package.size())
            .bind_real(7, level.difficulty)
            .bind_text(8, cover.isEmpty() ? QString() : level.cover_type)
            .bind_int(9, level.created_at)
            .bind_int(10, level.verified ? 1 : 0);
        if (!s.run())
            return false;
        // The insert trigger also writes to the search index, but SQLite puts this value back when
        // a trigger ends, so it is the level's ID.
        id = sqlite3_last_insert_rowid(db.db);
        // Renamed before the commit, and the folders flushed by the writer
        // before it: a level is listed only once its files are in place.
        const auto put = [](const QString &from, const QString &to) {
            // rename() replaces an existing target in one step, so a package left under this ID by
            // a failed commit is simply overwritten.
            return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        };
        if (!put(new_package, _package_path(id))) {
            qCWarning(lc_site_store) << "cannot put the package of level" << id << "in place";
            return false;
        }
        if (!cover.isEmpty() && !put(new_cover, _cover_path(id))) {
            // Back where it was: the ID goes back with the row, to the next
            // level, which must not find this one's package.
            put(_package_path(id), new_package);
            qCWarning(lc_site_store) << "cannot put the cover of level" << id << "in place";
            return false;
        }
        // Set only after both renames have worked; tells the writer to flush the folder before
        // COMMIT. The flags belong to the batch, so the cover flag is added to and never cleared
        // here.
        db.renamed_packages = true;
        db.renamed_covers = db.renamed_covers || !cover.isEmpty();
        stored = true;
        return true;
    });
    if (!committed || !stored) {
        // A failed commit leaves the files under an ID no row has; the next
        // level that gets the ID replaces them, and a later writer may have
        // done so already, so they are not removed here.
        QFile::remove(new_package);
        QFile::remove(new_cover);
        return std::nullopt;
    }
    return id;
}

std::optional<LevelRecord> SqliteStore::level(qint64 id)
{
    Connection c(*this);
    std::optional<LevelRecord> l = level_row(c.db(), id);
    // The stored count plus what waits in memory, so a download shows without waiting for the next
    // flush.
    if (l)
        l->downloads += _pending_downloads_of(id);
    return l;
}

// Gives one page and the total number of matches. The text goes into SQL only through bound
// values, and the choice of statement depends on the length of the query and on the order. Pending
// downloads are added to the page's numbers at the end and do not change its order.
LevelPage SqliteStore::list_levels(const QString &query, LevelOrder order, qint64 offset, int limit)
{
    // The popular order is the stored counts' order: bring them up to date.
    if (order == LevelOrder::hot) {
        bool pending = false;
        {
            std::lock_guard lock(_pending_mutex);
            pending = !_pending_downloads.isEmpty();
        }
        // Called before a connection is borrowed and without _pending_mutex, which
        // _flush_downloads() takes itself. It waits for the commit, so the reads below see the new
        // counts.
        if (pending)
            _flush_downloads();
    }
    LevelPage page;
    Connection c(*this);
    // Three ways to one answer: everything; a phrase of the trigram index
    // (three characters or more); or, for one or two characters, the levels
    // with an index term that starts with them. Each is its own statement
    // so each keeps its plan.
    enum { all, phrase, range } how = query.isEmpty() ? all : QStringView(query).toUcs4().size() >= 3 ? phrase : range;
    const QString pattern = how == phrase ? fts_phrase(query) : QString();
    const auto [from, to] = how == range ? term_range(query) : std::pair<QString, QString>();
#define LEVEL_FROM " FROM levels l JOIN accounts a ON a.id = l.author_id "
#define BY_PHRASE "WHERE l.id IN (SELECT rowid FROM levels_fts WHERE levels_fts MATCH ?1) "
#define BY_RANGE "WHERE l.id IN (SELECT doc FROM levels_fts_terms WHERE term >= ?4 AND term < ?5) "
#define NEWEST "ORDER BY l.id DESC LIMIT ?2 OFFSET ?3"
#define HOT "ORDER BY l.score DESC, l.downloads DESC, l.id DESC LIMIT ?2 OFFSET ?3"
    {
        // The range form counts distinct levels, since one level can hold many terms that start
        // with the query, in its title and in its author's name. Its range is bound as ?1 and ?2
        // here but as ?4 and ?5 in the page query, where ?2 and ?3 are the limit and offset.
        const char *sql = how == all      ? "SELECT COUNT(*) FROM levels"
                          : how == phrase ? "SELECT COUNT(*) FROM levels_fts WHERE levels_fts MATCH ?1"
                                          : "SELECT COUNT(DISTINCT doc) FROM levels_fts_terms "
                                            "WHERE term >= ?1 AND term < ?2";
        Stmt count(c.db(), sql);
        if (how == phrase)
            count.bind_text(1, pattern);
        else if (how == range)
            count.bind_text(1, from).bind_text(2, to);
        if (count.row())
            page.total = count.int64(0);
    }
    const bool hot = order == LevelOrder::hot;
    // Six fixed texts, so the connection caches at most six statements for this. Every order ends
    // with the ID, which makes it total: equal levels cannot swap places between two pages.
    const char *sql = how == all      ? (hot ? "SELECT " LEVEL_COLUMNS LEVEL_FROM HOT : "SELECT " LEVEL_COLUMNS LEVEL_FROM NEWEST)
                      : how == phrase ? (hot ? "SELECT " LEVEL_COLUMNS LEVEL_FROM BY_PHRASE HOT
                                             : "SELECT " LEVEL_COLUMNS LEVEL_FROM BY_PHRASE NEWEST)
                                      : (hot ? "SELECT " LEVEL_COLUMNS LEVEL_FROM BY_RANGE HOT
                                             : "SELECT " LEVEL_COLUMNS LEVEL_FROM BY_RANGE NEWEST);
#undef LEVEL_FROM
#undef BY_PHRASE
#undef BY_RANGE
#undef NEWEST
#undef HOT
    Stmt s(c.db(), sql);
    s.bind_int(2, limit).bind_int(3, offset);
    if (how == phrase)
        s.bind_text(1, pattern);
    else if (how == range)
        s.bind_text(4, from).bind_text(5, to);
    while (s.row())
        page.levels.append(level_from(s));
    std::lock_guard lock(_pending_mutex);
    for (LevelRecord &l : page.levels)
        l.downloads += _pending_downloads.value(l.id, 0);
    return page;
}

// Adds to a counter in memory and writes the gathered counts at most about once a second. Of 40
// downloads within one second, at most one causes a write. There is no timer: what is left waits
// for a later download, a listing by popularity or the destructor.
bool SqliteStore::count_download(qint64 level_id)
{
    bool due = false;
    {
        std::lock_guard lock(_pending_mutex);
        ++_pending_downloads[level_id];
        // The time is moved forward under the same lock, so of several threads that arrive
        // together only one finds the flush due.
        due = std::chrono::steady_clock::now() - _last_flush >= std::chrono::seconds(1);
        if (due)
            _last_flush = std::chrono::steady_clock::now();
    }
    if (due)
        _flush_downloads();
    return true;
}

void SqliteStore::_flush_downloads()
{
    QHash<qint64, qint64> counts;
    {
        std::lock_guard lock(_pending_mutex);
        // Takes the whole table and leaves an empty one, so downloads counted during the write
        // gather separately and are not written twice.
        counts.swap(_pending_downloads);
        _last_flush = std::chrono::steady_clock::now();
    }
    if (counts.isEmpty())
        return;
    bool stored = false;
    const bool committed = _write(
        [&](SqliteDb &db) {
            stored = true;
            // One failing update ends the loop and undoes the whole write, which allows all counts
            // to be put back below without counting any twice.
            for (auto it = counts.cbegin(); it != counts.cend() && stored; ++it) {
                Stmt s(&db, "UPDATE levels SET downloads = downloads + ?1 WHERE id = ?2");
                s.bind_int(1, it.value()).bind_int(2, it.key());
                stored = s.run();
            }
            return stored;
        },
        true);
    if (!committed || !stored) {
        // Kept for the next attempt rather than lost.
        std::lock_guard lock(_pending_mutex);
        // Added and not assigned, because new downloads may have come in meanwhile: 5 put back
        // onto 2 new ones makes 7.
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            _pending_downloads[it.key()] += it.value();
    }
}

qint64 SqliteStore::_pending_downloads_of(qint64 id)
{
    std::lock_guard lock(_pending_mutex);
    return _pending_downloads.value(id, 0);
}

UploadTotals SqliteStore::uploads_since(qint64 author_id, qint64 since)
{
    UploadTotals out;
    Connection c(*this);
    // The limit is inclusive. SUM over no rows is NULL, hence the COALESCE. The levels_author
    // index covers both conditions.
    Stmt s(c.db(), "SELECT COUNT(*), COALESCE(SUM(size), 0) FROM levels WHERE author_id = ?1 AND created_at >= ?2");
    s.bind_int(1, author_id).bind_int(2, since);
    if (s.row()) {
        out.count = s.int64(0);
        out.bytes = s.int64(1);
    }
    return out;
}

QString SqliteStore::package_file(qint64 level_id)
{
    const QString path = _package_path(level_id);
    // An empty string means there is no such file; the database is not asked, so this says nothing
    // about whether the level has a row.
    return QFileInfo(path).isFile() ? path : QString();
}

QString SqliteStore::cover_file(qint64 level_id)
{
    const QString path = _cover_path(level_id);
    return QFileInfo(path).isFile() ? path : QString();
}

// --- collections

namespace {

// The table must have the alias c in the query. The number of levels is counted anew for each row,
// so no stored count can drift from the contents.
#define COLLECTION_COLUMNS \
    "c.id, c.owner_id, c.title, c.description, c.created_at, " \
    "(SELECT COUNT(*) FROM collection_levels cl WHERE cl.collection_id = c.id)"

/// A collection read from the row's columns as COLLECTION_COLUMNS names them.
CollectionRecord collection_from(Stmt &s)
{
    CollectionRecord r;
    r.id = s.int64(0);
    r.owner_id = s.int64(1);
    r.title = s.text(2);
    r.description = s.text(3);
    r.created_at = s.int64(4);
    r.level_count = s.int64(5);
    return r;
}

} // namespace

QList<CollectionRecord> SqliteStore::collections_of(qint64 owner_id)
{
    QList<CollectionRecord> out;
    Connection c(*this);
    Stmt s(c.db(), "SELECT " COLLECTION_COLUMNS " FROM collections c WHERE c.owner_id = ?1 ORDER BY c.id");
    s.bind_int(1, owner_id);
    while (s.row())
        out.append(collection_from(s));
    return out;
}

std::optional<CollectionRecord> SqliteStore::collection(qint64 collection_id)
{
    Connection c(*this);
    Stmt s(c.db(), "SELECT " COLLECTION_COLUMNS " FROM collections c WHERE c.id = ?1");
    s.bind_int(1, collection_id);
    if (!s.row())
        return std::nullopt;
    return collection_from(s);
}

QList<LevelRecord> SqliteStore::collection_levels(qint64 collection_id, int limit)
{
    QList<LevelRecord> out;
    Connection c(*this);
    // Sorted by level ID, not by when a level was added to the collection, which the table does
    // not record.
    Stmt s(c.db(), "SELECT " LEVEL_COLUMNS " FROM collection_levels cl JOIN levels l ON l.id = cl.level_id "
                   "JOIN accounts a ON a.id = l.author_id WHERE cl.collection_id = ?1 ORDER BY l.id LIMIT ?2");
    s.bind_int(1, collection_id).bind_int(2, limit);
    while (s.row())
        out.append(level_from(s));
    std::lock_guard lock(_pending_mutex);
    for (LevelRecord &l : out)
        l.downloads += _pending_downloads.value(l.id, 0);
    return out;
}

// --- notices

std::optional<qint64> SqliteStore::add_notice(const NoticeRecord &notice)
{
    qint64 id = 0;
    const bool committed = _write([&](SqliteDb &db) {
        Stmt s(&db, "INSERT INTO notices(title, body, author, pinned, created_at) VALUES(?1, ?2, ?3, ?4, ?5)");
        s.bind_text(1, notice.title)
            .bind_text(2, notice.body)
            .bind_text(3, notice.author)
            .bind_int(4, notice.pinned ? 1 : 0)
            .bind_int(5, notice.created_at);
        if (!s.run())
            return false;
        id = sqlite3_last_insert_rowid(db.db);
        return true;
    });
    // The ID is set just before the body succeeds, so 0 marks a body that failed although its
    // batch was committed.
    if (!committed || id == 0)
        return std::nullopt;
    return id;
}

QList<NoticeRecord> SqliteStore::notices(int limit)
{
    QList<NoticeRecord> out;
    Connection c(*this);
    // Pinned notices come first, then the newest; the ID settles notices made at the same time.
    Stmt s(c.db(), "SELECT id, title, body, author, pinned, created_at FROM notices "
                   "ORDER BY pinned DESC, created_at DESC, id DESC LIMIT ?1");
    s.bind_int(1, limit);
    while (s.row()) {
        NoticeRecord n;
        n.id = s.int64(0);
        n.title = s.text(1);
        n.body = s.text(2);
        n.author = s.text(3);
        n.pinned = s.int64(4) != 0;
        n.created_at = s.int64(5);
        out.append(n);
    }
    return out;
}

// --- the site

SiteStats SqliteStore::stats()
{
    SiteStats out;
    Connection c(*this);
    // Three counts in one statement, so all of them come from the same snapshot. A failed read
    // leaves the record as it was constructed.
    Stmt s(c.db(), "SELECT (SELECT COUNT(*) FROM accounts), (SELECT COUNT(*) FROM levels), "
                   "(SELECT COUNT(*) FROM notices)");
    if (s.row()) {
        out.accounts = s.int64(0);
        out.levels = s.int64(1);
        out.notices = s.int64(2);
    }
    return out;
}

std::optional<QString> SqliteStore::meta(const QString &key)
{
    Connection c(*this);
    Stmt s(c.db(), "SELECT value FROM meta WHERE key = ?1");
    s.bind_text(1, key);
    // A missing key gives nullopt, which is not the same as a key stored with an empty value.
    if (!s.row())
        return std::nullopt;
    return s.text(0);
}

bool SqliteStore::set_meta(const QString &key, const QString &value)
{
    bool stored = false;
    const bool committed = _write([&](SqliteDb &db) {
        // Inserts or overwrites, so callers need not know whether the key exists.
        Stmt s(&db, "INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
        s.bind_text(1, key).bind_text(2, value);
        stored = s.run();
        return stored;
    });
    return committed && stored;
}

// --- plays, clears and likes
//
// Each account counts once per level: a row per account and level holds its
// best run and whether it liked the level, and the level's counts change
// only when such a row is made or changes state, in the same transaction.

bool SqliteStore::_migrate_runs(SqliteDb &db)
{
    // Runs inside the transaction of _migrate(), which rolls back and refuses when this returns
    // false. The score column must exist before the script below, whose first index uses it. That
    // index has the same columns in the same order as the popular listing, so SQLite can read the
    // page from it without sorting.
    bool has_score = false;
    {
        Stmt s(&db, "SELECT 1 FROM pragma_table_info('levels') WHERE name = 'score'");
        has_score = s.row();
    }
    if (!has_score && !exec(db.db, "ALTER TABLE levels ADD COLUMN score INTEGER NOT NULL DEFAULT 0"))
        return false;
    return exec(db.db, R"sql(
CREATE INDEX IF NOT EXISTS levels_score ON levels(score DESC, downloads DESC, id DESC);
CREATE TABLE IF NOT EXISTS level_downloads(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  level_id INTEGER NOT NULL REFERENCES levels(id),
  created_at INTEGER NOT NULL,
  PRIMARY KEY(account_id, level_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS level_runs(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  level_id INTEGER NOT NULL REFERENCES levels(id),
  best INTEGER NOT NULL CHECK(best BETWEEN 0 AND 100),
  best_at INTEGER NOT NULL,
  runs INTEGER NOT NULL,
  PRIMARY KEY(account_id, level_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS level_runs_best ON level_runs(level_id, best DESC, best_at);
CREATE TABLE IF NOT EXISTS level_likes(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  level_id INTEGER NOT NULL REFERENCES levels(id),
  PRIMARY KEY(account_id, level_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS level_counts(
  level_id INTEGER PRIMARY KEY REFERENCES levels(id),
  plays INTEGER NOT NULL DEFAULT 0,
  clears INTEGER NOT NULL DEFAULT 0,
  likes INTEGER NOT NULL DEFAULT 0);
)sql");
}

namespace {

// Adds to a level's counts and its score in one go (inside a write).
bool add_counts(SqliteDb &db, qint64 level_id, int plays, int clears, int likes)
{
    // Makes the zero row on first need, so a level nobody has played or liked has none. An unknown
    // level fails here on the foreign key.
    Stmt make(&db, "INSERT OR IGNORE INTO level_counts(level_id) VALUES(?1)");
    make.bind_int(1, level_id);
    if (!make.run())
        return false;
    Stmt counts(&db, "UPDATE level_counts SET plays = plays + ?2, clears = clears + ?3, likes = likes + ?4 "
                     "WHERE level_id = ?1");
    counts.bind_int(1, level_id).bind_int(2, plays).bind_int(3, clears).bind_int(4, likes);
    if (!counts.run())
        return false;
    Stmt score(&db, "UPDATE levels SET score = score + ?2 WHERE id = ?1");
    // A level's score is its plays plus LIKE_WEIGHT for each like; clears do not count. Only
    // differences are added, so taking a like back passes likes = -1 and removes exactly what it
    // had brought. Changing LIKE_WEIGHT would leave the scores already stored on the old weight.
    score.bind_int(1, level_id).bind_int(2, plays + LIKE_WEIGHT * likes);
    return score.run();
}

} // namespace

bool SqliteStore::note_download(qint64 account_id, qint64 level_id, qint64 now)
{
    return _write([&](SqliteDb &db) {
        // Keeps the first download's time when the account takes the level again. This row is what
        // report_run() asks for before it accepts a run.
        Stmt s(&db, "INSERT OR IGNORE INTO level_downloads(account_id, level_id, created_at) VALUES(?1, ?2, ?3)");
        s.bind_int(1, account_id).bind_int(2, level_id).bind_int(3, now);
        return s.run();
    });
}

// Records one run with progress from 0 to 100 and keeps the best. Runs of 40, 100 and 60 by one
// account leave best = 100 and runs = 3, and add one play and one clear to the level. *best is
// written only when the result is ok.
StoreStatus SqliteStore::report_run(qint64 account_id, qint64 level_id, int progress, qint64 now, int *best)
{
    if (progress < 0 || progress > 100)
        return StoreStatus::failed;
    StoreStatus status = StoreStatus::failed;
    int kept = 0;
    const bool committed = _write([&](SqliteDb &db) {
        {
            // Only an account that has downloaded the level may report a run on it.
            Stmt taken(&db, "SELECT 1 FROM level_downloads WHERE account_id = ?1 AND level_id = ?2");
            taken.bind_int(1, account_id).bind_int(2, level_id);
            if (!taken.row()) {
                status = StoreStatus::forbidden;
                return false;
            }
        }
        // Means no earlier run. 0 cannot serve for that, since it is a valid best.
        int before = -1;
        {
            Stmt old(&db, "SELECT best FROM level_runs WHERE account_id = ?1 AND level_id = ?2");
            old.bind_int(1, account_id).bind_int(2, level_id);
            if (old.row())
                before = int(old.int64(0));
        }
        if (before < 0) {
            Stmt first(&db, "INSERT INTO level_runs(account_id, level_id, best, best_at, runs) VALUES(?1, ?2, ?3, ?4, 1)");
            first.bind_int(1, account_id).bind_int(2, level_id).bind_int(3, progress).bind_int(4, now);
            // The first run is the one that counts as a play, and as a clear as well if it reached
            // 100.
            if (!first.run() || !add_counts(db, level_id, 1, progress == 100 ? 1 : 0, 0))
                return false;
            kept = progress;
        } else {
            kept = std::max(before, progress);
            // The right-hand sides see the old row, so best_at moves only when the best really
            // improves. An equal result keeps the earlier time, which ranks higher in best_runs().
            Stmt again(&db, "UPDATE level_runs SET runs = runs + 1, best = ?3, "
                            "best_at = CASE WHEN ?3 > best THEN ?4 ELSE best_at END "
                            "WHERE account_id = ?1 AND level_id = ?2");
            again.bind_int(1, account_id).bind_int(2, level_id).bind_int(3, kept).bind_int(4, now);
            if (!again.run())
                return false;
            // Only the step from below 100 to 100 counts, so clearing a level again does not add a
            // second clear.
            if (before < 100 && kept == 100 && !add_counts(db, level_id, 0, 1, 0))
                return false;
        }
        status = StoreStatus::ok;
        return true;
    });
    if (committed && status == StoreStatus::ok && best)
        *best = kept;
    // Forbidden stands even if the batch failed to commit, as there was nothing to store. Any
    // other status holds only with the commit.
    return committed || status == StoreStatus::forbidden ? status : StoreStatus::failed;
}

// Brings the like to the wanted state. When it was there already the result is conflict, the
// counts stay as they are, and the present number of likes is still reported.
StoreStatus SqliteStore::set_like(qint64 account_id, qint64 level_id, bool like, qint64 *likes)
{
    StoreStatus status = StoreStatus::failed;
    const bool committed = _write([&](SqliteDb &db) {
        {
            Stmt lv(&db, "SELECT 1 FROM levels WHERE id = ?1");
            lv.bind_int(1, level_id);
            if (!lv.row()) {
                status = StoreStatus::not_found;
                return false;
            }
        }
        Stmt change(&db, like ? "INSERT OR IGNORE INTO level_likes(account_id, level_id) VALUES(?1, ?2)"
                              : "DELETE FROM level_likes WHERE account_id = ?1 AND level_id = ?2");
        change.bind_int(1, account_id).bind_int(2, level_id);
        if (!change.run())
            return false;
        // Has to be read before another statement changes anything. It is 0 when the like already
        // existed or there was none to remove, and then add_counts() must not run, or the totals
        // would drift from the rows.
        const bool changed = sqlite3_changes(db.db) == 1;
        if (changed && !add_counts(db, level_id, 0, 0, like ? 1 : -1))
            return false;
        Stmt count(&db, "SELECT likes FROM level_counts WHERE level_id = ?1");
        count.bind_int(1, level_id);
        // No row in level_counts means nobody has played or liked the level, so 0 is the true
        // count.
        if (likes)
            *likes = count.row() ? count.int64(0) : 0;
        status = changed ? StoreStatus::ok : StoreStatus::conflict;
        return true;
    });
    return committed || status == StoreStatus::not_found ? status : StoreStatus::failed;
}

QHash<qint64, LevelCounts> SqliteStore::counts_of(const QList<qint64> &level_ids)
{
    QHash<qint64, LevelCounts> out;
    if (level_ids.isEmpty())
        return out;
    Connection c(*this);
    // Levels without a row are missing from the result, so callers should look them up with zero
    // counts as the default.
    Stmt one(c.db(), "SELECT plays, clears, likes FROM level_counts WHERE level_id = ?1");
    for (const qint64 id : level_ids) {
        one.reset();
        one.bind_int(1, id);
        if (one.row())
            out.insert(id, LevelCounts{one.int64(0), one.int64(1), one.int64(2)});
    }
    return out;
}

QSet<qint64> SqliteStore::liked_levels(qint64 account_id, const QList<qint64> &level_ids)
{
    return _levels_with_row("SELECT 1 FROM level_likes WHERE account_id = ?1 AND level_id = ?2", account_id,
                            level_ids);
}

QList<BestRun> SqliteStore::best_runs(qint64 level_id, int limit)
{
    QList<BestRun> out;
    Connection c(*this);
    // The best run comes first; among equals the one reached earlier, and then the lower account
    // ID, so the order is always the same.
    Stmt s(c.db(), "SELECT a.name, r.best, r.best_at FROM level_runs r JOIN accounts a ON a.id = r.account_id "
                   "WHERE r.level_id = ?1 ORDER BY r.best DESC, r.best_at, r.account_id LIMIT ?2");
    // SQLite takes a negative LIMIT as no limit at all, which the lower bound of 0 prevents.
    s.bind_int(1, level_id).bind_int(2, std::clamp(limit, 0, 100));
    while (s.row())
        out.append(BestRun{s.text(0), int(s.int64(1)), s.int64(2)});
    return out;
}
