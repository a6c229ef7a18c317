#pragma once

#include "site_store.h"

#include <QLoggingCategory>
#include <QString>

#include <QHash>

#include <chrono>
#include <mutex>
#include <vector>

struct sqlite3;

Q_DECLARE_LOGGING_CATEGORY(lc_site_store)

/// The embedded back end of SiteStore: one SQLite database in WAL mode
/// ("site.db") and the package and cover files beside it ("levels/",
/// "covers/"), all under one data folder. Each thread borrows a connection
/// from a small pool, so readers run side by side while writers take turns
/// (one at a time in this process; write transactions begin IMMEDIATE and
/// wait on a busy timeout rather than fail). Every statement is prepared with bound values.
class SqliteStore : public SiteStore
{
public:
    SqliteStore() = default;
    ~SqliteStore() override;
    SqliteStore(const SqliteStore &) = delete;
    SqliteStore &operator=(const SqliteStore &) = delete;

    /// Opens (creating when missing) the store in `folder`. False, with
    /// `error` set, when the folder or the database cannot be used.
    bool open(const QString &folder, QString *error = nullptr);
    QString folder() const { return _folder; }

    StoreStatus create_account(const AccountRecord &account, qint64 *id) override;
    std::optional<AccountRecord> account_by_name(const QString &name) override;
    std::optional<AccountRecord> account_by_id(qint64 id) override;
    bool add_session(qint64 account_id, const QByteArray &token_hash, qint64 expires_at) override;
    std::optional<AccountRecord> account_by_session(const QByteArray &token_hash, qint64 now) override;
    bool remove_session(const QByteArray &token_hash) override;
    bool set_email(qint64 account_id, const QString &email) override;

    CheckinOutcome check_in(qint64 account_id, qint64 day,
                            const std::function<int(int streak)> &reward_for_streak) override;
    PurchaseOutcome buy_level(qint64 buyer_id, qint64 level_id, qint64 now) override;
    QSet<qint64> bought_levels(qint64 account_id, const QList<qint64> &level_ids) override;

    std::optional<qint64> add_level(const LevelRecord &level, const QByteArray &package,
                                    const QByteArray &cover) override;
    std::optional<LevelRecord> level(qint64 id) override;
    LevelPage list_levels(const QString &query, LevelOrder order, qint64 offset, int limit) override;
    bool count_download(qint64 level_id) override;
    QString package_file(qint64 level_id) override;
    QString cover_file(qint64 level_id) override;

    std::optional<qint64> create_collection(const CollectionRecord &collection) override;
    QList<CollectionRecord> collections_of(qint64 owner_id) override;
    StoreStatus add_to_collection(qint64 owner_id, qint64 collection_id, qint64 level_id) override;

    std::optional<qint64> add_notice(const NoticeRecord &notice) override;
    QList<NoticeRecord> notices(int limit) override;

    SiteStats stats() override;
    std::optional<QString> meta(const QString &key) override;
    bool set_meta(const QString &key, const QString &value) override;

private:
    class Connection;
    friend class Connection;

    sqlite3 *_open_connection(QString *error);
    sqlite3 *_acquire();
    void _release(sqlite3 *db);
    /// Writes the download counts gathered since the last time in one
    /// transaction; without `wait` it gives way when another write runs.
    void _flush_downloads(bool wait);
    qint64 _pending_downloads_of(qint64 id);
    QString _package_path(qint64 id) const;
    QString _cover_path(qint64 id) const;

    QString _folder;
    QString _db_path;
    std::mutex _pool_mutex;
    /// Writers of this process take turns here, in order, rather than poll
    /// SQLite's lock (whose busy wait is neither fair nor quick); the busy
    /// timeout still covers writers in other processes.
    std::mutex _write_mutex;
    /// Downloads are counted here first and written about once a second:
    /// a write per download would make every download wait its turn for
    /// the one writer. Reads add these counts, so they are never stale.
    std::mutex _pending_mutex;
    QHash<qint64, qint64> _pending_downloads;
    std::chrono::steady_clock::time_point _last_flush = std::chrono::steady_clock::now();
    std::vector<sqlite3 *> _idle;
};
