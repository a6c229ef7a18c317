#pragma once

#include <QByteArray>
#include <QHash>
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

/// Everything the site keeps: accounts and their sessions, points, levels
/// with their package and cover files, purchases, collections and notices.
/// Request handlers see only this interface, so another back end (a shared
/// database and file store behind several site instances) can replace the
/// embedded one without a change to them. Every operation is safe to call
/// from several threads at once; every change is atomic.
class SiteStore
{
public:
    virtual ~SiteStore() = default;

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
    /// Stores a session under the SHA-256 of its token (never the token);
    /// an account keeps its 20 newest sessions, older ones end.
    virtual bool add_session(qint64 account_id, const QByteArray &token_hash, qint64 expires_at) = 0;
    /// The account of a session that exists and has not expired at `now`.
    virtual std::optional<AccountRecord> account_by_session(const QByteArray &token_hash, qint64 now) = 0;
    virtual bool remove_session(const QByteArray &token_hash) = 0;
    virtual bool set_email(qint64 account_id, const QString &email) = 0;

    // --- attempt counters (sign-in throttle, registration limit)
    /// In one transaction: reads the counters of `keys` (a missing one has
    /// count 0), hands them to `admit`, which may change them, and stores
    /// them when `admit` says yes. False when `admit` said no or storing
    /// failed (`*failed` tells which when given). Counting and checking
    /// are one step, so parallel attempts cannot all pass one check.
    virtual bool count_attempt(const QStringList &keys,
                               const std::function<bool(QList<AttemptCounter> &counters)> &admit,
                               bool *failed = nullptr) = 0;
    virtual bool clear_attempts(const QStringList &keys) = 0;
    /// Drops counters whose window started before `before` and that hold no
    /// back-off level.
    virtual bool prune_attempts(qint64 before) = 0;
    /// Addresses an account signed in from successfully.
    virtual bool add_known_address(qint64 account_id, const QString &address, qint64 now) = 0;
    virtual bool is_known_address(qint64 account_id, const QString &address) = 0;

    // --- points
    /// Checks the account in on `day`: the streak grows when the last
    /// check-in was the day before and starts again at 1 otherwise, and the
    /// reward that `reward_for_streak` gives for the new streak is added.
    /// With `release_held`, what its purchases held back is paid to their
    /// authors in the same transaction. Status conflict when the account
    /// was checked in on `day` already.
    virtual CheckinOutcome check_in(qint64 account_id, qint64 day,
                                    const std::function<int(int streak)> &reward_for_streak,
                                    bool release_held = false) = 0;
    /// Takes the level's price from the buyer, at most once per buyer and
    /// level, and pays it to its author, or with `hold` keeps it aside for
    /// the author until a check-in or purchase that releases it; without
    /// `hold`, a purchase also pays what the buyer's earlier ones held. A
    /// free level or the author's own is owned without a purchase.
    virtual PurchaseOutcome buy_level(qint64 buyer_id, qint64 level_id, qint64 now, bool hold = false) = 0;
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
    virtual std::optional<qint64> create_collection(const CollectionRecord &collection) = 0;
    virtual QList<CollectionRecord> collections_of(qint64 owner_id) = 0;
    /// Status forbidden when the collection is not the owner's, conflict
    /// when the level is in it already.
    virtual StoreStatus add_to_collection(qint64 owner_id, qint64 collection_id, qint64 level_id) = 0;

    // --- notices
    virtual std::optional<qint64> add_notice(const NoticeRecord &notice) = 0;
    /// Pinned ones first, then the newest.
    virtual QList<NoticeRecord> notices(int limit) = 0;

    // --- plays, clears and likes
    /// Notes that the account has taken the level's package, which is what
    /// lets it report runs of it.
    virtual bool note_download(qint64 account_id, qint64 level_id, qint64 now) = 0;
    /// A run of the level reached `progress` percent (0–100). The account's
    /// first run counts it among the players, its first at 100 among those
    /// who cleared it; every run may raise its best. `forbidden` when the
    /// account never downloaded the level; `best` gets the account's best.
    virtual StoreStatus report_run(qint64 account_id, qint64 level_id, int progress, qint64 now, int *best) = 0;
    /// The account likes the level (or no longer does); a second like or
    /// unlike changes nothing (`conflict`). `likes` gets the level's count.
    virtual StoreStatus set_like(qint64 account_id, qint64 level_id, bool like, qint64 *likes) = 0;
    virtual QHash<qint64, LevelCounts> counts_of(const QList<qint64> &level_ids) = 0;
    /// Which of the levels the account likes.
    virtual QSet<qint64> liked_levels(qint64 account_id, const QList<qint64> &level_ids) = 0;
    /// The level's best runs, best first (earlier first among equals).
    virtual QList<BestRun> best_runs(qint64 level_id, int limit) = 0;

    // --- the site as a whole
    virtual SiteStats stats() = 0;
    /// A small key-value area for the site's own bookkeeping (the seeding mark).
    virtual std::optional<QString> meta(const QString &key) = 0;
    virtual bool set_meta(const QString &key, const QString &value) = 0;
};
