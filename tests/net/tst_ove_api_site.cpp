// The site client against the real community site, started by the test on
// loopback at a free port with a data folder of its own.
#include "net/ove_api.h"
#include "prefs/account.h"
#include "test_files.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Turns a callback call into a plain return value: starts the operation, then spins the event loop
// for up to 30 seconds until the callback has run. A timeout gives a record with only "test" in
// it, so VERIFY_OK fails on it and prints that record.
QVariantMap wait_for(const std::function<OveCall *(QObject *, OveApi::Done)> &op)
{
    QVariantMap result;
    bool done = false;
    // Declared after result and done, so it is destroyed before them. Qt connections made with it
    // as context are gone before the variables the callback writes to.
    QObject ctx;
    op(&ctx, [&](const QVariantMap &r) {
        result = r;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        return {{u"test"_s, u"no result"_s}};
    return result;
}

// One line of compact JSON, so that a failed check shows the site's whole answer and not just a
// false "ok".
QString dump(const QVariantMap &m)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact));
}

// All test functions share one site and its data folder, and the site refuses a name already
// taken. The suffix, from 0 to 999999, keeps accounts of different functions and data rows apart.
QString unique_name(const QString &stem)
{
    return stem + QString::number(QRandomGenerator::global()->bounded(1000000));
}

} // namespace

// Evaluates the record once, which matters because the argument is often a whole network call.
// QVERIFY2 leaves the enclosing function on failure, so this fits only functions returning void;
// sign_up() and upload() report failure through their return value instead.
#define VERIFY_OK(record)                                                                                   \
    do {                                                                                                    \
        const QVariantMap r_ = (record);                                                                    \
        QVERIFY2(r_.value(u"ok"_s).toBool(), qPrintable(dump(r_)));                                         \
    } while (false)

// One site process serves the whole run, while init() signs out before each test function and data
// row. What earlier functions registered or uploaded stays on the site, so a check may count only
// on names, titles and ids of its own.
class TestOveApiSite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void register_login_and_me();
    void wrong_password_and_bad_tokens_data();
    void wrong_password_and_bad_tokens();
    void notices_are_open();
    void list_pages_and_fields();
    void upload_search_buy_download();
    void search_text_reaches_the_site_intact_data();
    void search_text_reaches_the_site_intact();
    void checkin_once_a_day();
    void collections_of_ones_own();
    void update_email_checks_password();
    void logout_revokes_the_token();
    void download_without_owning_refused();

private:
    /// Registers a fresh account and makes it the signed-in one.
    QString sign_up(const QString &stem = u"ann"_s);
    qint64 points();
    qint64 upload(const QString &title, int price, const QString &cover = {});

    // The site works inside _site_data, so it has to be stopped before that folder goes.
    // cleanupTestCase() sees to that while all members are still alive.
    QProcess _site;
    QTemporaryDir _site_data;
    QTemporaryDir _user_data;
    std::unique_ptr<Account> _account;
    // Holds a bare pointer to _account, so it stays declared after it: members are destroyed in
    // reverse order, and the client goes first.
    std::unique_ptr<OveApi> _api;
    // The level archive, read once. Each upload sends these bytes, and the download test compares
    // the file it receives with them.
    QByteArray _package;
};

void TestOveApiSite::initTestCase()
{
#ifndef NIMBREL_SITE_BIN
    // A skip here skips every test function, so none of them meets the _account and _api that were
    // not created.
    QSKIP("the community site is not part of this build");
#else
    const QString bin = QStringLiteral(NIMBREL_SITE_BIN);
    if (!QFile::exists(bin))
        QSKIP("the community site has not been built");
    QVERIFY(_site_data.isValid() && _user_data.isValid());
    _package = file_bytes(QStringLiteral(NIMBREL_TEST_LEVEL_ZIP));
    // Stops the run at once on an empty or tiny package, which would otherwise show up later as a
    // puzzling refused upload.
    QVERIFY(_package.size() >= 64);

    // Listening on port 0 lets the system pick a free port. The inner block matters: the probe is
    // destroyed at its end and gives the port up before the site is told to listen there.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    // What the site writes to its error channel appears in the test's own, beside the failure it
    // may explain.
    _site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Every test function signs up from this one address.
    _site.start(bin, {u"--registrations-per-hour"_s, u"10000"_s, u"--host"_s, u"127.0.0.1"_s, u"--port"_s,
                      QString::number(port), u"--data"_s,
                      _site_data.path()});
    QVERIFY2(_site.waitForStarted(10000), qPrintable(_site.errorString()));
    // A started process is not yet a listening one, so connections are tried, each for up to 200
    // ms, until one is accepted or 15 seconds are over. Without this the first test could be
    // refused a connection.
    const bool up = QTest::qWaitFor(
        [&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            return s.waitForConnected(200);
        },
        15000);
    QVERIFY2(up, "the site did not start listening");
    _account = std::make_unique<Account>(DataFolder(_user_data.path()));
    _api = std::make_unique<OveApi>(SiteAddress(u"http://127.0.0.1:%1"_s.arg(port)), _account.get());
#endif
}

