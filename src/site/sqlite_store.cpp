#include "sqlite_store.h"

#include "format/safe_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

Q_LOGGING_CATEGORY(lc_site_store, "nimbrel.site.store")

using namespace Qt::StringLiterals;

namespace {

constexpr int BUSY_TIMEOUT_MS = 10000;
constexpr int MAX_SESSIONS_PER_ACCOUNT = 20;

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
CREATE TABLE IF NOT EXISTS notices(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  author TEXT NOT NULL,
  pinned INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
)sql";

/// One prepared statement; values are only ever bound, never spliced in.
class Stmt
{
public:
    Stmt(sqlite3 *db, const char *sql)
    {
        if (db && sqlite3_prepare_v2(db, sql, -1, &_st, nullptr) != SQLITE_OK) {
            qCWarning(lc_site_store) << "prepare failed:" << sqlite3_errmsg(db);
            _st = nullptr;
        }
    }
    ~Stmt() { sqlite3_finalize(_st); }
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
    bool run() { return step() == SQLITE_DONE; }
    /// Ready to run again with new values.
    void reset()
    {
        if (_st) {
            sqlite3_reset(_st);
            sqlite3_clear_bindings(_st);
        }
    }
    bool row() { return step() == SQLITE_ROW; }

    qint64 int64(int c) const { return sqlite3_column_int64(_st, c); }
    double real(int c) const { return sqlite3_column_double(_st, c); }
    QByteArray bytes(int c) const
    {
        const void *p = sqlite3_column_blob(_st, c);
        const int n = sqlite3_column_bytes(_st, c);
        return p ? QByteArray(static_cast<const char *>(p), n) : QByteArray();
    }
    QString text(int c) const { return QString::fromUtf8(bytes(c)); }

private:
    sqlite3_stmt *_st = nullptr;
};

/// A write transaction: BEGIN IMMEDIATE takes the write lock at once, so two
/// writers never both read and then fail to upgrade; rolled back unless
/// committed.
class WriteTxn
{
public:
    explicit WriteTxn(sqlite3 *db) : _db(db)
    {
        _open = db && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (db && !_open)
            qCWarning(lc_site_store) << "begin failed:" << sqlite3_errmsg(db);
    }
    ~WriteTxn()
    {
        if (_open)
            sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTxn(const WriteTxn &) = delete;
    WriteTxn &operator=(const WriteTxn &) = delete;

    bool ok() const { return _open; }
    bool commit()
    {
        if (!_open)
            return false;
        if (sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            qCWarning(lc_site_store) << "commit failed:" << sqlite3_errmsg(_db);
            return false;
        }
        _open = false;
        return true;
    }

private:
    sqlite3 *_db;
    bool _open = false;
};

/// For the two writes whose loss in a power cut costs nothing that matters
/// (a new session: sign in again; a download count): committed without
/// waiting for the disk. WAL keeps the database whole either way, and the
/// next fully synced commit takes them to the disk too. Everything else
/// (accounts, points, purchases, levels, revoked sessions) waits for fsync.
class RelaxedSync
{
public:
    explicit RelaxedSync(sqlite3 *db) : _db(db)
    {
        if (_db)
            sqlite3_exec(_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    ~RelaxedSync()
    {
        if (_db)
            sqlite3_exec(_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    RelaxedSync(const RelaxedSync &) = delete;
    RelaxedSync &operator=(const RelaxedSync &) = delete;

private:
    sqlite3 *_db;
};

const char *const ACCOUNT_COLUMNS =
    "id, name, email, password_hash, points, streak, total_days, last_checkin_day, created_at";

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
    return a;
}

#define LEVEL_COLUMNS                                                                                   \
    "l.id, l.author_id, a.name, l.title, l.description, l.version_tag, l.price, l.size, l.downloads, " \
    "l.difficulty, l.cover_type, l.created_at"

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
    return l;
}

/// The query as a LIKE pattern that matches it as plain text anywhere.
QString contains_pattern(const QString &query)
{
    QString escaped;
    escaped.reserve(query.size() + 8);
    for (const QChar c : query) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

} // namespace

/// A pooled connection borrowed for one operation.
class SqliteStore::Connection
{
public:
    explicit Connection(SqliteStore &store) : _store(store), _db(store._acquire()) {}
    ~Connection()
    {
        if (_db)
            _store._release(_db);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    sqlite3 *db() const { return _db; }

private:
    SqliteStore &_store;
    sqlite3 *_db;
};

SqliteStore::~SqliteStore()
{
    if (!_db_path.isEmpty())
        _flush_downloads(true);
    std::lock_guard lock(_pool_mutex);
    for (sqlite3 *db : _idle)
        sqlite3_close(db);
    _idle.clear();
}

bool SqliteStore::open(const QString &folder, QString *error)
{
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

    QString why;
    sqlite3 *db = _open_connection(&why);
    if (!db) {
        if (error)
            *error = why;
        return false;
    }
    char *message = nullptr;
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &message) != SQLITE_OK
        || sqlite3_exec(db, SCHEMA, nullptr, nullptr, &message) != SQLITE_OK) {
        if (error)
            *error = u"cannot set up the database: "_s + QString::fromUtf8(message ? message : "?");
        sqlite3_free(message);
        sqlite3_close(db);
        return false;
    }
    _release(db);
    return true;
}

sqlite3 *SqliteStore::_open_connection(QString *error)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(_db_path);
    const int rc = sqlite3_open_v2(path.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = u"cannot open "_s + _db_path + u": "_s + QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    // A small page cache each: the pool may hold one connection per worker.
    sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; PRAGMA cache_size=-1024", nullptr, nullptr,
                 nullptr);
    return db;
}

sqlite3 *SqliteStore::_acquire()
{
    {
        std::lock_guard lock(_pool_mutex);
        if (!_idle.empty()) {
            sqlite3 *db = _idle.back();
            _idle.pop_back();
            return db;
        }
    }
    QString error;
    sqlite3 *db = _open_connection(&error);
    if (!db)
        qCWarning(lc_site_store).noquote() << error;
    return db;
}

void SqliteStore::_release(sqlite3 *db)
{
    std::lock_guard lock(_pool_mutex);
    _idle.push_back(db);
}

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
    Connection c(*this);
    std::lock_guard writing(_write_mutex);
    WriteTxn txn(c.db());
    if (!txn.ok())
        return StoreStatus::failed;
    {
        Stmt taken(c.db(), "SELECT 1 FROM accounts WHERE name = ?1");
        taken.bind_text(1, account.name);
        if (taken.row())
            return StoreStatus::conflict;
    }
    Stmt s(c.db(), "INSERT INTO accounts(name, email, password_hash, points, created_at) "
                   "VALUES(?1, ?2, ?3, ?4, ?5)");
    s.bind_text(1, account.name)
        .bind_text(2, account.email)
        .bind_text_bytes(3, account.password_hash)
        .bind_int(4, account.points)
        .bind_int(5, account.created_at);
    if (!s.run())
        return StoreStatus::failed;
    const qint64 new_id = sqlite3_last_insert_rowid(c.db());
    if (!txn.commit())
        return StoreStatus::failed;
    if (id)
        *id = new_id;
    return StoreStatus::ok;
}

std::optional<AccountRecord> SqliteStore::account_by_name(const QString &name)
{
    Connection c(*this);
    Stmt s(c.db(), (QByteArray("SELECT ") + ACCOUNT_COLUMNS + " FROM accounts WHERE name = ?1").constData());
    s.bind_text(1, name);
    if (!s.row())
        return std::nullopt;
    return account_from(s);
}

std::optional<AccountRecord> SqliteStore::account_by_id(qint64 id)
{
    Connection c(*this);
    Stmt s(c.db(), (QByteArray("SELECT ") + ACCOUNT_COLUMNS + " FROM accounts WHERE id = ?1").constData());
    s.bind_int(1, id);
    if (!s.row())
        return std::nullopt;
    return account_from(s);
}

bool SqliteStore::add_session(qint64 account_id, const QByteArray &token_hash, qint64 expires_at)
{
    Connection c(*this);
    std::lock_guard writing(_write_mutex);
    RelaxedSync relaxed(c.db());
    WriteTxn txn(c.db());
    Stmt s(c.db(), "INSERT INTO sessions(token_hash, account_id, expires_at) VALUES(?1, ?2, ?3)");
    s.bind_blob(1, token_hash).bind_int(2, account_id).bind_int(3, expires_at);
    // Signing in again and again must not grow the table without end: an
    // account keeps its newest sessions only.
    Stmt trim(c.db(), "DELETE FROM sessions WHERE account_id = ?1 AND token_hash NOT IN "
                      "(SELECT token_hash FROM sessions WHERE account_id = ?1 ORDER BY expires_at DESC, rowid DESC LIMIT ?2)");
    trim.bind_int(1, account_id).bind_int(2, MAX_SESSIONS_PER_ACCOUNT);
    return txn.ok() && s.run() && trim.run() && txn.commit();
}

std::optional<AccountRecord> SqliteStore::account_by_session(const QByteArray &token_hash, qint64 now)
{
    Connection c(*this);
    Stmt s(c.db(), "SELECT a.id, a.name, a.email, a.password_hash, a.points, a.streak, a.total_days, "
                   "a.last_checkin_day, a.created_at FROM sessions s JOIN accounts a ON a.id = s.account_id "
                   "WHERE s.token_hash = ?1 AND s.expires_at > ?2");
    s.bind_blob(1, token_hash).bind_int(2, now);
    if (!s.row())
        return std::nullopt;
    return account_from(s);
}

bool SqliteStore::remove_session(const QByteArray &token_hash)
{
    Connection c(*this);
    std::lock_guard writing(_write_mutex);
    Stmt s(c.db(), "DELETE FROM sessions WHERE token_hash = ?1");
    s.bind_blob(1, token_hash);
    return s.run();
}

bool SqliteStore::set_email(qint64 account_id, const QString &email)
{
    Connection c(*this);
    std::lock_guard writing(_write_mutex);
    Stmt s(c.db(), "UPDATE accounts SET email = ?1 WHERE id = ?2");
    s.bind_text(1, email).bind_int(2, account_id);
    return s.run() && sqlite3_changes(c.db()) == 1;
}

// --- points

CheckinOutcome SqliteStore::check_in(qint64 account_id, qint64 day,
                                     const std::function<int(int streak)> &reward_for_streak)
{
    CheckinOutcome out;
    Connection c(*this);
    std::lock_guard writing(_write_mutex);
    WriteTxn txn(c.db());
    if (!txn.ok())
        return out;
    Stmt read(c.db(), "SELECT points, streak, total_days, last_checkin_day FROM accounts WHERE id = ?1");
    read.bind_int(1, account_id);
    if (!read.row()) {
        out.status = StoreStatus::not_found;
        return out;
    }
    const qint64 points = read.int64(0);
    const int streak = int(read.int64(1));
    const int total = int(read.int64(2));
    const qint64 last = read.int64(3);
    out.points = points;
    out.streak = streak;
    out.total_days = total;
    if (last == day) {
        out.status = StoreStatus::conflict;
        return out;
    }
    out.streak = last == day - 1 ? streak + 1 : 1;
    out.total_days = total + 1;
    out.reward = reward_for_streak(out.streak);
    out.points = points + out.reward;
    Stmt write(c.db(), "UPDATE accounts SET points = ?1, streak = ?2, total_days = ?3, last_checkin_day = ?4 "
                       "WHERE id = ?5");
    write.bind_int(1, out.points).bind_int(2, out.streak).bind_int(3, out.total_days).bind_int(4, day).bind_int(
        5, account_id);
    if (!write.run() || !txn.commit())
        return CheckinOutcome{};
    out.status = StoreStatus::ok;
    return out;
}

PurchaseOutcome SqliteStore::buy_level(qint64 buyer_id, qint64 level_id, qint64 now)
{
    PurchaseOutcome out;
    Connection c(*this);
    std::lock_guard writing(_write_mutex);
    WriteTxn txn(c.db());
    if (!txn.ok())
        return out;
    Stmt lv(c.db(), "SELECT price, author_id FROM levels WHERE id = ?1");
    lv.bind_int(1, level_id);
    if (!lv.row()) {
        out.status = StoreStatus::not_found;
        return out;
    }
    const qint64 price = lv.int64(0);
    const qint64 author = lv.int64(1);
    Stmt buyer(c.db(), "SELECT points FROM accounts WHERE id = ?1");
    buyer.bind_int(1, buyer_id);
    if (!buyer.row()) {
        out.status = StoreStatus::not_found;
        return out;
    }
    out.points = buyer.int64(0);
    if (price <= 0 || author == buyer_id) {
        out.status = StoreStatus::ok;
        return out;
    }
    Stmt had(c.db(), "SELECT 1 FROM purchases WHERE account_id = ?1 AND level_id = ?2");
    had.bind_int(1, buyer_id).bind_int(2, level_id);
    if (had.row()) {
        out.status = StoreStatus::ok;
        return out;
    }
    if (out.points < price) {
        out.status = StoreStatus::insufficient;
        return out;
    }
    Stmt take(c.db(), "UPDATE accounts SET points = points - ?1 WHERE id = ?2");
    take.bind_int(1, price).bind_int(2, buyer_id);
    Stmt give(c.db(), "UPDATE accounts SET points = points + ?1 WHERE id = ?2");
    give.bind_int(1, price).bind_int(2, author);
    Stmt record(c.db(), "INSERT INTO purchases(account_id, level_id, price, created_at) VALUES(?1, ?2, ?3, ?4)");
    record.bind_int(1, buyer_id).bind_int(2, level_id).bind_int(3, price).bind_int(4, now);
    if (!take.run() || !give.run() || !record.run() || !txn.commit())
        return PurchaseOutcome{};
    out.status = StoreStatus::ok;
    out.charged = true;
    out.points -= price;
    return out;
}

QSet<qint64> SqliteStore::bought_levels(qint64 account_id, const QList<qint64> &level_ids)
{
    QSet<qint64> out;
    if (level_ids.isEmpty())
        return out;
    Connection c(*this);
    Stmt one(c.db(), "SELECT 1 FROM purchases WHERE account_id = ?1 AND level_id = ?2");
    for (const qint64 id : level_ids) {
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
    Connection c(*this);
    std::lock_guard writing(_write_mutex);
    WriteTxn txn(c.db());
    if (!txn.ok())
        return std::nullopt;
    Stmt s(c.db(), "INSERT INTO levels(author_id, title, description, version_tag, price, size, difficulty, "
                   "cover_type, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    s.bind_int(1, level.author_id)
        .bind_text(2, level.title)
        .bind_text(3, level.description)
        .bind_text(4, level.version_tag)
        .bind_int(5, level.price)
        .bind_int(6, package.size())
        .bind_real(7, level.difficulty)
        .bind_text(8, cover.isEmpty() ? QString() : level.cover_type)
        .bind_int(9, level.created_at);
    if (!s.run())
        return std::nullopt;
    const qint64 id = sqlite3_last_insert_rowid(c.db());
    // The files first, the row last: a level is listed only once its
    // package is on disk whole.
    const SaveResult saved = SafeSave::write(_package_path(id), package);
    if (!saved.ok) {
        qCWarning(lc_site_store).noquote() << "cannot store the package:" << saved.error;
        return std::nullopt;
    }
    if (!cover.isEmpty()) {
        const SaveResult cover_saved = SafeSave::write(_cover_path(id), cover);
        if (!cover_saved.ok) {
            qCWarning(lc_site_store).noquote() << "cannot store the cover:" << cover_saved.error;
            QFile::remove(_package_path(id));
            return std::nullopt;
        }
    }
    if (!txn.commit()) {
        QFile::remove(_package_path(id));
        QFile::remove(_cover_path(id));
        return std::nullopt;
    }
    return id;
}

std::optional<LevelRecord> SqliteStore::level(qint64 id)
{
    Connection c(*this);
    Stmt s(c.db(), "SELECT " LEVEL_COLUMNS " FROM levels l JOIN accounts a ON a.id = l.author_id WHERE l.id = ?1");
    s.bind_int(1, id);
    if (!s.row())
        return std::nullopt;
    LevelRecord l = level_from(s);
    l.downloads += _pending_downloads_of(id);
    return l;
}

LevelPage SqliteStore::list_levels(const QString &query, LevelOrder order, qint64 offset, int limit)
{
    // The popular order is the stored counts' order: bring them up to date,
    // unless another write is under way (then the order may lag the counts
    // by a moment; a listing never waits for writers).
    if (order == LevelOrder::hot) {
        bool pending = false;
        {
            std::lock_guard lock(_pending_mutex);
            pending = !_pending_downloads.isEmpty();
        }
        if (pending)
            _flush_downloads(false);
    }
    LevelPage page;
    Connection c(*this);
    const QString pattern = contains_pattern(query);
    const bool all = query.isEmpty();
    {
        Stmt count(c.db(), "SELECT COUNT(*) FROM levels l JOIN accounts a ON a.id = l.author_id "
                           "WHERE ?1 OR l.title LIKE ?2 ESCAPE '\\' OR a.name LIKE ?2 ESCAPE '\\'");
        count.bind_int(1, all ? 1 : 0).bind_text(2, pattern);
        if (count.row())
            page.total = count.int64(0);
    }
    static const char *const NEWEST =
        "SELECT " LEVEL_COLUMNS " FROM levels l JOIN accounts a ON a.id = l.author_id "
        "WHERE ?1 OR l.title LIKE ?2 ESCAPE '\\' OR a.name LIKE ?2 ESCAPE '\\' "
        "ORDER BY l.id DESC LIMIT ?3 OFFSET ?4";
    static const char *const HOT =
        "SELECT " LEVEL_COLUMNS " FROM levels l JOIN accounts a ON a.id = l.author_id "
        "WHERE ?1 OR l.title LIKE ?2 ESCAPE '\\' OR a.name LIKE ?2 ESCAPE '\\' "
        "ORDER BY l.downloads DESC, l.id DESC LIMIT ?3 OFFSET ?4";
    Stmt s(c.db(), order == LevelOrder::hot ? HOT : NEWEST);
    s.bind_int(1, all ? 1 : 0).bind_text(2, pattern).bind_int(3, limit).bind_int(4, offset);
    while (s.row())
        page.levels.append(level_from(s));
    std::lock_guard lock(_pending_mutex);
    for (LevelRecord &l : page.levels)
        l.downloads += _pending_downloads.value(l.id, 0);
    return page;
}

bool SqliteStore::count_download(qint64 level_id)
{
    bool due = false;
    {
        std::lock_guard lock(_pending_mutex);
        ++_pending_downloads[level_id];
        due = std::chrono::steady_clock::now() - _last_flush >= std::chrono::seconds(1);
    }
    if (due)
        _flush_downloads(false);
    return true;
}

void SqliteStore::_flush_downloads(bool wait)
{
    std::unique_lock writing(_write_mutex, std::defer_lock);
    if (wait)
        writing.lock();
    else if (!writing.try_lock())
        return;
    QHash<qint64, qint64> counts;
    {
        std::lock_guard lock(_pending_mutex);
        counts.swap(_pending_downloads);
        _last_flush = std::chrono::steady_clock::now();
    }
    if (counts.isEmpty())
        return;
    bool stored = false;
    {
        Connection c(*this);
        RelaxedSync relaxed(c.db());
        WriteTxn txn(c.db());
        if (txn.ok()) {
            Stmt s(c.db(), "UPDATE levels SET downloads = downloads + ?1 WHERE id = ?2");
            stored = true;
            for (auto it = counts.cbegin(); it != counts.cend() && stored; ++it) {
                s.reset();
                s.bind_int(1, it.value()).bind_int(2, it.key());
                stored = s.run();
            }
            stored = stored && txn.commit();
        }
    }
    if (!stored) {
        // Kept for the next attempt rather than lost.
        std::lock_guard lock(_pending_mutex);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            _pending_downloads[it.key()] += it.value();
    }
}

qint64 SqliteStore::_pending_downloads_of(qint64 id)
{
    std::lock_guard lock(_pending_mutex);
    return _pending_downloads.value(id, 0);
}

QString SqliteStore::package_file(qint64 level_id)
{
    const QString path = _package_path(level_id);
    return QFileInfo(path).isFile() ? path : QString();
}

QString SqliteStore::cover_file(qint64 level_id)
{
    const QString path = _cover_path(level_id);
    return QFileInfo(path).isFile() ? path : QString();
}

// --- collections

std::optional<qint64> SqliteStore::create_collection(const CollectionRecord &collection)
{
    Connection c(*this);
    std::lock_guard writing(_write_mutex);
    Stmt s(c.db(), "INSERT INTO collections(owner_id, title, description, created_at) VALUES(?1, ?2, ?3, ?4)");
    s.bind_int(1, collection.owner_id)
        .bind_text(2, collection.title)
        .bind_text(3, collection.description)
        .bind_int(4, collection.created_at);
    if (!s.run())
        return std::nullopt;
    return sqlite3_last_insert_rowid(c.db());
}

QList<CollectionRecord> SqliteStore::collections_of(qint64 owner_id)
{
    QList<CollectionRecord> out;
    Connection c(*this);
    Stmt s(c.db(), "SELECT c.id, c.owner_id, c.title, c.description, c.created_at, "
                   "(SELECT COUNT(*) FROM collection_levels cl WHERE cl.collection_id = c.id) "
                   "FROM collections c WHERE c.owner_id = ?1 ORDER BY c.id");
    s.bind_int(1, owner_id);
    while (s.row()) {
        CollectionRecord r;
        r.id = s.int64(0);
        r.owner_id = s.int64(1);
        r.title = s.text(2);
        r.description = s.text(3);
        r.created_at = s.int64(4);
        r.level_count = s.int64(5);
        out.append(r);
    }
    return out;
}

StoreStatus SqliteStore::add_to_collection(qint64 owner_id, qint64 collection_id, qint64 level_id)
{
    Connection c(*this);
    std::lock_guard writing(_write_mutex);
    WriteTxn txn(c.db());
    if (!txn.ok())
        return StoreStatus::failed;
    Stmt owner(c.db(), "SELECT owner_id FROM collections WHERE id = ?1");
    owner.bind_int(1, collection_id);
    if (!owner.row())
        return StoreStatus::not_found;
    if (owner.int64(0) != owner_id)
        return StoreStatus::forbidden;
    Stmt lv(c.db(), "SELECT 1 FROM levels WHERE id = ?1");
    lv.bind_int(1, level_id);
    if (!lv.row())
        return StoreStatus::not_found;
    Stmt add(c.db(), "INSERT OR IGNORE INTO collection_levels(collection_id, level_id) VALUES(?1, ?2)");
    add.bind_int(1, collection_id).bind_int(2, level_id);
    if (!add.run())
        return StoreStatus::failed;
    const bool added = sqlite3_changes(c.db()) == 1;
    if (!txn.commit())
        return StoreStatus::failed;
    return added ? StoreStatus::ok : StoreStatus::conflict;
}

// --- notices

std::optional<qint64> SqliteStore::add_notice(const NoticeRecord &notice)
{
    Connection c(*this);
    std::lock_guard writing(_write_mutex);
    Stmt s(c.db(), "INSERT INTO notices(title, body, author, pinned, created_at) VALUES(?1, ?2, ?3, ?4, ?5)");
    s.bind_text(1, notice.title)
        .bind_text(2, notice.body)
        .bind_text(3, notice.author)
        .bind_int(4, notice.pinned ? 1 : 0)
        .bind_int(5, notice.created_at);
    if (!s.run())
        return std::nullopt;
    return sqlite3_last_insert_rowid(c.db());
}

QList<NoticeRecord> SqliteStore::notices(int limit)
{
    QList<NoticeRecord> out;
    Connection c(*this);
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
    if (!s.row())
        return std::nullopt;
    return s.text(0);
}

bool SqliteStore::set_meta(const QString &key, const QString &value)
{
    Connection c(*this);
    std::lock_guard writing(_write_mutex);
    Stmt s(c.db(), "INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
    s.bind_text(1, key).bind_text(2, value);
    return s.run();
}
