// The site client against small servers of the test's own that answer
// exactly as a case needs, misbehaving ones included (stalling, dropping,
// redirecting elsewhere, answering HTML).
#include "net/ove_api.h"
#include "prefs/account.h"
#include "test_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>
#include <QTimer>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

/// Waits for one operation's record; the limit is only the test's safety
/// net against a hang, far above any limit of the client's own.
struct Waiter
{
    QVariantMap result;
    // Set after the result, so a wait that ends on it finds the record complete.
    bool done = false;
    // The returned function writes into this object, so the Waiter has to outlive the operation,
    // or the operation's context has to be destroyed first, as run() does it.
    OveApi::Done callback()
    {
        return [this](const QVariantMap &r) {
            result = r;
            done = true;
        };
    }
    bool wait(int ms = 20000)
    {
        // Processes events while waiting, which the client and the test servers on this thread
        // both need, and returns as soon as the record is there.
        return QTest::qWaitFor([this] { return done; }, ms);
    }
};

// An unreadable file gives an empty array. A test that compares against a fixture therefore checks
// first that it is not empty.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(NIMBREL_NET_TEST_DATA) + u'/' + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Anything that is not a JSON object becomes an empty object. Comparing objects instead of text
// leaves out key order and spacing.
QJsonObject json_of(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Drives the client through a real event loop against servers in the same process. Each test row
// gets its own folder, account and client from init(). A test then usually starts its server,
// points the client at it with use_site(), saves a token if it needs one, and lets run() wait for
// the record. Checks look at both ends: the record handed to the callback, and the requests the
// server wrote down.
class TestOveApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void url_joining_data();
    void url_joining();
    void header_lines_data();
    void header_lines();
    void language_line_data();
    void language_line();
    void decoding_data();
    void decoding();
    void endpoints_on_the_wire_data();
    void endpoints_on_the_wire();
    void blank_token_sends_no_bearer_data();
    void blank_token_sends_no_bearer();
    void replies_decoded_data();
    void replies_decoded();
    void stalling_server_hits_the_time_limit_data();
    void stalling_server_hits_the_time_limit();
    void abort_ends_with_transport_failure();
    void dropped_connection_data();
    void dropped_connection();
    void redirect_to_another_origin_drops_bearer();
    void redirect_within_origin_keeps_bearer();
    void redirect_methods_data();
    void redirect_methods();
    void redirects_limited_to_eight_data();
    void redirects_limited_to_eight();
    void redirect_to_other_scheme_refused();
    void oversized_reply_refused();
    void unusable_address_refused_data();
    void unusable_address_refused();
    void download_sizes_data();
    void download_sizes();
    void download_failing_status_leaves_no_file();
    void download_to_unwritable_place();
    void download_broken_midway_keeps_no_part();
    void download_replaces_earlier_file_and_reports_progress();
    void upload_body_byte_for_byte();
    void upload_without_fields_begins_with_package();
    void upload_cover_types_data();
    void upload_cover_types();
    void upload_file_name_cannot_break_the_form();
    void upload_boundary_avoids_content();
    void upload_results_data();
    void upload_results();
    void destroyed_context_gets_no_call();
    void tls_certificate_verified();
    void no_request_off_the_interface_thread();

private:
    QVariantMap run(const std::function<OveCall *(QObject *, OveApi::Done)> &op);
    OveCall *start_op(const QString &op, QObject *ctx, OveApi::Done done);

    /// Points the client at `site`, keeping its time limits.
    void use_site(const QString &site);

    // The client keeps a pointer to the account, so it is declared last of the three and destroyed
    // first.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<Account> _account;
    std::unique_ptr<OveApi> _api;
};

// The client made here has the default site address and sends nothing by itself; tests that need a
// server replace it through use_site().
void TestOveApi::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _account = std::make_unique<Account>(DataFolder(_dir->path()));
    _api = std::make_unique<OveApi>(SiteAddress(), _account.get());
}

// Takes things down in the opposite order of init(): the client before the account it points to,
// and the folder last.
void TestOveApi::cleanup()
{
    _api.reset();
    _account.reset();
    _dir.reset();
}

// Builds the new client while the old one still exists, because the time limits are copied from
// it. A language source is not carried over and has to be set after this call. The account stays
// the same, so a token may be saved before or after.
void TestOveApi::use_site(const QString &site)
{
    auto next = std::make_unique<OveApi>(SiteAddress(site), _account.get());
    next->set_time_limits(_api->request_time_limit(), _api->upload_time_limit());
    _api = std::move(next);
}

// Runs one operation to its end and returns the record its callback got.
QVariantMap TestOveApi::run(const std::function<OveCall *(QObject *, OveApi::Done)> &op)
{
    Waiter w;
    // Declared after the waiter and thus destroyed before it. When the wait gives up, a late
    // answer finds its context gone and does not write into a waiter that no longer exists.
    QObject ctx;
    op(&ctx, w.callback());
    // The marker record holds neither "ok" nor "error", so the comparisons in the calling test
    // fail and not the helper.
    if (!w.wait())
        return {{u"test"_s, u"no result"_s}};
    return w.result;
}

// Maps the names used in the data tables to calls with fixed arguments. The ids and texts here
// reappear in the expected targets and bodies, so the two have to be changed together.
OveCall *TestOveApi::start_op(const QString &op, QObject *ctx, OveApi::Done done)
{
    if (op == u"login"_s)
        return _api->login(u"ann"_s, u"pw"_s, ctx, done);
    if (op == u"register"_s)
        return _api->register_account(u"ann"_s, u"pw"_s, {}, ctx, done);
    if (op == u"logout"_s)
        return _api->logout(ctx, done);
    if (op == u"me"_s)
        return _api->me(ctx, done);
    if (op == u"checkin"_s)
        return _api->checkin(ctx, done);
    if (op == u"update_email"_s)
        return _api->update_email(u"a@b.c"_s, u"pw"_s, ctx, done);
    if (op == u"site_info"_s)
        return _api->site_info(ctx, done);
    if (op == u"notices"_s)
        return _api->notices(ctx, done);
    if (op == u"list_hot_query"_s)
        return _api->list_levels(2, u"a b"_s, u"hot"_s, ctx, done);
    // Three spaces count as no search at all, so the expected target has no q parameter.
    if (op == u"list_blank_query"_s)
        return _api->list_levels(1, u"   "_s, u"new"_s, ctx, done);
    // Holds a leading space, a character outside ASCII, the characters that have a meaning in a
    // query, and the four marks that may stay as they are.
    if (op == u"list_utf8_query"_s)
        return _api->list_levels(3, u" 中 +&/=%~._-"_s, u"new"_s, ctx, done);
    if (op == u"buy"_s)
        return _api->buy(7, ctx, done);
    if (op == u"collections_mine"_s)
        return _api->collections_mine(ctx, done);
    if (op == u"collection_create"_s)
        return _api->collection_create(u"我的"_s, u"d"_s, ctx, done);
    if (op == u"collection_add"_s)
        return _api->collection_add(3, 9, ctx, done);
    if (op == u"collection_levels"_s)
        return _api->collection_levels(3, ctx, done);
    if (op == u"collection_remove"_s)
        return _api->collection_remove(3, 9, ctx, done);
    if (op == u"download"_s)
        return _api->download_level(12, _dir->filePath(u"download/12.zip"_s), ctx, done);
    // An unknown name starts nothing and drops the callback, so run() waits out its limit and
    // returns its marker record.
    return nullptr;
}

