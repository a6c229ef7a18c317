#include "site_service.h"

#include "format/text_rules.h"
#include "home_page.h"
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
constexpr int MAX_PASSWORD_BYTES = 1024;
constexpr int MAX_NAME_UNITS = 256;

const UChar *units(const QString &text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

/// Runs an ICU call that writes a string into a buffer, growing it once
/// when the first one was too small; a null string when ICU fails.
template <typename Call>
QString icu_string(qsizetype hint, Call call)
{
    std::vector<UChar> buffer(size_t(hint) * 3 + 16);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = call(buffer.data(), int32_t(buffer.size()), &status);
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
    if (!form || text.isNull())
        return {};
    return icu_string(text.size(), [&](UChar *out, int32_t capacity, UErrorCode *status) {
        return unorm2_normalize(form, units(text), int32_t(text.size()), out, capacity, status);
    });
}

const UNormalizer2 *casefold_form()
{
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
    for (;;) {
        const QList<AccountRecord> missing = _store.accounts_without_name_keys(500);
        if (missing.isEmpty())
            return true;
        for (const AccountRecord &a : missing) {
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
    out.key = fold(skeleton(fold(name)));
    out.shape = fold(skeleton(normalized(nfkc_form(), name)));
    if (out.key.isEmpty() || out.shape.isEmpty())
        return {};
    return out;
}

bool SiteService::valid_account_name(const QString &name)
{
    const QList<uint> points = QStringView(name).toUcs4();
    if (points.size() < 3 || points.size() > 32)
        return false;
    for (const uint p : points) {
        if (p == '_' || p == '-' || p == '.')
            continue;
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

SiteService::SignIn SiteService::login(const QString &address, const QString &name, const QString &password)
{
    SignIn out;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || password.isEmpty()) {
        out.status = 400;
        out.error = u"账号和密码都要填"_s;
        return out;
    }
    const QByteArray secret = password.toUtf8();
    if (secret.size() > MAX_PASSWORD_BYTES || trimmed.size() > MAX_NAME_UNITS) {
        out.status = 401;
        out.error = u"账号或密码错误"_s;
        return out;
    }
    const std::optional<AccountRecord> account = _store.account_by_name(trimmed);
    // Counted under the account's key, so every spelling of one name shares
    // one count; a name with no account still has its own.
    QString key = account ? account->name_key : name_keys(trimmed).key;
    if (key.isEmpty())
        key = trimmed.toCaseFolded();
    const qint64 now = _clock();
    switch (_throttle.begin(address, key, account ? account->id : 0, now)) {
    case LoginThrottle::Verdict::go: break;
    case LoginThrottle::Verdict::held:
        out.status = 429;
        out.error = u"密码错误次数太多，请稍后再试"_s;
        return out;
    case LoginThrottle::Verdict::failed:
        out.status = 500;
        out.error = u"服务器出错了，请稍后再试"_s;
        return out;
    }
    if (!account) {
        SiteCrypto::burn_verification(secret);
        out.status = 401;
        out.error = u"账号或密码错误"_s;
        return out;
    }
    if (!password_matches(*account, secret)) {
        out.status = 401;
        out.error = u"账号或密码错误"_s;
        return out;
    }
    _throttle.succeeded(address, key, account->id, now);
    out.account = *account;
    out.token = SiteCrypto::new_token();
    if (!_add_session(account->id, out.token, now)) {
        out.status = 500;
        out.error = u"服务器出错了，请稍后再试"_s;
        out.token.clear();
    }
    return out;
}

SiteService::SignIn SiteService::register_account(const QString &address, const QString &name_typed,
                                                  const QString &password, const QString &email_typed)
{
    SignIn out;
    const auto refuse = [&out](int status, const QString &error) {
        out.status = status;
        out.error = error;
        return out;
    };
    const QString name = name_typed.trimmed();
    const QString email = email_typed.trimmed();
    if (!valid_account_name(name))
        return refuse(400, u"账号要 3–32 个字，只能用文字、数字、下划线、减号和点"_s);
    if (TextRules::char_count(password) < 6 || TextRules::char_count(password) > 128)
        return refuse(400, u"密码要 6–128 位"_s);
    if (!email.isEmpty() && !valid_email(email))
        return refuse(400, u"邮箱格式不对"_s);
    const NameKeys keys = name_keys(name);
    if (keys.key.isEmpty())
        return refuse(500, u"服务器出错了，请稍后再试"_s);
    if (_store.account_by_name(name))
        return refuse(409, u"这个账号已经被注册了"_s);
    if (_store.name_taken(name, keys.key, keys.shape))
        return refuse(409, u"这个账号和已有的账号看起来太像了，换一个吧"_s);

    const qint64 now = _clock();
    bool failed = false;
    const int limit = _options.registrations_per_hour;
    const bool admitted = _store.count_attempt(
        {u"register-from:"_s + address},
        [&](QList<AttemptCounter> &counters) { return LoginThrottle::admit(counters[0], limit, HOUR, now, false); },
        &failed);
    if (failed)
        return refuse(500, u"服务器出错了，请稍后再试"_s);
    if (!admitted)
        return refuse(429, u"这个网络注册的账号太多了，请一小时后再试"_s);

    AccountRecord account;
    account.name = name;
    account.email = email;
    account.password_hash = SiteCrypto::hash_password(password.toUtf8());
    account.points = _options.start_points;
    account.created_at = now;
    account.name_key = keys.key;
    account.name_shape = keys.shape;
    if (account.password_hash.isEmpty())
        return refuse(500, u"服务器出错了，请稍后再试"_s);
    qint64 id = 0;
    const StoreStatus status = _store.create_account(account, &id);
    if (status == StoreStatus::conflict)
        return refuse(409, u"这个账号已经被注册了"_s);
    if (status != StoreStatus::ok)
        return refuse(500, u"服务器出错了，请稍后再试"_s);
    account.id = id;
    out.account = account;
    out.token = SiteCrypto::new_token();
    if (!_add_session(id, out.token, now)) {
        out.token.clear();
        return refuse(500, u"服务器出错了，请稍后再试"_s);
    }
    return out;
}

// --- points

QSet<qint64> SiteService::owned(const AccountRecord *account, const QList<LevelRecord> &levels)
{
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

bool SiteService::qualifies(const AccountRecord &account) const
{
    return account.last_checkin_day >= 0 && _clock() - account.created_at >= _options.qualifying_age_seconds;
}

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
        out.points = buyer->points;
        // A free level, the author's own and one bought before are owned
        // without a charge.
        if (level->price <= 0 || level->author_id == buyer->id || tx.purchased(buyer->id, level_id)) {
            out.status = StoreStatus::ok;
            return false;
        }
        if (buyer->points < level->price) {
            out.status = StoreStatus::insufficient;
            return false;
        }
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
    if (!stored || out.status == StoreStatus::failed)
        return PurchaseOutcome{};
    return out;
}

CheckinOutcome SiteService::check_in(const AccountRecord &account,
                                     const std::function<int(int streak)> &reward_for_streak)
{
    // Checked in, a day-old account qualifies: what it held is paid with it.
    const qint64 now = _clock();
    const bool old_enough = now - account.created_at >= _options.qualifying_age_seconds;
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
    const QByteArray digest = SiteCrypto::token_digest(token);
    const qint64 expires = now + _options.session_seconds;
    bool added = false;
    // Signing in again and again must not grow the table without end: an
    // account keeps its newest sessions only. Not synced to the disk: a
    // session lost in a power cut costs a sign-in.
    const bool stored = _store.transact(
        [&](StoreTransaction &tx) {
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
        status = added ? StoreStatus::ok : StoreStatus::conflict;
        return added;
    });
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
    Problem problem = UploadRules::check_title(title, limits);
    if (problem == Problem::none)
        problem = UploadRules::check_description(description, limits);
    if (problem == Problem::none)
        problem = UploadRules::check_price(price, &out.price, limits);
    if (problem == Problem::none)
        problem = UploadRules::check_tag(version_tag);
    out.status = problem == Problem::none ? 200 : 400;
    switch (problem) {
    case Problem::none: break;
    case Problem::title_length:
        out.error = u"名称要 %1–%2 个字"_s.arg(limits.title_min).arg(limits.title_max);
        break;
    case Problem::title_characters: out.error = u"名称里有不能用的字符（控制字符、方向控制符或看不见的字符）"_s; break;
    case Problem::description_length: out.error = u"简介最多 %1 字"_s.arg(limits.description_max); break;
    case Problem::description_characters:
        out.error = u"简介里有不能用的字符（控制字符、方向控制符或看不见的字符）"_s;
        break;
    case Problem::tag_length: out.error = u"分区最多 %1 个字"_s.arg(UploadRules::TAG_MAX); break;
    case Problem::tag_characters: out.error = u"分区里有不能用的字符"_s; break;
    case Problem::price_missing: out.error = u"价格没有填（0 表示免费）"_s; break;
    case Problem::price_not_whole: out.error = u"价格必须是整数（0 表示免费）"_s; break;
    case Problem::price_range:
        out.error = u"价格要在 %1–%2 之间"_s.arg(UploadRules::PRICE_MIN).arg(limits.price_max);
        break;
    }
    return out;
}

SiteService::Answer SiteService::check_upload_quota(qint64 account_id, qint64 bytes)
{
    Answer out;
    // The last 24 hours, not the calendar day: no burst at midnight.
    const UploadTotals today = _store.uploads_since(account_id, _clock() - DAY + 1);
    if (today.count + 1 > _options.uploads_per_day) {
        out.status = 429;
        out.error = u"今天上传的关卡太多了（最多 %1 个），明天再来吧"_s.arg(_options.uploads_per_day);
    } else if (today.bytes + bytes > _options.upload_bytes_per_day) {
        out.status = 429;
        out.error = u"今天上传的关卡文件太多了（一天最多 %1 MB），明天再来吧"_s.arg(
            _options.upload_bytes_per_day / (1024 * 1024));
    }
    return out;
}

std::optional<qint64> SiteService::add_level(const LevelRecord &level, const QByteArray &package,
                                             const QByteArray &cover)
{
    const std::optional<qint64> id = _store.add_level(level, package, cover);
    // A new level changes every listing and the home page: none of them
    // may keep showing the site without it.
    _listings.clear();
    _pages.clear();
    return id;
}

// --- reads

LevelPage SiteService::list_levels(const QString &query, LevelOrder order, qint64 offset, int limit)
{
    const QString key = u"%1\n%2\n%3\n"_s.arg(int(order)).arg(offset).arg(limit) + query;
    return _listings.get(key, [&] { return _store.list_levels(query, order, offset, limit); });
}

QByteArray SiteService::home_page()
{
    return _pages.get(u"/"_s, [this] { return HomePage::render(_store); });
}
