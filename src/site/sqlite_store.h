#pragma once

#include "site_store.h"

#include <QHash>
#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct SqliteDb;

Q_DECLARE_LOGGING_CATEGORY(lc_site_store)

/// The embedded back end of SiteStore: one SQLite database in WAL mode
/// ("site.db", 0600 with its WAL and shared-memory files) and the package
/// and cover files beside it ("levels/", "covers/"), all under one data
/// folder. Readers borrow a connection from a small pool and run side by
/// side; every statement is prepared once per connection, with bound
/// values only. All writes go to one writer thread, which runs the writes
/// that are waiting together in one transaction (each in a savepoint of
/// its own) and one commit: with synchronous=FULL that commit's fsync
/// makes all of them durable at once, and only then is each one answered.
/// A thread of its own checkpoints the WAL, off the writer's path.
/// Search goes through an FTS5 trigram index of titles and author names
/// that triggers keep in step with the levels.
class SqliteStore : public SiteStore
{
public:
    SqliteStore();
    ~SqliteStore() override;
    SqliteStore(const SqliteStore &) = delete;
    SqliteStore &operator=(const SqliteStore &) = delete;

    /// Opens (creating when missing, bringing an older database up to date)
    /// the store in `folder`, and removes temporary files a killed process
    /// left. False, with `error` set, when the folder or the database cannot
    /// be used.
    bool open(const QString &folder, QString *error = nullptr);
    QString folder() const { return _folder; }

    /// Settings of the SQLite library itself, before its first use: its
    /// memory statistics off (they take a process-wide lock on every
    /// allocation). Called by open(); harmless more than once.
    static void configure_library();

    bool transact(const std::function<bool(StoreTransaction &tx)> &body,
                  Durability durability = Durability::durable) override;
    bool run_exclusive(const QString &name, const std::function<bool()> &body) override;

    StoreStatus create_account(const AccountRecord &account, qint64 *id) override;
    bool name_taken(const QString &name, const QString &key, const QString &shape) override;
    QList<AccountRecord> accounts_without_name_keys(int limit) override;
    bool set_name_keys(qint64 account_id, const QString &key, const QString &shape) override;
    std::optional<AccountRecord> account_by_name(const QString &name) override;
    std::optional<AccountRecord> account_by_id(qint64 id) override;
    std::optional<AccountRecord> account_by_session(const QByteArray &token_hash, qint64 now) override;
    bool remove_session(const QByteArray &token_hash) override;
    bool set_email(qint64 account_id, const QString &email) override;

    bool clear_attempts(const QStringList &keys) override;
    bool prune_attempts(qint64 before) override;
    bool is_known_address(qint64 account_id, const QString &address) override;

    qint64 held_for(qint64 author_id) override;
    QSet<qint64> bought_levels(qint64 account_id, const QList<qint64> &level_ids) override;

    std::optional<qint64> add_level(const LevelRecord &level, const QByteArray &package,
                                    const QByteArray &cover) override;
    std::optional<LevelRecord> level(qint64 id) override;
    LevelPage list_levels(const QString &query, LevelOrder order, qint64 offset, int limit) override;
    bool count_download(qint64 level_id) override;
    UploadTotals uploads_since(qint64 author_id, qint64 since) override;
    QString package_file(qint64 level_id) override;
    QString cover_file(qint64 level_id) override;

    QList<CollectionRecord> collections_of(qint64 owner_id) override;
    std::optional<CollectionRecord> collection(qint64 collection_id) override;
    QList<LevelRecord> collection_levels(qint64 collection_id, int limit) override;

    std::optional<qint64> add_notice(const NoticeRecord &notice) override;
    QList<NoticeRecord> notices(int limit) override;

    bool note_download(qint64 account_id, qint64 level_id, qint64 now) override;
    StoreStatus report_run(qint64 account_id, qint64 level_id, int progress, qint64 now, int *best) override;
    StoreStatus set_like(qint64 account_id, qint64 level_id, bool like, qint64 *likes) override;
    QHash<qint64, LevelCounts> counts_of(const QList<qint64> &level_ids) override;
    QSet<qint64> liked_levels(qint64 account_id, const QList<qint64> &level_ids) override;
    QList<BestRun> best_runs(qint64 level_id, int limit) override;

    SiteStats stats() override;
    std::optional<QString> meta(const QString &key) override;
    bool set_meta(const QString &key, const QString &value) override;

    /// Commits the writer made so far (for the benchmark's figures).
    qint64 commit_count() const;

private:
    class Connection;
    friend class Connection;

    /// A write run by the writer thread inside a savepoint of the shared
    /// transaction; it returns false to have its changes rolled back.
    using WriteBody = std::function<bool(SqliteDb &db)>;
    struct WriteJob;

    std::unique_ptr<SqliteDb> _open_connection(QString *error);
    SqliteDb *_acquire();
    void _release(SqliteDb *db);
    /// Runs `body` on the writer thread and waits until its transaction is
    /// committed (durably, unless every write of the batch is `relaxed`).
    /// True when the commit succeeded, whatever `body` decided.
    bool _write(WriteBody body, bool relaxed = false);
    void _writer_loop();
    void _checkpoint_loop();
    bool _migrate(SqliteDb &db, QString *error);
    /// The tables of downloads by account, runs and likes, and the levels'
    /// popularity score; run inside _migrate's transaction, on a new or an
    /// older database alike.
    static bool _migrate_runs(SqliteDb &db);
    /// Of `level_ids`, those for which `sql` (?1 the account, ?2 a level)
    /// gives a row.
    QSet<qint64> _levels_with_row(const char *sql, qint64 account_id, const QList<qint64> &level_ids);
    void _remove_stale_temporaries();
    /// Writes the download counts gathered since the last time in one write.
    void _flush_downloads();
    qint64 _pending_downloads_of(qint64 id);
    QString _package_path(qint64 id) const;
    QString _cover_path(qint64 id) const;

    QString _folder;
    QString _db_path;
    std::mutex _pool_mutex;
    std::mutex _exclusive_mutex;
    std::vector<std::unique_ptr<SqliteDb>> _idle;

    std::unique_ptr<SqliteDb> _writer_db;
    mutable std::mutex _queue_mutex;
    std::condition_variable _queue_wake;      ///< the writer waits here for writes
    std::condition_variable _checkpoint_wake; ///< the checkpointer, for the end
    std::deque<WriteJob *> _queue;
    bool _stopping = false;
    qint64 _commits = 0;
    std::thread _writer;
    /// Copies the WAL back into the database in the background, so the
    /// writer never waits for that (and its fsync) after a commit.
    std::unique_ptr<SqliteDb> _checkpoint_db;
    std::thread _checkpointer;

    /// Downloads are counted here first and written about once a second:
    /// a write per download would make every download wait its turn for
    /// the one writer. Reads add these counts, so they are never stale.
    std::mutex _pending_mutex;
    QHash<qint64, qint64> _pending_downloads;
    std::chrono::steady_clock::time_point _last_flush = std::chrono::steady_clock::now();
};