void TestOveApi::url_joining_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << u"http://h"_s << u"auth.php"_s << u"http://h/api/auth.php"_s;
    // Doubled slashes where site and path meet become one, with /api/ put in between.
    QTest::newRow("slashes both sides") << u"http://h//"_s << u"//auth.php"_s << u"http://h/api/auth.php"_s;
    // A folder in the site address is kept and comes before /api/, and the query is not touched.
    QTest::newRow("query kept") << u"https://h:9/x/"_s << u"/client.php?action=me"_s
                                << u"https://h:9/x/api/client.php?action=me"_s;
    // Just the slashes at the front of the path go away; the one before the question mark belongs
    // to the address.
    QTest::newRow("inner slashes kept") << u"http://h"_s << u"level/?action=download&id=3"_s
                                        << u"http://h/api/level/?action=download&id=3"_s;
}

void TestOveApi::url_joining()
{
    QFETCH(QString, site);
    QFETCH(QString, path);
    QFETCH(QString, url);
    // Joining an address needs no token, so no account is given.
    QCOMPARE(OveApi(SiteAddress(site), nullptr).url_of(path), url);
}

void TestOveApi::header_lines_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QStringList>("lines");
    const QString ua = u"User-Agent: OVE-Client/v1.0 Build 1321"_s;
    const QString ct = u"Content-Type: application/json"_s;
    QTest::newRow("all three") << u"t0k"_s << true << true << QStringList{ua, ct, u"Authorization: Bearer t0k"_s};
    QTest::newRow("no json") << u"t0k"_s << true << false << QStringList{ua, u"Authorization: Bearer t0k"_s};
    QTest::newRow("auth not asked") << u"t0k"_s << false << true << QStringList{ua, ct};
    // Authorization was asked for, but without a token the line is left out instead of being sent
    // empty.
    QTest::newRow("no token") << QString() << true << true << QStringList{ua, ct};
    QTest::newRow("spaces only") << u"   "_s << true << false << QStringList{ua};
    // White space around the token is cut, including the line feed at the end.
    QTest::newRow("spaces around") << u" t0k\n"_s << true << false << QStringList{ua, u"Authorization: Bearer t0k"_s};
    // A line break inside the token would start a header line of its own. The whole Authorization
    // line is left out then, rather than sent with the first part of the token.
    QTest::newRow("line break inside") << u"t0k\r\nX-Evil: 1"_s << true << false << QStringList{ua};
}

void TestOveApi::header_lines()
{
    QFETCH(QString, token);
    QFETCH(bool, auth);
    QFETCH(bool, json);
    QFETCH(QStringList, lines);
    // The token takes the way through the account as in the program, so the rows hold for saving
    // and reading it together with building the line.
    _account->save(token, QString());
    QCOMPARE(_api->headers(auth, json), lines);
}

void TestOveApi::language_line_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("line");
    // Each language lists the others behind it with a lower weight, so the site can fall back when
    // it has no text in the first.
    QTest::newRow("simplified") << u"zh"_s << u"Accept-Language: zh-CN, en;q=0.5"_s;
    QTest::newRow("traditional") << u"zh_hant"_s << u"Accept-Language: zh-TW, zh-CN;q=0.8, en;q=0.5"_s;
    QTest::newRow("English") << u"en"_s << u"Accept-Language: en, zh-CN;q=0.5"_s;
}

// The client asks its language source anew when it builds the headers, instead of keeping an
// answer from earlier.
void TestOveApi::language_line()
{
    QFETCH(QString, lang);
    QFETCH(QString, line);
    // Without a source no language is claimed; with one, the language in
    // force at the moment of the request, after the content type.
    QVERIFY(!_api->headers(false, false).join(u'\n').contains(u"Accept-Language"_s));
    QString current = u"zh"_s;
    // The source is installed while the language is still "zh" and the language is changed
    // afterwards. A client that had asked at this point would fail the rows for the other two
    // languages.
    _api->set_language_source([&current] { return current; });
    current = lang;
    QCOMPARE(_api->headers(false, true),
             (QStringList{u"User-Agent: OVE-Client/v1.0 Build 1321"_s, u"Content-Type: application/json"_s, line}));
    // Removed again because the source refers to a local variable of this test.
    _api->set_language_source({});
}

// Pairs a raw record with the dictionary it has to become. The texts are those the user sees:
// 返回内容无法解析 for a reply that cannot be read, 请求失败 for a failing status without a reason of its own.
void TestOveApi::decoding_data()
{
    QTest::addColumn<bool>("status_ok");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("raw_error");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("site object passed on") << true << QByteArray(R"({"ok":true,"n":3})") << QString()
                                           << QByteArray(R"({"ok":true,"n":3})");
    QTest::newRow("object without ok") << true << QByteArray(R"({"n":3})") << QString() << QByteArray(R"({"n":3})");
    // Valid JSON, but the callers look up keys, so anything other than an object counts as
    // unreadable.
    QTest::newRow("array") << true << QByteArray("[]") << QString()
                           << QByteArray(R"({"ok":false,"error":"返回内容无法解析"})");
    QTest::newRow("not json") << true << QByteArray("<html>hi</html>") << QString()
                              << QByteArray(R"({"ok":false,"error":"返回内容无法解析"})");
    // The failing status wins over the "ok": true in the body, while the site's own reason and
    // code are passed on.
    QTest::newRow("error with code") << false << QByteArray(R"({"ok":true,"error":"未登录","code":401})") << QString()
                                     << QByteArray(R"({"ok":false,"error":"未登录","code":401})");
    QTest::newRow("failing object without error")
        << false << QByteArray(R"({"ok":false})") << QString() << QByteArray(R"({"ok":false,"error":"请求失败"})");
    QTest::newRow("failing html") << false << QByteArray("<html>502</html>") << QString()
                                  << QByteArray(R"({"ok":false,"error":"请求失败"})");
    // The request never got a reply, so the text comes from the raw record's own error entry and
    // not from the body.
    QTest::newRow("transport failure") << false << QByteArray() << u"网络异常 (4)"_s
                                       << QByteArray(R"j({"ok":false,"error":"网络异常 (4)"})j");
    // Well-formed JSON with 40 arrays inside one another. It is refused for its depth, with the
    // same text as a reply that is no JSON.
    QTest::newRow("too deep") << true << QByteArray(R"({"a":)") + QByteArray(40, '[') + QByteArray(40, ']') + "}"
                              << QString() << QByteArray(R"({"ok":false,"error":"返回内容无法解析"})");
}