void TestOveApiSite::cleanupTestCase()
{
    // Also reached after a skip in initTestCase(), when no site was ever started. A site that
    // ignores the polite request for 5 seconds is killed, so it does not outlive the run.
    if (_site.state() != QProcess::NotRunning) {
        _site.terminate();
        if (!_site.waitForFinished(5000)) {
            _site.kill();
            _site.waitForFinished(5000);
        }
    }
}

void TestOveApiSite::init()
{
    // Each data row gets this too, so no token saved by one row or function carries over to the
    // next.
    _account->clear();
}

// Returns the new name, or an empty string when the site refuses or the account does not count as
// signed in. Callers must check for that, as nothing fails in here. The password is fixed, and the
// login and e-mail tests repeat it literally, so it has to change in all of them together.
QString TestOveApiSite::sign_up(const QString &stem)
{
    const QString name = unique_name(stem);
    const QVariantMap r = wait_for([&](QObject *c, OveApi::Done d) {
        return _api->register_account(name, u"pass-word-1"_s, {}, c, d);
    });
    _account->save(r.value(u"token"_s).toString(), name);
    return r.value(u"ok"_s).toBool() && _account->signed_in() ? name : QString();
}

// Asks the site anew for the balance of whichever account is signed in at that moment. A failed
// call also reads as 0, because missing keys turn into empty values.
qint64 TestOveApiSite::points()
{
    const QVariantMap r = wait_for([this](QObject *c, OveApi::Done d) { return _api->me(c, d); });
    return r.value(u"user"_s).toMap().value(u"points"_s).toLongLong();
}

// Uploads the shared package as the signed-in account and returns the level's id. A refusal gives
// 0 and a warning with the answer, so callers check for an id above 0. The title also becomes the
// file name, so a title with odd characters tests both fields.
qint64 TestOveApiSite::upload(const QString &title, int price, const QString &cover)
{
    const OveApi::Fields fields{{u"title"_s, title},
                                {u"description"_s, u"测试用的关卡"_s},
                                {u"price"_s, price},
                                {u"version_tag"_s, u"v1"_s}};
    const QVariantMap r = wait_for([&](QObject *c, OveApi::Done d) {
        return _api->upload_level(_package, title + u".zip"_s, fields, cover, c, d);
    });
    if (!r.value(u"ok"_s).toBool()) {
        qWarning().noquote() << "upload refused:" << dump(r);
        return 0;
    }
    return r.value(u"data"_s).toMap().value(u"id"_s).toLongLong();
}

void TestOveApiSite::register_login_and_me()
{
    const QString name = sign_up();
    QVERIFY(!name.isEmpty());
    // Kept to show below that signing in hands out a token of its own and does not repeat the one
    // from registration.
    const QString first_token = _account->token();

    _account->clear();
    const QVariantMap login = wait_for([&](QObject *c, OveApi::Done d) {
        return _api->login(name, u"pass-word-1"_s, c, d);
    });
    VERIFY_OK(login);
    _account->save(login.value(u"token"_s).toString(), _account->name());
    QVERIFY(!_account->token().isEmpty());
    QVERIFY(_account->token() != first_token);

    const QVariantMap me = wait_for([this](QObject *c, OveApi::Done d) { return _api->me(c, d); });
    VERIFY_OK(me);
    const QVariantMap user = me.value(u"user"_s).toMap();
    QCOMPARE(user.value(u"account"_s).toString(), name);
    QVERIFY(user.value(u"points"_s).toLongLong() > 0);
    // Compared as a variant and not through toBool(), which would turn a missing key into false
    // and let the check pass.
    QCOMPARE(user.value(u"checkedToday"_s), QVariant(false));
    QCOMPARE(user.value(u"streak"_s).toInt(), 0);
    QCOMPARE(user.value(u"totalDays"_s).toInt(), 0);

    // The same name cannot be taken twice.
    const QVariantMap again = wait_for([&](QObject *c, OveApi::Done d) {
        return _api->register_account(name, u"other-pass"_s, {}, c, d);
    });
    // A timed-out call has no "ok" at all, and an absent value does not equal false. So only a
    // real refusal passes here, and the same holds for the other refusals in these tests.
    QCOMPARE(again.value(u"ok"_s), QVariant(false));
    QVERIFY(!again.value(u"error"_s).toString().isEmpty());
}

