#pragma once

#include "site_store.h"

#include <QLoggingCategory>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

struct PgConn;

Q_DECLARE_LOGGING_CATEGORY(lc_site_pg)

/// The shared back end of SiteStore: a PostgreSQL database (libpq) that
/// several site instances use at once, and one folder of package and cover
/// files they share, named by the SHA-256 of their bytes.
///
/// Files stay files so that a download is streamed from the disk, never held
/// whole in memory as a bytea value would be, and so the database stays small
/// for pg_dump. Named by their content, they are written once whichever
/// instance gets there first, and a rename puts each in place whole, so no
/// instance ever sees a half-written one.
///
/// Connections come from a small pool, each with its statements prepared
/// once. Changes run in transactions that lock the rows they decide on
/// (SELECT … FOR UPDATE), so purchases and check-ins from any number of
/// instances take their turns; one that loses a deadlock or a serialisation
/// race is run again. Search goes through pg_trgm's trigram index of each
/// level's title and author, which holds Chinese titles as well when the
/// database's character type is a UTF-8 one.
class PgStore : public SiteStore
{
public:
    struct Options
    {
        int connections = 8; ///< the pool's size (at least 2: seeding holds one)
    };

    PgStore();
    ~PgStore() override;
    PgStore(const PgStore &) = delete;
    PgStore &operator=(const PgStore &) = delete;

    /// Whether `address` names a PostgreSQL database ("postgresql://…",
    /// "postgres://…").
    static bool is_address(const QString &address);

    /// Connects to `address`, creating the tables (and the pg_trgm
    /// extension) when missing, with the files in `files_folder`. False with
    /// `error` when the server cannot be reached or the schema set up.
    bool open(const QString &address, const QString &files_folder, Options options, QString *error = nullptr);
    bool open(const QString &address, const QString &files_folder, QString *error = nullptr)
    {
        return open(address, files_folder, Options{}, error);
    }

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

    bool note_download(qint64 account_id, qint64 level_id, qint64 now) override;
    StoreStatus report_run(qint64 account_id, qint64 level_id, int progress, qint64 now, int *best) override;
    StoreStatus set_like(qint64 account_id, qint64 level_id, bool like, qint64 *likes) override;
    QHash<qint64, LevelCounts> counts_of(const QList<qint64> &level_ids) override;
    QSet<qint64> liked_levels(qint64 account_id, const QList<qint64> &level_ids) override;
    QList<BestRun> best_runs(qint64 level_id, int limit) override;

    std::optional<qint64> add_notice(const NoticeRecord &notice) override;
    QList<NoticeRecord> notices(int limit) override;

    SiteStats stats() override;
    std::optional<QString> meta(const QString &key) override;
    bool set_meta(const QString &key, const QString &value) override;

    QString files_folder() const { return _files; }

    /// Puts `bytes` in `folder` under their SHA-256 (hex), unless a file of
    /// those bytes is there already; the digest, or empty when writing failed.
    static QString put_content(const QString &folder, const QByteArray &bytes);
    /// Where the file of `digest` is in `folder`.
    static QString content_path(const QString &folder, const QString &digest);

private:
    class Lease;
    friend class Lease;

    std::unique_ptr<PgConn> _connect(QString *error);
    PgConn *_acquire();
    void _release(PgConn *conn);
    bool _set_up(PgConn &conn, QString *error);
    QString _file_of(const char *sql, qint64 level_id);
    /// Which of the levels have a row for the account, by `sql` ($1 the
    /// account, $2 the levels as an array).
    QSet<qint64> _levels_of(const char *sql, qint64 account_id, const QList<qint64> &level_ids);

    QString _address;
    QString _files;
    std::mutex _pool_mutex;
    std::condition_variable _pool_wake;
    std::vector<std::unique_ptr<PgConn>> _idle;
    int _open = 0;
    int _max = 8;
};