void TestOveApi::decoding()
{
    QFETCH(bool, status_ok);
    QFETCH(QByteArray, body);
    QFETCH(QString, raw_error);
    QFETCH(QByteArray, expected);
    // Failing rows carry the code 401 in the raw record. In "failing html" the expected dictionary
    // has no code, so the status must not slip into the result by itself; a code appears when the
    // body brings one.
    QVariantMap raw{{u"ok"_s, status_ok}, {u"code"_s, status_ok ? 200 : 401}, {u"bytes"_s, body},
                    {u"text"_s, QString::fromUtf8(body)}};
    // The entry is added for rows that have a transport error, since its mere presence could be
    // taken for one.
    if (!raw_error.isEmpty())
        raw.insert(u"error"_s, raw_error);
    const QVariantMap got = OveApi::as_dict(raw);
    // Going through JSON objects makes a whole number equal to the same number held as a double
    // and ignores the order of keys.
    QCOMPARE(QJsonObject::fromVariantMap(got), json_of(expected));
}

// One row for each operation, with the request as the server must see it. The bearer column
// records which calls carry the token, which matters because the account holds one in every row.
void TestOveApi::endpoints_on_the_wire_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("bearer");
    QTest::addColumn<QByteArray>("body"); // JSON text, empty for none

    // Logging in and registering go out without the token even though one is stored.
    QTest::newRow("login") << u"login"_s << QByteArray("POST") << QByteArray("/api/auth.php") << false
                           << QByteArray(R"({"action":"login","account":"ann","password":"pw"})");
    QTest::newRow("register") << u"register"_s << QByteArray("POST") << QByteArray("/api/auth.php") << false
                              << QByteArray(R"({"action":"register","account":"ann","password":"pw","email":""})");
    QTest::newRow("logout") << u"logout"_s << QByteArray("POST") << QByteArray("/api/auth.php") << true
                            << QByteArray(R"({"action":"logout"})");
    QTest::newRow("me") << u"me"_s << QByteArray("GET") << QByteArray("/api/client.php?action=me") << true
                        << QByteArray();
    // A call without arguments still sends an empty JSON object, which the test compares byte for
    // byte.
    QTest::newRow("checkin") << u"checkin"_s << QByteArray("POST") << QByteArray("/api/checkin.php") << true
                             << QByteArray("{}");
    QTest::newRow("update_email") << u"update_email"_s << QByteArray("POST")
                                  << QByteArray("/api/user.php?action=update_email") << true
                                  << QByteArray(R"({"email":"a@b.c","password":"pw"})");
    QTest::newRow("site_info") << u"site_info"_s << QByteArray("GET") << QByteArray("/api/site.php") << false
                               << QByteArray();
    QTest::newRow("notices") << u"notices"_s << QByteArray("GET") << QByteArray("/api/client.php?action=notices")
                             << false << QByteArray();
    // The space between the words is written as %20 and not as a plus sign.
    QTest::newRow("list hot") << u"list_hot_query"_s << QByteArray("GET")
                              << QByteArray("/api/client.php?action=list&page=2&sort=hot&q=a%20b") << true
                              << QByteArray();
    QTest::newRow("list blank query") << u"list_blank_query"_s << QByteArray("GET")
                                      << QByteArray("/api/client.php?action=list&page=1&sort=new") << true
                                      << QByteArray();
    // The leading space survives as %20, so a text with more than spaces is not trimmed. The
    // character 中 becomes its three UTF-8 bytes, %E4%B8%AD, and the marks ~._- stay unescaped.
    QTest::newRow("list utf8 query")
        << u"list_utf8_query"_s << QByteArray("GET")
        << QByteArray("/api/client.php?action=list&page=3&sort=new&q=%20%E4%B8%AD%20%2B%26%2F%3D%25~._-") << true
        << QByteArray();
    QTest::newRow("buy") << u"buy"_s << QByteArray("POST") << QByteArray("/api/client.php?action=buy") << true
                         << QByteArray(R"({"id":7})");
    QTest::newRow("collections_mine") << u"collections_mine"_s << QByteArray("GET")
                                      << QByteArray("/api/collection.php?action=mine") << true << QByteArray();
    QTest::newRow("collection_create") << u"collection_create"_s << QByteArray("POST")
                                       << QByteArray("/api/collection.php") << true
                                       << QByteArray(R"({"action":"create","title":"我的","description":"d"})");
    QTest::newRow("collection_add") << u"collection_add"_s << QByteArray("POST") << QByteArray("/api/collection.php")
                                    << true << QByteArray(R"({"action":"add","id":3,"level_id":9})");
    QTest::newRow("collection_levels") << u"collection_levels"_s << QByteArray("GET")
                                       << QByteArray("/api/collection.php?action=levels&id=3") << true << QByteArray();
    QTest::newRow("collection_remove") << u"collection_remove"_s << QByteArray("POST")
                                       << QByteArray("/api/collection.php") << true
                                       << QByteArray(R"({"action":"remove","id":3,"level_id":9})");
    // The id is part of the query; the path of the local file must not show up in the request.
    QTest::newRow("download") << u"download"_s << QByteArray("GET") << QByteArray("/api/level/?action=download&id=12")
                              << true << QByteArray();
}

void TestOveApi::endpoints_on_the_wire()
{
    QFETCH(QString, op);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(bool, bearer);
    QFETCH(QByteArray, body);

    // One reply fits every row, because this test looks at the request. For the download these 11
    // bytes are too short to count as a package, which does not matter here.
    TestHttpServer server([](const HttpRequest &) { return HttpReply::json(200, R"({"ok":true})"); });
    QVERIFY(server.listen());
    // The slash at the end of the site address must not lead to a doubled one in the target.
    use_site(server.base() + u"/"_s);
    _account->save(u"tok-123"_s, QString());
    run([&](QObject *ctx, OveApi::Done done) { return start_op(op, ctx, done); });

    // One operation makes exactly one request, without a second attempt or an enquiry beforehand.
    QCOMPARE(server.requests.size(), 1);
    const HttpRequest &req = server.requests.first();
    QCOMPARE(req.method, method);
    QCOMPARE(req.target, target);
    QCOMPARE(req.header("User-Agent"), QByteArray("OVE-Client/v1.0 Build 1321"));
    QCOMPARE(req.header("Authorization"), bearer ? QByteArray("Bearer tok-123") : QByteArray());
    // Complements the comparison above, where a header that is missing and one that is empty look
    // the same.
    QCOMPARE(req.has("Authorization"), bearer);
    if (body.isEmpty()) {
        QVERIFY(req.body.isEmpty());
        QVERIFY(!req.has("Content-Type"));
    } else {
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));
        // Parsing turns broken text into an empty object too, so for "{}" the bytes themselves are
        // compared.
        if (body == "{}")
            QCOMPARE(req.body, body);
        QCOMPARE(json_of(req.body), json_of(body));
    }
}

void TestOveApi::blank_token_sends_no_bearer_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << u"  \t "_s;
}

// Runs four operations that carry the token when there is one, and checks that a blank one leaves
// the header out without holding the request back.
void TestOveApi::blank_token_sends_no_bearer()
{
    QFETCH(QString, token);
    TestHttpServer server([](const HttpRequest &) { return HttpReply::json(200, R"({"ok":true})"); });
    QVERIFY(server.listen());
    use_site(server.base());
    _account->save(token, QString());
    for (const QString &op : {u"me"_s, u"checkin"_s, u"buy"_s, u"download"_s})
        run([&](QObject *ctx, OveApi::Done done) { return start_op(op, ctx, done); });
    // Four operations, four requests: a missing token does not make the client refuse by itself;
    // the decision is left to the site.
    QCOMPARE(server.requests.size(), 4);
    for (const HttpRequest &req : std::as_const(server.requests))
        QVERIFY2(!req.has("Authorization"), req.target.constData());
}

