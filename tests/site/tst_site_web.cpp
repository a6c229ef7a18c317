// The site for its readers, against the real nimbrel-site on loopback. Its
// pages in a real browser: Debian's chromium, headless, loads each page and
// hands back the DOM it built and every console message (which is where a
// refused script, style or picture of the page's policy shows); skipped
// where chromium is not installed. The headers, the pages' choice of
// language and the API's words in the reader's language over plain HTTP.

#include "../tst_online_site.h"

#include "format/level_package.h"
#include "site_seed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

using namespace Qt::StringLiterals;

namespace {

// Two ways for markup to run code: a script element, and an image whose load fails and fires its
// handler. The title is stored as typed, so the API has to return these exact characters;
// strangers_markup_shows_as_text holds the escaped form as its own literal, and both change
// together.
const QString HOSTILE_TITLE = u"<script>alert(1)</script><img src=x onerror=alert(2)>"_s;
const QString HOSTILE_DESCRIPTION = u"<b>粗</b> & \"引号\" <a href=\"javascript:alert(3)\">链接</a>"_s;

// What one run of the browser gave back. A default Page, with ran false, is also the answer when
// the browser did not finish in time or did not start.
struct Page
{
    // The DOM as chromium writes it out again, not the bytes the server sent: attributes come back
    // in double quotes, and < > & in text come back as entities.
    QString dom;
    QStringList console; ///< the page's console lines, refusals of its policy among them
    bool ran = false;
};

} // namespace

// Qt Test runs initTestCase first and then the slots in the order declared, feeding each test the
// rows of its _data slot. All tests share one running site, so what one of them writes there (the
// two uploads, the check-in) is still there for those that follow.
class TstSiteWeb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_in_a_browser_data();
    void pages_in_a_browser();
    void strangers_markup_shows_as_text();
    void headers_of_every_page_data();
    void headers_of_every_page();
    void language_of_a_page_data();
    void language_of_a_page();
    void unknown_addresses();
    void api_answers_in_the_readers_language_data();
    void api_answers_in_the_readers_language();
    void seeded_texts_in_the_readers_language();

private:
    Page _load(const QString &path_and_query);
    httplib::Result _get(const std::string &path, const httplib::Headers &headers = {});

    OnlineSite _site;
    // Empty where chromium is not installed: the two browser tests then skip, and the plain HTTP
    // tests run all the same.
    QString _chromium;
    // Bearer token of the account web_tester, handed out at registration. The uploads use it, and
    // so do the API rows marked signed_in.
    std::string _token;
    // Ids come from the server's answer to an upload. Zero means no level: it is what the upload
    // helper returns on failure.
    qint64 _hostile_id = 0;
    qint64 _lookalike_id = 0; ///< a user's level titled like a seeded text
};

