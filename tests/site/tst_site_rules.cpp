// The site's rules against hostile use, run on the service and a real store
// in a fresh data folder (no HTTP in between, so each case is small and
// fast): password guessing in parallel, across a restart and against the
// owner; registration floods and point farms; look-alike names and titles
// with hidden characters; search through the index against the plain scan;
// the daily upload quota; and the upload rules the client and the site share.

#include "format/text_rules.h"
#include "format/upload_rules.h"
#include "login_throttle.h"
#include "site_api.h"
#include "site_crypto.h"
#include "site_seed.h"
#include "site_service.h"
#include "sqlite_store.h"

#include <QFile>
#include <QJsonValue>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 DAY = 86400;
constexpr qint64 START = qint64(20'000) * DAY + 3600;

/// A store in its own folder with the service on top and a clock we move;
/// reopen() is a restart of the site on the same folder.
class Rules
{
public:
    explicit Rules(SiteService::Options options = {}) : _options(std::move(options)) { reopen(); }

    bool reopen()
    {
        _service.reset();
        _store.reset();
        _store = std::make_unique<SqliteStore>();
        QString error;
        _ok = _dir.isValid() && _store->open(_dir.path() + u"/data"_s, &error) && SiteSeed::seed(*_store, _now)
            && (_service = std::make_unique<SiteService>(*_store, _options, [this] { return _now.load(); }))
            && _service->prepare();
        if (!_ok)
            qWarning() << "store did not open:" << error;
        return _ok;
    }

    bool ok() const { return _ok; }
    SqliteStore &store() { return *_store; }
    SiteService &service() { return *_service; }
    QString folder() const { return _dir.path() + u"/data"_s; }
    void advance(qint64 seconds) { _now += seconds; }
    qint64 now() const { return _now; }

    /// A new account from its own address (the registration limit is not
    /// what these cases are about).
    AccountRecord account(const QString &name, const QString &password = u"secret-1"_s)
    {
        static std::atomic<int> address = 0;
        const SiteService::SignIn in =
            _service->register_account(u"10.9.%1.1"_s.arg(++address), name, password, QString());
        if (!in.ok())
            qWarning() << "registration refused:" << in.status << in.error;
        return in.account;
    }
    /// The account as the store has it now.
    AccountRecord fresh(const AccountRecord &a) { return _store->account_by_id(a.id).value_or(AccountRecord{}); }

    qint64 level_by(const AccountRecord &author, const QString &title, int price)
    {
        LevelRecord l;
        l.author_id = author.id;
        l.title = title;
        l.price = price;
        l.created_at = _now;
        return _service->add_level(l, QByteArray("PK\x03\x04 a package"), {}).value_or(0);
    }

private:
    QTemporaryDir _dir;
    SiteService::Options _options;
    std::atomic<qint64> _now = START;
    std::unique_ptr<SqliteStore> _store;
    std::unique_ptr<SiteService> _service;
    bool _ok = false;
};

/// The statuses of `n` sign-ins run at once, each from `address_of(i)`.
QList<int> parallel_logins(SiteService &service, int n, const QString &name, const QString &password,
                           const std::function<QString(int)> &address_of)
{
    std::vector<int> statuses(size_t(n), 0);
    std::vector<std::thread> threads;
    std::atomic<bool> go = false;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            statuses[size_t(i)] = service.login(address_of(i), name, password).status;
        });
    }
    go = true;
    for (std::thread &t : threads)
        t.join();
    return QList<int>(statuses.begin(), statuses.end());
}

/// What the listing found before there was an index: the same question
/// asked of the database with the plain LIKE scan.
QList<qint64> scanned(const QString &db_path, const QString &query)
{
    QList<qint64> ids;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(db_path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return ids;
    }
    QString pattern;
    for (const QChar c : query) {
        if (c == u'\\' || c == u'%' || c == u'_')
            pattern += u'\\';
        pattern += c;
    }
    pattern = u'%' + pattern + u'%';
    const QByteArray bytes = pattern.toUtf8();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT l.id FROM levels l JOIN accounts a ON a.id = l.author_id "
                       "WHERE l.title LIKE ?1 ESCAPE '\\' OR a.name LIKE ?1 ESCAPE '\\' ORDER BY l.id DESC",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        ids.append(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ids;
}

QList<qint64> ids_of(const LevelPage &page)
{
    QList<qint64> ids;
    for (const LevelRecord &l : page.levels)
        ids.append(l.id);
    return ids;
}

} // namespace

/// One call in a case of the runs-and-likes table: who makes it ("A" has
/// downloaded the level, "B" has not), what ("run" with a progress, "like"
/// with true or false), on the level or on one that does not exist, and the
/// status it must get.
struct StatsStep
{
    QString who;
    QString action;
    QJsonValue value;
    bool on_level = true;
    int status = 200;
};
using StatsSteps = QList<StatsStep>;

class TstSiteRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(SiteCrypto::init()); }

    void parallel_guesses_data();
    void parallel_guesses();
    void throttle_survives_a_restart();
    void owner_passes_from_a_known_address();
    void one_address_many_accounts();
    void registration_limit();
    void farm_earns_nothing();
    void held_points_reach_the_author();
    void look_alike_names_data();
    void look_alike_names();
    void names_stored_before_keys();
    void title_characters_data();
    void title_characters();
    void index_search_equals_scan_data();
    void index_search_equals_scan();
    void search_index_built_for_an_older_database();
    void upload_quota();
    void shared_upload_rules_data();
    void shared_upload_rules();
    void published_limits();
    void store_files_private_and_temporaries_gone();
    void concurrent_writes_share_commits();
    void runs_and_likes_abuse_data();
    void runs_and_likes_abuse();
    void best_players_and_the_popular_order();
    void runs_and_likes_on_an_older_database();
    void password_hash_cost();
};

void TstSiteRules::parallel_guesses_data()
{
    QTest::addColumn<bool>("one_address");
    QTest::newRow("one address") << true;
    QTest::newRow("an address each") << false;
}

void TstSiteRules::parallel_guesses()
{
    QFETCH(bool, one_address);
    Rules site;
    QVERIFY(site.ok());
    QVERIFY(site.account(u"target"_s, u"the right one"_s).id > 0);
    const QList<int> statuses = parallel_logins(site.service(), 200, u"target"_s, u"a guess"_s, [&](int i) {
        return one_address ? u"10.1.1.1"_s : u"10.2.%1.%2"_s.arg(i / 250).arg(i % 250 + 1);
    });
    // Each attempt is counted before its password is checked: no more
    // wrong answers than the limit, whatever runs at once.
    QCOMPARE(statuses.count(401), LoginThrottle::MAX_FAILURES);
    QCOMPARE(statuses.count(429), 200 - LoginThrottle::MAX_FAILURES);
}

void TstSiteRules::throttle_survives_a_restart()
{
    Rules site;
    QVERIFY(site.ok());
    QVERIFY(site.account(u"target"_s, u"the right one"_s).id > 0);
    for (int i = 0; i < LoginThrottle::MAX_FAILURES; ++i)
        QCOMPARE(site.service().login(u"10.1.1.1"_s, u"target"_s, u"guess %1"_s.arg(i)).status, 401);
    QVERIFY(site.reopen());
    QCOMPARE(site.service().login(u"10.1.1.1"_s, u"target"_s, u"the right one"_s).status, 429);
    // From another address too: the limit is the account's.
    QCOMPARE(site.service().login(u"10.1.1.2"_s, u"target"_s, u"another guess"_s).status, 429);
    // The window passes and the right password works; a second window
    // that fills up lasts twice as long (the back-off).
    site.advance(LoginThrottle::WINDOW_SECONDS);
    for (int i = 0; i < LoginThrottle::MAX_FAILURES; ++i)
        QCOMPARE(site.service().login(u"10.1.1.1"_s, u"target"_s, u"guess %1"_s.arg(i)).status, 401);
    site.advance(LoginThrottle::WINDOW_SECONDS);
    QCOMPARE(site.service().login(u"10.1.1.3"_s, u"target"_s, u"the right one"_s).status, 429);
    site.advance(LoginThrottle::WINDOW_SECONDS);
    QCOMPARE(site.service().login(u"10.1.1.3"_s, u"target"_s, u"the right one"_s).status, 200);
}

void TstSiteRules::owner_passes_from_a_known_address()
{
    Rules site;
    QVERIFY(site.ok());
    QVERIFY(site.account(u"owner"_s, u"the right one"_s).id > 0);
    QCOMPARE(site.service().login(u"192.0.2.7"_s, u"owner"_s, u"the right one"_s).status, 200);
    // A stranger holds the account down from elsewhere.
    for (int i = 0; i < 3 * LoginThrottle::MAX_FAILURES; ++i)
        site.service().login(u"203.0.113.%1"_s.arg(i % 3 + 1), u"owner"_s, u"guess %1"_s.arg(i));
    QCOMPARE(site.service().login(u"203.0.113.9"_s, u"owner"_s, u"the right one"_s).status, 429);
    // The owner, from where they signed in before, is not locked out.
    const SiteService::SignIn in = site.service().login(u"192.0.2.7"_s, u"owner"_s, u"the right one"_s);
    QCOMPARE(in.status, 200);
    QVERIFY(!in.token.isEmpty());
    // Wrong guesses from that address are still counted there.
    for (int i = 0; i < LoginThrottle::MAX_FAILURES; ++i)
        QCOMPARE(site.service().login(u"192.0.2.7"_s, u"owner"_s, u"typo %1"_s.arg(i)).status, 401);
    QCOMPARE(site.service().login(u"192.0.2.7"_s, u"owner"_s, u"the right one"_s).status, 429);
}