void TestOveApi::replies_decoded_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("site object") << 200 << QByteArray(R"({"ok":true,"token":"abc"})")
                                 << QByteArray(R"({"ok":true,"token":"abc"})");
    QTest::newRow("empty array") << 200 << QByteArray("[]") << QByteArray(R"({"ok":false,"error":"返回内容无法解析"})");
    // The code in the result comes from the body here; compare the 404 row, where the body has
    // none.
    QTest::newRow("401 with code") << 401 << QByteArray(R"({"ok":false,"error":"请先登录","code":401})")
                                   << QByteArray(R"({"ok":false,"error":"请先登录","code":401})");
    QTest::newRow("html error page") << 502 << QByteArray("<html><body>Bad Gateway</body></html>")
                                     << QByteArray(R"({"ok":false,"error":"请求失败"})");
    // The status 404 turns the result into a failure, but the number itself does not appear in it.
    QTest::newRow("no status code leaks") << 404 << QByteArray(R"({"error":"没有这个关卡"})")
                                          << QByteArray(R"({"ok":false,"error":"没有这个关卡"})");
}

void TestOveApi::replies_decoded()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    TestHttpServer server([&](const HttpRequest &) {
        HttpReply r = HttpReply::json(status, body);
        // A body that starts like HTML is labelled as HTML, as a proxy's error page would be.
        if (body.startsWith('<'))
            r.headers = {{"Content-Type", "text/html"}};
        return r;
    });
    QVERIFY(server.listen());
    use_site(server.base());
    const QVariantMap got = run([this](QObject *ctx, OveApi::Done done) { return _api->me(ctx, done); });
    QCOMPARE(QJsonObject::fromVariantMap(got), json_of(expected));
}

void TestOveApi::stalling_server_hits_the_time_limit_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("code");
    QTest::newRow("never answers") << int(HttpReply::Mode::stall) << 0;
    // Bytes keep coming, so only a limit on the whole request ends it.
    QTest::newRow("trickles forever") << int(HttpReply::Mode::trickle) << 200;
}

// Both servers keep the connection open, so the request ends through the client's own limit of one
// second. The same case is run twice: first through an ordinary operation, then as a raw request
// that shows the status.
void TestOveApi::stalling_server_hits_the_time_limit()
{
    QFETCH(int, mode);
    QFETCH(int, code);
    TestHttpServer server([&](const HttpRequest &) {
        HttpReply r;
        r.mode = HttpReply::Mode(mode);
        return r;
    });
    QVERIFY(server.listen());
    use_site(server.base());
    _api->set_time_limits(1.0, 1.0);
    const QVariantMap got = run([this](QObject *ctx, OveApi::Done done) { return _api->me(ctx, done); });
    QCOMPARE(got.value(u"ok"_s), QVariant(false));
    // The number in brackets is Qt's error code, so running out of time reads 网络异常 (4).
    QCOMPARE(got.value(u"error"_s).toString(), u"网络异常 (%1)"_s.arg(int(QNetworkReply::TimeoutError)));

    // The raw record keeps the status that had arrived.
    const QVariantMap raw = run([this](QObject *ctx, OveApi::Done done) {
        return _api->request(u"GET"_s, u"site.php"_s, {}, false, {}, ctx, done);
    });
    // The silent server sent no head, which leaves 0; the trickling one had sent its status 200
    // before the time was up.
    QCOMPARE(raw.value(u"code"_s).toInt(), code);
    QCOMPARE(raw.value(u"error"_s).toString(), u"网络异常 (%1)"_s.arg(int(QNetworkReply::TimeoutError)));
}

// The server never answers, so the operation can end early through abort() alone. The callback
// must still come, and with a code that differs from the one for running out of time.
void TestOveApi::abort_ends_with_transport_failure()
{
    TestHttpServer server([](const HttpRequest &) {
        HttpReply r;
        r.mode = HttpReply::Mode::stall;
        return r;
    });
    QVERIFY(server.listen());
    use_site(server.base());
    const QString to = _dir->filePath(u"download/3.zip"_s);
    const QVariantMap got = run([&](QObject *ctx, OveApi::Done done) {
        OveCall *call = _api->download_level(3, to, ctx, done);
        // The call is also the timer's context, so the timer does not fire on a call that has
        // already been deleted.
        QTimer::singleShot(200, call, [call] { call->abort(); });
        return call;
    });
    QCOMPARE(got.value(u"error"_s).toString(), u"网络异常 (%1)"_s.arg(int(QNetworkReply::OperationCanceledError)));
    QVERIFY(!QFile::exists(to));
}

void TestOveApi::dropped_connection_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("before the head") << int(HttpReply::Mode::drop);
    QTest::newRow("inside the body") << int(HttpReply::Mode::truncate);
}

// A broken connection has to be reported as a network failure and not as a bad reply, even when
// part of the body had arrived.
void TestOveApi::dropped_connection()
{
    QFETCH(int, mode);
    TestHttpServer server([&](const HttpRequest &) {
        // The JSON stops in the middle of an array. When truncating, the client gets this text and
        // must not blame its contents; when dropping, it is not sent at all.
        HttpReply r = HttpReply::json(200, R"({"ok":true,"notices":[)");
        r.mode = HttpReply::Mode(mode);
        return r;
    });
    QVERIFY(server.listen());
    use_site(server.base());
    const QVariantMap got = run([this](QObject *ctx, OveApi::Done done) { return _api->notices(ctx, done); });
    QCOMPARE(got.value(u"ok"_s), QVariant(false));
    // Only the beginning is compared, because the code depends on the point at which the
    // connection broke.
    QVERIFY2(got.value(u"error"_s).toString().startsWith(u"网络异常 ("_s), qPrintable(got.value(u"error"_s).toString()));
}

void TestOveApi::redirect_to_another_origin_drops_bearer()
{
    // The same host on another port, which is enough to make it another origin.
    TestHttpServer other([](const HttpRequest &) { return HttpReply::json(200, R"({"ok":true,"user":{}})"); });
    QVERIFY(other.listen());
    TestHttpServer site([&](const HttpRequest &) {
        return HttpReply::redirect(302, (other.base() + u"/elsewhere"_s).toUtf8());
    });
    QVERIFY(site.listen());
    use_site(site.base());
    _account->save(u"secret-token"_s, QString());
    const QVariantMap got = run([this](QObject *ctx, OveApi::Done done) { return _api->me(ctx, done); });
    QCOMPARE(got.value(u"ok"_s), QVariant(true));
    QCOMPARE(site.requests.size(), 1);
    // The first hop has to carry the token, or its absence on the second would prove nothing.
    QCOMPARE(site.requests.first().header("Authorization"), QByteArray("Bearer secret-token"));
    QCOMPARE(other.requests.size(), 1);
    QCOMPARE(other.requests.first().target, QByteArray("/elsewhere"));
    QVERIFY(!other.requests.first().has("Authorization"));
    // The token is what stays behind; the client's name still goes along to the new place.
    QCOMPARE(other.requests.first().header("User-Agent"), QByteArray("OVE-Client/v1.0 Build 1321"));
}

