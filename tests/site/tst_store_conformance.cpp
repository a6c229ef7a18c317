// What every back end of the site's store must do, whatever keeps the data:
// one table of cases, each run against every store this machine can start
// (the embedded SQLite one always; a PostgreSQL one on a throwaway cluster
// when the server's programs are installed). The cases go through the
// service where a rule decides, so a store that stores wrongly, locks too
// little or loses a race shows up here, not only over HTTP.

#include "in_parallel.h"
#include "site_api.h"
#include "site_seed.h"
#include "site_service.h"
#include "sqlite_store.h"
#include "store_backends.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Runs one list of test functions against every store back end found at start-up, one table row
// for each pairing. A row builds a fresh Bench, which opens an empty store, puts the service on
// top and gives it a clock that only the case moves. The case then drives the store directly, or
// the service where a rule decides, and reads the result back from the store. The list of back
// ends is filled before the table is built and outlives each Bench, which only refers to its own.
// Calls running in parallel leave their findings in atomics, which the case compares once they
// have all finished.
constexpr qint64 DAY = 86400;
// Day 20000 counted from zero, one hour in. The hour matters: small advances of a few seconds stay
// on the same day, while advance(DAY) lands exactly one day later, so START / DAY is 20000 and one
// step makes it 20001.
constexpr qint64 START = qint64(20'000) * DAY + 3600;

/// One store of the kind under test, fresh and empty, with the service on
/// top and a clock the case moves.
class Bench
{
public:
    // When the store does not open, the constructor logs the reason and leaves _service null. A
    // caller must check ok() before anything else, because store() and service() dereference their
    // pointers unchecked. The clock handed to the service captures this, so the Bench has to stay
    // where it was built for as long as the service lives.
    Bench(StoreBackend &backend, SiteService::Options options = {}) : _backend(backend)
    {
        QString why;
        _store = backend.open_fresh(&why);
        if (!_store) {
            qWarning().noquote() << "the store does not open:" << why;
            return;
        }
        _service = std::make_unique<SiteService>(*_store, std::move(options), [this] { return _now.load(); });
    }

    bool ok() const { return _service != nullptr; }
    SiteStore &store() { return *_store; }
    SiteService &service() { return *_service; }
    qint64 now() const { return _now; }
    void advance(qint64 seconds) { _now += seconds; }
    /// The same store opened again (a restart, or a second instance).
    std::unique_ptr<SiteStore> reopen() { return _backend.open_again(); }

    /// An account made straight in the store: password hashing is not
    /// what these cases are about.
    AccountRecord account(const QString &name, qint64 points = 100)
    {
        AccountRecord a;
        a.name = name;
        a.points = points;
        a.created_at = _now;
        a.name_key = u"key:"_s + name.toCaseFolded();
        a.name_shape = u"shape:"_s + name.toCaseFolded();
        qint64 id = 0;
        if (_store->create_account(a, &id) != StoreStatus::ok)
            qWarning().noquote() << "cannot make the account" << name;
        a.id = id;
        return a;
    }
    // Reads the account's row again. An account that is not found comes back as a default record
    // rather than stopping the test, so a comparison of its points is what then fails.
    AccountRecord fresh(const AccountRecord &a) { return _store->account_by_id(a.id).value_or(AccountRecord{}); }

    // Returns the new level's id, or 0 when the store did not add it. The space after \x04 in the
    // default package ends the hex escape; a letter a directly behind it would be read as one more
    // hex digit. That package is 14 bytes long, a number the upload totals rely on.
    qint64 level(const AccountRecord &author, const QString &title, int price,
                 const QByteArray &package = QByteArray("PK\x03\x04 a package"), const QByteArray &cover = {},
                 bool verified = false)
    {
        LevelRecord l;
        l.author_id = author.id;
        l.title = title;
        l.description = u"about "_s + title;
        l.version_tag = u"v1"_s;
        l.price = price;
        l.difficulty = 2.5;
        l.cover_type = cover.isEmpty() ? QString() : u"image/png"_s;
        l.created_at = _now;
        l.verified = verified;
        return _store->add_level(l, package, cover).value_or(0);
    }

private:
    StoreBackend &_backend;
    std::unique_ptr<SiteStore> _store;
    // Declared after _store on purpose: members are destroyed in reverse order, so the service
    // goes before the store it was given.
    std::unique_ptr<SiteService> _service;
    // Atomic because the service reads the clock from the threads of parallel calls. The initial
    // value is in place before the constructor's body hands out the clock.
    std::atomic<qint64> _now = START;
};


// A path that cannot be opened, the empty path included, gives empty bytes. The comparisons with
// non-empty contents therefore fail on a missing file just as they do on a wrong one.
QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the order of the page, so comparing two such lists checks the sorting as well as the
// membership.
QList<qint64> ids_of(const LevelPage &page)
{
    QList<qint64> ids;
    for (const LevelRecord &l : page.levels)
        ids.append(l.id);
    return ids;
}

// --- the cases

void accounts_and_names(Bench &b)
{
    const AccountRecord a = b.account(u"Runner"_s);
    QVERIFY(a.id > 0);
    AccountRecord same = a;
    same.name = u"runner"_s; // names compare without case
    same.name_key = u"other"_s;
    same.name_shape = u"other"_s;
    qint64 id = 0;
    QCOMPARE(b.store().create_account(same, &id), StoreStatus::conflict);
    AccountRecord look_alike = a;
    look_alike.name = u"Runner2"_s;
    look_alike.name_shape = u"other"_s; // same key as Runner's
    QCOMPARE(b.store().create_account(look_alike, &id), StoreStatus::conflict);
    QVERIFY(b.store().name_taken(u"RUNNER"_s, u"x"_s, u"y"_s));
    QVERIFY(b.store().name_taken(u"nobody"_s, a.name_key, u"y"_s));
    QVERIFY(!b.store().name_taken(u"nobody"_s, u"x"_s, u"y"_s));

    const std::optional<AccountRecord> by_name = b.store().account_by_name(u"Runner"_s);
    QVERIFY(by_name);
    QCOMPARE(by_name->id, a.id);
    QCOMPARE(by_name->points, 100);
    // An account that has not checked in carries -1, which is no real day number, so day 0 stays
    // distinguishable from never.
    QCOMPARE(by_name->last_checkin_day, -1);
    QCOMPARE(by_name->created_at, b.now());
    QVERIFY(b.store().set_email(a.id, u"r@example.org"_s));
    QCOMPARE(b.store().account_by_id(a.id)->email, u"r@example.org"_s);
    // An id 1000 above a real one stands for a missing row here and in later cases; a case makes
    // far fewer accounts than that in its empty store.
    QVERIFY(!b.store().set_email(a.id + 1000, u"r@example.org"_s));

    // This record has no key and no shape, unlike those made by Bench::account, so it must be the
    // one entry of accounts_without_name_keys. Giving it both takes it off that list, which is how
    // a caller filling in the missing keys batch by batch would come to an end.
    AccountRecord old;
    old.name = u"老玩家"_s;
    old.created_at = b.now();
    QCOMPARE(b.store().create_account(old, &id), StoreStatus::ok);
    const QList<AccountRecord> missing = b.store().accounts_without_name_keys(10);
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing.first().name, u"老玩家"_s);
    QVERIFY(b.store().set_name_keys(id, u"k"_s, u"s"_s));
    QVERIFY(b.store().accounts_without_name_keys(10).isEmpty());
    // Runner and the account without keys: the two refused creations must not have left a row
    // behind.
    QCOMPARE(b.store().stats().accounts, 2);
}