void TstSiteRules::one_address_many_accounts()
{
    Rules site;
    QVERIFY(site.ok());
    QList<int> statuses;
    // A few guesses at each of many accounts, never the account's limit.
    for (int a = 0; a < 8; ++a) {
        QVERIFY(site.account(u"member%1"_s.arg(a)).id > 0);
        for (int i = 0; i < LoginThrottle::MAX_FAILURES - 1; ++i)
            statuses << site.service().login(u"198.51.100.1"_s, u"member%1"_s.arg(a), u"guess"_s).status;
    }
    QCOMPARE(statuses.count(401), LoginThrottle::MAX_ADDRESS_FAILURES);
    QCOMPARE(statuses.count(429), statuses.size() - LoginThrottle::MAX_ADDRESS_FAILURES);
}

void TstSiteRules::registration_limit()
{
    SiteService::Options options;
    options.registrations_per_hour = 3;
    Rules site(options);
    QVERIFY(site.ok());
    const auto sign_up = [&](const QString &address, const QString &name) {
        return site.service().register_account(address, name, u"secret-1"_s, QString()).status;
    };
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sign_up(u"10.0.0.1"_s, u"player%1"_s.arg(i)), 200);
    QCOMPARE(sign_up(u"10.0.0.1"_s, u"player9"_s), 429);
    QCOMPARE(site.store().account_by_name(u"player9"_s).has_value(), false);
    // A refused form does not use the address's allowance up.
    QCOMPARE(sign_up(u"10.0.0.2"_s, u"x"_s), 400);
    QCOMPARE(sign_up(u"10.0.0.2"_s, u"player0"_s), 409);
    QCOMPARE(sign_up(u"10.0.0.2"_s, u"other"_s), 200);
    site.advance(3600);
    QCOMPARE(sign_up(u"10.0.0.1"_s, u"player9"_s), 200);
}

void TstSiteRules::farm_earns_nothing()
{
    Rules site;
    QVERIFY(site.ok());
    const AccountRecord author = site.account(u"farmer"_s);
    const qint64 level = site.level_by(author, u"Expensive"_s, 100);
    QVERIFY(level > 0);
    // Throwaway accounts, each from an address of its own (the registration
    // limit aside), each spending its starting points on the level.
    for (int i = 0; i < 20; ++i) {
        const AccountRecord throwaway = site.account(u"throwaway%1"_s.arg(i));
        const PurchaseOutcome out = site.service().buy(throwaway, level);
        QCOMPARE(out.status, StoreStatus::ok);
        QVERIFY(out.charged);
        QVERIFY(out.held);
    }
    QCOMPARE(site.fresh(author).points, 100);
    QCOMPARE(site.store().held_for(author.id), 2000);
    // A day later nothing has moved either: none of them ever checked in.
    site.advance(DAY);
    QCOMPARE(site.fresh(author).points, 100);
}

void TstSiteRules::held_points_reach_the_author()
{
    Rules site;
    QVERIFY(site.ok());
    const AccountRecord author = site.account(u"author"_s);
    const qint64 first = site.level_by(author, u"First"_s, 30);
    const qint64 second = site.level_by(author, u"Second"_s, 20);
    const AccountRecord buyer = site.account(u"buyer"_s);
    QVERIFY(site.service().buy(buyer, first).held);
    // Checked in on its first day: still too young.
    QCOMPARE(site.service().check_in(site.fresh(buyer), &SiteApi::reward_for_streak).status, StoreStatus::ok);
    QCOMPARE(site.fresh(author).points, 100);
    // A day old and checked in: its next check-in pays what was held, and
    // from now on its purchases pay at once.
    site.advance(DAY);
    QCOMPARE(site.service().check_in(site.fresh(buyer), &SiteApi::reward_for_streak).status, StoreStatus::ok);
    QCOMPARE(site.fresh(author).points, 130);
    QCOMPARE(site.store().held_for(author.id), 0);
    const PurchaseOutcome now = site.service().buy(site.fresh(buyer), second);
    QVERIFY(now.charged && !now.held);
    QCOMPARE(site.fresh(author).points, 150);
    // Every point is somewhere: with the author, the buyer or held.
    QCOMPARE(site.fresh(buyer).points + site.fresh(author).points + site.store().held_for(author.id),
             200 + 10 + 12);
}

void TstSiteRules::look_alike_names_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    const QString official = SiteSeed::AUTHOR; // seeded: "Nimbrel官方"
    QTest::newRow("capital I for l") << official << u"NimbreI官方"_s << true;
    QTest::newRow("digit one for l") << official << u"Nimbre1官方"_s << true;
    QTest::newRow("full width") << official << u"Ｎｉｍｂｒｅｌ官方"_s << true;
    QTest::newRow("Cyrillic i and e") << official << u"N\u0456mbr\u0435l官方"_s << true;
    QTest::newRow("all capitals") << official << u"NIMBREL官方"_s << true;
    QTest::newRow("rn for m") << official << u"Nirnbrel官方"_s << true;
    QTest::newRow("another suffix") << official << u"Nimbrel玩家"_s << false;
    QTest::newRow("one letter less") << official << u"Nimbre官方"_s << false;
    QTest::newRow("Greek omicron") << u"robot"_s << u"r\u03bfbot"_s << true;
    QTest::newRow("dotless i") << u"pixie"_s << u"p\u0131xie"_s << true;
    QTest::newRow("unrelated") << u"robot"_s << u"rabbit"_s << false;
}

