/*
 * Carries out the site's rules on accounts, points, collections, uploads and cached reads, on top
 * of a SiteStore. Sign-in and registration check the cheap things first, then the attempt counts,
 * and hash a password last; both end in a session of which the store gets only the token's digest.
 * Changes that depend on what is stored run inside one store transaction, which reads or locks the
 * rows it judges by and returns false to leave everything as it was. Listings and rendered pages
 * go through two caches that add_level() empties.
 */
#include "site_service.h"

#include "format/text_rules.h"
#include "site_crypto.h"

#include <QDateTime>
#include <QRegularExpression>

#include <unicode/unorm2.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 HOUR = 3600;
constexpr qint64 DAY = 86400;
// Bounds what one sign-in can hand to the hasher, in UTF-8 bytes; the limit on names is in UTF-16
// units.
constexpr int MAX_PASSWORD_BYTES = 1024;
constexpr int MAX_NAME_UNITS = 256;

// The pointer belongs to `text` and is good only while that string lives unchanged.
const UChar *units(const QString &text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

/// Runs an ICU call that writes a string into a buffer, growing it once
/// when the first one was too small; a null string when ICU fails.
template <typename Call>
QString icu_string(qsizetype hint, Call call)
{
    // Room for three units per input unit and 16 more, so a name of 10 units starts with 46 and
    // seldom needs the second call.
    std::vector<UChar> buffer(size_t(hint) * 3 + 16);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = call(buffer.data(), int32_t(buffer.size()), &status);
    // On overflow ICU returns the length it needs. The status must be cleared before the second
    // call, since ICU functions do nothing when handed a failed one.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        buffer.resize(size_t(length) + 1);
        status = U_ZERO_ERROR;
        length = call(buffer.data(), int32_t(buffer.size()), &status);
    }
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(buffer.data()), length);
}

QString normalized(const UNormalizer2 *form, const QString &text)
{
    // A null form or text passes on as a null string, so in a chain of these calls a failure at
    // any step comes out at the end.
    if (!form || text.isNull())
        return {};
    return icu_string(text.size(), [&](UChar *out, int32_t capacity, UErrorCode *status) {
        return unorm2_normalize(form, units(text), int32_t(text.size()), out, capacity, status);
    });
}

const UNormalizer2 *casefold_form()
{
    // Made once, on first use, even with several threads calling. ICU owns the instance, so it is
    // never closed here; a failure is remembered as null and every later call then gives a null
    // string.
    static const UNormalizer2 *form = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2 *f = unorm2_getNFKCCasefoldInstance(&status);
        return U_SUCCESS(status) ? f : nullptr;
    }();
    return form;
}

const UNormalizer2 *nfkc_form()
{
    static const UNormalizer2 *form = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2 *f = unorm2_getNFKCInstance(&status);
        return U_SUCCESS(status) ? f : nullptr;
    }();
    return form;
}

/// The confusable skeleton (UTS #39). A checker that is not changed after
/// it is made may be used from several threads at once.
QString skeleton(const QString &text)
{
    // Opened once and shared by all threads, so nothing may set options on it after this block.
    static const std::unique_ptr<USpoofChecker, void (*)(USpoofChecker *)> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker *c = uspoof_open(&status);
        if (U_FAILURE(status)) {
            uspoof_close(c);
            c = nullptr;
        }
        return std::unique_ptr<USpoofChecker, void (*)(USpoofChecker *)>(c, [](USpoofChecker *p) {
            if (p)
                uspoof_close(p);
        });
    }();
    if (!checker || text.isNull())
        return {};
    return icu_string(text.size(), [&](UChar *out, int32_t capacity, UErrorCode *status) {
        return uspoof_getSkeleton(checker.get(), 0, units(text), int32_t(text.size()), out, capacity, status);
    });
}

QString fold(const QString &text)
{
    return normalized(casefold_form(), text);
}

} // namespace