void sessions_and_their_cap(Bench &b)
{
    const AccountRecord a = b.account(u"sessions"_s);
    const QByteArray first = QByteArray(32, 'a');
    QVERIFY(b.store().transact([&](StoreTransaction &tx) { return tx.add_session(a.id, first, b.now() + 100); }));
    QCOMPARE(b.store().account_by_session(first, b.now())->id, a.id);
    // The expiry time itself is already too late. With an expiry of now + 100 the session is found
    // at now and no longer at exactly now + 100.
    QVERIFY(!b.store().account_by_session(first, b.now() + 100)); // expired
    QVERIFY(!b.store().account_by_session(QByteArray(32, 'b'), b.now()));
    QVERIFY(b.store().remove_session(first));
    QVERIFY(!b.store().account_by_session(first, b.now()));

    // Through the service: an account keeps its newest sessions only.
    SiteService::Options options;
    QList<QByteArray> tokens;
    // Five sessions more than the cap are added one at a time, each trimmed in the same
    // transaction that adds it. Expiry times rise with i, so the latest added is also the latest
    // to expire and both readings of newest agree. The tokens with i from 0 to 4 must be gone and
    // the rest must still open the account. The earlier session was removed, so it takes none of
    // the places.
    for (int i = 0; i < options.sessions_per_account + 5; ++i) {
        // Padded to 32 bytes, the length of the other tokens in this case: 7 becomes 31 zeros and
        // a 7.
        const QByteArray token = QByteArray::number(i).rightJustified(32, '0');
        const qint64 expires = b.now() + 1000 + i;
        QVERIFY(b.store().transact([&](StoreTransaction &tx) {
            return tx.add_session(a.id, token, expires) && tx.keep_newest_sessions(a.id, options.sessions_per_account);
        }));
        tokens << token;
    }
    for (int i = 0; i < tokens.size(); ++i)
        QCOMPARE(b.store().account_by_session(tokens[i], b.now()).has_value(), i >= 5);
}

// The buyer starts with 10 points and the author with 100. The prices 4, 0 and 50 are chosen so
// that one level can be paid, one needs no payment and one stays out of reach even after a
// check-in reward.
void purchase_rules(Bench &b)
{
    const AccountRecord author = b.account(u"author"_s);
    const AccountRecord buyer = b.account(u"buyer"_s, 10);
    const qint64 priced = b.level(author, u"Priced"_s, 4);
    const qint64 free = b.level(author, u"Free"_s, 0);
    const qint64 dear = b.level(author, u"Dear"_s, 50);

    // A qualifying buyer (old enough, checked in) pays the author at once.
    b.advance(2 * DAY);
    QCOMPARE(b.service().check_in(buyer, &SiteApi::reward_for_streak).status, StoreStatus::ok);
    // Read after the check-in, since the reward has just raised the balance above 10. The later
    // comparisons are made against this value, so they hold whatever the reward is.
    const qint64 before = b.fresh(buyer).points;
    PurchaseOutcome out = b.service().buy(b.fresh(buyer), priced);
    QCOMPARE(out.status, StoreStatus::ok);
    QVERIFY(out.charged);
    QVERIFY(!out.held);
    QCOMPARE(out.points, before - 4);
    QCOMPARE(b.fresh(buyer).points, before - 4);
    QCOMPARE(b.fresh(author).points, 104);
    // Once only.
    out = b.service().buy(b.fresh(buyer), priced);
    QCOMPARE(out.status, StoreStatus::ok);
    QVERIFY(!out.charged);
    QCOMPARE(b.fresh(author).points, 104);
    // Free, the author's own, too dear, and missing.
    out = b.service().buy(b.fresh(buyer), free);
    QVERIFY(out.status == StoreStatus::ok && !out.charged);
    out = b.service().buy(b.fresh(author), priced);
    QVERIFY(out.status == StoreStatus::ok && !out.charged);
    QCOMPARE(b.service().buy(b.fresh(buyer), dear).status, StoreStatus::insufficient);
    QCOMPARE(b.service().buy(b.fresh(buyer), dear + 100).status, StoreStatus::not_found);
    QCOMPARE(b.fresh(buyer).points, before - 4);

    // Owned is wider than bought. The free level counts as owned for this buyer, and even for no
    // account at all, while bought_levels lists just the level that was paid for. The earlier buy
    // of the free level thus leaves nothing in that list.
    const QSet<qint64> owned = b.service().owned(&buyer, {*b.store().level(priced), *b.store().level(free),
                                                          *b.store().level(dear)});
    QCOMPARE(owned, (QSet<qint64>{priced, free}));
    QCOMPARE(b.store().bought_levels(buyer.id, {priced, free, dear}), QSet<qint64>{priced});
    QCOMPARE(b.service().owned(nullptr, {*b.store().level(priced), *b.store().level(free)}), QSet<qint64>{free});
}

// The buyer has not checked in, so each purchase takes the points at once but keeps them back from
// the author. The author of One and Two waits for 3 + 5 = 8 points and the other author for 7,
// while the buyer is down by all 15.
void held_points_wait_for_a_check_in(Bench &b)
{
    const AccountRecord author = b.account(u"author"_s);
    const AccountRecord other = b.account(u"other author"_s);
    const AccountRecord fresh_buyer = b.account(u"newcomer"_s);
    const qint64 one = b.level(author, u"One"_s, 3);
    const qint64 two = b.level(author, u"Two"_s, 5);
    const qint64 three = b.level(other, u"Three"_s, 7);
    for (const qint64 level : {one, two, three}) {
        const PurchaseOutcome out = b.service().buy(b.fresh(fresh_buyer), level);
        QVERIFY(out.charged);
        QVERIFY(out.held);
    }
    QCOMPARE(b.fresh(fresh_buyer).points, 100 - 15);
    QCOMPARE(b.fresh(author).points, 100);
    QCOMPARE(b.store().held_for(author.id), 8);
    QCOMPARE(b.store().held_for(other.id), 7);
    // A check-in on the first day does not qualify yet; a day later it does.
    QCOMPARE(b.service().check_in(b.fresh(fresh_buyer), &SiteApi::reward_for_streak).status, StoreStatus::ok);
    QCOMPARE(b.store().held_for(author.id), 8);
    // One day on, the same buyer's second check-in releases what is held for both authors in one
    // go: 100 + 8 and 100 + 7, with nothing left waiting.
    b.advance(DAY);
    QCOMPARE(b.service().check_in(b.fresh(fresh_buyer), &SiteApi::reward_for_streak).status, StoreStatus::ok);
    QCOMPARE(b.store().held_for(author.id), 0);
    QCOMPARE(b.store().held_for(other.id), 0);
    QCOMPARE(b.fresh(author).points, 108);
    QCOMPARE(b.fresh(other).points, 107);
}

// Passes the record made at the start to each call, although its streak and points are soon out of
// date. The expected results can only be met by working from the stored row, not from the record
// the caller holds.
void check_in_streak(Bench &b)
{
    const AccountRecord a = b.account(u"daily"_s);
    CheckinOutcome out = b.service().check_in(a, &SiteApi::reward_for_streak);
    QCOMPARE(out.status, StoreStatus::ok);
    QCOMPARE(out.streak, 1);
    QCOMPARE(out.total_days, 1);
    QCOMPARE(out.points, 100 + out.reward);
    QCOMPARE(b.service().check_in(a, &SiteApi::reward_for_streak).status, StoreStatus::conflict);
    b.advance(DAY);
    out = b.service().check_in(a, &SiteApi::reward_for_streak);
    QCOMPARE(out.streak, 2);
    QCOMPARE(out.total_days, 2);
    // The check-ins fall on days 20000, 20001 and 20004. The streak goes 1, 2 and back to 1
    // because two days were missed, while the total of days goes on to 3.
    b.advance(3 * DAY); // a gap starts the streak again
    out = b.service().check_in(a, &SiteApi::reward_for_streak);
    QCOMPARE(out.streak, 1);
    QCOMPARE(out.total_days, 3);
    const AccountRecord stored = b.fresh(a);
    QCOMPARE(stored.streak, 1);
    QCOMPARE(stored.total_days, 3);
    QCOMPARE(stored.last_checkin_day, b.now() / DAY);
    QCOMPARE(stored.points, out.points);
    AccountRecord ghost;
    ghost.id = a.id + 1000;
    QCOMPARE(b.service().check_in(ghost, &SiteApi::reward_for_streak).status, StoreStatus::not_found);
}