// Starts the site, registers one account and uploads two levels with it. If a check fails here, Qt
// Test runs none of the test functions, so they can rely on both ids and on the account.
void TstSiteWeb::initTestCase()
{
    QVERIFY2(_site.start(), qPrintable(_site.error));
    _chromium = QStandardPaths::findExecutable(u"chromium"_s);

    httplib::Client client("127.0.0.1", _site.port);
    const std::string signup = QJsonDocument(QJsonObject{{u"action"_s, u"register"_s},
                                                         {u"account"_s, u"web_tester"_s},
                                                         {u"password"_s, u"secret-1"_s},
                                                         {u"email"_s, QString()}})
                                   .toJson(QJsonDocument::Compact)
                                   .toStdString();
    const httplib::Result r = client.Post("/api/auth.php", signup, "application/json");
    // A Result is false when no answer came at all, so it has to be tested before the status is
    // read through it. The same order is kept in the checks further down.
    QVERIFY(r && r->status == 200);
    _token = QJsonDocument::fromJson(QByteArray::fromStdString(r->body))
                                  .object()
                                  .value(u"token"_s)
                                  .toString()
                                  .toStdString();
    const QByteArray package = SiteSeed::example_package(0);
    QVERIFY(!package.isEmpty());
    // Failure is reported as 0, because QVERIFY leaves its function with a bare return and cannot
    // stand in a lambda that returns a value. The callers check for an id above zero instead.
    const auto upload = [&](const QString &title, const QString &description, const QString &tag) -> qint64 {
        // The fields of an item are name, content, file name and content type. The empty file name
        // makes the first four plain form fields; the last one is sent as a file.
        const httplib::MultipartFormDataItems items = {
            {"title", title.toStdString(), "", ""},
            {"description", description.toStdString(), "", ""},
            {"price", "0", "", ""},
            {"version_tag", tag.toStdString(), "", ""},
            {"file", package.toStdString(), "level.zip", "application/zip"},
        };
        const httplib::Result up =
            client.Post("/api/level/index.php?action=upload", {{"Authorization", "Bearer " + _token}}, items);
        if (!up || up->status != 200)
            return 0;
        // An answer without an id reads as 0 too, and so counts as a failed upload.
        return QJsonDocument::fromJson(QByteArray::fromStdString(up->body)).object().value(u"id"_s).toInteger();
    };
    _hostile_id = upload(HOSTILE_TITLE, HOSTILE_DESCRIPTION, u"<i>tag</i>"_s);
    QVERIFY(_hostile_id > 0);
    // These words also occur among the seeded texts, which the site translates. On a user's level
    // they must come back untouched; seeded_texts_in_the_readers_language checks that.
    _lookalike_id = upload(u"进阶"_s, u"跳板练习"_s, u"入门"_s);
    QVERIFY(_lookalike_id > 0);
}

// Opens a fresh client for each request, so nothing carries over from one call to the next. The
// result is false if the server did not answer.
httplib::Result TstSiteWeb::_get(const std::string &path, const httplib::Headers &headers)
{
    httplib::Client client("127.0.0.1", _site.port);
    return client.Get(path.c_str(), headers);
}