void TstSiteRules::look_alike_names()
{
    QFETCH(QString, existing);
    QFETCH(QString, name);
    QFETCH(bool, refused);
    Rules site;
    QVERIFY(site.ok());
    if (existing != SiteSeed::AUTHOR)
        QVERIFY(site.account(existing).id > 0);
    const qint64 before = site.store().stats().accounts;
    const SiteService::SignIn in = site.service().register_account(u"10.0.0.1"_s, name, u"secret-1"_s, QString());
    QCOMPARE(in.status, refused ? 409 : 200);
    QCOMPARE(site.store().stats().accounts, before + (refused ? 0 : 1));
}

void TstSiteRules::names_stored_before_keys()
{
    Rules site;
    QVERIFY(site.ok());
    // An account from before names had keys, as an older site stored it.
    AccountRecord old;
    old.name = u"oldtimer"_s;
    old.points = 100;
    old.created_at = site.now();
    qint64 id = 0;
    QCOMPARE(site.store().create_account(old, &id), StoreStatus::ok);
    QVERIFY(site.reopen());
    const std::optional<AccountRecord> keyed = site.store().account_by_id(id);
    QVERIFY(keyed && !keyed->name_key.isEmpty());
    QCOMPARE(site.service().register_account(u"10.0.0.1"_s, u"oIdtimer"_s, u"secret-1"_s, QString()).status, 409);
}

void TstSiteRules::title_characters_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << u"Sky Road"_s << u"Two lines\nof text"_s << true;
    QTest::newRow("Chinese and accents") << u"悬崖小径 Café"_s << QString() << true;
    QTest::newRow("emoji sequence") << u"Family 👨\u200D👩\u200D👧"_s << QString() << true;
    QTest::newRow("right-to-left override") << u"Level \u202Egpj.exe"_s << QString() << false;
    QTest::newRow("isolate") << u"Level \u2066x\u2069"_s << QString() << false;
    QTest::newRow("right-to-left mark") << u"Level\u200F"_s << QString() << false;
    QTest::newRow("zero-width space") << u"Sky\u200BRoad"_s << QString() << false;
    QTest::newRow("word joiner") << u"Sky\u2060Road"_s << QString() << false;
    QTest::newRow("byte order mark") << u"\uFEFFSky Road"_s << QString() << false;
    QTest::newRow("joiner joining nothing") << u"Sky \u200D Road"_s << QString() << false;
    QTest::newRow("joiner between Latin letters") << u"Sky\u200DRoad"_s << QString() << false;
    QTest::newRow("non-joiner in Persian") << u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"_s << QString()
                                          << true;
    QTest::newRow("line break") << u"Sky\nRoad"_s << QString() << false;
    QTest::newRow("C1 control") << u"Sky\u0085Road"_s << QString() << false;
    QTest::newRow("lone surrogate") << u"Sky"_s + QChar(0xD800) + u"Road"_s << QString() << false;
    QTest::newRow("override in description") << u"Sky Road"_s << u"fine \u202E text"_s << false;
    QTest::newRow("zero-width in description") << u"Sky Road"_s << u"fine\u200Btext"_s << false;
}

void TstSiteRules::title_characters()
{
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(bool, accepted);
    Rules site;
    QVERIFY(site.ok());
    const SiteService::UploadForm form = site.service().check_upload_form(title, description, u"0"_s, QString());
    QCOMPARE(form.ok(), accepted);
    if (!accepted)
        QCOMPARE(form.status, 400);
    // The levels on this machine follow the same rule: a clean title is
    // kept as it is, any other loses the characters in question.
    QCOMPARE(TextRules::without_unsafe(title) == title.normalized(QString::NormalizationForm_C),
             TextRules::is_clean(title));
}

void TstSiteRules::index_search_equals_scan_data()
{
    QTest::addColumn<QString>("query");
    for (const char16_t *q : {u"Sky", u"sky", u"SKY ROAD", u"road", u"oa", u"R", u"跳板", u"跳板练习", u"悬崖",
                              u"崖小径", u"练", u"100%", u"%", u"_le", u"n_l", u"fun\"level", u"\"", u"maker",
                              u"MAK", u"ker2", u"Level 1", u"nothing like it", u"官方", u"Nimbrel官"}) {
        const QString query = QString::fromUtf16(q);
        QTest::newRow(query.toUtf8().constData()) << query;
    }
}