// All 50 calls carry the same record showing 100 points, as requests that arrived together would.
// One may take the 7 points; the other 49 must find the level already bought and still answer ok.
void parallel_purchases_charge_once(Bench &b)
{
    const AccountRecord author = b.account(u"author"_s);
    const AccountRecord buyer = b.account(u"buyer"_s);
    const qint64 level = b.level(author, u"Hot"_s, 7);
    std::atomic<int> charged = 0;
    std::atomic<int> failed = 0;
    // The checks wait until the calls are done. QVERIFY and QCOMPARE return from the function they
    // stand in, which here would be the lambda alone, so the lambda just counts.
    in_parallel(50, [&](int) {
        const PurchaseOutcome out = b.service().buy(buyer, level);
        if (out.charged)
            ++charged;
        if (out.status != StoreStatus::ok)
            ++failed;
    });
    QCOMPARE(failed.load(), 0);
    QCOMPARE(charged.load(), 1);
    QCOMPARE(b.fresh(buyer).points, 93);
    // Adds the points held back to those paid out, so the check is about the amount of 7 arriving
    // once and not about whether this buyer qualifies.
    QCOMPARE(b.fresh(author).points + b.store().held_for(author.id), 107);
}

// The two counters cover success and conflict only. A call that ends in any other status is
// missing from both, so requiring 1 and 49 also proves that none of the 50 failed in another way.
void parallel_check_ins_give_one(Bench &b)
{
    const AccountRecord a = b.account(u"eager"_s);
    std::atomic<int> given = 0;
    std::atomic<int> refused = 0;
    in_parallel(50, [&](int) {
        const CheckinOutcome out = b.service().check_in(a, &SiteApi::reward_for_streak);
        if (out.status == StoreStatus::ok)
            ++given;
        else if (out.status == StoreStatus::conflict)
            ++refused;
    });
    QCOMPARE(given.load(), 1);
    QCOMPARE(refused.load(), 49);
    QCOMPARE(b.fresh(a).total_days, 1);
    QCOMPARE(b.fresh(a).points, 100 + SiteApi::reward_for_streak(1));
}

void crossed_purchases_both_charge(Bench &b)
{
    // Two authors buying each other's levels at once lock each other's rows
    // in opposite orders: a store that deadlocks must try again, not fail.
    const AccountRecord x = b.account(u"x"_s);
    const AccountRecord y = b.account(u"y"_s);
    QList<qint64> of_x, of_y;
    for (int i = 0; i < 10; ++i) {
        of_x << b.level(x, u"x%1"_s.arg(i), 1);
        of_y << b.level(y, u"y%1"_s.arg(i), 1);
    }
    std::atomic<int> charged = 0;
    // Even calls are x buying from y and odd calls are y buying from x. Calls 0 and 1 take y0 and
    // x0, calls 18 and 19 take y9 and x9, so each of the 20 levels is bought exactly once and each
    // purchase must charge.
    in_parallel(20, [&](int i) {
        const bool by_x = i % 2 == 0;
        const PurchaseOutcome out =
            b.service().buy(by_x ? x : y, by_x ? of_y[i / 2] : of_x[i / 2]);
        if (out.charged)
            ++charged;
    });
    QCOMPARE(charged.load(), 20);
    // No point may appear or vanish: the two accounts began with 200 between them, and what left
    // one is either with the other or held for it.
    QCOMPARE(b.fresh(x).points + b.fresh(y).points + b.store().held_for(x.id) + b.store().held_for(y.id), 200);
    // x paid ten levels at one point each. The ten points y paid do not show here, because y has
    // not checked in and they are still held.
    QCOMPARE(b.fresh(x).points, 90);
}

void attempt_counters(Bench &b)
{
    // Builds the decision that count_attempt runs on the counters it has read. Returning false
    // refuses the attempt, and changes made to the list before returning true are stored. A limit
    // of 10 lets the counts 0 to 9 pass and refuses at 10. The window start of 5 is small so that
    // the later prune at 100 finds this counter old.
    const auto admit_up_to = [](int limit) {
        return [limit](QList<AttemptCounter> &counters) {
            if (counters[0].count >= limit)
                return false;
            ++counters[0].count;
            counters[0].window_start = 5;
            return true;
        };
    };
    std::atomic<int> admitted = 0;
    // Reading, deciding and writing must be one step for the store. If two calls could both read a
    // count of 9, both would be admitted and the total would pass 10.
    in_parallel(40, [&](int) {
        if (b.store().count_attempt({u"k"_s}, admit_up_to(10)))
            ++admitted;
    });
    QCOMPARE(admitted.load(), 10);
    // Starts as true so that the store has to clear it. This separates an attempt refused by the
    // limit from one the store could not count, as both return false.
    bool failed = true;
    QVERIFY(!b.store().count_attempt({u"k"_s}, admit_up_to(10), &failed));
    QVERIFY(!failed);
    // Several keys read in the order asked, a missing one at zero.
    QVERIFY(b.store().count_attempt({u"fresh"_s, u"k"_s}, [](QList<AttemptCounter> &c) {
        const bool as_asked = c.size() == 2 && c[0].key == u"fresh"_s && c[0].count == 0 && c[1].count == 10
            && c[1].window_start == 5;
        c[0].count = 1;
        c[0].level = 3;
        return as_asked;
    }));
    QVERIFY(b.store().prune_attempts(100));
    // k went (old, no back-off level); fresh stays for its level.
    QVERIFY(b.store().count_attempt({u"k"_s, u"fresh"_s}, [](QList<AttemptCounter> &c) {
        return c[0].count == 0 && c[1].level == 3;
    }));
    QVERIFY(b.store().clear_attempts({u"fresh"_s}));
    QVERIFY(b.store().count_attempt({u"fresh"_s}, [](QList<AttemptCounter> &c) { return c[0].level == 0; }));

    const AccountRecord a = b.account(u"roamer"_s);
    // Each address gets a later time than the one before and the list is trimmed to 20 after each.
    // Of 25 addresses the oldest five, ending in 0 to 4, are dropped, so the checks sit on both
    // sides of the edge, at 4 and 5, and on the newest at 24.
    for (int i = 0; i < 25; ++i) {
        QVERIFY(b.store().transact([&](StoreTransaction &tx) {
            return tx.put_known_address(a.id, u"10.0.0.%1"_s.arg(i), 1000 + i) && tx.keep_newest_known_addresses(a.id, 20);
        }));
    }
    QVERIFY(!b.store().is_known_address(a.id, u"10.0.0.4"_s));
    QVERIFY(b.store().is_known_address(a.id, u"10.0.0.5"_s));
    QVERIFY(b.store().is_known_address(a.id, u"10.0.0.24"_s));
}

// A body that returns false has its changes undone, yet transact itself still returns true here.
// Its result says that the store worked, not that the change was kept. A caller who needs to know
// that must carry it out of the body, as stored does below.
void a_refused_transaction_leaves_nothing(Bench &b)
{
    const AccountRecord a = b.account(u"undo"_s);
    // The && lets add_points really run before the body refuses, so there is a change of 50 to
    // take back.
    QVERIFY(b.store().transact([&](StoreTransaction &tx) { return tx.add_points(a.id, 50) && false; }));
    QCOMPARE(b.fresh(a).points, 100);
    // Points never go below zero: the store refuses, the change goes back.
    bool stored = true;
    QVERIFY(b.store().transact([&](StoreTransaction &tx) {
        stored = tx.add_points(a.id, -101);
        return stored;
    }));
    QVERIFY(!stored);
    QCOMPARE(b.fresh(a).points, 100);
    QVERIFY(b.store().transact([&](StoreTransaction &tx) {
        stored = tx.add_points(a.id + 1000, 1);
        return stored;
    }));
    QVERIFY(!stored); // no such account
}

