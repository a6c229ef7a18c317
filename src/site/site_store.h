#pragma once

#include <QByteArray>
#include <QHash>
#include <QtGlobal>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>

#include <functional>
#include <optional>

/// One account as the site keeps it. The password is only ever held as its
/// Argon2id hash; an empty hash is an account nobody can sign in to.
struct AccountRecord
{
    qint64 id = 0;
    QString name;
    QString email;
    QByteArray password_hash;
    qint64 points = 0;
    int streak = 0;
    int total_days = 0;
    qint64 last_checkin_day = -1; ///< days since 1970-01-01 (UTC), -1 = never
    qint64 created_at = 0;        ///< Unix seconds
    /// The name's look-alike keys (SiteService::name_keys): two accounts
    /// whose names share either key could be taken for each other.
    QString name_key;
    QString name_shape;
};

/// A count of attempts (sign-ins, registrations) under one key, in a
/// window of time that started at `window_start`; `level` counts the
/// windows in a row that reached their limit (for the back-off).
struct AttemptCounter
{
    QString key;
    qint64 window_start = 0;
    int count = 0;
    int level = 0;
};

/// What an account uploaded within a span of time.
struct UploadTotals
{
    qint64 count = 0;
    qint64 bytes = 0;
};

/// One published level, with its author's name joined in.
struct LevelRecord
{
    qint64 id = 0;
    qint64 author_id = 0;
    QString author;
    QString title;
    QString description;
    QString version_tag;
    int price = 0;
    qint64 size = 0; ///< bytes of the package
    qint64 downloads = 0;
    double difficulty = 0.0;
    QString cover_type; ///< "image/jpeg", "image/png", "image/webp" or "" for none
    qint64 created_at = 0;
    bool verified = false; ///< uploaded with a solution the site replayed to the end
};

struct LevelPage
{
    QList<LevelRecord> levels;
    qint64 total = 0;
};

struct NoticeRecord
{
    qint64 id = 0;
    QString title;
    QString body;
    QString author;
    bool pinned = false;
    qint64 created_at = 0;
};

struct CollectionRecord
{
    qint64 id = 0;
    qint64 owner_id = 0;
    QString title;
    QString description;
    qint64 level_count = 0;
    qint64 created_at = 0;
};

/// What a changing operation came to; handlers turn it into a status.
enum class StoreStatus {
    ok,
    not_found,     ///< the account, level or collection does not exist
    conflict,      ///< already there (name taken, already checked in, already in the collection)
    forbidden,     ///< it exists but belongs to someone else
    insufficient,  ///< not enough points
    failed         ///< the storage itself failed
};

struct CheckinOutcome
{
    StoreStatus status = StoreStatus::failed;
    int reward = 0;
    qint64 points = 0;
    int streak = 0;
    int total_days = 0;
};

struct PurchaseOutcome
{
    StoreStatus status = StoreStatus::failed;
    bool charged = false; ///< false when the buyer owned it already
    bool held = false;    ///< the price waits for the buyer to qualify before the author gets it
    qint64 points = 0;    ///< the buyer's balance afterwards
};

struct SiteStats
{
    qint64 accounts = 0;
    qint64 levels = 0;
    qint64 notices = 0;
};

/// What players did with a level: accounts that played it, that cleared it
/// and that like it (each account counts once, however often it plays).
struct LevelCounts
{
    qint64 plays = 0;
    qint64 clears = 0;
    qint64 likes = 0;
};

/// One account's best run on a level.
struct BestRun
{
    QString account;
    int progress = 0; ///< percent of the track, 0–100
    qint64 at = 0;    ///< when it was reached (Unix seconds)
};

/// The popular order ("hot") ranks by likes and plays together: a like
/// weighs as much as this many plays.
constexpr int LIKE_WEIGHT = 3;

enum class LevelOrder { newest, hot };

/// Points a purchase keeps aside for its author until the buyer qualifies.
struct HeldPoints
{
    qint64 author_id = 0;
    qint64 points = 0;
};

/// What a transaction's writes must survive: `durable` ones a power cut,
/// `relaxed` ones (a new session, a counter) only a crash of the process.
enum class Durability { durable, relaxed };

/// The storage operations of one transaction (SiteStore::transact). They
/// keep data and nothing else: which ones run, in what order and with what
/// values is the service's to decide. Rows read through lock_*() stay
/// unchanged by any other transaction, in this process or another one,
/// until this one ends.
class StoreTransaction
{
public:
    virtual ~StoreTransaction() = default;