// Members are initialised in the order the class declares them, so _options must be declared
// before the two caches that read cache_ms from it. The statistics' lambda looks at _clock only
// when called, and so gets the system clock set in the body when none was given.
SiteService::SiteService(SiteStore &store, Options options, Clock clock)
    : _store(store)
    , _options(std::move(options))
    , _clock(std::move(clock))
    , _throttle(store)
    , _listings(std::chrono::milliseconds(_options.cache_ms))
    , _pages(std::chrono::milliseconds(_options.cache_ms))
    , _level_stats(store, [this] { return _clock(); })
{
    if (!_clock)
        _clock = [] { return QDateTime::currentSecsSinceEpoch(); };
}

bool SiteService::prepare()
{
    // Works in batches of 500 until none is left. An account given its keys drops out of the next
    // query, which is what ends the loop: 1200 accounts take batches of 500, 500 and 200 and one
    // empty one. After a failure the finished accounts keep their keys, and the next start goes on
    // with the rest.
    for (;;) {
        const QList<AccountRecord> missing = _store.accounts_without_name_keys(500);
        if (missing.isEmpty())
            return true;
        for (const AccountRecord &a : missing) {
            // name_keys() gives both keys or neither, so testing one is enough.
            NameKeys keys = name_keys(a.name);
            // Never left empty, or the account would come back forever.
            if (keys.key.isEmpty())
                keys.key = keys.shape = a.name.toCaseFolded();
            if (!_store.set_name_keys(a.id, keys.key, keys.shape))
                return false;
        }
    }
}

// --- accounts

SiteService::NameKeys SiteService::name_keys(const QString &name)
{
    // Two keys, because folding and the skeleton each hide what the other
    // needs: folded first, "NIMBREL" meets "nimbrel", but "NimbreI" (a
    // capital i) folds to "nimbrei"; reduced first, that capital i becomes
    // the "l" it imitates.
    NameKeys out;
    // Folded once more at the end, because the skeleton's replacement characters need not be in
    // folded form themselves.
    out.key = fold(skeleton(fold(name)));
    out.shape = fold(skeleton(normalized(nfkc_form(), name)));
    // Half a pair would let a look-alike pass on the missing side, so one failure empties both.
    if (out.key.isEmpty() || out.shape.isEmpty())
        return {};
    return out;
}

bool SiteService::valid_account_name(const QString &name)
{
    // Counted in code points, so a character stored as two UTF-16 units counts once: "a.b" is long
    // enough, a name of two Chinese characters is not.
    const QList<uint> points = QStringView(name).toUcs4();
    if (points.size() < 3 || points.size() > 32)
        return false;
    for (const uint p : points) {
        if (p == '_' || p == '-' || p == '.')
            continue;
        // Letters and digits of every script pass; spaces, "@", control characters and combining
        // marks do not.
        if (!QChar::isLetterOrNumber(char32_t(p)))
            return false;
    }
    return true;
}

bool SiteService::valid_email(const QString &email)
{
    static const QRegularExpression form(uR"(^[^@\s]{1,64}@[^@\s.]+(\.[^@\s.]+)+$)"_s);
    return email.size() <= 254 && TextRules::is_clean(email) && form.match(email).hasMatch();
}

// Runs one verification on either path. The site's own author account from SiteSeed is one without
// a hash.
bool SiteService::password_matches(const AccountRecord &account, const QByteArray &password)
{
    if (account.password_hash.isEmpty()) {
        // Nobody can sign in to it, but answering at once would tell that
        // it is such an account.
        SiteCrypto::burn_verification(password);
        return false;
    }
    return SiteCrypto::verify_password(account.password_hash, password);
}