// Stores two levels within the same second, one with a cover and a price and one with neither,
// then reads back the records, the files, the order and the upload totals. Since both have the
// same creation time, the newest order has to fall back on the higher id.
void levels_files_and_downloads(Bench &b)
{
    const AccountRecord author = b.account(u"maker"_s);
    // Grows to 300,004 bytes, well past the small default package, so that the size and the bytes
    // are checked on a file of some length.
    QByteArray package("PK\x03\x04");
    package.append(QByteArray(300'000, 'z'));
    // The length is given explicitly: the eight bytes are the PNG signature, and the thousand
    // after it are filler, as the store is only asked to give back what it was given.
    const QByteArray cover = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(1000, 'c');
    const qint64 with_cover = b.level(author, u"With cover"_s, 2, package, cover, true);
    const qint64 without = b.level(author, u"Without"_s, 0);
    QVERIFY(with_cover > 0 && without > with_cover);

    const std::optional<LevelRecord> l = b.store().level(with_cover);
    QVERIFY(l);
    QCOMPARE(l->author, u"maker"_s);
    QCOMPARE(l->title, u"With cover"_s);
    QCOMPARE(l->description, u"about With cover"_s);
    QCOMPARE(l->version_tag, u"v1"_s);
    QCOMPARE(l->price, 2);
    QCOMPARE(l->size, package.size());
    QCOMPARE(l->difficulty, 2.5);
    QCOMPARE(l->cover_type, u"image/png"_s);
    QCOMPARE(l->created_at, b.now());
    QVERIFY(l->verified);
    QVERIFY(!b.store().level(without)->verified);
    QCOMPARE(file_bytes(b.store().package_file(with_cover)), package);
    QCOMPARE(file_bytes(b.store().cover_file(with_cover)), cover);
    // No cover and no such level are both answered with an empty path, so a caller tests for that
    // instead of trying to open a file.
    QVERIFY(b.store().cover_file(without).isEmpty());
    QCOMPARE(b.store().level(without)->cover_type, QString());
    QVERIFY(b.store().package_file(without + 100).isEmpty());
    QVERIFY(!b.store().level(without + 100));

    for (int i = 0; i < 3; ++i)
        QVERIFY(b.store().count_download(without));
    QCOMPARE(b.store().level(without)->downloads, 3);
    const LevelPage hot = b.store().list_levels(QString(), LevelOrder::hot, 0, 10);
    QCOMPARE(ids_of(hot), (QList<qint64>{without, with_cover}));
    const LevelPage newest = b.store().list_levels(QString(), LevelOrder::newest, 0, 10);
    QCOMPARE(ids_of(newest), (QList<qint64>{without, with_cover}));
    QCOMPARE(newest.total, 2);
    QCOMPARE(b.store().stats().levels, 2);

    // The start time is included: levels made exactly at now are counted, and from one second
    // later there are none. The bytes are 300,004 + 14 = 300,018, which are the packages alone;
    // the 1,008 bytes of the cover are not part of the sum.
    const UploadTotals today = b.store().uploads_since(author.id, b.now());
    QCOMPARE(today.count, 2);
    QCOMPARE(today.bytes, package.size() + QByteArray("PK\x03\x04 a package").size());
    QCOMPARE(b.store().uploads_since(author.id, b.now() + 1).count, 0);
}

// Each row pairs a query with the titles it must find. Matching is by any part of the title or of
// the author's name and ignores case for Latin letters, down to a single character. The percent
// sign and the underscore must be taken literally: as SQL wildcards they would match all the
// titles, whereas here they match one and none. The quotes must pass through as ordinary text.
void search_data(QList<std::pair<QString, QStringList>> &cases)
{
    cases = {
        {u"星"_s, {u"星空跑酷"_s, u"流星雨"_s}},
        {u"星空"_s, {u"星空跑酷"_s}},
        {u"流星雨"_s, {u"流星雨"_s}},
        {u"dawn"_s, {u"Dawn Run"_s}},
        {u"DAWN"_s, {u"Dawn Run"_s}},
        {u"un"_s, {u"Dawn Run"_s}},
        {u"%"_s, {u"100% 速度"_s}},
        {u"_"_s, {}},
        {u"\"'"_s, {}},
        {u"雪山"_s, {u"星空跑酷"_s, u"流星雨"_s, u"Dawn Run"_s, u"100% 速度"_s}}, // the author's name
        {u"无此关"_s, {}},
    };
}

void search(Bench &b)
{
    const AccountRecord author = b.account(u"雪山作者"_s);
    const AccountRecord other = b.account(u"other"_s);
    QHash<QString, qint64> ids;
    for (const QString &title : {u"星空跑酷"_s, u"流星雨"_s, u"Dawn Run"_s, u"100% 速度"_s})
        ids.insert(title, b.level(author, title, 0));
    // A level by another author that none of the queries may return. It keeps a search that simply
    // lists everything from passing the row with the author's name.
    b.level(other, u"平凡"_s, 0);
    QList<std::pair<QString, QStringList>> cases;
    search_data(cases);
    for (const auto &[query, titles] : cases) {
        QList<qint64> expected;
        for (const QString &t : titles)
            expected.append(ids.value(t));
        // The table lists titles in no particular order. All the levels share one creation time,
        // so newest first means highest id first, and sorting the expected ids downwards gives
        // that order.
        std::sort(expected.begin(), expected.end(), std::greater<>());
        const LevelPage page = b.store().list_levels(query, LevelOrder::newest, 0, 50);
        QVERIFY2(ids_of(page) == expected, qPrintable(query));
        QCOMPARE(page.total, expected.size());
    }
    // Paging of a search: the total stays, the page moves.
    const LevelPage second = b.store().list_levels(u"雪山"_s, LevelOrder::newest, 1, 2);
    QCOMPARE(second.total, 4);
    QCOMPARE(ids_of(second), (QList<qint64>{ids.value(u"Dawn Run"_s), ids.value(u"流星雨"_s)}));
}

// Goes through the answers a collection can give. The owner adding a level twice gets a conflict,
// another account is forbidden, and a missing collection or level is not found. After each run of
// refusals the contents are read again, to show that a refused call changed nothing.
void collections(Bench &b)
{
    const AccountRecord owner = b.account(u"curator"_s);
    const AccountRecord other = b.account(u"intruder"_s);
    const qint64 level = b.level(owner, u"Kept"_s, 0);
    CollectionRecord c;
    c.owner_id = owner.id;
    c.title = u"最爱"_s;
    c.description = u"mine"_s;
    c.created_at = b.now();
    const SiteService::CollectionAnswer made = b.service().create_collection(c);
    QCOMPARE(made.status, StoreStatus::ok);
    QCOMPARE(b.service().add_to_collection(owner.id, made.id, level), StoreStatus::ok);
    QCOMPARE(b.service().add_to_collection(owner.id, made.id, level), StoreStatus::conflict);
    QCOMPARE(b.service().add_to_collection(other.id, made.id, level), StoreStatus::forbidden);
    QCOMPARE(b.service().add_to_collection(owner.id, made.id + 100, level), StoreStatus::not_found);
    QCOMPARE(b.service().add_to_collection(owner.id, made.id, level + 100), StoreStatus::not_found);
    const QList<CollectionRecord> mine = b.store().collections_of(owner.id);
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.first().title, u"最爱"_s);
    QCOMPARE(mine.first().level_count, 1);
    QVERIFY(b.store().collections_of(other.id).isEmpty());

    // Opened, and a level taken out again: by its owner only.
    const qint64 second = b.level(other, u"Borrowed"_s, 5);
    QCOMPARE(b.service().add_to_collection(owner.id, made.id, second), StoreStatus::ok);
    const std::optional<CollectionRecord> opened = b.store().collection(made.id);
    QVERIFY(opened);
    QCOMPARE(opened->owner_id, owner.id);
    QCOMPARE(opened->title, u"最爱"_s);
    QCOMPARE(opened->level_count, 2);
    QVERIFY(!b.store().collection(made.id + 100));
    // Asks the store anew on each call, so the list can be compared before and after every
    // removal.
    const auto ids_in = [&] {
        QList<qint64> out;
        for (const LevelRecord &l : b.store().collection_levels(made.id, 10))
            out.append(l.id);
        return out;
    };
    QCOMPARE(ids_in(), (QList<qint64>{level, second}));
    const QList<LevelRecord> first_only = b.store().collection_levels(made.id, 1);
    QCOMPARE(first_only.size(), 1);
    QCOMPARE(first_only.first().title, u"Kept"_s);
    QCOMPARE(first_only.first().author, u"curator"_s);
    QCOMPARE(b.service().remove_from_collection(other.id, made.id, level), StoreStatus::forbidden);
    QCOMPARE(ids_in(), (QList<qint64>{level, second}));
    QCOMPARE(b.service().remove_from_collection(owner.id, made.id + 100, level), StoreStatus::not_found);
    QCOMPARE(b.service().remove_from_collection(owner.id, made.id, level), StoreStatus::ok);
    // Removing a level that is no longer in the collection is a conflict, the counterpart of
    // adding one twice, and not a missing row.
    QCOMPARE(b.service().remove_from_collection(owner.id, made.id, level), StoreStatus::conflict);
    QCOMPARE(ids_in(), (QList<qint64>{second}));
    QCOMPARE(b.store().collection(made.id)->level_count, 1);
}

void collection_cap_under_parallel_requests(Bench &b)
{
    // Only read for the cap. It agrees with the service under test because conformance() builds
    // the Bench with default options too; a Bench given other options would need the same ones
    // here.
    SiteService::Options options;
    const AccountRecord owner = b.account(u"hoarder"_s);
    CollectionRecord c;
    c.owner_id = owner.id;
    c.title = u"one more"_s;
    // Fills the collections to five below the cap one by one, so that of the 20 calls racing for
    // the remaining places exactly 5 can win. Counting first and inserting later without a lock
    // would let more through. They all share one title, so titles need not be unique.
    for (int i = 0; i < options.collections_per_account - 5; ++i)
        QCOMPARE(b.service().create_collection(c).status, StoreStatus::ok);
    std::atomic<int> made = 0;
    in_parallel(20, [&](int) {
        if (b.service().create_collection(c).status == StoreStatus::ok)
            ++made;
    });
    QCOMPARE(made.load(), 5);
    QCOMPARE(b.store().collections_of(owner.id).size(), options.collections_per_account);
}

// One record is changed and added three times. The pinned notice has the oldest time, 5, and still
// comes first; the others follow by time, 20 before 10.
void notices_meta_and_seeding(Bench &b)
{
    NoticeRecord n;
    n.title = u"旧的"_s;
    n.body = u"body"_s;
    n.author = u"site"_s;
    n.created_at = 10;
    QVERIFY(b.store().add_notice(n));
    n.title = u"置顶"_s;
    n.pinned = true;
    n.created_at = 5;
    QVERIFY(b.store().add_notice(n));
    n.title = u"新的"_s;
    n.pinned = false;
    n.created_at = 20;
    QVERIFY(b.store().add_notice(n));
    const QList<NoticeRecord> list = b.store().notices(10);
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].title, u"置顶"_s);
    QVERIFY(list[0].pinned);
    QCOMPARE(list[1].title, u"新的"_s);
    QCOMPARE(list[2].title, u"旧的"_s);
    QCOMPARE(b.store().notices(1).size(), 1);

    QVERIFY(!b.store().meta(u"nothing"_s));
    QVERIFY(b.store().set_meta(u"mark"_s, u"1"_s));
    // Setting a key a second time replaces its value instead of failing or adding another row.
    QVERIFY(b.store().set_meta(u"mark"_s, u"2"_s));
    QCOMPARE(b.store().meta(u"mark"_s).value_or(QString()), u"2"_s);

    // Seeding twice at once, as two instances starting together do, adds
    // the official account, notice and levels once.
    in_parallel(4, [&](int) {
        b.store().run_exclusive(u"seed"_s, [&] { return SiteSeed::seed(b.store(), b.now()); });
    });
    const SiteStats stats = b.store().stats();
    QVERIFY(SiteSeed::seed(b.store(), b.now()));
    QCOMPARE(b.store().stats().levels, stats.levels);
    // The three notices added above and one from the seed. The seed has run five times by now,
    // four of them at once, so a repeat that added anything would show here or in the level count.
    QCOMPARE(b.store().stats().notices, 4);
    // This case makes no account of its own, so the one counted is the seed's.
    QCOMPARE(stats.accounts, 1);
    QVERIFY(stats.levels > 0);
}