    // --- accounts and sessions
    virtual std::optional<AccountRecord> lock_account(qint64 id) = 0;
    virtual bool add_points(qint64 account_id, qint64 delta) = 0;
    /// Stores a check-in's outcome on the account.
    virtual bool set_checkin(qint64 account_id, qint64 points, int streak, int total_days, qint64 day) = 0;
    /// Stores a session under the SHA-256 of its token (never the token).
    virtual bool add_session(qint64 account_id, const QByteArray &token_hash, qint64 expires_at) = 0;
    /// Ends all but the `keep` newest sessions of the account.
    virtual bool keep_newest_sessions(qint64 account_id, int keep) = 0;

    // --- attempt counters (sign-in throttle, registration limit)
    /// The counters of `keys`, in that order (a missing one has count 0).
    virtual QList<AttemptCounter> lock_attempts(const QStringList &keys) = 0;
    virtual bool put_attempt(const AttemptCounter &counter) = 0;
    /// Notes (or refreshes) an address the account signed in from.
    virtual bool put_known_address(qint64 account_id, const QString &address, qint64 now) = 0;
    /// Forgets all but the `keep` addresses the account used last.
    virtual bool keep_newest_known_addresses(qint64 account_id, int keep) = 0;

    // --- levels and purchases
    /// The level's row (its author's name joined in).
    virtual std::optional<LevelRecord> level(qint64 id) = 0;
    virtual bool purchased(qint64 buyer_id, qint64 level_id) = 0;
    virtual bool add_purchase(qint64 buyer_id, qint64 level_id, qint64 price, qint64 now) = 0;
    virtual bool add_held(qint64 buyer_id, qint64 author_id, qint64 level_id, qint64 points) = 0;
    /// What the buyer's purchases hold, summed per author.
    virtual QList<HeldPoints> held_by(qint64 buyer_id) = 0;
    virtual bool remove_held(qint64 buyer_id) = 0;

    // --- collections
    /// The collection's owner; none when it does not exist.
    virtual std::optional<qint64> collection_owner(qint64 collection_id) = 0;
    virtual qint64 collection_count(qint64 owner_id) = 0;
    virtual std::optional<qint64> add_collection(const CollectionRecord &collection) = 0;
    /// `*added` false when the level was in the collection already.
    virtual bool add_collection_level(qint64 collection_id, qint64 level_id, bool *added) = 0;
    /// `*removed` false when the level was not in the collection.
    virtual bool remove_collection_level(qint64 collection_id, qint64 level_id, bool *removed) = 0;
};

/// Everything the site keeps: accounts and their sessions, points, levels
/// with their package and cover files, purchases, collections and notices.
/// A store keeps data and enforces only what its schema says (unique names
/// and keys, one purchase per buyer and level, points never below zero);
/// every rule of the site is SiteService's, which runs its changes through
/// transact(). Request handlers see only this interface, so another back end
/// (a shared database behind several site instances) replaces the embedded
/// one without a change to them. Every operation is safe to call from
/// several threads, and, for a shared back end, several processes at once.
class SiteStore
{
public:
    virtual ~SiteStore() = default;

    /// Runs `body` in one transaction, committed when it returns true and
    /// rolled back when it returns false. A back end may run `body` more than
    /// once (a transaction that lost a race is tried again), so it must set
    /// everything it reports anew on each run. False when the storage
    /// failed, whatever `body` decided.
    virtual bool transact(const std::function<bool(StoreTransaction &tx)> &body,
                          Durability durability = Durability::durable) = 0;

    // --- accounts and sessions
    /// The new account's ID; status conflict when the name is taken, or
    /// another account has the same name key or name shape.
    virtual StoreStatus create_account(const AccountRecord &account, qint64 *id) = 0;
    /// Whether an account has this name, or one of these keys (an index
    /// lookup, no scan).
    virtual bool name_taken(const QString &name, const QString &key, const QString &shape) = 0;
    /// Accounts stored before names had keys (at most `limit`).
    virtual QList<AccountRecord> accounts_without_name_keys(int limit) = 0;
    virtual bool set_name_keys(qint64 account_id, const QString &key, const QString &shape) = 0;
    virtual std::optional<AccountRecord> account_by_name(const QString &name) = 0;
    virtual std::optional<AccountRecord> account_by_id(qint64 id) = 0;
    /// The account of a session that exists and has not expired at `now`.
    virtual std::optional<AccountRecord> account_by_session(const QByteArray &token_hash, qint64 now) = 0;
    virtual bool remove_session(const QByteArray &token_hash) = 0;
    virtual bool set_email(qint64 account_id, const QString &email) = 0;

    // --- attempt counters
    /// In one transaction: reads the counters of `keys` (a missing one has
    /// count 0), hands them to `admit`, which may change them, and stores
    /// them when `admit` says yes. False when `admit` said no or storing
    /// failed (`*failed` tells which when given). Counting and checking
    /// are one step, so parallel attempts cannot all pass one check.
    bool count_attempt(const QStringList &keys, const std::function<bool(QList<AttemptCounter> &counters)> &admit,
                       bool *failed = nullptr);
    virtual bool clear_attempts(const QStringList &keys) = 0;
    /// Drops counters whose window started before `before` and that hold no
    /// back-off level.
    virtual bool prune_attempts(qint64 before) = 0;
    virtual bool is_known_address(qint64 account_id, const QString &address) = 0;