void TstSiteRules::index_search_equals_scan()
{
    QFETCH(QString, query);
    Rules site;
    QVERIFY(site.ok());
    const AccountRecord maker = site.account(u"maker"_s);
    const AccountRecord maker2 = site.account(u"maker2"_s);
    const QStringList titles{u"Sky Road"_s,     u"Skyline"_s,       u"100% fun_level"_s, u"fun\"level"_s,
                             u"跳板练习二"_s,   u"悬崖小径 Road"_s, u"Level 10"_s,       u"Level 1"_s,
                             u"Broad sky"_s,    u"练习"_s,          u"road_works"_s,     u"Sky 跳板"_s};
    for (qsizetype i = 0; i < titles.size(); ++i)
        QVERIFY(site.level_by(i % 2 ? maker : maker2, titles[i], 0) > 0);
    const LevelPage found = site.store().list_levels(query, LevelOrder::newest, 0, 100);
    const QList<qint64> want = scanned(site.folder() + u"/site.db"_s, query);
    QCOMPARE(ids_of(found), want);
    QCOMPARE(found.total, qint64(want.size()));
    // Paging and the popular order agree with the whole answer too.
    const LevelPage second = site.store().list_levels(query, LevelOrder::newest, 2, 3);
    QCOMPARE(ids_of(second), want.mid(2, 3));
    QCOMPARE(site.store().list_levels(query, LevelOrder::hot, 0, 100).total, qint64(want.size()));
}

void TstSiteRules::search_index_built_for_an_older_database()
{
    Rules site;
    QVERIFY(site.ok());
    const AccountRecord maker = site.account(u"maker"_s);
    const qint64 id = site.level_by(maker, u"Sky Road"_s, 0);
    QVERIFY(id > 0);
    // Take the index away, as a database from before it had none.
    QVERIFY(site.reopen());
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(site.folder() + u"/site.db"_s).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db,
                              "DROP TRIGGER levels_fts_insert; DROP TRIGGER levels_fts_delete; "
                              "DROP TRIGGER levels_fts_update; DROP TRIGGER levels_fts_rename; DROP TABLE levels_fts;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }
    QVERIFY(site.reopen());
    QCOMPARE(ids_of(site.store().list_levels(u"y Ro"_s, LevelOrder::newest, 0, 10)), QList<qint64>{id});
    // And kept in step from then on.
    const qint64 later = site.level_by(maker, u"Sky Bridge"_s, 0);
    QCOMPARE(ids_of(site.store().list_levels(u"Sky"_s, LevelOrder::newest, 0, 10)), (QList<qint64>{later, id}));
}

void TstSiteRules::upload_quota()
{
    SiteService::Options options;
    options.uploads_per_day = 3;
    options.upload_bytes_per_day = 1000;
    Rules site(options);
    QVERIFY(site.ok());
    const AccountRecord maker = site.account(u"maker"_s);
    const AccountRecord other = site.account(u"other"_s);
    QVERIFY(site.service().check_upload_quota(maker.id, 1001).status == 429);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(site.service().check_upload_quota(maker.id, 10).ok());
        QVERIFY(site.level_by(maker, u"Level %1"_s.arg(i), 0) > 0);
    }
    const SiteService::Answer over = site.service().check_upload_quota(maker.id, 10);
    QCOMPARE(over.status, 429);
    QVERIFY(!over.error.isEmpty());
    QVERIFY(site.service().check_upload_quota(other.id, 10).ok());
    site.advance(DAY);
    QVERIFY(site.service().check_upload_quota(maker.id, 10).ok());
}

void TstSiteRules::shared_upload_rules_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("problem");
    using P = UploadRules::Problem;
    QTest::newRow("one emoji") << u"🎮"_s << u"0"_s << int(P::title_length);
    QTest::newRow("two emoji") << u"🎮🎮"_s << u"0"_s << int(P::none);
    QTest::newRow("80 emoji") << QString(u"🎮"_s).repeated(80) << u"0"_s << int(P::none);
    QTest::newRow("81 emoji") << QString(u"🎮"_s).repeated(81) << u"0"_s << int(P::title_length);
    QTest::newRow("empty price") << u"Good"_s << u""_s << int(P::price_missing);
    QTest::newRow("blank price") << u"Good"_s << u"  "_s << int(P::price_missing);
    QTest::newRow("decimal price") << u"Good"_s << u"1.5"_s << int(P::price_not_whole);
    QTest::newRow("Arabic-Indic digits") << u"Good"_s << u"\u0661\u0662"_s << int(P::price_not_whole);
    QTest::newRow("sign alone") << u"Good"_s << u"+"_s << int(P::price_not_whole);
    QTest::newRow("plus five") << u"Good"_s << u"+5"_s << int(P::none);
    QTest::newRow("9999") << u"Good"_s << u" 9999 "_s << int(P::none);
    QTest::newRow("10000") << u"Good"_s << u"10000"_s << int(P::price_range);
    QTest::newRow("negative") << u"Good"_s << u"-1"_s << int(P::price_range);
    QTest::newRow("too many digits") << u"Good"_s << u"99999999999999999999999"_s << int(P::price_range);
}