/// One call in a case of the plays-and-likes table: who makes it ("A" has
/// downloaded the level, "B" has not), what, on the level or on one that is
/// not there, and what the store must answer: the status, and the best run
/// or like count it hands back (-1 where it hands back none).
struct StatsCall
{
    enum What { run, like, unlike };
    char who;
    What what;
    int progress; ///< runs only
    StoreStatus status;
    qint64 answer;
    // Aims the call at an id 1000 above the real level, which no row of the table reaches.
    bool elsewhere = false;
};

struct StatsCase
{
    // Serves as the level's title as well as the label in failure messages, so it is kept to
    // Latin-1 text.
    const char *name;
    QList<StatsCall> calls;
    LevelCounts counts;
    int best;     ///< A's best afterwards, -1 when A has none
    bool a_likes; ///< whether A likes the level afterwards
};

// Plays count the accounts that have reported a run and clears count those that have reached 100,
// however often they did. The best only rises: runs of 50, 100, 100 and 30 are answered with 50,
// 100, 100 and 100. Progress from 0 to 100 is accepted, and 0 already counts as a play. A run
// needs a noted download, so a missing level is forbidden rather than not found, whereas a like
// needs no download and can say that the level is missing.
void abuse_of_plays_and_likes_data(QList<StatsCase> &cases)
{
    using C = StatsCall;
    constexpr StoreStatus ok = StoreStatus::ok;
    constexpr StoreStatus conflict = StoreStatus::conflict;
    constexpr StoreStatus failed = StoreStatus::failed;
    cases = {
        {"one run", {{'A', C::run, 50, ok, 50}}, {1, 0, 0}, 50, false},
        {"replays by one account count once",
         {{'A', C::run, 50, ok, 50},
          {'A', C::run, 100, ok, 100},
          {'A', C::run, 100, ok, 100},
          {'A', C::run, 30, ok, 100}},
         {1, 1, 0},
         100,
         false},
        {"a clear on a later run", {{'A', C::run, 0, ok, 0}, {'A', C::run, 100, ok, 100}}, {1, 1, 0}, 100, false},
        {"a level never downloaded", {{'B', C::run, 80, StoreStatus::forbidden, -1}}, {0, 0, 0}, -1, false},
        {"a level that is not there", {{'A', C::run, 80, StoreStatus::forbidden, -1, true}}, {0, 0, 0}, -1, false},
        {"progress above 100", {{'A', C::run, 101, failed, -1}, {'A', C::run, 1'000'000, failed, -1}}, {0, 0, 0}, -1,
         false},
        {"progress below 0", {{'A', C::run, -1, failed, -1}, {'A', C::run, INT_MIN, failed, -1}}, {0, 0, 0}, -1, false},
        {"a clear after a refused one", {{'A', C::run, 101, failed, -1}, {'A', C::run, 100, ok, 100}}, {1, 1, 0}, 100,
         false},
        {"like twice counts once", {{'A', C::like, 0, ok, 1}, {'A', C::like, 0, conflict, 1}}, {0, 0, 1}, -1, true},
        {"like, unlike, unlike again",
         {{'A', C::like, 0, ok, 1}, {'A', C::unlike, 0, ok, 0}, {'A', C::unlike, 0, conflict, 0}},
         {0, 0, 0},
         -1,
         false},
        {"like again after an unlike",
         {{'A', C::like, 0, ok, 1}, {'A', C::unlike, 0, ok, 0}, {'A', C::like, 0, ok, 1}},
         {0, 0, 1},
         -1,
         true},
        {"unlike without a like", {{'B', C::unlike, 0, conflict, 0}}, {0, 0, 0}, -1, false},
        {"two accounts like",
         {{'A', C::like, 0, ok, 1}, {'B', C::like, 0, ok, 2}, {'B', C::like, 0, conflict, 2}},
         {0, 0, 2},
         -1,
         true},
        {"like a level that is not there", {{'A', C::like, 0, StoreStatus::not_found, -1, true}}, {0, 0, 0}, -1, false},
    };
}