// The counterpart to the test before: scheme, host and port stay the same, so the token may go
// along.
void TestOveApi::redirect_within_origin_keeps_bearer()
{
    TestHttpServer site([](const HttpRequest &req) {
        // Redirects the first address alone, so the second request gets its answer and the chain
        // ends.
        if (req.target.startsWith("/api/"))
            return HttpReply::redirect(301, "/moved/me");
        return HttpReply::json(200, R"({"ok":true})");
    });
    QVERIFY(site.listen());
    use_site(site.base());
    _account->save(u"secret-token"_s, QString());
    const QVariantMap got = run([this](QObject *ctx, OveApi::Done done) { return _api->me(ctx, done); });
    QVERIFY2(got.value(u"ok"_s).toBool(), QJsonDocument(QJsonObject::fromVariantMap(got)).toJson().constData());
    QCOMPARE(site.requests.size(), 2);
    QCOMPARE(site.requests.at(1).target, QByteArray("/moved/me"));
    QCOMPARE(site.requests.at(1).header("Authorization"), QByteArray("Bearer secret-token"));
}

// After 302 and 303 the POST turns into a GET without a body; 307 and 308 ask for the same request
// again, with method and body unchanged.
void TestOveApi::redirect_methods_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("body_kept");
    QTest::newRow("302 fetches") << 302 << QByteArray("GET") << false;
    QTest::newRow("303 fetches") << 303 << QByteArray("GET") << false;
    QTest::newRow("307 repeats") << 307 << QByteArray("POST") << true;
    QTest::newRow("308 repeats") << 308 << QByteArray("POST") << true;
}

void TestOveApi::redirect_methods()
{
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(bool, body_kept);
    TestHttpServer site([&](const HttpRequest &req) {
        // The exact comparison matters: the new target begins like the old one, and a check for
        // the beginning would redirect it without end.
        if (req.target == "/api/checkin.php")
            return HttpReply::redirect(status, "/api/checkin2.php");
        return HttpReply::json(200, R"({"ok":true,"message":"签到成功"})");
    });
    QVERIFY(site.listen());
    use_site(site.base());
    _account->save(u"t"_s, QString());
    const QVariantMap got = run([this](QObject *ctx, OveApi::Done done) { return _api->checkin(ctx, done); });
    QCOMPARE(got.value(u"message"_s).toString(), u"签到成功"_s);
    QCOMPARE(site.requests.size(), 2);
    const HttpRequest &second = site.requests.at(1);
    QCOMPARE(second.method, method);
    QCOMPARE(second.body, body_kept ? QByteArray("{}") : QByteArray());
    // A request that lost its body must not keep the header describing it.
    QCOMPARE(second.has("Content-Type"), body_kept);
}

void TestOveApi::redirects_limited_to_eight_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("ok");
    QTest::newRow("eight") << 8 << true;
    QTest::newRow("nine") << 9 << false;
}

void TestOveApi::redirects_limited_to_eight()
{
    QFETCH(int, hops);
    QFETCH(bool, ok);
    TestHttpServer site([&](const HttpRequest &req) {
        // The number after the last slash says how many redirects have been followed so far.
        const int n = req.target.mid(req.target.lastIndexOf('/') + 1).toInt();
        // With 8 hops, targets 0 to 7 redirect and target 8 answers. With 9, target 8 redirects as
        // well, and the client has to stop there.
        if (n < hops)
            return HttpReply::redirect(302, "/hop/" + QByteArray::number(n + 1));
        return HttpReply::json(200, R"({"ok":true})");
    });
    QVERIFY(site.listen());
    use_site(site.base());
    const QVariantMap got = run([this](QObject *ctx, OveApi::Done done) {
        return _api->request(u"GET"_s, u"/hop/0"_s, {}, true, {}, ctx, done);
    });
    QCOMPARE(got.value(u"ok"_s).toBool(), ok);
    if (!ok)
        QCOMPARE(got.value(u"error"_s).toString(), u"网络异常 (%1)"_s.arg(int(QNetworkReply::TooManyRedirectsError)));
    // The first request and eight hops; a ninth hop is never made.
    QCOMPARE(site.requests.size(), 9);
}

// Leaving http for a local file address ends the request with an error. Using a download shows as
// well that nothing is copied to the target place.
void TestOveApi::redirect_to_other_scheme_refused()
{
    TestHttpServer site([](const HttpRequest &) { return HttpReply::redirect(302, "file:///etc/passwd"); });
    QVERIFY(site.listen());
    use_site(site.base());
    const QString to = _dir->filePath(u"download/1.zip"_s);
    const QVariantMap got =
        run([&](QObject *ctx, OveApi::Done done) { return _api->download_level(1, to, ctx, done); });
    QCOMPARE(got.value(u"ok"_s), QVariant(false));
    QCOMPARE(got.value(u"error"_s).toString(), u"网络异常 (%1)"_s.arg(int(QNetworkReply::InsecureRedirectError)));
    QVERIFY(!QFile::exists(to));
}

void TestOveApi::oversized_reply_refused()
{
    // The letters alone reach the limit and the JSON around them adds 18 bytes, so the reply is
    // just over it.
    const QByteArray big = R"({"ok":true,"x":")" + QByteArray(OveCall::MAX_REPLY_BYTES, 'a') + "\"}";
    TestHttpServer site([&](const HttpRequest &) { return HttpReply::json(200, big); });
    QVERIFY(site.listen());
    use_site(site.base());
    const QVariantMap got = run([this](QObject *ctx, OveApi::Done done) { return _api->notices(ctx, done); });
    // The code belongs to the client and not to Qt, but is shown in the same form as the network
    // errors.
    QCOMPARE(got.value(u"error"_s).toString(), u"网络异常 (%1)"_s.arg(OveCall::ERROR_TOO_LARGE));
}

// Two texts tell two kinds of failure apart: 请求创建失败 when no request could be made of the address
// or method, 网络异常 when one was made and failed.
void TestOveApi::unusable_address_refused_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("error");
    QTest::newRow("file scheme") << u"file:///tmp"_s << u"GET"_s
                                 << u"请求创建失败 (%1)"_s.arg(int(QNetworkReply::ProtocolUnknownError));
    // The scheme is fine, but without a host there is nowhere to connect, and the same code as for
    // a foreign scheme is given.
    QTest::newRow("no host") << u"http://"_s << u"GET"_s
                             << u"请求创建失败 (%1)"_s.arg(int(QNetworkReply::ProtocolUnknownError));
    QTest::newRow("other method") << u"http://127.0.0.1:1"_s << u"DELETE"_s
                                  << u"请求创建失败 (%1)"_s.arg(int(QNetworkReply::ProtocolInvalidOperationError));
    // Port 1 on loopback: nothing listens, the connection is refused.
    QTest::newRow("nobody listening") << u"http://127.0.0.1:1"_s << u"GET"_s
                                      << u"网络异常 (%1)"_s.arg(int(QNetworkReply::ConnectionRefusedError));
}