// Runs chromium once for one page and waits for it to exit. The DOM is read from its standard
// output and the console lines from its standard error, so the two flags that send them there
// belong to the parsing below.
Page TstSiteWeb::_load(const QString &path_and_query)
{
    Page page;
    // Declared before the browser so that it is destroyed after it: the process is gone before its
    // profile directory is removed. A new profile per load also means no cache or cookies from an
    // earlier page.
    QTemporaryDir profile;
    QProcess browser;
    // The arguments go to the program as a list, with no shell between, so the ? and & of an
    // address need no quoting. The window is 360 pixels wide, about the width of a phone.
    browser.start(_chromium, {u"--headless"_s, u"--no-sandbox"_s, u"--disable-gpu"_s, u"--no-first-run"_s,
                              u"--disable-extensions"_s, u"--disable-sync"_s, u"--user-data-dir="_s + profile.path(),
                              u"--enable-logging=stderr"_s, u"--v=0"_s, u"--window-size=360,800"_s,
                              u"--dump-dom"_s, _site.url() + path_and_query});
    // False on a timeout, and also when the process could not be started. QProcess keeps
    // collecting both output channels during the wait, so a long DOM does not fill the pipe and
    // stall the browser.
    if (!browser.waitForFinished(60000)) {
        browser.kill();
        browser.waitForFinished(2000);
        return page;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    page.ran = browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0;
    page.dom = QString::fromUtf8(browser.readAllStandardOutput());
    // Chromium writes much else to standard error. Only lines with its console marker are kept,
    // followed by a colon or a bracket; of a message that spans several lines, just the line with
    // the marker is kept.
    static const QRegularExpression console(u":CONSOLE[:(]"_s);
    for (const QString &line : QString::fromUtf8(browser.readAllStandardError()).split(u'\n')) {
        if (console.match(line).hasMatch())
            page.console.append(line);
    }
    return page;
}

// Each row is an address and the pieces of text its DOM must contain. The lang parameter fixes the
// language, so the browser's own preference plays no part. Levels 1 to 3 are seeded ones.
void TstSiteWeb::pages_in_a_browser_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("shown");

    // The link to level 2 has to carry lang=zh along, so that a reader who chose a language keeps
    // it on the next page.
    QTest::newRow("home, simplified") << u"/?lang=zh"_s
                                      << QStringList{u"Nimbrel 关卡社区"_s, u"最新关卡"_s, u"跳板练习"_s,
                                                     u"欢迎来到 Nimbrel 关卡社区"_s, u"href=\"/levels/2?lang=zh\""_s};
    // The parameter says zh_hant while the page declares itself zh-TW: the site's name for a
    // language and the tag in its HTML differ.
    QTest::newRow("home, traditional") << u"/?lang=zh_hant"_s
                                       << QStringList{u"Nimbrel 關卡社群"_s, u"最新關卡"_s, u"跳板練習"_s,
                                                      u"作者 Nimbrel官方"_s, u"lang=\"zh-TW\""_s};
    QTest::newRow("home, English") << u"/?lang=en"_s
                                   << QStringList{u"Nimbrel Level Community"_s, u"Newest levels"_s,
                                                  u"Jump board practice"_s, u"by Nimbrel Official"_s,
                                                  u"Welcome to the Nimbrel level community"_s, u"lang=\"en\""_s};
    // The count of 0 downloads holds because no test here downloads level 2. One that did would
    // have to run later or change this row.
    QTest::newRow("level, English") << u"/levels/2?lang=en"_s
                                    << QStringList{u"<h1>Jump board practice</h1>"_s, u"Open in Nimbrel"_s,
                                                   u"href=\"nimbrel://level/2\""_s, u"src=\"/levels/2/picture\""_s,
                                                   u"Beginner"_s, u"0 downloads"_s};
    QTest::newRow("level, simplified") << u"/levels/3?lang=zh"_s
                                       << QStringList{u"<h1>悬崖小径</h1>"_s, u"在 Nimbrel 中打开"_s, u"30 积分"_s,
                                                      u"进阶"_s};
    QTest::newRow("level, traditional") << u"/levels/1?lang=zh_hant"_s
                                        << QStringList{u"<h1>新手教學：第一段路</h1>"_s, u"在 Nimbrel 中開啟"_s,
                                                       u"入門"_s};
    // The query is 跳板 in percent-encoded UTF-8, two characters of three bytes each. The count is 1
    // although the look-alike upload has the same word in its description: descriptions are not
    // searched.
    QTest::newRow("search") << u"/search?q=%E8%B7%B3%E6%9D%BF&lang=zh"_s
                            << QStringList{u"“跳板”：1 个关卡"_s, u"跳板练习"_s, u"value=\"跳板\""_s};
    QTest::newRow("search, nothing found") << u"/search?q=zzzz&lang=en"_s
                                           << QStringList{u"No levels found"_s};
    QTest::newRow("search, nothing asked") << u"/search?lang=zh_hant"_s
                                           << QStringList{u"輸入關卡名稱、作者或分區來搜尋"_s};
    QTest::newRow("no such page") << u"/no/such/page?lang=en"_s
                                  << QStringList{u"Page not found"_s, u"Back to the home page"_s};
    QTest::newRow("no such level") << u"/levels/999999?lang=zh"_s << QStringList{u"找不到这个页面"_s};
}

// Checks one row in the browser: every expected text is in the DOM, and the console is empty. Any
// console message fails the row, not only a refusal by the policy.
void TstSiteWeb::pages_in_a_browser()
{
    if (_chromium.isEmpty())
        QSKIP("chromium is not installed");
    QFETCH(QString, path);
    QFETCH(QStringList, shown);
    const Page page = _load(path);
    QVERIFY2(page.ran, qPrintable(path));
    for (const QString &text : shown)
        QVERIFY2(page.dom.contains(text), qPrintable(text + u"\n"_s + page.dom.left(3000)));
    QVERIFY2(page.console.isEmpty(), qPrintable(page.console.join(u'\n')));
}