void abuse_of_plays_and_likes(Bench &b)
{
    QList<StatsCase> cases;
    abuse_of_plays_and_likes_data(cases);
    const AccountRecord maker = b.account(u"maker"_s);
    for (qsizetype n = 0; n < cases.size(); ++n) {
        const StatsCase &c = cases[n];
        // Each row on a level and accounts of its own.
        const AccountRecord a = b.account(u"a%1"_s.arg(n));
        const AccountRecord other = b.account(u"b%1"_s.arg(n));
        const qint64 level = b.level(maker, QString::fromLatin1(c.name), 0);
        QVERIFY(level > 0);
        // Noted for A alone. B stays without a download, which is what the forbidden row depends
        // on.
        QVERIFY(b.store().note_download(a.id, level, b.now()));
        QVERIFY(b.store().note_download(a.id, level, b.now())); // noted twice is noted
        for (qsizetype i = 0; i < c.calls.size(); ++i) {
            const StatsCall &call = c.calls[i];
            const qint64 account = call.who == 'A' ? a.id : other.id;
            const qint64 id = call.elsewhere ? level + 1000 : level;
            b.advance(1);
            // Both start at the values that mean failure and no answer. A call that hands nothing
            // back therefore compares as -1, as the table expects.
            StoreStatus got = StoreStatus::failed;
            qint64 answer = -1;
            if (call.what == StatsCall::run) {
                // report_run hands back an int and set_like a 64-bit number, so the run's result
                // goes through a variable of its own before the shared comparison.
                int best = -1;
                got = b.store().report_run(account, id, call.progress, b.now(), &best);
                answer = best;
            } else {
                got = b.store().set_like(account, id, call.what == StatsCall::like, &answer);
            }
            const QByteArray where = QByteArray(c.name) + ", call " + QByteArray::number(i + 1);
            QVERIFY2(got == call.status, where.constData());
            QVERIFY2(answer == call.answer, (where + ": " + QByteArray::number(answer)).constData());
        }
        const LevelCounts counts = b.store().counts_of({level}).value(level);
        QVERIFY2(counts.plays == c.counts.plays && counts.clears == c.counts.clears && counts.likes == c.counts.likes,
                 (QByteArray(c.name) + ": " + QByteArray::number(counts.plays) + " plays, "
                  + QByteArray::number(counts.clears) + " clears, " + QByteArray::number(counts.likes) + " likes")
                     .constData());
        const QList<BestRun> best = b.store().best_runs(level, 10);
        // Only A can have a run on this level, since B's are refused, so the list holds one entry
        // or none. The same account replaying must not appear in it twice.
        QVERIFY2(best.size() == (c.best < 0 ? 0 : 1), c.name);
        if (c.best >= 0) {
            QCOMPARE(best.first().account, a.name);
            QCOMPARE(best.first().progress, c.best);
        }
        QVERIFY2(b.store().liked_levels(a.id, {level}).contains(level) == c.a_likes, c.name);
    }
}

// Works on one level throughout, so each step starts from the counts the last one left. The
// counter wrong gathers every unexpected answer and is compared with zero after each step, which
// tells which step went astray.
void parallel_plays_and_likes_of_one_account_count_once(Bench &b)
{
    const AccountRecord maker = b.account(u"maker"_s);
    const AccountRecord player = b.account(u"player"_s);
    const qint64 raced = b.level(maker, u"Raced"_s, 0);
    std::atomic<int> wrong = 0;
    in_parallel(8, [&](int) {
        if (!b.store().note_download(player.id, raced, b.now()))
            ++wrong;
    });
    QCOMPARE(wrong.load(), 0);

    // Runs at once, some of them clears: one player, one clear, the best kept.
    in_parallel(16, [&](int i) {
        // Calls 3, 7, 11 and 15 report 100. The others report six times their number, at most 84,
        // so no other call can count as a clear.
        const int progress = i % 4 == 3 ? 100 : 6 * i;
        int best = -1;
        // The best handed back may be higher than this run, because another thread may already
        // have got further, but it may not be lower than what this call has just reported.
        if (b.store().report_run(player.id, raced, progress, b.now(), &best) != StoreStatus::ok || best < progress)
            ++wrong;
    });
    QCOMPARE(wrong.load(), 0);
    LevelCounts counts = b.store().counts_of({raced}).value(raced);
    QCOMPARE(counts.plays, 1);
    QCOMPARE(counts.clears, 1);
    QCOMPARE(b.store().best_runs(raced, 10).size(), 1);
    QCOMPARE(b.store().best_runs(raced, 10).first().progress, 100);

    // The same like, and the same unlike, sent many times at once: one of
    // each is a change, the rest find it made.
    const auto at_once = [&](bool like, int *changed, int *conflicts) {
        std::atomic<int> c = 0;
        std::atomic<int> k = 0;
        in_parallel(16, [&](int) {
            qint64 likes = -1;
            const StoreStatus s = b.store().set_like(player.id, raced, like, &likes);
            if (s == StoreStatus::ok)
                ++c;
            else if (s == StoreStatus::conflict)
                ++k;
            // One account can put the count at 0 or 1 only. Anything else, the untouched -1
            // included, means that the count and the like were not changed together.
            if (likes != 0 && likes != 1)
                ++wrong;
        });
        *changed = c;
        *conflicts = k;
    };
    int changed = 0;
    int conflicts = 0;
    at_once(true, &changed, &conflicts);
    QCOMPARE(changed, 1);
    QCOMPARE(conflicts, 15);
    QCOMPARE(b.store().counts_of({raced}).value(raced).likes, 1);
    at_once(false, &changed, &conflicts);
    QCOMPARE(changed, 1);
    QCOMPARE(conflicts, 15);
    QCOMPARE(b.store().counts_of({raced}).value(raced).likes, 0);
    QCOMPARE(wrong.load(), 0);

    // Likes and unlikes crossing: whichever wins, the count is the row.
    for (int round = 0; round < 3; ++round) {
        // Even calls like and odd calls unlike, so either may come last and the end state cannot
        // be foretold. What is checked is that the count agrees with the account's own like. Each
        // round begins with whatever the previous one left.
        in_parallel(16, [&](int i) {
            const StoreStatus s = b.store().set_like(player.id, raced, i % 2 == 0, nullptr);
            if (s != StoreStatus::ok && s != StoreStatus::conflict)
                ++wrong;
        });
        QCOMPARE(wrong.load(), 0);
        const bool likes = b.store().liked_levels(player.id, {raced}).contains(raced);
        QCOMPARE(b.store().counts_of({raced}).value(raced).likes, likes ? 1 : 0);
    }

    // Many accounts at once: none of them lost.
    QList<AccountRecord> crowd;
    for (int i = 0; i < 12; ++i) {
        crowd.append(b.account(u"crowd%1"_s.arg(i)));
        QVERIFY(b.store().note_download(crowd.last().id, raced, b.now()));
    }
    // Either 0 or 1, depending on how the crossing calls ended. The total after the crowd is
    // measured from it for that reason.
    const qint64 liked_before = b.store().counts_of({raced}).value(raced).likes;
    in_parallel(int(crowd.size()), [&](int i) {
        const qint64 id = crowd[i].id;
        if (b.store().report_run(id, raced, i % 2 ? 100 : 40, b.now(), nullptr) != StoreStatus::ok
            || b.store().set_like(id, raced, true, nullptr) != StoreStatus::ok)
            ++wrong;
    });
    QCOMPARE(wrong.load(), 0);
    counts = b.store().counts_of({raced}).value(raced);
    // The 12 of the crowd and the first player. The six odd-numbered ones reach 100, which makes 7
    // clears with the player's own.
    QCOMPARE(counts.plays, 13);
    QCOMPARE(counts.clears, 7);
    QCOMPARE(counts.likes, liked_before + 12);

    // The score moved with the counts and no further: 13 plays and the
    // likes put it between a level just below and one just above.
    const qint64 score = 13 + LIKE_WEIGHT * counts.likes;
    const qint64 below = b.level(maker, u"Below"_s, 0);
    const qint64 above = b.level(maker, u"Above"_s, 0);
    QList<AccountRecord> fans;
    for (qint64 i = 0; i < score + 1; ++i) {
        fans.append(b.account(u"fan%1"_s.arg(i)));
        QVERIFY(b.store().note_download(fans.last().id, above, b.now()));
        QCOMPARE(b.store().report_run(fans.last().id, above, 10, b.now(), nullptr), StoreStatus::ok);
        // The first score - 1 fans play both levels and the last two play Above alone, which
        // leaves the two levels one point below and one point above the raced one.
        if (i < score - 1) {
            QVERIFY(b.store().note_download(fans.last().id, below, b.now()));
            QCOMPARE(b.store().report_run(fans.last().id, below, 10, b.now(), nullptr), StoreStatus::ok);
        }
    }
    const LevelPage hot = b.store().list_levels(QString(), LevelOrder::hot, 0, 10);
    QCOMPARE(ids_of(hot), (QList<qint64>{above, raced, below}));
}