// A refusal known at once must still arrive later, through the event loop, like any other result.
// The caller can then store the returned call before its callback runs.
void TestOveApi::unusable_address_refused()
{
    QFETCH(QString, site);
    QFETCH(QString, method);
    QFETCH(QString, error);
    use_site(site);
    bool called_at_once = false;
    const QVariantMap got = run([&](QObject *ctx, OveApi::Done done) {
        OveCall *call = _api->request(method, u"site.php"_s, {}, true, {}, ctx, [&, done](const QVariantMap &r) {
            done(r);
        });
        // Read right after request() returns and before any events are processed, so a call that
        // is already finished here has ended too early.
        called_at_once = call && call->is_finished();
        return call;
    });
    QVERIFY(!called_at_once);
    QCOMPARE(got.value(u"ok"_s), QVariant(false));
    QCOMPARE(got.value(u"error"_s).toString(), error);
    // Decoding the raw record keeps its error text, so both kinds of caller see the same reason.
    QCOMPARE(OveApi::as_dict(got).value(u"error"_s).toString(), error);
}

// A package under 64 bytes cannot be whole. The rows at 63 and 64 hold the exact limit.
void TestOveApi::download_sizes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("ok");
    QTest::newRow("empty") << 0 << false;
    QTest::newRow("63 bytes") << 63 << false;
    QTest::newRow("64 bytes") << 64 << true;
    QTest::newRow("one megabyte") << 1024 * 1024 << true;
}

void TestOveApi::download_sizes()
{
    QFETCH(int, size);
    QFETCH(bool, ok);
    QByteArray package(size, '\0');
    for (int i = 0; i < size; ++i)
        package[i] = char(i * 7);
    TestHttpServer site([&](const HttpRequest &) {
        HttpReply r;
        r.headers = {{"Content-Type", "application/zip"}};
        r.body = package;
        return r;
    });
    QVERIFY(site.listen());
    use_site(site.base());
    // Neither download nor download/sub exists yet, so the client has to create both folders.
    const QString to = _dir->filePath(u"download/sub/5.zip"_s);
    const QVariantMap got =
        run([&](QObject *ctx, OveApi::Done done) { return _api->download_level(5, to, ctx, done); });
    QCOMPARE(got.value(u"ok"_s).toBool(), ok);
    if (ok) {
        QCOMPARE(got.value(u"size"_s).toLongLong(), qint64(size));
        QFile f(to);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), package);
    } else {
        // The status was fine and the transfer complete, so the reason names the incomplete file
        // and not the network.
        QCOMPARE(got.value(u"error"_s).toString(), u"下载到的文件不完整"_s);
        QVERIFY(!QFile::exists(to));
    }
    // The bytes are gathered beside the target under this name; it must be gone after a success as
    // well as after a failure.
    QVERIFY(!QFile::exists(to + u".tmp"_s));
}

// The body of a failing status is the site's explanation and not a package. It has to end up in
// the record, with reason and code, and must not be written to the target path.
void TestOveApi::download_failing_status_leaves_no_file()
{
    TestHttpServer site([](const HttpRequest &) {
        return HttpReply::json(403, R"({"ok":false,"error":"还没有解锁这个关卡","code":403})");
    });
    QVERIFY(site.listen());
    use_site(site.base());
    _account->save(u"t"_s, QString());
    const QString to = _dir->filePath(u"download/8.zip"_s);
    const QVariantMap got =
        run([&](QObject *ctx, OveApi::Done done) { return _api->download_level(8, to, ctx, done); });
    QCOMPARE(got.value(u"ok"_s), QVariant(false));
    QCOMPARE(got.value(u"error"_s).toString(), u"还没有解锁这个关卡"_s);
    QCOMPARE(got.value(u"code"_s).toInt(), 403);
    QVERIFY(!QFile::exists(to));
    QVERIFY(!QFile::exists(to + u".tmp"_s));
}

void TestOveApi::download_to_unwritable_place()
{
    TestHttpServer site([](const HttpRequest &) {
        HttpReply r;
        // 100 bytes are over the limit of 64, so the failure cannot come from the size.
        r.body = QByteArray(100, 'k');
        return r;
    });
    QVERIFY(site.listen());
    use_site(site.base());
    // The folder the file should go to is a file.
    const QString blocker = _dir->filePath(u"download"_s);
    {
        // Opening creates the file, which takes the name the folder would need, so the folder
        // cannot be made.
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString to = blocker + u"/6.zip"_s;
    const QVariantMap got =
        run([&](QObject *ctx, OveApi::Done done) { return _api->download_level(6, to, ctx, done); });
    QCOMPARE(got.value(u"ok"_s), QVariant(false));
    // The server's answer was fine; the code tells a file that cannot be written from a failing
    // network.
    QCOMPARE(got.value(u"error"_s).toString(), u"网络异常 (%1)"_s.arg(OveCall::ERROR_FILE));
}

void TestOveApi::download_broken_midway_keeps_no_part()
{
    TestHttpServer site([](const HttpRequest &) {
        HttpReply r;
        // The server announces 6000 bytes and closes after these 5000. That is far above 64, so
        // the client has to notice the break itself and cannot count on the size limit.
        r.body = QByteArray(5000, 'z');
        r.mode = HttpReply::Mode::truncate;
        return r;
    });
    QVERIFY(site.listen());
    use_site(site.base());
    const QString to = _dir->filePath(u"download/9.zip"_s);
    const QVariantMap got =
        run([&](QObject *ctx, OveApi::Done done) { return _api->download_level(9, to, ctx, done); });
    QCOMPARE(got.value(u"ok"_s), QVariant(false));
    QVERIFY(got.value(u"error"_s).toString().startsWith(u"网络异常 ("_s));
    QVERIFY(!QFile::exists(to));
    QVERIFY(!QFile::exists(to + u".tmp"_s));
}

// The target already holds a file, which must be replaced as a whole; the reports along the way
// must end at the full size.
void TestOveApi::download_replaces_earlier_file_and_reports_progress()
{
    const QByteArray package = QByteArray(300000, 'p');
    TestHttpServer site([&](const HttpRequest &) {
        HttpReply r;
        r.body = package;
        return r;
    });
    QVERIFY(site.listen());
    use_site(site.base());
    const QString to = _dir->filePath(u"download/4.zip"_s);
    // The client would make this folder too, but the earlier file has to be put there before it
    // runs.
    QDir().mkpath(_dir->filePath(u"download"_s));
    {
        QFile old(to);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older, longer download of the same level that must not survive");
    }
    // Starts below zero, so a download without any report would not pass for one that reported 0.
    qint64 last_done = -1;
    qint64 last_total = 0;
    const QVariantMap got = run([&](QObject *ctx, OveApi::Done done) {
        OveCall *call = _api->download_level(4, to, ctx, done);
        // Connecting after the start misses nothing, since reports come from the event loop, which
        // runs only when the test waits.
        QObject::connect(call, &OveCall::progress, ctx, [&](qint64 d, qint64 t) {
            last_done = d;
            last_total = t;
        });
        return call;
    });
    QCOMPARE(got.value(u"ok"_s), QVariant(true));
    QCOMPARE(got.value(u"size"_s).toLongLong(), qint64(package.size()));
    // Done and total both end at the size of the package, which the server had announced.
    QCOMPARE(last_done, qint64(package.size()));
    QCOMPARE(last_total, qint64(package.size()));
    QFile f(to);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), package);
}