void TstSiteRules::shared_upload_rules()
{
    QFETCH(QString, title);
    QFETCH(QString, price);
    QFETCH(int, problem);
    // The rule itself, as the client's form applies it...
    int value = -1;
    UploadRules::Problem found = UploadRules::check_title(title);
    if (found == UploadRules::Problem::none)
        found = UploadRules::check_price(price, &value);
    QCOMPARE(int(found), problem);
    // ...and the site, which answers with a refusal of its own words.
    Rules site;
    QVERIFY(site.ok());
    const SiteService::UploadForm form = site.service().check_upload_form(title, QString(), price, QString());
    QCOMPARE(form.status, problem == int(UploadRules::Problem::none) ? 200 : 400);
    QCOMPARE(form.error.isEmpty(), form.ok());
    if (form.ok())
        QCOMPARE(form.price, value);
}

void TstSiteRules::published_limits()
{
    SiteService::Options options;
    options.upload_limits.title_max = 10;
    options.upload_limits.max_package_bytes = 1024 * 1024;
    const QJsonObject published = options.upload_limits.published();
    // A client keeps to the stricter of its own limits and the site's...
    const UploadLimits client = UploadLimits{}.stricter(published);
    QCOMPARE(client.title_max, 10);
    QCOMPARE(client.max_package_bytes, qint64(1024 * 1024));
    QCOMPARE(client.price_max, UploadLimits{}.price_max);
    QCOMPARE(UploadRules::check_title(u"eleven char"_s, client), UploadRules::Problem::title_length);
    // ...never a looser one, nor nonsense.
    QJsonObject loose = UploadLimits{}.published();
    loose.insert(UploadRules::PUBLISHED_TITLE_MAX, 1000);
    loose.insert(UploadRules::PUBLISHED_PRICE_MAX, u"5"_s);
    loose.insert(UploadRules::PUBLISHED_MAX_PACKAGE, -1);
    const UploadLimits kept = UploadLimits{}.stricter(loose);
    QCOMPARE(kept.title_max, UploadLimits{}.title_max);
    QCOMPARE(kept.price_max, UploadLimits{}.price_max);
    QCOMPARE(kept.max_package_bytes, UploadLimits{}.max_package_bytes);
    // The site refuses by the limits it publishes.
    Rules site(options);
    QVERIFY(site.ok());
    QCOMPARE(site.service().check_upload_form(u"eleven char"_s, QString(), u"0"_s, QString()).status, 400);
}

void TstSiteRules::store_files_private_and_temporaries_gone()
{
    Rules site;
    QVERIFY(site.ok());
    QVERIFY(site.account(u"member"_s).id > 0);
    // Temporaries a killed site left beside its files.
    const QStringList stale{u"/covers/7.img.tmp"_s, u"/levels/7.zip.tmp"_s, u"/levels/new-5f3a.zip"_s};
    for (const QString &left : stale) {
        QFile f(site.folder() + left);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("half");
    }
    QVERIFY(site.reopen());
    QVERIFY(site.account(u"another"_s).id > 0);
    for (const QString &left : stale)
        QVERIFY2(!QFileInfo::exists(site.folder() + left), qPrintable(left));
    for (const QString &name : {u"site.db"_s, u"site.db-wal"_s, u"site.db-shm"_s}) {
        struct stat st = {};
        QVERIFY2(::stat(QFile::encodeName(site.folder() + u'/' + name).constData(), &st) == 0, qPrintable(name));
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }
}

void TstSiteRules::concurrent_writes_share_commits()
{
    // Buyers qualify as soon as they have checked in, so purchases pay at once.
    SiteService::Options options;
    options.qualifying_age_seconds = 0;
    Rules site(options);
    QVERIFY(site.ok());
    const AccountRecord author = site.account(u"author"_s);
    const qint64 level = site.level_by(author, u"Priced"_s, 1);
    QList<AccountRecord> buyers;
    for (int i = 0; i < 64; ++i)
        buyers << site.account(u"buyer%1"_s.arg(i));
    const qint64 before = site.store().commit_count();
    std::vector<std::thread> threads;
    std::atomic<int> bought = 0;
    std::atomic<bool> go = false;
    for (const AccountRecord &b : buyers) {
        threads.emplace_back([&, b] {
            while (!go)
                std::this_thread::yield();
            if (site.service().check_in(b, &SiteApi::reward_for_streak).status == StoreStatus::ok)
                ++bought;
            const PurchaseOutcome bought_one = site.service().buy(site.fresh(b), level);
            if (bought_one.charged && !bought_one.held)
                ++bought;
        });
    }
    go = true;
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(bought.load(), 128);
    // Every write is there, in fewer commits than writes.
    QCOMPARE(site.fresh(author).points, 100 + 64);
    for (const AccountRecord &b : buyers)
        QCOMPARE(site.fresh(b).points, 100 - 1 + 10);
    const qint64 commits = site.store().commit_count() - before;
    QVERIFY2(commits < 128, qPrintable(QString::number(commits)));
}