// The score of a level is its plays plus LIKE_WEIGHT for each like. Levels with equal scores are
// ordered by downloads, and after that the newer one comes first. The six levels are made in an
// order that differs from the expected one, so sorting by id alone cannot pass.
void the_popular_order_counts_each_account_once(Bench &b)
{
    const AccountRecord maker = b.account(u"maker"_s);
    QList<AccountRecord> players;
    for (int i = 0; i < 6; ++i)
        players.append(b.account(u"p%1"_s.arg(i)));
    const qint64 quieter = b.level(maker, u"Quieter"_s, 0);
    const qint64 quiet = b.level(maker, u"Quiet"_s, 0);
    const qint64 replayed = b.level(maker, u"Replayed"_s, 0);
    const qint64 played = b.level(maker, u"Played by five"_s, 0);
    const qint64 liked = b.level(maker, u"Liked by two"_s, 0);
    const qint64 newest = b.level(maker, u"Untouched"_s, 0);
    for (int i = 0; i < 3; ++i)
        QVERIFY(b.store().count_download(quiet));
    // One account replaying, liking and unliking over and over: one play
    // and one like, however often (a score of 1 + LIKE_WEIGHT).
    QVERIFY(b.store().note_download(players[0].id, replayed, b.now()));
    for (int i = 0; i < 30; ++i)
        QCOMPARE(b.store().report_run(players[0].id, replayed, i % 10 * 11, b.now(), nullptr), StoreStatus::ok);
    for (int i = 0; i < 10; ++i) {
        b.store().set_like(players[0].id, replayed, true, nullptr);
        b.store().set_like(players[0].id, replayed, true, nullptr);
        b.store().set_like(players[0].id, replayed, false, nullptr);
    }
    // Each round above ends with an unlike, so this last like must be a real change. A conflict
    // here would mean that an unlike had been lost.
    QCOMPARE(b.store().set_like(players[0].id, replayed, true, nullptr), StoreStatus::ok);
    // Five players once each: 5; two likes and no plays: 2 * LIKE_WEIGHT.
    for (int i = 1; i < 6; ++i) {
        QVERIFY(b.store().note_download(players[i].id, played, b.now()));
        QCOMPARE(b.store().report_run(players[i].id, played, 30, b.now(), nullptr), StoreStatus::ok);
    }
    for (int i = 0; i < 2; ++i)
        QCOMPARE(b.store().set_like(players[i].id, liked, true, nullptr), StoreStatus::ok);
    // Keeps the expected order honest: with a weight of 3 the scores are 6, 5 and 4. Another
    // weight could reorder the levels, and then the build stops here instead of the comparison
    // failing without an explanation.
    static_assert(2 * LIKE_WEIGHT > 5 && 5 > 1 + LIKE_WEIGHT);

    // Quiet, Untouched and Quieter all score 0. Three downloads put Quiet ahead of the other two,
    // but not ahead of Replayed, which has a score and no downloads; Untouched precedes Quieter
    // because it was made later.
    const QList<qint64> expected{liked, played, replayed, quiet, newest, quieter};
    QCOMPARE(ids_of(b.store().list_levels(QString(), LevelOrder::hot, 0, 10)), expected);
    QCOMPARE(ids_of(b.store().list_levels(QString(), LevelOrder::hot, 2, 2)), expected.mid(2, 2));
    // A search keeps the order (the titles with "ed" in them).
    QCOMPARE(ids_of(b.store().list_levels(u"ed"_s, LevelOrder::hot, 0, 10)),
             (QList<qint64>{liked, played, replayed, newest}));
    QCOMPARE(ids_of(b.store().list_levels(u"by five"_s, LevelOrder::hot, 0, 10)), QList<qint64>{played});
    QCOMPARE(ids_of(b.store().list_levels(QString(), LevelOrder::newest, 0, 10)),
             (QList<qint64>{newest, liked, played, replayed, quiet, quieter}));
}

