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
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 DAY = 86400;
constexpr qint64 START = qint64(20'000) * DAY + 3600;

/// One store of the kind under test, fresh and empty, with the service on
/// top and a clock the case moves.
class Bench
{
public:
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
    AccountRecord fresh(const AccountRecord &a) { return _store->account_by_id(a.id).value_or(AccountRecord{}); }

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
    std::unique_ptr<SiteService> _service;
    std::atomic<qint64> _now = START;
};


QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    QCOMPARE(by_name->last_checkin_day, -1);
    QCOMPARE(by_name->created_at, b.now());
    QVERIFY(b.store().set_email(a.id, u"r@example.org"_s));
    QCOMPARE(b.store().account_by_id(a.id)->email, u"r@example.org"_s);
    QVERIFY(!b.store().set_email(a.id + 1000, u"r@example.org"_s));

    AccountRecord old;
    old.name = u"老玩家"_s;
    old.created_at = b.now();
    QCOMPARE(b.store().create_account(old, &id), StoreStatus::ok);
    const QList<AccountRecord> missing = b.store().accounts_without_name_keys(10);
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing.first().name, u"老玩家"_s);
    QVERIFY(b.store().set_name_keys(id, u"k"_s, u"s"_s));
    QVERIFY(b.store().accounts_without_name_keys(10).isEmpty());
    QCOMPARE(b.store().stats().accounts, 2);
}

void sessions_and_their_cap(Bench &b)
{
    const AccountRecord a = b.account(u"sessions"_s);
    const QByteArray first = QByteArray(32, 'a');
    QVERIFY(b.store().transact([&](StoreTransaction &tx) { return tx.add_session(a.id, first, b.now() + 100); }));
    QCOMPARE(b.store().account_by_session(first, b.now())->id, a.id);
    QVERIFY(!b.store().account_by_session(first, b.now() + 100)); // expired
    QVERIFY(!b.store().account_by_session(QByteArray(32, 'b'), b.now()));
    QVERIFY(b.store().remove_session(first));
    QVERIFY(!b.store().account_by_session(first, b.now()));

    // Through the service: an account keeps its newest sessions only.
    SiteService::Options options;
    QList<QByteArray> tokens;
    for (int i = 0; i < options.sessions_per_account + 5; ++i) {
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

    const QSet<qint64> owned = b.service().owned(&buyer, {*b.store().level(priced), *b.store().level(free),
                                                          *b.store().level(dear)});
    QCOMPARE(owned, (QSet<qint64>{priced, free}));
    QCOMPARE(b.store().bought_levels(buyer.id, {priced, free, dear}), QSet<qint64>{priced});
    QCOMPARE(b.service().owned(nullptr, {*b.store().level(priced), *b.store().level(free)}), QSet<qint64>{free});
}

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
    b.advance(DAY);
    QCOMPARE(b.service().check_in(b.fresh(fresh_buyer), &SiteApi::reward_for_streak).status, StoreStatus::ok);
    QCOMPARE(b.store().held_for(author.id), 0);
    QCOMPARE(b.store().held_for(other.id), 0);
    QCOMPARE(b.fresh(author).points, 108);
    QCOMPARE(b.fresh(other).points, 107);
}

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

void parallel_purchases_charge_once(Bench &b)
{
    const AccountRecord author = b.account(u"author"_s);
    const AccountRecord buyer = b.account(u"buyer"_s);
    const qint64 level = b.level(author, u"Hot"_s, 7);
    std::atomic<int> charged = 0;
    std::atomic<int> failed = 0;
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
    QCOMPARE(b.fresh(author).points + b.store().held_for(author.id), 107);
}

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
    in_parallel(20, [&](int i) {
        const bool by_x = i % 2 == 0;
        const PurchaseOutcome out =
            b.service().buy(by_x ? x : y, by_x ? of_y[i / 2] : of_x[i / 2]);
        if (out.charged)
            ++charged;
    });
    QCOMPARE(charged.load(), 20);
    QCOMPARE(b.fresh(x).points + b.fresh(y).points + b.store().held_for(x.id) + b.store().held_for(y.id), 200);
    QCOMPARE(b.fresh(x).points, 90);
}