// Asks the throttle before any hashing, so a held attempt costs no Argon2id run. An unknown name
// and a wrong password give the same 401, each after one verification.
SiteService::SignIn SiteService::login(const QString &address, const QString &name, const QString &password)
{
    SignIn out;
    const QString trimmed = name.trimmed();
    // Only the name is trimmed; spaces in a password are part of it.
    if (trimmed.isEmpty() || password.isEmpty()) {
        out.refuse(400, SiteMessages::Id::credentials_missing);
        return out;
    }
    const QByteArray secret = password.toUtf8();
    // Refused with the same answer as a wrong password, before the store or the hasher sees the
    // input.
    if (secret.size() > MAX_PASSWORD_BYTES || trimmed.size() > MAX_NAME_UNITS) {
        out.refuse(401, SiteMessages::Id::credentials_wrong);
        return out;
    }
    const std::optional<AccountRecord> account = _store.account_by_name(trimmed);
    // Counted under the account's key, so every spelling of one name shares
    // one count; a name with no account still has its own.
    QString key = account ? account->name_key : name_keys(trimmed).key;
    // Empty when ICU failed or the account has no key yet; the attempt must still be counted under
    // something tied to the name.
    if (key.isEmpty())
        key = trimmed.toCaseFolded();
    const qint64 now = _clock();
    // An account ID of 0 tells the throttle that the name has no account. A throttle that cannot
    // do its work refuses the sign-in instead of letting it through uncounted.
    switch (_throttle.begin(address, key, account ? account->id : 0, now)) {
    case LoginThrottle::Verdict::go: break;
    case LoginThrottle::Verdict::held:
        out.refuse(429, SiteMessages::Id::sign_in_held);
        return out;
    case LoginThrottle::Verdict::failed:
        out.refuse(500, SiteMessages::Id::server_error);
        return out;
    }
    if (!account) {
        SiteCrypto::burn_verification(secret);
        out.refuse(401, SiteMessages::Id::credentials_wrong);
        return out;
    }
    if (!password_matches(*account, secret)) {
        out.refuse(401, SiteMessages::Id::credentials_wrong);
        return out;
    }
    // Given the same address, key and time as begin(), so that it concerns the very attempt
    // counted there.
    _throttle.succeeded(address, key, account->id, now);
    out.account = *account;
    out.token = SiteCrypto::new_token();
    // A token whose session was not stored would open nothing, so it is not handed out.
    if (!_add_session(account->id, out.token, now)) {
        out.refuse(500, SiteMessages::Id::server_error);
        out.token.clear();
    }
    return out;
}

// The order decides what an attempt costs: bad input and taken names are refused before the
// address's hourly count is touched, and the password is hashed only once the count has admitted
// the request.
SiteService::SignIn SiteService::register_account(const QString &address, const QString &name_typed,
                                                  const QString &password, const QString &email_typed)
{
    SignIn out;
    // Returns a copy of `out` as it stands at that moment, so anything to be withheld must be
    // cleared before the call.
    const auto refuse = [&out](int status, SiteMessages::Id id) {
        out.refuse(status, id);
        return out;
    };
    const QString name = name_typed.trimmed();
    const QString email = email_typed.trimmed();
    if (!valid_account_name(name))
        return refuse(400, SiteMessages::Id::account_name_rule);
    // Measured as typed, without trimming, since login() does not trim passwords either.
    if (TextRules::char_count(password) < 6 || TextRules::char_count(password) > 128)
        return refuse(400, SiteMessages::Id::password_rule);
    if (!email.isEmpty() && !valid_email(email))
        return refuse(400, SiteMessages::Id::email_bad);
    const NameKeys keys = name_keys(name);
    // No fallback to a plainly folded name as in prepare(): without real keys the look-alike check
    // below could not be made.
    if (keys.key.isEmpty())
        return refuse(500, SiteMessages::Id::server_error);
    // The exact name is tried first so that the user reads "taken" for it, and the look-alike
    // message only for a different spelling.
    if (_store.account_by_name(name))
        return refuse(409, SiteMessages::Id::account_taken);
    if (_store.name_taken(name, keys.key, keys.shape))
        return refuse(409, SiteMessages::Id::account_look_alike);

    const qint64 now = _clock();
    bool failed = false;
    const int limit = _options.registrations_per_hour;
    // One key is passed, so the function gets one counter, counters[0]. The prefix keeps
    // registrations apart from other counts for the same address.
    const bool admitted = _store.count_attempt(
        {u"register-from:"_s + address},
        [&](QList<AttemptCounter> &counters) { return LoginThrottle::admit(counters[0], limit, HOUR, now, false); },
        &failed);
    // Looked at before `admitted`, so that a store failure is reported as a server error and not
    // as too many registrations.
    if (failed)
        return refuse(500, SiteMessages::Id::server_error);
    if (!admitted)
        return refuse(429, SiteMessages::Id::registrations_held);

    AccountRecord account;
    account.name = name;
    account.email = email;
    account.password_hash = SiteCrypto::hash_password(password.toUtf8());
    account.points = _options.start_points;
    account.created_at = now;
    account.name_key = keys.key;
    account.name_shape = keys.shape;
    // An empty hash must not be stored: it marks an account that nobody can sign in to.
    if (account.password_hash.isEmpty())
        return refuse(500, SiteMessages::Id::server_error);
    qint64 id = 0;
    const StoreStatus status = _store.create_account(account, &id);
    // Two requests for one name can both pass the checks above; the store's own answer settles
    // which of them gets it.
    if (status == StoreStatus::conflict)
        return refuse(409, SiteMessages::Id::account_taken);
    if (status != StoreStatus::ok)
        return refuse(500, SiteMessages::Id::server_error);
    account.id = id;
    out.account = account;
    out.token = SiteCrypto::new_token();
    // The account is already stored here. If only the session fails, the account stays, and its
    // owner can sign in with the password just chosen.
    if (!_add_session(id, out.token, now)) {
        out.token.clear();
        return refuse(500, SiteMessages::Id::server_error);
    }
    return out;
}