void TestOveApiSite::wrong_password_and_bad_tokens_data()
{
    QTest::addColumn<QString>("case_name");
    QTest::newRow("wrong password") << u"password"_s;
    QTest::newRow("unknown token") << u"token"_s;
    QTest::newRow("no token") << u"none"_s;
}

void TestOveApiSite::wrong_password_and_bad_tokens()
{
    QFETCH(QString, case_name);
    const QString name = sign_up();
    QVERIFY(!name.isEmpty());
    // The name exists and only the password is wrong, so the refusal can't come from an unknown
    // account. The answer must not even have a "token" key.
    if (case_name == u"password"_s) {
        _account->clear();
        const QVariantMap r = wait_for([&](QObject *c, OveApi::Done d) {
            return _api->login(name, u"not-the-password"_s, c, d);
        });
        QCOMPARE(r.value(u"ok"_s), QVariant(false));
        QVERIFY(!r.value(u"error"_s).toString().isEmpty());
        QVERIFY(!r.contains(u"token"_s));
        return;
    }
    // Both remaining rows meet here: one stores a token the site never issued, the other a null
    // string. Either way the answer must be a 401.
    _account->save(case_name == u"token"_s ? u"0123456789abcdef0123456789abcdef"_s : QString(), _account->name());
    // What the library panel relies on to return to the sign-in box.
    const QVariantMap r = wait_for([this](QObject *c, OveApi::Done d) { return _api->me(c, d); });
    QCOMPARE(r.value(u"ok"_s), QVariant(false));
    QCOMPARE(r.value(u"code"_s).toInt(), 401);
    QVERIFY(!r.value(u"error"_s).toString().isEmpty());
}

// Both calls must succeed although the account holds a made-up token. The data folder is new, so
// the notices checked here are ones the site brings itself.
void TestOveApiSite::notices_are_open()
{
    _account->save(u"not-a-session"_s, _account->name()); // never sent to the open endpoints
    const QVariantMap r = wait_for([this](QObject *c, OveApi::Done d) { return _api->notices(c, d); });
    VERIFY_OK(r);
    const QVariantList notices = r.value(u"notices"_s).toList();
    QVERIFY(!notices.isEmpty());
    for (const QVariant &v : notices) {
        const QVariantMap n = v.toMap();
        for (const QString &key : {u"title"_s, u"pinned"_s, u"author"_s, u"createdAt"_s, u"body"_s})
            QVERIFY2(n.contains(key), qPrintable(key));
        // The type is checked, not the truth: a 0 or 1 would pass toBool() unnoticed.
        QCOMPARE(n.value(u"pinned"_s).typeId(), QMetaType::Bool);
    }
    VERIFY_OK(wait_for([this](QObject *c, OveApi::Done d) { return _api->site_info(c, d); }));
}

// Runs before the functions that upload, and depends on none of them: the levels checked are those
// a new site already lists. Both sort orders must give the same fields.
void TestOveApiSite::list_pages_and_fields()
{
    QVERIFY(!sign_up().isEmpty());
    for (const QString &sort : {u"new"_s, u"hot"_s}) {
        const QVariantMap r = wait_for([&](QObject *c, OveApi::Done d) { return _api->list_levels(1, {}, sort, c, d); });
        VERIFY_OK(r);
        QCOMPARE(r.value(u"page"_s).toInt(), 1);
        QVERIFY(r.value(u"pages"_s).toInt() >= 1);
        const QVariantList levels = r.value(u"levels"_s).toList();
        QVERIFY2(!levels.isEmpty(), "the site's examples are listed");
        // The total counts matches over all pages, so it can exceed the levels on this page but
        // never be smaller.
        QVERIFY(r.value(u"total"_s).toInt() >= levels.size());
        for (const QVariant &v : levels) {
            const QVariantMap l = v.toMap();
            for (const QString &key : {u"id"_s, u"title"_s, u"author"_s, u"difficulty"_s, u"version"_s, u"size"_s,
                                       u"downloads"_s, u"desc"_s, u"price"_s, u"owned"_s})
                QVERIFY2(l.contains(key), qPrintable(key + u" in "_s + dump(l)));
            QVERIFY(l.value(u"id"_s).toLongLong() > 0);
            QCOMPARE(l.value(u"owned"_s).typeId(), QMetaType::Bool);
        }
    }
}