void attempt_counters(Bench &b)
{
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
    in_parallel(40, [&](int) {
        if (b.store().count_attempt({u"k"_s}, admit_up_to(10)))
            ++admitted;
    });
    QCOMPARE(admitted.load(), 10);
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
    for (int i = 0; i < 25; ++i) {
        QVERIFY(b.store().transact([&](StoreTransaction &tx) {
            return tx.put_known_address(a.id, u"10.0.0.%1"_s.arg(i), 1000 + i) && tx.keep_newest_known_addresses(a.id, 20);
        }));
    }
    QVERIFY(!b.store().is_known_address(a.id, u"10.0.0.4"_s));
    QVERIFY(b.store().is_known_address(a.id, u"10.0.0.5"_s));
    QVERIFY(b.store().is_known_address(a.id, u"10.0.0.24"_s));
}

void a_refused_transaction_leaves_nothing(Bench &b)
{
    const AccountRecord a = b.account(u"undo"_s);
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

void levels_files_and_downloads(Bench &b)
{
    const AccountRecord author = b.account(u"maker"_s);
    QByteArray package("PK\x03\x04");
    package.append(QByteArray(300'000, 'z'));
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

    const UploadTotals today = b.store().uploads_since(author.id, b.now());
    QCOMPARE(today.count, 2);
    QCOMPARE(today.bytes, package.size() + QByteArray("PK\x03\x04 a package").size());
    QCOMPARE(b.store().uploads_since(author.id, b.now() + 1).count, 0);
}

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
    b.level(other, u"平凡"_s, 0);
    QList<std::pair<QString, QStringList>> cases;
    search_data(cases);
    for (const auto &[query, titles] : cases) {
        QList<qint64> expected;
        for (const QString &t : titles)
            expected.append(ids.value(t));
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
    QCOMPARE(b.service().remove_from_collection(owner.id, made.id, level), StoreStatus::conflict);
    QCOMPARE(ids_in(), (QList<qint64>{second}));
    QCOMPARE(b.store().collection(made.id)->level_count, 1);
}

void collection_cap_under_parallel_requests(Bench &b)
{
    SiteService::Options options;
    const AccountRecord owner = b.account(u"hoarder"_s);
    CollectionRecord c;
    c.owner_id = owner.id;
    c.title = u"one more"_s;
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
    QCOMPARE(b.store().stats().notices, 4);
    QCOMPARE(stats.accounts, 1);
    QVERIFY(stats.levels > 0);
}

void a_second_opening_sees_everything(Bench &b)
{
    const AccountRecord a = b.account(u"lasting"_s);
    const qint64 level = b.level(a, u"Lasting"_s, 0);
    QVERIFY(b.store().count_download(level));
    const QByteArray token(32, 't');
    QVERIFY(b.store().transact([&](StoreTransaction &tx) { return tx.add_session(a.id, token, b.now() + 100); },
                               Durability::relaxed));
    std::unique_ptr<SiteStore> again = b.reopen();
    QVERIFY(again);
    QCOMPARE(again->account_by_session(token, b.now())->id, a.id);
    QCOMPARE(again->level(level)->title, u"Lasting"_s);
    QVERIFY(!again->package_file(level).isEmpty());
}

struct Case
{
    const char *name;
    void (*run)(Bench &);
};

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
    {"a second opening sees everything", a_second_opening_sees_everything},
};

} // namespace

class TstStoreConformance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        _backends = StoreBackend::available(&_missing);
        if (!_missing.isEmpty())
            qInfo().noquote() << "not tested here:" << _missing;
    }
    void cleanupTestCase() { _backends.clear(); }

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
    std::vector<std::unique_ptr<StoreBackend>> _backends;
    QString _missing;
};

QTEST_GUILESS_MAIN(TstStoreConformance)
#include "tst_store_conformance.moc"