// Loads the three kinds of page that show the uploaded level: its own, the home page and a search
// that finds it by the word script in its title.
void TstSiteWeb::strangers_markup_shows_as_text()
{
    if (_chromium.isEmpty())
        QSKIP("chromium is not installed");
    for (const QString &path : {u"/levels/%1?lang=en"_s.arg(_hostile_id), u"/?lang=en"_s,
                                u"/search?q=script&lang=en"_s}) {
        const Page page = _load(path);
        QVERIFY2(page.ran, qPrintable(path));
        QVERIFY2(page.console.isEmpty(), qPrintable(page.console.join(u'\n')));
        // The browser read the title as text: it writes it back escaped and
        // made no element of it.
        QVERIFY2(page.dom.contains(u"&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x onerror=alert(2)&gt;"_s),
                 qPrintable(page.dom));
        // Text is written out with &lt;, so a bare tag in the dump would mean that the browser had
        // built an element. This also requires that the pages have no script of their own.
        QVERIFY(!page.dom.contains(u"<script"_s));
        // The quotes matter: the title was typed with src=x, but a real image element would be
        // written out as src="x".
        QVERIFY(!page.dom.contains(u"<img src=\"x\""_s));
        QVERIFY(!page.dom.contains(u"<b>粗</b>"_s));
        QVERIFY(!page.dom.contains(u"<a href=\"javascript:"_s));
        // Escaped exactly once: a second escaping would show as &amp;lt; and fail here. The text
        // stops before the quotation marks, which are not escaped in the text of a DOM dump.
        QVERIFY(page.dom.contains(u"&lt;b&gt;粗&lt;/b&gt; &amp;"_s));
    }
}

// Refusals and missing pages are listed beside the good ones, because they must carry the same
// headers.
void TstSiteWeb::headers_of_every_page_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("home") << u"/"_s << 200;
    QTest::newRow("level") << u"/levels/1"_s << 200;
    QTest::newRow("search") << u"/search?q=a"_s << 200;
    // 65 characters, one more than the limit of 64 that the API names in its refusal.
    QTest::newRow("search too long") << u"/search?q="_s + QString(65, u'a') << 400;
    QTest::newRow("no such level") << u"/levels/424242"_s << 404;
    QTest::newRow("no such page") << u"/nothing-here"_s << 404;
}

// Asks as a browser would. The Accept header matters for the 404 rows, since an unknown address
// answers JSON to a client that does not ask for HTML.
void TstSiteWeb::headers_of_every_page()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const httplib::Result r = _get(path.toStdString(), {{"Accept", "text/html,*/*;q=0.8"}});
    QVERIFY(r);
    QCOMPARE(r->status, status);
    QVERIFY(QByteArray::fromStdString(r->get_header_value("Content-Type")).startsWith("text/html"));
    // A missing header reads as an empty string. It fails the first check below, which is needed
    // because the two checks for absence would pass on it.
    const std::string csp = r->get_header_value("Content-Security-Policy");
    QVERIFY2(csp.find("default-src 'none'") != std::string::npos, csp.c_str());
    // Has to be named by itself: frame-ancestors does not fall back to default-src.
    QVERIFY2(csp.find("frame-ancestors 'none'") != std::string::npos, csp.c_str());
    QVERIFY2(csp.find("unsafe-inline") == std::string::npos, csp.c_str());
    // With no script-src, scripts fall under default-src 'none' and none may run. Adding one would
    // loosen the policy, so its mere presence fails.
    QVERIFY2(csp.find("script-src") == std::string::npos, csp.c_str());
    QCOMPARE(r->get_header_value("Referrer-Policy"), std::string("no-referrer"));
    QCOMPARE(r->get_header_value("X-Content-Type-Options"), std::string("nosniff"));
    // Nothing inline that the policy would have to allow.
    QVERIFY(r->body.find("<script") == std::string::npos);
    // The policy has no unsafe-inline, so a browser would ignore a style attribute or element.
    // Styling has to come from the stylesheet fetched below.
    QVERIFY(r->body.find("style=") == std::string::npos);
    QVERIFY(r->body.find("<style") == std::string::npos);

    // The rule looked for further down is matched character by character, so reformatting the
    // stylesheet, even by a space, fails this test.
    const httplib::Result css = _get("/site.css");
    QVERIFY(css && css->status == 200);
    QVERIFY(QByteArray::fromStdString(css->get_header_value("Content-Type")).startsWith("text/css"));
    // The date of a card never breaks across lines on a phone.
    QVERIFY(css->body.find(".date{white-space:nowrap}") != std::string::npos);
}