// Follows one priced level through two accounts: the maker uploads it, the buyer finds it, is
// refused the file, pays, and then gets it. The order matters, since "owned" and the balance are
// checked before and after the purchase.
void TestOveApiSite::upload_search_buy_download()
{
    const QString author = sign_up(u"maker"_s);
    QVERIFY(!author.isEmpty());
    const QString author_token = _account->token();
    const qint64 author_points = points();

    // A real PNG cover, as the upload dialog would send one.
    const QString cover = _user_data.filePath(u"cover.png"_s);
    QImage img(32, 18, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QVERIFY(img.save(cover, "PNG"));

    // The random number makes the title unique on the site, so the search below can demand exactly
    // one hit. The Chinese text and the spaces must survive both the upload and the search.
    const QString title = u"雾中 关卡 %1"_s.arg(QRandomGenerator::global()->bounded(1000000));
    const qint64 id = upload(title, 30, cover);
    QVERIFY(id > 0);

    const QString buyer = sign_up(u"buyer"_s);
    QVERIFY(!buyer.isEmpty());
    const qint64 buyer_points = points();
    // Makes sure the newcomer can pay, so a refused purchase further down is not simply a lack of
    // points.
    QVERIFY(buyer_points >= 30);

    const QVariantMap found = wait_for([&](QObject *c, OveApi::Done d) {
        return _api->list_levels(1, title, u"new"_s, c, d);
    });
    VERIFY_OK(found);
    const QVariantList levels = found.value(u"levels"_s).toList();
    QCOMPARE(levels.size(), 1);
    const QVariantMap level = levels.first().toMap();
    QCOMPARE(level.value(u"id"_s).toLongLong(), id);
    QCOMPARE(level.value(u"title"_s).toString(), title);
    QCOMPARE(level.value(u"author"_s).toString(), author);
    QCOMPARE(level.value(u"price"_s).toInt(), 30);
    QCOMPARE(level.value(u"owned"_s), QVariant(false));
    QCOMPARE(level.value(u"size"_s).toLongLong(), qint64(_package.size()));

    // The same path serves the refused and the later successful download. A refusal must leave no
    // file there, not even one holding the error text.
    const QString to = _user_data.filePath(u"download/%1.zip"_s.arg(id));
    const QVariantMap refused = wait_for([&](QObject *c, OveApi::Done d) { return _api->download_level(id, to, c, d); });
    QCOMPARE(refused.value(u"ok"_s), QVariant(false));
    QVERIFY(!refused.value(u"error"_s).toString().isEmpty());
    QVERIFY(!QFile::exists(to));

    const QVariantMap bought = wait_for([&](QObject *c, OveApi::Done d) { return _api->buy(id, c, d); });
    VERIFY_OK(bought);
    QVERIFY(!bought.value(u"message"_s).toString().isEmpty());
    // With 100 points at the start, for example, the balance must be 70 here and still 70 after
    // the second purchase. That second answer is not checked, only the balance.
    QCOMPARE(points(), buyer_points - 30);

    // Buying twice never charges twice.
    wait_for([&](QObject *c, OveApi::Done d) { return _api->buy(id, c, d); });
    QCOMPARE(points(), buyer_points - 30);

    qint64 progress_total = 0;
    const QVariantMap got = wait_for([&](QObject *c, OveApi::Done d) {
        // The signal is connected inside the operation, before wait_for() starts spinning the
        // event loop, so progress reported from the loop is not missed. The last total reported
        // must be the full package size.
        OveCall *call = _api->download_level(id, to, c, d);
        QObject::connect(call, &OveCall::progress, c, [&](qint64, qint64 total) { progress_total = total; });
        return call;
    });
    VERIFY_OK(got);
    QCOMPARE(got.value(u"size"_s).toLongLong(), qint64(_package.size()));
    QCOMPARE(file_bytes(to), _package);
    QCOMPARE(progress_total, qint64(_package.size()));

    const QVariantMap relisted = wait_for([&](QObject *c, OveApi::Done d) {
        return _api->list_levels(1, title, u"new"_s, c, d);
    });
    // value(0) on an empty list gives an empty variant, so a vanished level fails the comparison
    // where first() would be invalid.
    QCOMPARE(relisted.value(u"levels"_s).toList().value(0).toMap().value(u"owned"_s), QVariant(true));

    // The buyer is a new account: its price waits, held, until the account
    // is a day old and has checked in.
    _account->save(author_token, _account->name());
    QCOMPARE(points(), author_points);
}

// Each query is searched for as plain text. In a URL, a bare "&" would end the parameter, "+"
// could become a space and "#" would cut off the rest. The last two rows expect no hit: pasted
// into SQL, the first would match every row, and as a LIKE pattern "%_%" matches any text that is
// not empty.
void TestOveApiSite::search_text_reaches_the_site_intact_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    QTest::newRow("ampersand and plus") << u"A&B+C=D 关"_s << u"&B+C=D"_s << true;
    QTest::newRow("percent and hash") << u"100% #1 关卡"_s << u"% #1"_s << true;
    QTest::newRow("quote") << u"It's 关卡"_s << u"t's"_s << true;
    QTest::newRow("sql metacharacters") << u"普通 关卡"_s << u"' OR 1=1 --"_s << false;
    QTest::newRow("sql wildcard") << u"普通 关卡"_s << u"%_%"_s << false;
}