// --- points

QSet<qint64> SiteService::owned(const AccountRecord *account, const QList<LevelRecord> &levels)
{
    // Free levels and the account's own are settled without the store, and the rest are asked for
    // in one call. With no account only the free ones are owned; `priced` then stays empty, so the
    // null pointer is not followed below.
    QSet<qint64> out;
    QList<qint64> priced;
    for (const LevelRecord &l : levels) {
        if (l.price <= 0 || (account && l.author_id == account->id))
            out.insert(l.id);
        else if (account)
            priced.append(l.id);
    }
    if (!priced.isEmpty())
        out.unite(_store.bought_levels(account->id, priced));
    return out;
}

// A negative check-in day means that the account has never checked in. With a qualifying age of
// 86400, an account made at second 1000 that has checked in qualifies from second 87400 on.
bool SiteService::qualifies(const AccountRecord &account) const
{
    return account.last_checkin_day >= 0 && _clock() - account.created_at >= _options.qualifying_age_seconds;
}

// Pays each author what this buyer's purchases held back, then removes the held entries so that
// they cannot be paid twice. It must run inside the caller's transaction, and the caller must
// return false when this does, or some authors would be paid with the entries still there.
bool SiteService::_pay_held(StoreTransaction &tx, qint64 buyer_id)
{
    for (const HeldPoints &h : tx.held_by(buyer_id)) {
        if (!tx.add_points(h.author_id, h.points))
            return false;
    }
    return tx.remove_held(buyer_id);
}