// Checks what a level's page shows: the table of best runs with its tie rule and limit, and then
// the counts and likes asked for several levels in one call.
void best_runs_counts_and_likes_of_a_page(Bench &b)
{
    const AccountRecord maker = b.account(u"maker"_s);
    const qint64 first = b.level(maker, u"First"_s, 0);
    const qint64 second = b.level(maker, u"Second"_s, 0);
    const qint64 third = b.level(maker, u"Third"_s, 0);
    QList<AccountRecord> runners;
    for (int i = 0; i < 12; ++i) {
        runners.append(b.account(u"runner%1"_s.arg(i)));
        QVERIFY(b.store().note_download(runners.last().id, first, b.now()));
    }
    // Each a step further, runner0 to 90 first and runner1 to 90 after it;
    // runner0's second 90 is no better, so it keeps the earlier time.
    const auto report = [&](int who, int progress) {
        b.advance(10);
        QCOMPARE(b.store().report_run(runners[who].id, first, progress, b.now(), nullptr), StoreStatus::ok);
    };
    report(0, 90);
    const qint64 first_ninety = b.now();
    report(1, 90);
    report(0, 90);
    // Runners 2 to 11 report 10 to 55. With the two at 90 in front, the ten places end with
    // runner4 at 20, and runners 2 and 3 fall off the end.
    for (int i = 2; i < 12; ++i)
        report(i, 5 * i);
    const QList<BestRun> best = b.store().best_runs(first, 10);
    QCOMPARE(best.size(), 10);
    QCOMPARE(best[0].account, u"runner0"_s);
    QCOMPARE(best[0].at, first_ninety);
    QCOMPARE(best[1].account, u"runner1"_s);
    QCOMPARE(best[2].account, u"runner11"_s);
    QCOMPARE(best[2].progress, 55);
    QCOMPARE(best[9].account, u"runner4"_s);
    QCOMPARE(b.store().best_runs(first, 3).size(), 3);
    QCOMPARE(b.store().best_runs(first, 0).size(), 0);
    QVERIFY(b.store().best_runs(second, 10).isEmpty());
    // A better run moves its account up and takes its time.
    report(1, 95);
    // value(0) gives an empty entry when the list is empty, so the comparison fails in the
    // ordinary way where an index would stop the program.
    QCOMPARE(b.store().best_runs(first, 1).value(0).account, u"runner1"_s);
    QCOMPARE(b.store().best_runs(first, 1).value(0).at, b.now());

    QCOMPARE(b.store().set_like(runners[0].id, first, true, nullptr), StoreStatus::ok);
    QCOMPARE(b.store().set_like(runners[0].id, third, true, nullptr), StoreStatus::ok);
    QCOMPARE(b.store().set_like(runners[1].id, third, true, nullptr), StoreStatus::ok);
    // Several levels are asked for at once, one of which does not exist. Reading with value()
    // makes an absent level count as zeros, so the case does not depend on whether the store
    // returns an entry for it.
    const QHash<qint64, LevelCounts> counts = b.store().counts_of({first, second, third, third + 1000});
    // Twelve accounts in 15 reports: runner0 came twice and runner1 twice, and the rest once each,
    // with the last of runner1's made after the table was read.
    QCOMPARE(counts.value(first).plays, 12);
    QCOMPARE(counts.value(first).clears, 0);
    QCOMPARE(counts.value(first).likes, 1);
    QCOMPARE(counts.value(second).plays + counts.value(second).likes, 0);
    QCOMPARE(counts.value(third).likes, 2);
    QCOMPARE(counts.value(third + 1000).likes, 0);
    QCOMPARE(b.store().liked_levels(runners[0].id, {first, second, third, third + 1000}),
             (QSet<qint64>{first, third}));
    QCOMPARE(b.store().liked_levels(runners[2].id, {first, second, third}), QSet<qint64>());
    QVERIFY(b.store().counts_of({}).isEmpty());
    QVERIFY(b.store().liked_levels(runners[0].id, {}).isEmpty());
}

// Opens the data again while the first store is still in use, twice. The first opening must see
// what was written before it, and the second also what the original store wrote after that.
void a_second_opening_sees_everything(Bench &b)
{
    const AccountRecord a = b.account(u"lasting"_s);
    const qint64 level = b.level(a, u"Lasting"_s, 0);
    QVERIFY(b.store().count_download(level));
    const QByteArray token(32, 't');
    // Even with relaxed durability the session must be visible to another opening as soon as the
    // transaction returns.
    QVERIFY(b.store().transact([&](StoreTransaction &tx) { return tx.add_session(a.id, token, b.now() + 100); },
                               Durability::relaxed));
    std::unique_ptr<SiteStore> again = b.reopen();
    QVERIFY(again);
    QCOMPARE(again->account_by_session(token, b.now())->id, a.id);
    QCOMPARE(again->level(level)->title, u"Lasting"_s);
    QVERIFY(!again->package_file(level).isEmpty());
    // Plays and likes too, and the download that lets the account report.
    QVERIFY(b.store().note_download(a.id, level, b.now()));
    QCOMPARE(b.store().report_run(a.id, level, 100, b.now(), nullptr), StoreStatus::ok);
    QCOMPARE(b.store().set_like(a.id, level, true, nullptr), StoreStatus::ok);
    std::unique_ptr<SiteStore> third = b.reopen();
    QVERIFY(third);
    QCOMPARE(third->counts_of({level}).value(level).clears, 1);
    QCOMPARE(third->liked_levels(a.id, {level}), QSet<qint64>{level});
    QCOMPARE(third->best_runs(level, 10).value(0).account, u"lasting"_s);
    int best = -1;
    // The run goes in through the newly opened store, which must know of the download and the
    // earlier 100 to accept it, answer with 100 and leave the plays at 1.
    QCOMPARE(third->report_run(a.id, level, 40, b.now(), &best), StoreStatus::ok);
    QCOMPARE(best, 100);
    QCOMPARE(third->counts_of({level}).value(level).plays, 1);
}

// A test function with its label. The functions take only the Bench, so anything else a case needs
// it makes itself, and the cases can run in any order.
struct Case
{
    const char *name;
    void (*run)(Bench &);
};

// A case runs only when it is listed here. The rows of the table refer to it by its position, and
// the label becomes part of the row's name.
const Case CASES[] = {
    {"accounts and names", accounts_and_names},
    {"sessions and their cap", sessions_and_their_cap},
    {"purchase rules", purchase_rules},
    {"held points wait for a check-in", held_points_wait_for_a_check_in},
    {"check-in streak", check_in_streak},
    {"50 parallel purchases charge once", parallel_purchases_charge_once},
    {"50 parallel check-ins give one", parallel_check_ins_give_one},
    {"crossed purchases both charge", crossed_purchases_both_charge},
    {"attempt counters", attempt_counters},
    {"a refused transaction leaves nothing", a_refused_transaction_leaves_nothing},
    {"levels, files and downloads", levels_files_and_downloads},
    {"search", search},
    {"collections", collections},
    {"collection cap under parallel requests", collection_cap_under_parallel_requests},
    {"notices, meta and seeding", notices_meta_and_seeding},
    {"abuse of plays and likes", abuse_of_plays_and_likes},
    {"parallel plays and likes of one account count once", parallel_plays_and_likes_of_one_account_count_once},
    {"the popular order counts each account once", the_popular_order_counts_each_account_once},
    {"best runs, counts and likes of a page", best_runs_counts_and_likes_of_a_page},
    {"a second opening sees everything", a_second_opening_sees_everything},
};

} // namespace

class TstStoreConformance : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before conformance_data, which needs the list of back ends to know how
    // many rows to make.
    void initTestCase()
    {
        _backends = StoreBackend::available(&_missing);
        if (!_missing.isEmpty())
            qInfo().noquote() << "not tested here:" << _missing;
    }
    // Lets go of the back ends at the end of the run rather than when the test object itself is
    // destroyed. By now each Bench that referred to one is gone.
    void cleanupTestCase() { _backends.clear(); }

    // Makes one row for each back end and case, so a failure names both and the other rows still
    // run. The columns hold positions in the two lists, which plain ints can carry without
    // registering a type.
    void conformance_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("which");
        for (int b = 0; b < int(_backends.size()); ++b) {
            for (int c = 0; c < int(std::size(CASES)); ++c) {
                QTest::addRow("%s: %s", qPrintable(_backends[size_t(b)]->name()), CASES[c].name) << b << c;
            }
        }
    }
    void conformance()
    {
        QFETCH(int, backend);
        QFETCH(int, which);
        // A new Bench in every row gives an empty store and a clock back at START. It is local, so
        // the store is closed before the next row opens one.
        Bench bench(*_backends[size_t(backend)]);
        QVERIFY(bench.ok());
        CASES[which].run(bench);
    }

    /// The PostgreSQL store needs its server's programs; said plainly when
    /// they are not here rather than passing without it.
    void postgresql_is_tested()
    {
        if (!_missing.isEmpty())
            QSKIP(qPrintable(_missing));
        bool found = false;
        for (const auto &b : _backends)
            found = found || b->name() == u"postgresql"_s;
        QVERIFY(found);
    }

private:
    // Owned here for the whole run. A Bench keeps a plain reference to its back end, so the list
    // must not change while a row is running.
    std::vector<std::unique_ptr<StoreBackend>> _backends;
    // Empty when nothing is missing; otherwise the text that is printed at the start and used as
    // the reason for skipping.
    QString _missing;
};

// Supplies a main with a core application only, so no display is needed. The generated moc code is
// included after it because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TstStoreConformance)
#include "tst_store_conformance.moc"