void TestOveApiSite::search_text_reaches_the_site_intact()
{
    QFETCH(QString, title);
    QFETCH(QString, query);
    QFETCH(bool, found);
    QVERIFY(!sign_up(u"seeker"_s).isEmpty());
    const QString marker = QString::number(QRandomGenerator::global()->bounded(1000000));
    const qint64 id = upload(title + u' ' + marker, 0);
    QVERIFY(id > 0);
    // Newest first puts the level just uploaded on page one, where it is looked for by id. Other
    // rows leave similar titles behind, so the number of hits says nothing. A search without hits
    // must still be a successful answer.
    const QVariantMap r = wait_for([&](QObject *c, OveApi::Done d) {
        return _api->list_levels(1, query, u"new"_s, c, d);
    });
    VERIFY_OK(r);
    bool seen = false;
    for (const QVariant &v : r.value(u"levels"_s).toList())
        seen = seen || v.toMap().value(u"id"_s).toLongLong() == id;
    QCOMPARE(seen, found);
}

// The size of the reward is left open: the balance must rise on the first check-in and stay put on
// the second, which has to be refused.
void TestOveApiSite::checkin_once_a_day()
{
    QVERIFY(!sign_up().isEmpty());
    const qint64 before = points();
    const QVariantMap first = wait_for([this](QObject *c, OveApi::Done d) { return _api->checkin(c, d); });
    VERIFY_OK(first);
    QVERIFY(!first.value(u"message"_s).toString().isEmpty());
    const QVariantMap me = wait_for([this](QObject *c, OveApi::Done d) { return _api->me(c, d); });
    const QVariantMap user = me.value(u"user"_s).toMap();
    QCOMPARE(user.value(u"checkedToday"_s), QVariant(true));
    QCOMPARE(user.value(u"streak"_s).toInt(), 1);
    QCOMPARE(user.value(u"totalDays"_s).toInt(), 1);
    const qint64 after = user.value(u"points"_s).toLongLong();
    QVERIFY(after > before);

    const QVariantMap second = wait_for([this](QObject *c, OveApi::Done d) { return _api->checkin(c, d); });
    QCOMPARE(second.value(u"ok"_s), QVariant(false));
    QVERIFY(!second.value(u"error"_s).toString().isEmpty());
    QCOMPARE(points(), after);
}