// An empty accept_language means that the header is not sent at all. Rows with a header show how
// it is weighed; the two with a lang query show which of them wins.
void TstSiteWeb::language_of_a_page_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("accept_language");
    QTest::addColumn<QString>("html_lang");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no header") << u"/"_s << QString() << u"zh-CN"_s << u"最新关卡"_s;
    QTest::newRow("English") << u"/"_s << u"en-GB,en;q=0.9"_s << u"en"_s << u"Newest levels"_s;
    QTest::newRow("Taiwan") << u"/"_s << u"zh-TW"_s << u"zh-TW"_s << u"最新關卡"_s;
    // The script decides, not the region: Hant gives the Traditional page even for Hong Kong.
    QTest::newRow("Hant script") << u"/"_s << u"zh-Hant-HK"_s << u"zh-TW"_s << u"最新關卡"_s;
    // French has the highest weight but is not offered. Of the rest, zh-TW with 0.7 beats en with
    // 0.4, although en stands first in the list.
    QTest::newRow("weights") << u"/"_s << u"fr;q=1, en;q=0.4, zh-TW;q=0.7"_s << u"zh-TW"_s << u"最新關卡"_s;
    QTest::newRow("none we speak") << u"/"_s << u"fr, de"_s << u"zh-CN"_s << u"最新关卡"_s;
    QTest::newRow("query beats header") << u"/?lang=en"_s << u"zh-CN"_s << u"en"_s << u"Newest levels"_s;
    // A language the site does not know is ignored rather than refused, and the header decides as
    // if no query were there.
    QTest::newRow("unknown query") << u"/?lang=xx"_s << u"en"_s << u"en"_s << u"Newest levels"_s;
    QTest::newRow("level") << u"/levels/1"_s << u"en"_s << u"en"_s << u"Tutorial: the first stretch"_s;
    QTest::newRow("not found") << u"/zzz"_s << u"zh-TW"_s << u"zh-TW"_s << u"找不到這個頁面"_s;
}

void TstSiteWeb::language_of_a_page()
{
    QFETCH(QString, path);
    QFETCH(QString, accept_language);
    QFETCH(QString, html_lang);
    QFETCH(QString, shown);
    httplib::Headers headers{{"Accept", "text/html"}};
    // An empty header is not the same request as none, so the row without a language leaves it
    // out.
    if (!accept_language.isEmpty())
        headers.emplace("Accept-Language", accept_language.toStdString());
    const httplib::Result r = _get(path.toStdString(), headers);
    QVERIFY(r);
    const QString body = QString::fromStdString(r->body);
    // The closing quote is part of the text searched for, so that en does not pass on a longer tag
    // such as en-GB.
    QVERIFY2(body.contains(u"<html lang=\""_s + html_lang + u'"'), qPrintable(body.left(300)));
    QVERIFY2(body.contains(shown), qPrintable(body));
    // Expected on every row, even where the query decided. Without it a shared cache could hand
    // one reader's language to the next.
    QCOMPARE(r->get_header_value("Vary"), std::string("Accept-Language"));
}

