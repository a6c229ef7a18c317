#pragma once

#include "format/site_messages.h"
#include "format/upload_rules.h"
#include "level_stats.h"
#include "login_throttle.h"
#include "site_store.h"
#include "timed_cache.h"

#include <QByteArray>
#include <QString>

#include <functional>

/// Every rule of the site, between the HTTP handlers (which read requests
/// and shape replies) and the store (which only keeps data): who may sign
/// in and how often, who may register, what account names may look like,
/// what an upload may be and how much of it a day, when points paid for a
/// level reach its author, and which reads may be answered from a short
/// cache. Answers carry the HTTP status and the user's text of a refusal.
/// Safe from any thread.
class SiteService
{
public:
    /// Unix seconds; tests move it to cross days.
    using Clock = std::function<qint64()>;

    struct Options
    {
        qint64 start_points = 100;                   ///< balance of a new account
        qint64 session_seconds = qint64(30) * 86400; ///< a sign-in lasts this long
        /// New accounts one address may make in an hour.
        int registrations_per_hour = 10;
        /// Uploads one account may make in a day, and their packages' bytes.
        int uploads_per_day = 20;
        qint64 upload_bytes_per_day = qint64(64) * 1024 * 1024;
        /// A purchase pays its author at once only when the buyer's account
        /// is at least this old and has checked in at least once; otherwise
        /// the points are held until it is and has.
        qint64 qualifying_age_seconds = 86400;
        /// Sessions an account keeps at once; a new one ends the oldest.
        int sessions_per_account = 20;
        /// Collections one account may have.
        int collections_per_account = 200;
        /// How long a listing or the home page is answered from the cache.
        int cache_ms = 1000;
        UploadRules::Limits upload_limits;
    };

    struct Answer
    {
        int status = 200;    ///< 200, or the HTTP status of the refusal
        QString error;       ///< the refusal, for the user, in simplified Chinese
        SiteMessage message; ///< the refusal by its code, for a reply in any language
        bool ok() const { return status == 200; }
        void refuse(int refusal_status, SiteMessages::Id id, const QVariantList &values = {})
        {
            status = refusal_status;
            message = {id, values};
            error = message.text();
        }
    };

    struct SignIn : Answer
    {
        AccountRecord account;
        QByteArray token; ///< the new session's token, handed out once
    };

    /// An upload's form as the site stores it.
    struct UploadForm : Answer
    {
        QString title;
        QString description;
        QString version_tag;
        int price = 0;
    };

    struct CollectionAnswer
    {
        StoreStatus status = StoreStatus::failed; ///< conflict: the account has as many as it may
        qint64 id = 0;
    };

    /// The two look-alike keys of a name (see name_keys()).
    struct NameKeys
    {
        QString key;   ///< case-folded, then reduced to its confusable skeleton
        QString shape; ///< reduced to its skeleton as written, then case-folded
    };

    SiteService(SiteStore &store, Options options, Clock clock = {});

    /// Start-up work on the store: names kept before they had keys get them.
    /// False when the store failed.
    bool prepare();

    const Options &options() const { return _options; }
    qint64 now() const { return _clock(); }

    // --- accounts
    SignIn login(const QString &address, const QString &name, const QString &password);
    SignIn register_account(const QString &address, const QString &name, const QString &password,
                            const QString &email);
    /// A password's check that costs the same time whatever the account
    /// (a seeded account without a password hashes against a stand-in).
    static bool password_matches(const AccountRecord &account, const QByteArray &password);
    static bool valid_account_name(const QString &name);
    static bool valid_email(const QString &email);
    /// The NFKC case-folded name reduced to the skeleton of Unicode's
    /// confusables (ICU's spoof checker), two ways: "NimbreI", "ＮＩＭＢＲＥＬ"
    /// and a Cyrillic "Nіmbrеl" each share a key with "Nimbrel". Empty keys
    /// when ICU fails.
    static NameKeys name_keys(const QString &name);

    // --- points
    PurchaseOutcome buy(const AccountRecord &buyer, qint64 level_id);
    CheckinOutcome check_in(const AccountRecord &account, const std::function<int(int streak)> &reward_for_streak);
    /// Of `levels`, the IDs `account` (none: a visitor) may download: the
    /// free ones, its own and the ones it bought (one lookup for them all).
    QSet<qint64> owned(const AccountRecord *account, const QList<LevelRecord> &levels);
    /// Whether purchases by `account` pay their authors at once.
    bool qualifies(const AccountRecord &account) const;

    // --- collections
    CollectionAnswer create_collection(const CollectionRecord &collection);
    /// Status not_found when the collection or level does not exist,
    /// forbidden when the collection is someone else's, conflict when the
    /// level is in it already.
    StoreStatus add_to_collection(qint64 owner_id, qint64 collection_id, qint64 level_id);
    /// Takes the level out of the collection: only its owner may. Status
    /// not_found when the collection does not exist, forbidden when it is
    /// someone else's, conflict when the level was not in it.
    StoreStatus remove_from_collection(qint64 owner_id, qint64 collection_id, qint64 level_id);

    // --- uploads
    /// The fields as typed; refused with the first problem found.
    UploadForm check_upload_form(const QString &title, const QString &description, const QString &price,
                                 const QString &version_tag) const;
    /// Whether `account_id` may upload a package of `bytes` more today.
    Answer check_upload_quota(qint64 account_id, qint64 bytes);
    std::optional<qint64> add_level(const LevelRecord &level, const QByteArray &package, const QByteArray &cover);

    // --- reads answered from the cache
    LevelPage list_levels(const QString &query, LevelOrder order, qint64 offset, int limit);
    /// A page for a browser, made by `render` and kept under `key` (its
    /// address and language) as long as a listing; a new level drops them all.
    QByteArray page(const QString &key, const std::function<QByteArray()> &render);

    // --- plays, clears and likes (a level's page reads `level_stats().summary(id)`)
    LevelStats &level_stats() { return _level_stats; }

private:
    /// Pays the authors what the buyer's purchases held, inside `tx`.
    static bool _pay_held(StoreTransaction &tx, qint64 buyer_id);
    bool _add_session(qint64 account_id, const QByteArray &token, qint64 now);

    SiteStore &_store;
    Options _options;
    Clock _clock;
    LoginThrottle _throttle;
    TimedCache<LevelPage> _listings;
    TimedCache<QByteArray> _pages;
    LevelStats _level_stats;
};