// The owner is a new account, so its list must hold exactly the one collection made here.
void TestOveApiSite::collections_of_ones_own()
{
    QVERIFY(!sign_up(u"owner"_s).isEmpty());
    const QString owner_token = _account->token();
    const qint64 level = upload(u"收藏 关卡 %1"_s.arg(QRandomGenerator::global()->bounded(100000)), 0);
    QVERIFY(level > 0);

    const QVariantMap made = wait_for([this](QObject *c, OveApi::Done d) {
        return _api->collection_create(u"我的合集"_s, {}, c, d);
    });
    VERIFY_OK(made);
    const qint64 cid = made.value(u"id"_s).toLongLong();
    QVERIFY(cid > 0);
    const QVariantMap added = wait_for([&](QObject *c, OveApi::Done d) { return _api->collection_add(cid, level, c, d); });
    VERIFY_OK(added);
    QVERIFY(!added.value(u"message"_s).toString().isEmpty());

    const QVariantMap mine = wait_for([this](QObject *c, OveApi::Done d) { return _api->collections_mine(c, d); });
    VERIFY_OK(mine);
    const QVariantList list = mine.value(u"collections"_s).toList();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().toMap().value(u"id"_s).toLongLong(), cid);
    QCOMPARE(list.first().toMap().value(u"title"_s).toString(), u"我的合集"_s);

    // Another account can neither see nor fill it.
    QVERIFY(!sign_up(u"other"_s).isEmpty());
    const QVariantMap theirs = wait_for([this](QObject *c, OveApi::Done d) { return _api->collections_mine(c, d); });
    VERIFY_OK(theirs);
    QVERIFY(theirs.value(u"collections"_s).toList().isEmpty());
    // Both ids are valid and worked for the owner a moment ago, so what is left to refuse is the
    // account asking.
    const QVariantMap intruder = wait_for([&](QObject *c, OveApi::Done d) { return _api->collection_add(cid, level, c, d); });
    QCOMPARE(intruder.value(u"ok"_s), QVariant(false));
    QVERIFY(!intruder.value(u"error"_s).toString().isEmpty());
    _account->save(owner_token, _account->name());
}

void TestOveApiSite::update_email_checks_password()
{
    QVERIFY(!sign_up().isEmpty());
    const QVariantMap wrong = wait_for([this](QObject *c, OveApi::Done d) {
        return _api->update_email(u"me@example.org"_s, u"wrong-pass"_s, c, d);
    });
    QCOMPARE(wrong.value(u"ok"_s), QVariant(false));
    QVERIFY(!wrong.value(u"error"_s).toString().isEmpty());
    // This is the password sign_up() registers with. The same address is sent both times, so only
    // the password decides between refusal and success.
    VERIFY_OK(wait_for([this](QObject *c, OveApi::Done d) {
        return _api->update_email(u"me@example.org"_s, u"pass-word-1"_s, c, d);
    }));
    const QVariantMap me = wait_for([this](QObject *c, OveApi::Done d) { return _api->me(c, d); });
    QCOMPARE(me.value(u"user"_s).toMap().value(u"email"_s).toString(), u"me@example.org"_s);
}

// The first me() proves the token good, so the 401 after the logout can't be blamed on a failed
// registration.
void TestOveApiSite::logout_revokes_the_token()
{
    QVERIFY(!sign_up().isEmpty());
    VERIFY_OK(wait_for([this](QObject *c, OveApi::Done d) { return _api->me(c, d); }));
    VERIFY_OK(wait_for([this](QObject *c, OveApi::Done d) { return _api->logout(c, d); }));
    const QVariantMap after = wait_for([this](QObject *c, OveApi::Done d) { return _api->me(c, d); });
    QCOMPARE(after.value(u"ok"_s), QVariant(false));
    QCOMPARE(after.value(u"code"_s).toInt(), 401);
}

void TestOveApiSite::download_without_owning_refused()
{
    QVERIFY(!sign_up().isEmpty());
    // Zero, a negative number, an id far above any this run creates, and the largest a qint64 can
    // hold. All must come back as ordinary refusals with an error text, and none may leave a file
    // behind.
    for (const qint64 id : {qint64(0), qint64(-3), qint64(999999999), Q_INT64_C(9223372036854775807)}) {
        const QString to = _user_data.filePath(u"download/x.zip"_s);
        const QVariantMap r = wait_for([&](QObject *c, OveApi::Done d) { return _api->download_level(id, to, c, d); });
        QCOMPARE(r.value(u"ok"_s), QVariant(false));
        QVERIFY(!r.value(u"error"_s).toString().isEmpty());
        QVERIFY(!QFile::exists(to));
    }
}

// Needs no display: a QCoreApplication supplies the event loop that wait_for() spins, and the
// QImage used for the cover works without a GUI application.
QTEST_GUILESS_MAIN(TestOveApiSite)
#include "tst_ove_api_site.moc"