PurchaseOutcome SiteService::buy(const AccountRecord &buyer_seen, qint64 level_id)
{
    // Fresh accounts start with points of their own: were those paid out at
    // once, a script could make accounts and buy its own level with each.
    const bool hold = !qualifies(buyer_seen);
    const qint64 now = _clock();
    PurchaseOutcome out;
    // The outcome is reset on entry so that nothing from an earlier run of the function could
    // remain. Refusals return false on purpose, and the code below relies on transact() answering
    // false only when the store itself failed.
    const bool stored = _store.transact([&](StoreTransaction &tx) {
        out = PurchaseOutcome{};
        const std::optional<LevelRecord> level = tx.level(level_id);
        if (!level) {
            out.status = StoreStatus::not_found;
            return false;
        }
        // The buyer's and the author's rows, locked in the order of their
        // IDs whoever buys from whom: purchases by one account, from any
        // instance, take their turns from here on, and two authors buying
        // each other's levels at once never wait for each other.
        std::optional<AccountRecord> buyer;
        const qint64 first = std::min(buyer_seen.id, level->author_id);
        const qint64 second = std::max(buyer_seen.id, level->author_id);
        for (const qint64 id : {first, second}) {
            // For the author's own level both IDs are equal and the row is locked once. Otherwise
            // the lower ID goes first: buyer 7 and author 3 lock 3, then 7.
            if (id == first && id == second && buyer)
                break;
            std::optional<AccountRecord> locked = tx.lock_account(id);
            if (!locked) {
                out.status = StoreStatus::not_found;
                return false;
            }
            if (id == buyer_seen.id)
                buyer = locked;
        }
        if (!buyer) {
            out.status = StoreStatus::not_found;
            return false;
        }
        // Read from the locked row, not from buyer_seen, which may be out of date; set this early
        // so that refusals report the balance too.
        out.points = buyer->points;
        // A free level, the author's own and one bought before are owned
        // without a charge.
        if (level->price <= 0 || level->author_id == buyer->id || tx.purchased(buyer->id, level_id)) {
            out.status = StoreStatus::ok;
            return false;
        }
        // A balance equal to the price is enough: 30 points buy a level of 30 and leave 0.
        if (buyer->points < level->price) {
            out.status = StoreStatus::insufficient;
            return false;
        }
        // Each step runs only if the one before succeeded, and a failure undoes them all. For a
        // price of 30 the buyer loses 30 and the author gains 30, at once or as a held entry. A
        // buyer who qualifies also releases what earlier purchases held, in the same transaction.
        const bool paid = tx.add_points(buyer->id, -level->price)
            && (hold ? tx.add_held(buyer->id, level->author_id, level_id, level->price)
                     : tx.add_points(level->author_id, level->price))
            && tx.add_purchase(buyer->id, level_id, level->price, now) && (hold || _pay_held(tx, buyer->id));
        if (!paid) {
            out.status = StoreStatus::failed;
            return false;
        }
        out.status = StoreStatus::ok;
        out.charged = true;
        out.held = hold;
        out.points -= level->price;
        return true;
    });
    // A fresh outcome, so that no balance or charge is reported for a purchase that was not
    // stored.
    if (!stored || out.status == StoreStatus::failed)
        return PurchaseOutcome{};
    return out;
}

// Moves the streak and the balance on at most once per day, working from the locked row so that
// two requests at once cannot both be rewarded.
CheckinOutcome SiteService::check_in(const AccountRecord &account,
                                     const std::function<int(int streak)> &reward_for_streak)
{
    // Checked in, a day-old account qualifies: what it held is paid with it.
    const qint64 now = _clock();
    const bool old_enough = now - account.created_at >= _options.qualifying_age_seconds;
    // Days are counted from the Unix epoch and change at midnight UTC: second 86399 is day 0,
    // second 86400 day 1. A last check-in on day 100 with a streak of 4 makes 5 on day 101, but 1
    // on day 102.
    const qint64 day = now / DAY;
    CheckinOutcome out;
    const bool stored = _store.transact([&](StoreTransaction &tx) {
        out = CheckinOutcome{};
        const std::optional<AccountRecord> a = tx.lock_account(account.id);
        if (!a) {
            out.status = StoreStatus::not_found;
            return false;
        }
        out.points = a->points;
        out.streak = a->streak;
        out.total_days = a->total_days;
        // A second check-in on the same day changes nothing, and its reply still carries the
        // current points, streak and total.
        if (a->last_checkin_day == day) {
            out.status = StoreStatus::conflict;
            return false;
        }
        // The streak grows with a check-in the day after the last one and
        // starts again at 1 after a gap.
        out.streak = a->last_checkin_day == day - 1 ? a->streak + 1 : 1;
        out.total_days = a->total_days + 1;
        out.reward = reward_for_streak(out.streak);
        out.points = a->points + out.reward;
        // The new values are written whole, not as increments, which is right only because the row
        // is locked. Age alone is tested for the held points, as this check-in meets the other
        // condition of qualifies().
        if (!tx.set_checkin(a->id, out.points, out.streak, out.total_days, day)
            || (old_enough && !_pay_held(tx, a->id))) {
            out.status = StoreStatus::failed;
            return false;
        }
        out.status = StoreStatus::ok;
        return true;
    });
    if (!stored || out.status == StoreStatus::failed)
        return CheckinOutcome{};
    return out;
}