namespace {

// Collects what an upload test looks at from both ends, so the tests can compare without waiting
// themselves.
struct Upload
{
    HttpRequest request;
    QVariantMap result;
    // Left empty when the request was not sent as a form, which makes the comparisons with it
    // fail.
    QByteArray boundary;
    qint64 upload_total = 0; ///< the first progress report that said "all sent"
};

// Uploads once and gathers the results. The boundary is new for each form, so it is read back from
// the Content-Type header for building the expected body.
Upload upload_to(const OveApi &api, TestHttpServer &site, const QByteArray &zip, const QString &file_name,
                 const OveApi::Fields &fields, const QString &cover)
{
    Waiter w;
    QObject ctx;
    Upload u;
    OveCall *call = api.upload_level(zip, file_name, fields, cover, &ctx, w.callback());
    QObject::connect(call, &OveCall::progress, &ctx, [&u](qint64 done, qint64 total) {
        // Keeps the first report in which everything was sent. A total of zero is passed over,
        // since 0 of 0 would count as finished too.
        if (u.upload_total == 0 && total > 0 && done == total)
            u.upload_total = total;
    });
    // Without a result or a request the fields stay empty, and the calling test fails in its own
    // comparisons.
    if (!w.wait() || site.requests.isEmpty())
        return u;
    u.result = w.result;
    u.request = site.requests.last();
    const QByteArray type = u.request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    if (type.startsWith(prefix))
        u.boundary = type.mid(prefix.size());
    return u;
}

} // namespace

void TestOveApi::upload_body_byte_for_byte()
{
    TestHttpServer site([](const HttpRequest &) { return HttpReply::json(200, R"({"ok":true,"id":41})"); });
    QVERIFY(site.listen());
    use_site(site.base());
    _account->save(u"up-tok"_s, QString());
    const QString cover = _dir->filePath(u"cover.JPG"_s);
    // The cover is copied into the test's own folder under a name with a capital extension, which
    // has to appear in the form as it is.
    QVERIFY(QFile::copy(QStringLiteral(NIMBREL_NET_TEST_DATA "/cover.JPG"), cover));
    // A title outside ASCII, a line break inside a value, a number and an empty text: each has to
    // appear in the body exactly as the fixture has it.
    const OveApi::Fields fields{{u"title"_s, u"小关卡"_s},
                                {u"description"_s, u"two\r\nlines"_s},
                                {u"price"_s, 15},
                                {u"version_tag"_s, QString()}};
    const Upload u = upload_to(*_api, site, fixture(u"package.bin"_s), u"小关卡.zip"_s, fields, cover);

    // Checks the form of the boundary before it is put into the fixture, since a wrong one would
    // otherwise appear on both sides and go unnoticed.
    QVERIFY(QRegularExpression(u"^----OVEBoundary\\d+(\\.\\d+)?$"_s).match(QString::fromLatin1(u.boundary)).hasMatch());
    QCOMPARE(u.request.method, QByteArray("POST"));
    QCOMPARE(u.request.target, QByteArray("/api/level/index.php?action=upload"));
    QCOMPARE(u.request.header("Authorization"), QByteArray("Bearer up-tok"));
    QByteArray expected = fixture(u"upload_full.bin"_s);
    QVERIFY(!expected.isEmpty());
    // The fixture has a marker in the places where the boundary goes, so a fixed file can be
    // compared with a body that differs from run to run.
    expected.replace("@BOUNDARY@", u.boundary);
    QCOMPARE(u.request.body, expected);
    // Progress counts the whole form, with the delimiters and part headers, and not just the
    // package.
    QCOMPARE(u.upload_total, qint64(expected.size()));
    QCOMPARE(u.result.value(u"ok"_s), QVariant(true));
    // An upload keeps the site's reply under "data", unlike the operations above that pass its
    // entries on directly.
    QCOMPARE(u.result.value(u"data"_s).toMap().value(u"id"_s).toInt(), 41);
}

void TestOveApi::upload_without_fields_begins_with_package()
{
    TestHttpServer site([](const HttpRequest &) { return HttpReply::json(200, R"({"ok":true})"); });
    QVERIFY(site.listen());
    use_site(site.base());
    // The cover path names no file. The part is then left out, and the upload goes ahead without
    // it.
    const Upload u = upload_to(*_api, site, "ZIP", u"level.zip"_s, {}, _dir->filePath(u"missing.png"_s));
    const QByteArray expected = "--" + u.boundary + "\r\n"
                                "Content-Disposition: form-data; name=\"file\"; filename=\"level.zip\"\r\n"
                                "Content-Type: application/zip\r\n\r\nZIP\r\n--" + u.boundary + "--\r\n";
    QCOMPARE(u.request.body, expected);
    // No token was saved in this test, so the header has to be absent.
    QVERIFY(!u.request.has("Authorization"));
}

// The type follows from the extension without regard to case. An unknown extension and a missing
// one both end as image/png.
void TestOveApi::upload_cover_types_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("JPG in capitals") << u"a.JPG"_s << QByteArray("image/jpeg");
    QTest::newRow("jpeg") << u"a.jpeg"_s << QByteArray("image/jpeg");
    QTest::newRow("webp") << u"a.WebP"_s << QByteArray("image/webp");
    QTest::newRow("png") << u"a.png"_s << QByteArray("image/png");
    QTest::newRow("gif") << u"a.gif"_s << QByteArray("image/png");
    QTest::newRow("no extension") << u"cover"_s << QByteArray("image/png");
}

void TestOveApi::upload_cover_types()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, type);
    TestHttpServer site([](const HttpRequest &) { return HttpReply::json(200, R"({"ok":true})"); });
    QVERIFY(site.listen());
    use_site(site.base());
    const QString path = _dir->filePath(name);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Not an image at all, so the type can come from nothing but the name.
        f.write("IMG");
    }
    const Upload u = upload_to(*_api, site, "ZIP", u"level.zip"_s, {}, path);
    // The cover is the last part, so the expected piece includes the closing delimiter and has to
    // stand at the very end of the body.
    const QByteArray part = "--" + u.boundary + "\r\nContent-Disposition: form-data; name=\"cover\"; filename=\""
                            + name.toUtf8() + "\"\r\nContent-Type: " + type + "\r\n\r\nIMG\r\n--" + u.boundary
                            + "--\r\n";
    QVERIFY2(u.request.body.endsWith(part), u.request.body.constData());
}

// A quotation mark would end the name early and a line break would begin a new part header. Each
// such character becomes one underscore, so the two of \r\n give two, and the rest of the name
// stays.
void TestOveApi::upload_file_name_cannot_break_the_form()
{
    TestHttpServer site([](const HttpRequest &) { return HttpReply::json(200, R"({"ok":true})"); });
    QVERIFY(site.listen());
    use_site(site.base());
    const Upload u = upload_to(*_api, site, "ZIP", u"a\"b\r\nContent-Type: text/x\nc.zip"_s, {}, {});
    QVERIFY2(u.request.body.contains("; filename=\"a_b__Content-Type: text/x_c.zip\"\r\nContent-Type: application/zip"),
             u.request.body.constData());
}