// Two things decide the form of a 404: whether the address lies under /api, and, outside it,
// whether the client accepts HTML.
void TstSiteWeb::unknown_addresses()
{
    // A browser gets a page, the program's API its JSON, whatever it accepts.
    // "/apis" only looks like the API.
    for (const char *path : {"/nothing/here", "/apiT", "/apis/level"}) {
        const httplib::Result page = _get(path, {{"Accept", "text/html"}});
        QVERIFY(page && page->status == 404);
        QVERIFY2(QByteArray::fromStdString(page->get_header_value("Content-Type")).startsWith("text/html"), path);
    }
    // /api itself and what lies below it answer JSON even to a client that asks for HTML. /nothing
    // is outside, and gets JSON because its Accept is empty.
    for (const auto &[path, accept] : {std::pair{"/api/nothing.php", "text/html"}, std::pair{"/api", "text/html"},
                                       std::pair{"/nothing", ""}}) {
        const httplib::Result api = _get(path, {{"Accept", accept}});
        QVERIFY(api && api->status == 404);
        // A body that is not JSON parses to an empty object, so an HTML page here would fail on
        // the reason.
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(api->body)).object();
        QCOMPARE(json.value(u"reason"_s).toString(), u"no_such_endpoint"_s);
        QCOMPARE(json.value(u"code"_s).toInt(), 404);
    }
    // A level's picture: its cover, or its track drawn without one.
    const httplib::Result picture = _get("/levels/1/picture");
    QVERIFY(picture && picture->status == 200);
    QCOMPARE(picture->get_header_value("Content-Type"), std::string("image/png"));
    const httplib::Result none = _get("/levels/999999/picture");
    QVERIFY(none && none->status == 404);
}

// The rows run in order against the same account, which matters for the two check-ins at the end.
// The path column repeats the method in front of the address; the test cuts it off.
void TstSiteWeb::api_answers_in_the_readers_language_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("accept_language");
    QTest::addColumn<bool>("signed_in");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QJsonObject>("values");
    const QString long_query = u"GET /api/client.php?action=list&q="_s + QString(65, u'a');
    // The number inside the message is also given on its own: 64 stands in the sentence and again
    // as limit, the same in every language.
    const QJsonObject limit{{u"limit"_s, 64}};
    QTest::newRow("refusal, English") << u"GET"_s << long_query << u"en-US,en;q=0.9"_s << false << 400 << u"error"_s
                                      << u"The search is too long (64 characters at most)"_s << u"query_too_long"_s
                                      << limit;
    QTest::newRow("refusal, traditional") << u"GET"_s << long_query << u"zh-TW"_s << false << 400 << u"error"_s
                                          << u"搜尋內容太長（最多 64 個字）"_s << u"query_too_long"_s << limit;
    QTest::newRow("refusal, no header") << u"GET"_s << long_query << QString() << false << 400 << u"error"_s
                                        << u"搜索内容太长（最多 64 个字）"_s << u"query_too_long"_s << limit;
    QTest::newRow("sign in first") << u"POST"_s << u"POST /api/checkin.php"_s << u"en"_s << false << 401
                                   << u"error"_s << u"Please sign in first"_s << u"sign_in_first"_s << QJsonObject();
    QTest::newRow("server's own refusal") << u"GET"_s << u"GET /api/none.php"_s << u"zh-Hant"_s << false << 404
                                          << u"error"_s << u"介面不存在"_s << u"no_such_endpoint"_s << QJsonObject();
    // The account's first check-in, hence a streak of 1 and the singular "day". The signed-out
    // attempt above was refused and does not count.
    QTest::newRow("check-in") << u"POST"_s << u"POST /api/checkin.php"_s << u"en"_s << true << 200 << u"message"_s
                              << u"Checked in: 10 points (a streak of 1 day)"_s << u"checked_in"_s
                              << QJsonObject{{u"reward"_s, 10}, {u"streak"_s, 1}};
    // Needs the row before it to have run, on the same day: it is the second check-in of the one
    // account.
    QTest::newRow("check-in again") << u"POST"_s << u"POST /api/checkin.php"_s << u"zh-CN"_s << true << 409
                                    << u"error"_s << u"今天已经签到过了"_s << u"checked_in_already"_s << QJsonObject();
}