void TstSiteRules::runs_and_likes_abuse_data()
{
    QTest::addColumn<StatsSteps>("steps");
    QTest::addColumn<qint64>("plays");
    QTest::addColumn<qint64>("clears");
    QTest::addColumn<qint64>("likes");
    QTest::addColumn<int>("best"); ///< A's best afterwards
    const auto run = [](const QString &who, const QJsonValue &progress, int status = 200) {
        return StatsStep{who, u"run"_s, progress, true, status};
    };
    const auto like = [](const QString &who, bool on, int status = 200) {
        return StatsStep{who, u"like"_s, on, true, status};
    };
    QTest::newRow("one run") << StatsSteps{run(u"A"_s, 50)} << 1ll << 0ll << 0ll << 50;
    QTest::newRow("replays by one account count once")
        << StatsSteps{run(u"A"_s, 50), run(u"A"_s, 100), run(u"A"_s, 100), run(u"A"_s, 30)} << 1ll << 1ll << 0ll
        << 100;
    QTest::newRow("a fraction is cut") << StatsSteps{run(u"A"_s, 99.9)} << 1ll << 0ll << 0ll << 99;
    QTest::newRow("never downloaded") << StatsSteps{run(u"B"_s, 80, 403)} << 0ll << 0ll << 0ll << 0;
    QTest::newRow("progress above 100") << StatsSteps{run(u"A"_s, 100.5, 400), run(u"A"_s, 1e9, 400)} << 0ll << 0ll
                                        << 0ll << 0;
    QTest::newRow("negative progress") << StatsSteps{run(u"A"_s, -1, 400)} << 0ll << 0ll << 0ll << 0;
    QTest::newRow("progress as text") << StatsSteps{run(u"A"_s, u"100"_s, 400)} << 0ll << 0ll << 0ll << 0;
    QTest::newRow("no progress") << StatsSteps{run(u"A"_s, QJsonValue(), 400)} << 0ll << 0ll << 0ll << 0;
    QTest::newRow("no such level") << StatsSteps{StatsStep{u"A"_s, u"run"_s, 100, false, 404}} << 0ll << 0ll << 0ll
                                   << 0;
    QTest::newRow("like twice counts once") << StatsSteps{like(u"A"_s, true), like(u"A"_s, true)} << 0ll << 0ll
                                            << 1ll << 0;
    QTest::newRow("like, unlike, unlike again")
        << StatsSteps{like(u"A"_s, true), like(u"A"_s, false), like(u"A"_s, false)} << 0ll << 0ll << 0ll << 0;
    QTest::newRow("unlike without a like") << StatsSteps{like(u"B"_s, false)} << 0ll << 0ll << 0ll << 0;
    QTest::newRow("two accounts like") << StatsSteps{like(u"A"_s, true), like(u"B"_s, true), like(u"B"_s, true)}
                                       << 0ll << 0ll << 2ll << 0;
    QTest::newRow("like a level that is not there")
        << StatsSteps{StatsStep{u"A"_s, u"like"_s, true, false, 404}} << 0ll << 0ll << 0ll << 0;
    QTest::newRow("clear after a refused one")
        << StatsSteps{run(u"A"_s, 101, 400), run(u"A"_s, 100)} << 1ll << 1ll << 0ll << 100;
}

void TstSiteRules::runs_and_likes_abuse()
{
    QFETCH(StatsSteps, steps);
    QFETCH(qint64, plays);
    QFETCH(qint64, clears);
    QFETCH(qint64, likes);
    QFETCH(int, best);
    Rules site;
    QVERIFY(site.ok());
    const AccountRecord maker = site.account(u"maker"_s);
    const qint64 level = site.level_by(maker, u"Sky Road"_s, 0);
    QVERIFY(level > 0);
    const QHash<QString, AccountRecord> who{{u"A"_s, site.account(u"player_a"_s)}, {u"B"_s, site.account(u"player_b"_s)}};
    QVERIFY(site.store().note_download(who[u"A"_s].id, level, site.now()));
    LevelStats &stats = site.service().level_stats();
    for (const StatsStep &step : steps) {
        const qint64 id = step.on_level ? level : level + 1000;
        const LevelStats::Answer answer = step.action == u"run"_s
                                              ? stats.report_run(who[step.who].id, id, step.value)
                                              : stats.set_like(who[step.who].id, id, step.value.toBool());
        QVERIFY2(answer.status == step.status,
                 qPrintable(u"%1 %2: %3 %4"_s.arg(step.who, step.action).arg(answer.status).arg(int(answer.error))));
    }
    const LevelStats::Summary summary = stats.summary(level);
    QCOMPARE(summary.counts.plays, plays);
    QCOMPARE(summary.counts.clears, clears);
    QCOMPARE(summary.counts.likes, likes);
    QCOMPARE(summary.best.isEmpty() ? 0 : summary.best.first().progress, best);
    QCOMPARE(site.store().liked_levels(who[u"A"_s].id, {level}).contains(level),
             [&] {
                 bool on = false;
                 for (const StatsStep &step : steps) {
                     if (step.who == u"A"_s && step.action == u"like"_s && step.status == 200)
                         on = step.value.toBool();
                 }
                 return on;
             }());
}