bool SiteService::_add_session(qint64 account_id, const QByteArray &token, qint64 now)
{
    // The token itself goes no further than this; a request's token can later be matched by its
    // digest.
    const QByteArray digest = SiteCrypto::token_digest(token);
    const qint64 expires = now + _options.session_seconds;
    bool added = false;
    // Signing in again and again must not grow the table without end: an
    // account keeps its newest sessions only. Not synced to the disk: a
    // session lost in a power cut costs a sign-in.
    const bool stored = _store.transact(
        [&](StoreTransaction &tx) {
            // Added before the trimming, so the new session is among the newest that stay: with a
            // limit of 5, the sixth sign-in pushes out the oldest.
            added = tx.add_session(account_id, digest, expires)
                && tx.keep_newest_sessions(account_id, _options.sessions_per_account);
            return added;
        },
        Durability::relaxed);
    return stored && added;
}

// --- collections

SiteService::CollectionAnswer SiteService::create_collection(const CollectionRecord &collection)
{
    CollectionAnswer out;
    const bool stored = _store.transact([&](StoreTransaction &tx) {
        out = CollectionAnswer{};
        // The owner's row is the turnstile: two requests at once cannot both
        // see room for one more.
        if (!tx.lock_account(collection.owner_id)) {
            out.status = StoreStatus::not_found;
            return false;
        }
        // Counted under the lock just taken, so the number cannot be outdated when the collection
        // is added. With a limit of 20, the twentieth is accepted and the next refused.
        if (tx.collection_count(collection.owner_id) >= _options.collections_per_account) {
            out.status = StoreStatus::conflict;
            return false;
        }
        const std::optional<qint64> id = tx.add_collection(collection);
        if (!id) {
            out.status = StoreStatus::failed;
            return false;
        }
        out.id = *id;
        out.status = StoreStatus::ok;
        return true;
    });
    // The function may have set an ID and ok before the commit failed, so both are dropped.
    if (!stored)
        out = CollectionAnswer{};
    return out;
}

StoreStatus SiteService::add_to_collection(qint64 owner_id, qint64 collection_id, qint64 level_id)
{
    StoreStatus status = StoreStatus::failed;
    const bool stored = _store.transact([&](StoreTransaction &tx) {
        status = StoreStatus::failed;
        const std::optional<qint64> owner = tx.collection_owner(collection_id);
        // Existence is settled before ownership: a missing collection or level is not_found,
        // another account's collection is forbidden.
        if (!owner || !tx.level(level_id)) {
            status = StoreStatus::not_found;
            return false;
        }
        if (*owner != owner_id) {
            status = StoreStatus::forbidden;
            return false;
        }
        bool added = false;
        if (!tx.add_collection_level(collection_id, level_id, &added))
            return false;
        // Not added although the call succeeded means that the level was there already: a
        // conflict, with nothing to commit.
        status = added ? StoreStatus::ok : StoreStatus::conflict;
        return added;
    });
    return stored ? status : StoreStatus::failed;
}

// The level itself is not looked up, only its place in the collection; one that is not in it gives
// a conflict.
StoreStatus SiteService::remove_from_collection(qint64 owner_id, qint64 collection_id, qint64 level_id)
{
    StoreStatus status = StoreStatus::failed;
    const bool stored = _store.transact([&](StoreTransaction &tx) {
        status = StoreStatus::failed;
        // The owner is read in the same transaction as the removal, so the
        // right is checked on what is removed.
        const std::optional<qint64> owner = tx.collection_owner(collection_id);
        if (!owner) {
            status = StoreStatus::not_found;
            return false;
        }
        if (*owner != owner_id) {
            status = StoreStatus::forbidden;
            return false;
        }
        bool removed = false;
        if (!tx.remove_collection_level(collection_id, level_id, &removed))
            return false;
        status = removed ? StoreStatus::ok : StoreStatus::conflict;
        return removed;
    });
    // The status counts only if the transaction went through; otherwise an ok from inside the
    // function would report a removal that was not kept.
    return stored ? status : StoreStatus::failed;
}

// --- uploads