// Sends one request and compares the whole answer: the sentence in the reader's language, and the
// reason and values, which do not depend on the language.
void TstSiteWeb::api_answers_in_the_readers_language()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, accept_language);
    QFETCH(bool, signed_in);
    QFETCH(int, status);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QFETCH(QJsonObject, values);
    httplib::Headers headers;
    if (!accept_language.isEmpty())
        headers.emplace("Accept-Language", accept_language.toStdString());
    if (signed_in)
        headers.emplace("Authorization", "Bearer " + _token);
    httplib::Client client("127.0.0.1", _site.port);
    // Drops the method and the space after it: for GET that is 4 characters, for POST 5, leaving
    // the address from its slash on.
    const std::string target = path.mid(method.size() + 1).toStdString();
    const httplib::Result r =
        method == u"GET"_s ? client.Get(target.c_str(), headers) : client.Post(target.c_str(), headers, "{}", "application/json");
    QVERIFY(r);
    QCOMPARE(r->status, status);
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
    // The sentence is under error for a refusal and under message for a success, so the row names
    // the field.
    QCOMPARE(json.value(field).toString(), text);
    QCOMPARE(json.value(u"reason"_s).toString(), reason);
    // An answer without values reads as an empty object and equals the QJsonObject() of the rows
    // that expect none.
    QCOMPARE(json.value(u"values"_s).toObject(), values);
    // What older programs read stays: the status in `code` on a refusal.
    if (status != 200)
        QCOMPARE(json.value(u"code"_s).toInt(), status);
}

// The same list holds seeded levels and uploaded ones. For an English reader the first are
// translated, and the second must not be.
void TstSiteWeb::seeded_texts_in_the_readers_language()
{
    const httplib::Result r = _get("/api/client.php?action=list&page=1", {{"Accept-Language", "en"}});
    QVERIFY(r && r->status == 200);
    // Keyed by id, so the order of the list does not matter. A level missing from page 1 gives an
    // empty object, whose empty strings fail the comparisons.
    QHash<qint64, QJsonObject> by_id;
    for (const QJsonValue &v : QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value(u"levels"_s).toArray())
        by_id.insert(v.toObject().value(u"id"_s).toInteger(), v.toObject());
    QCOMPARE(by_id.value(2).value(u"title"_s).toString(), u"Jump board practice"_s);
    QCOMPARE(by_id.value(2).value(u"author"_s).toString(), u"Nimbrel Official"_s);
    QCOMPARE(by_id.value(2).value(u"version"_s).toString(), u"Beginner"_s);
    // A user's words stay as typed, even where they match a seeded text.
    QCOMPARE(by_id.value(_lookalike_id).value(u"title"_s).toString(), u"进阶"_s);
    QCOMPARE(by_id.value(_lookalike_id).value(u"desc"_s).toString(), u"跳板练习"_s);
    // Level 2 has its version translated to Beginner above; this one was typed by a user and stays
    // Chinese.
    QCOMPARE(by_id.value(_lookalike_id).value(u"version"_s).toString(), u"入门"_s);
    QCOMPARE(by_id.value(_lookalike_id).value(u"author"_s).toString(), u"web_tester"_s);
    // The API returns the title unescaped. Escaping belongs to the HTML pages, and doing it here
    // as well would show entities to the program's users.
    QCOMPARE(by_id.value(_hostile_id).value(u"title"_s).toString(), HOSTILE_TITLE);

    const httplib::Result notices = _get("/api/client.php?action=notices", {{"Accept-Language", "zh-TW"}});
    QVERIFY(notices && notices->status == 200);
    // With an empty list at(0) gives an undefined value and so an empty object, and the title
    // check fails instead of the test crashing.
    const QJsonObject welcome =
        QJsonDocument::fromJson(QByteArray::fromStdString(notices->body)).object().value(u"notices"_s).toArray().at(0).toObject();
    QCOMPARE(welcome.value(u"title"_s).toString(), u"歡迎來到 Nimbrel 關卡社群"_s);
    QVERIFY(welcome.value(u"body"_s).toString().contains(u"「線上關卡」"_s));
}

// Needs no display of its own: the test runs on a QCoreApplication, and the browser is a separate
// headless process.
QTEST_GUILESS_MAIN(TstSiteWeb)
#include "tst_site_web.moc"