    // --- points
    /// Points held for `author_id`.
    virtual qint64 held_for(qint64 author_id) = 0;
    /// Of `level_ids`, those the account bought.
    virtual QSet<qint64> bought_levels(qint64 account_id, const QList<qint64> &level_ids) = 0;

    // --- levels and their files
    /// Stores the level with its package and optional cover; the new ID.
    virtual std::optional<qint64> add_level(const LevelRecord &level, const QByteArray &package,
                                            const QByteArray &cover) = 0;
    virtual std::optional<LevelRecord> level(qint64 id) = 0;
    /// A page of levels whose title or author contains `query` (as plain
    /// text, no pattern), `query` empty for all.
    virtual LevelPage list_levels(const QString &query, LevelOrder order, qint64 offset, int limit) = 0;
    virtual bool count_download(qint64 level_id) = 0;
    /// What `author_id` uploaded at or after `since`.
    virtual UploadTotals uploads_since(qint64 author_id, qint64 since) = 0;
    /// The local file that holds the level's package; empty when it has none.
    virtual QString package_file(qint64 level_id) = 0;
    /// The local file that holds the level's cover; empty when it has none.
    virtual QString cover_file(qint64 level_id) = 0;

    // --- collections
    virtual QList<CollectionRecord> collections_of(qint64 owner_id) = 0;
    /// The collection with its level count; none when it does not exist.
    virtual std::optional<CollectionRecord> collection(qint64 collection_id) = 0;
    /// The collection's levels (their authors' names joined in), by level
    /// ID, at most `limit`.
    virtual QList<LevelRecord> collection_levels(qint64 collection_id, int limit) = 0;

    // --- notices
    virtual std::optional<qint64> add_notice(const NoticeRecord &notice) = 0;
    /// Pinned ones first, then the newest.
    virtual QList<NoticeRecord> notices(int limit) = 0;

    // --- plays, clears and likes
    // A store that does not keep them refuses every change and has no
    // counts: a report or a like is then answered with a server error, and
    // listings show zeros. Both stores here keep them.
    /// Notes that the account has taken the level's package, which is what
    /// lets it report runs of it.
    virtual bool note_download(qint64 account_id, qint64 level_id, qint64 now)
    {
        Q_UNUSED(account_id) Q_UNUSED(level_id) Q_UNUSED(now)
        return false;
    }
    /// A run of the level reached `progress` percent (0–100). The account's
    /// first run counts it among the players, its first at 100 among those
    /// who cleared it; every run may raise its best. `forbidden` when the
    /// account never downloaded the level; `best` gets the account's best.
    virtual StoreStatus report_run(qint64 account_id, qint64 level_id, int progress, qint64 now, int *best)
    {
        Q_UNUSED(account_id) Q_UNUSED(level_id) Q_UNUSED(progress) Q_UNUSED(now) Q_UNUSED(best)
        return StoreStatus::failed;
    }
    /// The account likes the level (or no longer does); a second like or
    /// unlike changes nothing (`conflict`). `likes` gets the level's count.
    virtual StoreStatus set_like(qint64 account_id, qint64 level_id, bool like, qint64 *likes)
    {
        Q_UNUSED(account_id) Q_UNUSED(level_id) Q_UNUSED(like) Q_UNUSED(likes)
        return StoreStatus::failed;
    }
    virtual QHash<qint64, LevelCounts> counts_of(const QList<qint64> &level_ids)
    {
        Q_UNUSED(level_ids)
        return {};
    }
    /// Which of the levels the account likes.
    virtual QSet<qint64> liked_levels(qint64 account_id, const QList<qint64> &level_ids)
    {
        Q_UNUSED(account_id) Q_UNUSED(level_ids)
        return {};
    }
    /// The level's best runs, best first (earlier first among equals).
    virtual QList<BestRun> best_runs(qint64 level_id, int limit)
    {
        Q_UNUSED(level_id) Q_UNUSED(limit)
        return {};
    }

    // --- the site as a whole
    virtual SiteStats stats() = 0;
    /// A small key-value area for the site's own bookkeeping (the seeding mark).
    virtual std::optional<QString> meta(const QString &key) = 0;
    virtual bool set_meta(const QString &key, const QString &value) = 0;
    /// Runs `body` while holding the site-wide lock called `name`: one
    /// holder at a time across every process on this store, and a holder
    /// that dies lets go. Two instances that start at once seed through it
    /// one after the other. False when the lock could not be had.
    virtual bool run_exclusive(const QString &name, const std::function<bool()> &body) = 0;
};