SiteService::UploadForm SiteService::check_upload_form(const QString &title, const QString &description,
                                                       const QString &price, const QString &version_tag) const
{
    using Problem = UploadRules::Problem;
    const UploadRules::Limits &limits = _options.upload_limits;
    UploadForm out;
    out.title = title.trimmed();
    out.description = description.trimmed();
    out.version_tag = version_tag.trimmed();
    // The first problem found is the one reported, in the order title, description, price, tag,
    // and later checks are then skipped. The price in `out` is therefore meaningful only when
    // nothing was refused.
    Problem problem = UploadRules::check_title(title, limits);
    if (problem == Problem::none)
        problem = UploadRules::check_description(description, limits);
    if (problem == Problem::none)
        problem = UploadRules::check_price(price, &out.price, limits);
    if (problem == Problem::none)
        problem = UploadRules::check_tag(version_tag);
    using Id = SiteMessages::Id;
    // The numbers handed to refuse() are the limits in force, so the message follows the
    // configuration. A Problem without a case here would leave the form accepted, so each new one
    // needs its line.
    switch (problem) {
    case Problem::none: break;
    case Problem::title_length: out.refuse(400, Id::title_length, {limits.title_min, limits.title_max}); break;
    case Problem::title_characters: out.refuse(400, Id::title_characters); break;
    case Problem::description_length: out.refuse(400, Id::description_length, {limits.description_max}); break;
    case Problem::description_characters: out.refuse(400, Id::description_characters); break;
    case Problem::tag_length: out.refuse(400, Id::tag_length, {UploadRules::TAG_MAX}); break;
    case Problem::tag_characters: out.refuse(400, Id::tag_characters); break;
    case Problem::price_missing: out.refuse(400, Id::price_missing); break;
    case Problem::price_not_whole: out.refuse(400, Id::price_not_whole); break;
    case Problem::price_range: out.refuse(400, Id::price_range, {UploadRules::PRICE_MIN, limits.price_max}); break;
    }
    return out;
}

SiteService::Answer SiteService::check_upload_quota(qint64 account_id, qint64 bytes)
{
    Answer out;
    // The last 24 hours, not the calendar day: no burst at midnight.
    const UploadTotals today = _store.uploads_since(account_id, _clock() - DAY + 1);
    // The upload being asked about is counted in: with a limit of 10, nine earlier ones let it
    // pass and ten do not. The bytes are judged the same way, and a total exactly at the limit is
    // allowed.
    if (today.count + 1 > _options.uploads_per_day) {
        out.refuse(429, SiteMessages::Id::uploads_per_day, {_options.uploads_per_day});
    } else if (today.bytes + bytes > _options.upload_bytes_per_day) {
        // The message gives the limit in whole MiB, rounded down.
        out.refuse(429, SiteMessages::Id::upload_bytes_per_day,
                   {qlonglong(_options.upload_bytes_per_day / (1024 * 1024))});
    }
    return out;
}

std::optional<qint64> SiteService::add_level(const LevelRecord &level, const QByteArray &package,
                                             const QByteArray &cover)
{
    // Stored before the caches are emptied: the other way round, a request in between could fill
    // them again from the old data.
    const std::optional<qint64> id = _store.add_level(level, package, cover);
    // A new level changes every listing and the home page: none of them
    // may keep showing the site without it.
    _listings.clear();
    // Emptied even when storing failed, which costs no more than building the entries again.
    _pages.clear();
    return id;
}

// --- reads

LevelPage SiteService::list_levels(const QString &query, LevelOrder order, qint64 offset, int limit)
{
    // The query comes last because it alone may hold line breaks; the three numbers before it end
    // at fixed places, so different requests cannot share a key. It is appended, not passed to
    // arg(), so a "%1" typed in a search stays as it is.
    const QString key = u"%1\n%2\n%3\n"_s.arg(int(order)).arg(offset).arg(limit) + query;
    return _listings.get(key, [&] { return _store.list_levels(query, order, offset, limit); });
}

// The key must tell apart everything that changes the rendered bytes, since requests with the same
// key can be given the same copy.
QByteArray SiteService::page(const QString &key, const std::function<QByteArray()> &render)
{
    return _pages.get(key, render);
}