void TstSiteRules::best_players_and_the_popular_order()
{
    Rules site;
    QVERIFY(site.ok());
    const AccountRecord maker = site.account(u"maker"_s);
    const qint64 played = site.level_by(maker, u"Played"_s, 0);
    const qint64 liked = site.level_by(maker, u"Liked"_s, 0);
    const qint64 quiet = site.level_by(maker, u"Quiet"_s, 0);
    LevelStats &stats = site.service().level_stats();
    // Twelve players of one level, each a step further; the best ten show,
    // best first, the earlier of two equal runs first.
    QList<AccountRecord> players;
    for (int i = 0; i < 12; ++i) {
        players.append(site.account(u"runner%1"_s.arg(i)));
        QVERIFY(site.store().note_download(players.last().id, played, site.now()));
        site.advance(10);
        QVERIFY(stats.report_run(players.last().id, played, i == 11 ? 100 : 10 * (i % 10)).ok());
    }
    const LevelStats::Summary summary = stats.summary(played);
    QCOMPARE(summary.counts.plays, 12ll);
    QCOMPARE(summary.counts.clears, 1ll);
    QCOMPARE(summary.clear_rate, 8); // 1 of 12
    QCOMPARE(summary.best.size(), LevelStats::BEST_RUNS);
    QCOMPARE(summary.best.first().account, u"runner11"_s);
    QCOMPARE(summary.best.at(1).account, u"runner9"_s);
    QCOMPARE(summary.best.at(1).progress, 90);
    for (int i = 1; i < summary.best.size(); ++i)
        QVERIFY(summary.best.at(i - 1).progress >= summary.best.at(i).progress);

    // Five likes weigh more than twelve plays; a level nobody touched is last.
    for (int i = 0; i < 5; ++i)
        QVERIFY(stats.set_like(players.at(i).id, liked, true).ok());
    site.advance(5); // past the listing cache
    const LevelPage hot = site.store().list_levels(QString(), LevelOrder::hot, 0, 10);
    QList<qint64> order;
    for (const LevelRecord &l : hot.levels) {
        if (l.id == played || l.id == liked || l.id == quiet)
            order.append(l.id);
    }
    QCOMPARE(order, (QList<qint64>{liked, played, quiet}));
}

void TstSiteRules::runs_and_likes_on_an_older_database()
{
    Rules site;
    QVERIFY(site.ok());
    const AccountRecord maker = site.account(u"maker"_s);
    const AccountRecord player = site.account(u"player"_s);
    const qint64 id = site.level_by(maker, u"Sky Road"_s, 0);
    QVERIFY(id > 0);
    // A database from before runs and likes were kept.
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(site.folder() + u"/site.db"_s).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db,
                              "DROP TABLE level_downloads; DROP TABLE level_runs; DROP TABLE level_likes; "
                              "DROP TABLE level_counts; DROP INDEX levels_score; ALTER TABLE levels DROP COLUMN score;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }
    QVERIFY(site.reopen());
    QVERIFY(site.store().note_download(player.id, id, site.now()));
    QVERIFY(site.service().level_stats().report_run(player.id, id, 100).ok());
    QVERIFY(site.service().level_stats().set_like(player.id, id, true).ok());
    const LevelStats::Summary summary = site.service().level_stats().summary(id);
    QCOMPARE(summary.counts.plays, 1ll);
    QCOMPARE(summary.counts.likes, 1ll);
    QCOMPARE(site.store().list_levels(QString(), LevelOrder::hot, 0, 1).levels.value(0).id, id);
}

QTEST_GUILESS_MAIN(TstSiteRules)
void TstSiteRules::password_hash_cost()
{
    // New hashes cost at least OWASP's minimum for Argon2id: 19 MiB, two
    // passes, one lane.
    const QByteArray made = SiteCrypto::hash_password("correct horse");
    const QRegularExpressionMatch cost =
        QRegularExpression(u"^\\$argon2id\\$v=19\\$m=(\\d+),t=(\\d+),p=(\\d+)\\$"_s).match(QString::fromLatin1(made));
    QVERIFY2(cost.hasMatch(), made.constData());
    QVERIFY(cost.captured(1).toInt() >= 19 * 1024);
    QVERIFY(cost.captured(2).toInt() >= 2);
    QCOMPARE(cost.captured(3).toInt(), 1);
    QVERIFY(SiteCrypto::verify_password(made, "correct horse"));
    QVERIFY(!SiteCrypto::verify_password(made, "correct horsf"));
    // Hashes stored at the earlier, higher cost still verify.
    char older[crypto_pwhash_STRBYTES];
    QCOMPARE(crypto_pwhash_str(older, "correct horse", 13, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                               crypto_pwhash_MEMLIMIT_INTERACTIVE),
             0);
    QVERIFY(SiteCrypto::verify_password(QByteArray(older), "correct horse"));
    QVERIFY(!SiteCrypto::verify_password(QByteArray(older), "correct horsf"));
    QVERIFY(!SiteCrypto::verify_password(QByteArray(older).chopped(4), "correct horse"));
}

#include "tst_site_rules.moc"