void TestOveApi::upload_boundary_avoids_content()
{
    // A package that holds the very delimiter the form would use.
    const QString planted = MultipartBody::make_boundary();
    const QByteArray package = "x\r\n--" + planted.toLatin1() + "\r\ny";
    // Given a boundary that occurs in one of the parts, it has to return another that occurs in
    // none.
    const QString chosen = MultipartBody::safe_boundary(planted, {QByteArray("a"), package});
    QVERIFY(chosen != planted);
    QVERIFY(chosen.startsWith(planted));
    // The new boundary begins with the planted one, so the package still holds the first piece of
    // the delimiter but not the whole.
    QVERIFY(!package.contains("--" + chosen.toLatin1()));
    const QByteArray body = MultipartBody::build(chosen, {}, package, u"l.zip"_s);
    // One delimiter opens the file part and one closes the form; a third would mean that the
    // package is cut in two.
    QCOMPARE(body.count("--" + chosen.toLatin1()), 2);
    // Without a clash the proposed boundary is returned unchanged.
    QCOMPARE(MultipartBody::safe_boundary(planted, {QByteArray("nothing alike")}), planted);
}

// The last column is the site's reply as an object, or an empty one when the reply was none.
void TestOveApi::upload_results_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("accepted") << 200 << QByteArray(R"({"ok":true,"data":{"id":5}})") << true
                              << QByteArray(R"({"ok":true,"data":{"id":5}})");
    QTest::newRow("site says no") << 200 << QByteArray(R"({"ok":false,"error":"封面太大"})") << false
                                  << QByteArray(R"({"ok":false,"error":"封面太大"})");
    QTest::newRow("refused with status") << 413 << QByteArray(R"({"ok":false,"error":"关卡文件太大"})") << false
                                         << QByteArray(R"({"ok":false,"error":"关卡文件太大"})");
    QTest::newRow("html") << 500 << QByteArray("<html>oops</html>") << false << QByteArray("{}");
    QTest::newRow("array") << 200 << QByteArray("[]") << false << QByteArray("{}");
}

// An upload hands over status, text and parsed reply side by side, so the caller can choose what
// to show.
void TestOveApi::upload_results()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QByteArray, data);
    TestHttpServer site([&](const HttpRequest &) { return HttpReply::json(status, body); });
    QVERIFY(site.listen());
    use_site(site.base());
    const Upload u = upload_to(*_api, site, "ZIP", u"level.zip"_s, {{u"price"_s, 0}}, {});
    QCOMPARE(u.result.value(u"ok"_s).toBool(), ok);
    QCOMPARE(u.result.value(u"code"_s).toInt(), status);
    QCOMPARE(u.result.value(u"text"_s).toString(), QString::fromUtf8(body));
    QCOMPARE(QJsonObject::fromVariantMap(u.result.value(u"data"_s).toMap()), json_of(data));
    // This entry is for failures of the transport. When the site refuses, its reason is found
    // inside "data", even with a status such as 413.
    QVERIFY(!u.result.contains(u"error"_s));
}

// Destroying the context takes back the callback but not the request: the call runs to its end,
// says so by its signal and then deletes itself.
void TestOveApi::destroyed_context_gets_no_call()
{
    TestHttpServer site([](const HttpRequest &) { return HttpReply::json(200, R"({"ok":true})"); });
    QVERIFY(site.listen());
    use_site(site.base());
    bool called = false;
    auto *ctx = new QObject;
    // A guarded pointer, because the call deletes itself and a plain one would not tell.
    QPointer<OveCall> call = _api->notices(ctx, [&](const QVariantMap &) { called = true; });
    QVERIFY(call);
    QSignalSpy finished(call.data(), &OveCall::finished);
    // No events have been processed since the start, so the answer cannot have arrived before the
    // context is gone.
    delete ctx;
    QVERIFY(finished.wait(20000));
    QVERIFY(!called);
    QTRY_VERIFY(call.isNull()); // the call removes itself once done
}

void TestOveApi::tls_certificate_verified()
{
    // Without TLS support the server could not listen, which would say nothing about the client.
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS back end");
    const QString data = QStringLiteral(NIMBREL_NET_TEST_DATA);
    TestHttpServer site([](const HttpRequest &) { return HttpReply::json(200, R"({"ok":true})"); });
    QVERIFY(site.listen_tls(data + u"/self_signed.crt"_s, data + u"/self_signed.key"_s));
    use_site(site.base());
    _account->save(u"t"_s, QString());

    // A certificate nobody vouches for: no request is made.
    const QVariantMap refused = run([this](QObject *ctx, OveApi::Done done) { return _api->me(ctx, done); });
    QCOMPARE(refused.value(u"error"_s).toString(), u"网络异常 (%1)"_s.arg(int(QNetworkReply::SslHandshakeFailedError)));
    // The handshake failed before anything was sent, so the token did not leave the client.
    QVERIFY(site.requests.isEmpty());

    // A server with the same certificate, once that is trusted (a fresh
    // port, so no connection of the refused attempt can be reused).
    TestHttpServer trusted([](const HttpRequest &) { return HttpReply::json(200, R"({"ok":true})"); });
    QVERIFY(trusted.listen_tls(data + u"/self_signed.crt"_s, data + u"/self_signed.key"_s));
    use_site(trusted.base());
    // The default configuration holds for the whole process, so it is kept here for putting it
    // back.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificates(QSslCertificate::fromPath(data + u"/self_signed.crt"_s));
    // The client already exists at this point, so the test also needs the default to be read when
    // the request is made.
    QSslConfiguration::setDefaultConfiguration(trusting);
    const QVariantMap accepted = run([this](QObject *ctx, OveApi::Done done) { return _api->me(ctx, done); });
    // Put back before the first check, because a failing one returns at once and would leave the
    // changed default to later tests.
    QSslConfiguration::setDefaultConfiguration(before);
    QVERIFY2(accepted.value(u"ok"_s).toBool(), qPrintable(accepted.value(u"error"_s).toString()));
    QCOMPARE(trusted.requests.size(), 1);
    QCOMPARE(trusted.requests.first().header("Authorization"), QByteArray("Bearer t"));
}

// Off the interface thread the client starts nothing: it returns no call and reports the failure
// through the callback.
void TestOveApi::no_request_off_the_interface_thread()
{
    QVariantMap got;
    // A value that is not null and is never followed, so the comparison below shows that null was
    // really returned.
    OveCall *call = reinterpret_cast<OveCall *>(1);
    std::thread worker([&] {
        call = _api->notices(nullptr, [&](const QVariantMap &r) { got = r; });
    });
    // After the join both variables can be read here. The worker runs no event loop, so the
    // callback must have been called directly, before notices() returned.
    worker.join();
    QCOMPARE(call, nullptr);
    QCOMPARE(QJsonObject::fromVariantMap(got), json_of(R"({"ok":false,"error":"无法访问场景树"})"));
}

// The client and the test servers need an event loop but no display, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TestOveApi)
#include "tst_ove_api.moc"
