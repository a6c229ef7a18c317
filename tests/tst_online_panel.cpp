/*
 * Drives the online level library panel through its methods and signals against a community site
 * that is started once and shared by the tests that follow. A fresh data folder and application
 * context are made around each test, so saved accounts and download records start empty, while
 * accounts, levels and collections on the site stay from one test to the next. The first tests
 * need no request: they check card texts, phrases and the translation table, partly by scanning
 * the source code for message literals. The others call a panel method, compare the status line it
 * sets at once, wait for the reply, and then compare status, cards and stored files. A finished
 * download is handed over by a signal, and a test that wants it recorded has to answer with
 * import_finished().
 */
#include "sign_out_check.h"
#include "tst_online_site.h"

#include "format/cell_code.h"
#include "format/level_event.h"
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/level_settings.h"
#include "look/i18n.h"
#include "net/ove_api.h"
#include "screens/app_context.h"
#include "screens/online_level_card.h"
#include "screens/online_panel.h"
#include "screens/phrase.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

/// The online level library panel against the real community site.
class TestOnlinePanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void card_texts_data();
    void card_texts();
    void card_stats_and_picture_data();
    void card_stats_and_picture();
    void phrase_fills_in_order();
    void english_plurals_data();
    void english_plurals();
    void client_messages_in_every_language_data();
    void client_messages_in_every_language();
    void panel_texts_are_keys_data();
    void panel_texts_are_keys();

    void signed_out_loads_nothing();
    void empty_inputs_are_refused_data();
    void empty_inputs_are_refused();
    void wrong_password_shows_the_sites_error();
    void register_signs_in_and_lists();
    void search_and_empty_result();
    void search_stops_at_the_sites_limit();
    void unlock_download_and_import_request();
    void free_level_downloads_without_buying();
    void failed_import_says_why_and_can_be_retried();
    void overlapping_downloads_keep_the_bar();
    void stale_token_returns_to_sign_in();
    void missing_endpoint_shows_the_sites_error();
    void collections_create_and_add();
    void a_collection_opens_and_its_owner_takes_a_level_out();
    void logout_clears_the_account();
    void sign_out_holds_with_the_panel_closed_at_once();
    void status_follows_the_language();
    void pager_and_the_order_after_hot();

private:
    /// Registers a fresh account through the panel and waits for page 1.
    bool sign_up(OnlinePanel &panel, const QString &name);
    static bool wait_idle(OnlinePanel &panel);
    // Null when no card of the page now loaded has this title, so callers check the result before
    // use. A refresh rebuilds the cards, and the card has to be looked up again after one.
    OnlineLevelCard *card_titled(OnlinePanel &panel, const QString &title);
    /// Stands in for the level list: answers each import request in turn
    /// with the next outcome of `outcomes` (true: taken in), noting the
    /// status line as it was when the request came.
    void take_in_imports(OnlinePanel &panel, QList<bool> outcomes, QString *status_on_import = nullptr);

    // Declared first and so destroyed last, after the context that was given its address. What one
    // test leaves on the site is there for the next one.
    OnlineSite _site;
    std::unique_ptr<TempDataDir> _data;
    // Declared after _data so that it is destroyed before it, the order cleanup() keeps as well.
    std::unique_ptr<AppContext> _context;
    // Counts up over the whole run and is never set back: the site keeps its accounts between
    // tests, and a name used twice would be taken already.
    int _accounts = 0;
};

// A skip or a failure here keeps the whole class from running, the card and phrase tests included,
// though those need no reply from the site.
void TestOnlinePanel::initTestCase()
{
    if (!ONLINE_SITE_BUILT)
        QSKIP("nimbrel-site is not part of this build");
    QVERIFY2(_site.start(), qPrintable(_site.error));
}

// Runs before each row of a data test too, so no row sees an account or a download record left by
// another.
void TestOnlinePanel::init()
{
    // The folder has to exist before the context, which is built on it.
    _data = std::make_unique<TempDataDir>();
    _context = std::make_unique<AppContext>(_data->folder(), SiteAddress(_site.url()));
}

void TestOnlinePanel::cleanup()
{
    // The reverse of init(): the context was built on the folder and goes before it.
    _context.reset();
    _data.reset();
}

// Waits up to 15 seconds for busy() to fall and returns false if it does not, so callers wrap it
// in QVERIFY. It says only that the work ended, not how: the status line tells success from
// failure.
bool TestOnlinePanel::wait_idle(OnlinePanel &panel)
{
    // qWaitFor asks its condition before it waits. One turn of the event loop first lets work that
    // is already queued run, which could otherwise be missed.
    QTest::qWait(0);
    return QTest::qWaitFor([&] { return !panel.busy(); }, 15000);
}

// Success is read from the status line: "共 " opens the count of a loaded list, so the wait covers
// both the registration and the first page. A refused registration never gets that far and returns
// false after 15 seconds. The Chinese source text is compared, which holds in whatever language is
// set.
bool TestOnlinePanel::sign_up(OnlinePanel &panel, const QString &name)
{
    panel._on_register(name, u"secret-123"_s);
    if (!QTest::qWaitFor([&] { return panel.status_source().startsWith(u"共 "_s); }, 15000))
        return false;
    return panel.signed_in();
}

OnlineLevelCard *TestOnlinePanel::card_titled(OnlinePanel &panel, const QString &title)
{
    for (OnlineLevelCard *c : panel.level_cards()) {
        if (c->site_title() == title)
            return c;
    }
    return nullptr;
}

void TestOnlinePanel::take_in_imports(OnlinePanel &panel, QList<bool> outcomes, QString *status_on_import)
{
    // The handler is mutable and owns its copy of the outcomes, so each request uses up one and
    // the caller's list stays as it was. The panel is also the receiver, which ends the connection
    // with it. The string behind status_on_import has to live as long as requests can come.
    connect(&panel, &OnlinePanel::import_requested, &panel,
            [&panel, outcomes, status_on_import](const QString &path, const QString &title) mutable {
                // Read before the answer below, which replaces the status line with the outcome.
                if (status_on_import)
                    *status_on_import = panel.status_source();
                // Once the outcomes are used up, a further request is answered as a failure, so
                // one import too many shows up in the status line.
                const bool ok = !outcomes.isEmpty() && outcomes.takeFirst();
                panel.import_finished(path, ok,
                                      ok ? Phrase(u"已导入：%s"_s, {title}) : Phrase(u"导入失败：关卡文件格式不对"_s));
            });
}

// The rows sit on the borders where a text changes: 1023 and 1024 bytes, no difficulty and some,
// owned and not owned, downloaded and not.
void TestOnlinePanel::card_texts_data()
{
    QTest::addColumn<QVariantMap>("level");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<QString>("facts");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("collect");

    // Makes a site record in which only difficulty, size, ownership and price vary. Author,
    // version and the 4 downloads are fixed, so the expected facts differ just in the parts under
    // test.
    const auto level = [](double difficulty, qint64 size, bool owned, qint64 price) {
        return QVariantMap{{u"id"_s, 7}, {u"title"_s, u"T"_s}, {u"author"_s, u"ann"_s},
                           {u"difficulty"_s, difficulty}, {u"version"_s, u"3.7.9"_s}, {u"size"_s, size},
                           {u"downloads"_s, 4}, {u"price"_s, price}, {u"owned"_s, owned}};
    };
    // 1023 is the last size written in bytes. A difficulty of 0 means none is known, and its part
    // is left out rather than shown as 0.
    QTest::newRow("no difficulty, bytes") << level(0, 1023, true, 0) << false
                                          << u"by ann  ·  3.7.9  ·  1023 B  ·  4 次下载"_s << u"下载"_s
                                          << u"primary"_s << true << true;
    // 1024 bytes is the first size written in KB, as a whole number.
    QTest::newRow("difficulty 2.5, one KB") << level(2.5, 1024, true, 0) << false
                                            << u"by ann  ·  难度 2.5  ·  3.7.9  ·  1 KB  ·  4 次下载"_s
                                            << u"下载"_s << u"primary"_s << true << true;
    // 1048576 is 1024 × 1024, the first size in MB, and this unit has one decimal. A level not
    // owned offers the unlock and no button for collections.
    QTest::newRow("one MB, priced") << level(0, 1048576, false, 30) << false
                                    << u"by ann  ·  3.7.9  ·  1.0 MB  ·  4 次下载"_s << u"解锁 30 积分"_s
                                    << u"gold"_s << true << false;
    // Ownership decides the button, not the price: a level that costs nothing but is not owned
    // still reads as an unlock, for 0 points.
    QTest::newRow("not owned, free") << level(0, 10, false, 0) << false
                                     << u"by ann  ·  3.7.9  ·  10 B  ·  4 次下载"_s << u"解锁 0 积分"_s
                                     << u"gold"_s << true << false;
    // Downloaded goes before owned for the action, which is then disabled. The collection button
    // depends on ownership alone and stays.
    QTest::newRow("downloaded") << level(0, 10, true, 0) << true << u"by ann  ·  3.7.9  ·  10 B  ·  4 次下载"_s
                                << u"已下载"_s << u"ghost"_s << false << true;
    // A record with nothing but an id: the author becomes "?", the version and difficulty parts
    // drop out, size, downloads and price count as 0, and the level counts as not owned.
    QTest::newRow("bare record") << QVariantMap{{u"id"_s, 9}} << false << u"by ?  ·  0 B  ·  0 次下载"_s
                                 << u"解锁 0 积分"_s << u"gold"_s << true << false;
}

void TestOnlinePanel::card_texts()
{
    QFETCH(QVariantMap, level);
    QFETCH(bool, downloaded);
    OnlineLevelCard card(level, downloaded);
    QTEST(card.facts(), "facts");
    QTEST(card.action_text(), "action");
    QTEST(card.action_kind(), "kind");
    QTEST(card.action_enabled(), "enabled");
    QTEST(card.show_collect(), "collect");
    if (!level.contains(u"title"_s))
        QCOMPARE(card.title(), u"未命名"_s);
}

// Without plays there is no clear rate to show, which also avoids a division by 0. Impossible
// counts are brought into range: -5 likes become 0, and 9 clears of 2 plays become 2 of 2, or
// 100%.
void TestOnlinePanel::card_stats_and_picture_data()
{
    QTest::addColumn<QVariantMap>("level");
    QTest::addColumn<QString>("stats");
    QTest::addColumn<QString>("picture");
    // Only a base for the expected addresses, which the test compares as text.
    const QString site = u"http://127.0.0.1:9"_s;
    QTest::newRow("nobody played") << QVariantMap{{u"id"_s, 7}} << u"♥ 0  ·  0 次游玩"_s
                                   << site + u"/levels/7/picture"_s;
    // 1 clear in 3 plays is 33.3%, shown without decimals.
    QTest::newRow("a third cleared")
        << QVariantMap{{u"id"_s, 7}, {u"likes"_s, 2}, {u"plays"_s, 3}, {u"clears"_s, 1}, {u"liked"_s, true}}
        << u"♥ 2  ·  3 次游玩  ·  通关率 33%"_s << site + u"/levels/7/picture"_s;
    // A stranger's record cannot claim more clears than plays, negative
    // counts, or a picture from elsewhere.
    QTest::newRow("impossible counts")
        << QVariantMap{{u"id"_s, 8}, {u"likes"_s, -5}, {u"plays"_s, 2}, {u"clears"_s, 9},
                       {u"cover"_s, u"http://elsewhere.example/x.png"_s}}
        << u"♥ 0  ·  2 次游玩  ·  通关率 100%"_s << site + u"/levels/8/picture"_s;
    // The picture's address is made from the id, so without one it is empty rather than an address
    // for level 0.
    QTest::newRow("no id, no picture") << QVariantMap{} << u"♥ 0  ·  0 次游玩"_s << QString();
}

void TestOnlinePanel::card_stats_and_picture()
{
    QFETCH(QVariantMap, level);
    OnlineLevelCard card(level, false, u"http://127.0.0.1:9"_s);
    QTEST(card.stats(), "stats");
    QTEST(card.picture_url(), "picture");
    QCOMPARE(card.liked(), level.value(u"liked"_s).toBool());
    QCOMPARE(card.like_text(), card.liked() ? u"已点赞"_s : u"点赞"_s);
    // The site's answer to a like replaces the count.
    QSignalSpy changed(&card, &OnlineLevelCard::stats_changed);
    // The row that is liked already expects one signal too: its count still goes from 2 to 12.
    card.set_liked(true, 12);
    QCOMPARE(changed.count(), 1);
    QVERIFY(card.stats().startsWith(u"♥ 12  ·  "_s));
    QCOMPARE(card.like_text(), u"已点赞"_s);
}

void TestOnlinePanel::phrase_fills_in_order()
{
    // The values go in from left to right: 2.46 under %.1f becomes 2.5. fill() is not printf: the
    // double percent sign after the 3 stays as two characters.
    QCOMPARE(Phrase::fill(u"%s　%d　%.1f %d%%"_s, {u"a"_s, 12, 2.46, 3}), u"a　12　2.5 3%%"_s);
    // Too few values leave the rest of the placeholders as they are.
    QCOMPARE(Phrase::fill(u"%d / %d"_s, {1}), u"1 / %d"_s);
    I18n::set_lang(u"en"_s);
    // text() follows the language in force, while source_text() stays Chinese. That is why the
    // panel tests can compare status_source() without regard to the language.
    QCOMPARE(Phrase(u"共 %d 个关卡"_s, {5}).text(), u"5 levels"_s);
    QCOMPARE(Phrase(u"共 %d 个关卡"_s, {5}).source_text(), u"共 5 个关卡"_s);
    // A site's own message is shown as it came.
    QCOMPARE(Phrase(u"账号 abc 不存在"_s).text(), u"账号 abc 不存在"_s);
}

// 0 and 11 take the plural. 11 ends in 1, so a rule that looked at the last digit alone would fail
// on it.
void TestOnlinePanel::english_plurals_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("english");
    QTest::newRow("one download") << u"%d 次下载"_s << QVariantList{1} << u"1 download"_s;
    QTest::newRow("no downloads") << u"%d 次下载"_s << QVariantList{0} << u"0 downloads"_s;
    QTest::newRow("eleven downloads") << u"%d 次下载"_s << QVariantList{11} << u"11 downloads"_s;
    QTest::newRow("one level") << u"共 %d 个关卡"_s << QVariantList{1} << u"1 level"_s;
    QTest::newRow("one point") << u"解锁 %d 积分"_s << QVariantList{1} << u"Unlock for 1 point"_s;
    // Each count governs its own word.
    QTest::newRow("streak of one, two in all")
        << u"账号：%s　积分：%d　连签：%d 天　累计：%d 天"_s << QVariantList{u"ann"_s, 1, 1, 2}
        << u"Account:\u00a0ann　Points:\u00a01　Streak:\u00a01\u00a0day　Total:\u00a02\u00a0days"_s;
    // The host is part of the key here, not one of its values, so the key has to be put together
    // from the running site's address. The rows are made after initTestCase(), when that address
    // is known.
    const QString notes = u"共 %d 条公告 · 来自 "_s + SiteAddress(_site.url()).host() + u" · 当前版本 %s"_s;
    QTest::newRow("one note") << notes << QVariantList{1, u"1.2"_s}
                              << u"1 note · from "_s + SiteAddress(_site.url()).host() + u" · 1.2"_s;
}

// Plural marks are written in braces inside the translated texts. Each language must come out
// without them, while braces in a text that is no key have to survive.
void TestOnlinePanel::english_plurals()
{
    QFETCH(QString, key);
    QFETCH(QVariantList, values);
    QFETCH(QString, english);
    I18n::set_lang(u"en"_s);
    QCOMPARE(Phrase(key, values).text(), english);
    // The Chinese texts have no plural marks to lose.
    QCOMPARE(Phrase(key, values).source_text(), Phrase::fill(key, values));
    QVERIFY(!Phrase(key, values).source_text().contains(u'{'));
    I18n::set_lang(u"zh_hant"_s);
    QVERIFY(!Phrase(key, values).text().contains(u'{'));
    // A stranger's text is no pattern, braces and all.
    QCOMPARE(Phrase(u"{s} 关卡"_s).text(), u"{s} 关卡"_s);
}

void TestOnlinePanel::client_messages_in_every_language_data()
{
    // The messages the network layer words itself, as a reply's "error":
    // each must read in the language in force, numbered ones included.
    QTest::addColumn<QString>("message");
    // Matches the source text of a reply such as {u"error"_s, u"…"_s, with the blanks just so; a
    // reply laid out differently would get no row. The second group is there only when .arg(
    // follows, which marks a message with a number in it.
    static const QRegularExpression own(u"\\{u\"error\"_s, u\"([^\"]+)\"_s(\\.arg\\()?"_s);
    const QString root = QStringLiteral(NIMBREL_SOURCE_DIR) + u"/src/core/net/"_s;
    for (const QString &name : {u"ove_api.cpp"_s, u"ove_call.cpp"_s}) {
        QFile f(root + name);
        // Also catches a source file that was moved or renamed, which would otherwise just give
        // fewer rows.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString code = QString::fromUtf8(f.readAll());
        for (const QRegularExpressionMatch &m : own.globalMatch(code)) {
            QString message = m.captured(1);
            // A numbered one as a reply carries it.
            if (!m.captured(2).isEmpty())
                message.replace(u"%1"_s, u"7"_s);
            // The message goes through "%s", since a percent sign in it would be read as a format
            // if it were the row's name directly.
            QTest::addRow("%s", qPrintable(message)) << message;
        }
    }
}

// of_message() has to find its way back from a finished message to the key and the number in it.
// The Chinese text must then equal the message as it came, and the other languages are made from
// the key.
void TestOnlinePanel::client_messages_in_every_language()
{
    QFETCH(QString, message);
    // U+3400 to U+9FFF holds the common Chinese characters. Full-width punctuation such as "，"
    // (U+FF0C) lies outside it and is not looked for.
    static const QRegularExpression cjk(u"[\\x{3400}-\\x{9fff}]"_s);
    const Phrase shown = Phrase::of_message(message);
    I18n::set_lang(u"zh"_s);
    QCOMPARE(shown.text(), message);
    I18n::set_lang(u"zh_hant"_s);
    const QString traditional = shown.text();
    QVERIFY2(I18n::is_key(shown.key()), qPrintable(u"no row: "_s + shown.key()));
    // The 7 put in for the number has to come through the translation, neither lost nor doubled.
    // Counting on both sides also holds for messages without one, with 0 on each.
    QCOMPARE(traditional.count(u'7'), message.count(u'7'));
    I18n::set_lang(u"en"_s);
    const QString english = shown.text();
    QVERIFY2(!english.contains(cjk), qPrintable(english));
    QCOMPARE(english.count(u'7'), message.count(u'7'));
}

void TestOnlinePanel::panel_texts_are_keys_data()
{
    // Every text the online screens compose from a key must be in the table,
    // or it stays Chinese in the other languages.
    QTest::addColumn<QString>("text");
    // Matches a Phrase( or _show( call whose first argument is one whole literal, stepping over
    // escaped characters such as \" inside it. The comma or bracket required after it leaves out
    // literals that are joined to something else, as those are no complete key.
    static const QRegularExpression literal(u"(?:Phrase|_show)\\(u\"((?:[^\"\\\\]|\\\\.)*)\"_s\\s*[,)]"_s);
    static const QRegularExpression cjk(u"[\\x{3400}-\\x{9fff}]"_s);
    const QString root = QStringLiteral(NIMBREL_SOURCE_DIR) + u"/src/core/screens/"_s;
    int rows = 0;
    for (const QString &name : {u"online_panel.cpp"_s, u"online_level_card.cpp"_s, u"profile_panel.cpp"_s,
                               u"upload_dialog.cpp"_s, u"notice_board.cpp"_s}) {
        QFile f(root + name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString code = QString::fromUtf8(f.readAll());
        for (const QRegularExpressionMatch &m : literal.globalMatch(code)) {
            QString text = m.captured(1);
            // In the source a line break is a backslash and an n; the key in the table holds the
            // real character.
            text.replace(u"\\n"_s, u"\n"_s);
            // Texts without Chinese characters read the same in each language and need no row.
            if (!cjk.match(text).hasMatch())
                continue;
            QTest::addRow("%s: %s", qPrintable(name), qPrintable(text)) << text;
            ++rows;
        }
    }
    // Guards the scan itself: if the pattern stopped matching the way the code is written, there
    // would be no rows and nothing would fail.
    QVERIFY(rows > 40);
}

void TestOnlinePanel::panel_texts_are_keys()
{
    QFETCH(QString, text);
    QVERIFY2(I18n::is_key(text), qPrintable(u"not in the table: "_s + text));
    // t_in() is given the language, so the one in force is not changed by this check.
    QVERIFY(!I18n::t_in(text, u"en"_s).contains(QRegularExpression(u"[\\x{3400}-\\x{9fff}]"_s)));
}

void TestOnlinePanel::signed_out_loads_nothing()
{
    OnlinePanel panel(*_context);
    QVERIFY(!panel.signed_in());
    QCOMPARE(panel.status_source(), u"未登录"_s);
    QVERIFY(panel.cards().isEmpty());
    // Until a page has loaded both pager buttons are enabled.
    QVERIFY(panel.prev_enabled());
    QVERIFY(panel.next_enabled());
    // The query is trimmed and kept although no request goes out without an account.
    panel.search(u"  跳板 "_s);
    QCOMPARE(panel.query(), u"跳板"_s);
    QVERIFY(!panel.busy());
    panel.hot();
    QCOMPARE(panel.query(), QString());
    // None of these may start a request while signed out: busy() stays false and the status line
    // does not change.
    panel.refresh();
    panel.next_page();
    panel.prev_page();
    QVERIFY(!panel.busy());
    QCOMPARE(panel.status_source(), u"未登录"_s);
    QCOMPARE(panel.page_label(), u"1 / 1"_s);
}

// The account is trimmed before it is checked, so blanks alone count as empty.
void TestOnlinePanel::empty_inputs_are_refused_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("no account") << QString() << u"pw"_s;
    QTest::newRow("spaces only") << u"   "_s << u"pw"_s;
    QTest::newRow("no password") << u"ann"_s << QString();
}

// Both ways in refuse the input before anything is sent, so the status is there at once and the
// panel never gets busy.
void TestOnlinePanel::empty_inputs_are_refused()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    OnlinePanel panel(*_context);
    panel._on_login(account, password);
    QCOMPARE(panel.status_source(), u"账号和密码都要填喵"_s);
    QVERIFY(!panel.busy());
    panel._on_register(account, password);
    QCOMPARE(panel.status_source(), u"账号和密码都要填喵"_s);
}

void TestOnlinePanel::wrong_password_shows_the_sites_error()
{
    OnlinePanel panel(*_context);
    // Expected to stay silent: the password is cleared after a success only, so a mistyped one can
    // be corrected.
    QSignalSpy cleared(&panel, &OnlinePanel::password_cleared);
    panel._on_login(u"nobody_here"_s, u"wrong-password"_s);
    // Set within the call itself, before a reply can arrive, so no waiting is needed here.
    QCOMPARE(panel.status_source(), u"正在登录…"_s);
    QVERIFY(panel.busy());
    // Pressed again while busy: ignored.
    panel._on_register(u"other"_s, u"pw"_s);
    QCOMPARE(panel.status_source(), u"正在登录…"_s);
    QVERIFY(wait_idle(panel));
    QCOMPARE(panel.status_source(), u"账号或密码错误"_s);
    // The site's common answers read in the language shown.
    I18n::set_lang(u"en"_s);
    // status() is the text in the language in force and status_source() the Chinese one.
    QCOMPARE(panel.status(), u"Wrong account or password"_s);
    I18n::set_lang(u"zh"_s);
    QVERIFY(!panel.signed_in());
    QCOMPARE(cleared.count(), 0);
    QVERIFY(!_context->account().signed_in());
}

void TestOnlinePanel::register_signs_in_and_lists()
{
    OnlinePanel panel(*_context);
    QSignalSpy cleared(&panel, &OnlinePanel::password_cleared);
    const QString name = u"panel_user_%1"_s.arg(++_accounts);
    QVERIFY(sign_up(panel, name));
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(panel.account_name(), name);
    // A second Account reads the folder anew, so the checks below see what was written to disk and
    // not what the panel holds in memory.
    Account saved(_data->folder());
    saved.load();
    QCOMPARE(saved.name(), name);
    QVERIFY(saved.signed_in());
    // The seeded examples.
    QVERIFY(panel.level_cards().size() >= 3);
    QVERIFY(panel.status_source().startsWith(u"共 "_s));
    QVERIFY(!panel.prev_enabled());
    // One of the site's own example levels: 30 points and not owned by a new account, hence the
    // gold button and no collecting.
    OnlineLevelCard *priced = card_titled(panel, u"悬崖小径"_s);
    QVERIFY(priced);
    QCOMPARE(priced->action_text(), u"解锁 30 积分"_s);
    QCOMPARE(priced->action_kind(), u"gold"_s);
    QVERIFY(!priced->show_collect());
    OnlineLevelCard *free_one = card_titled(panel, u"跳板练习"_s);
    QVERIFY(free_one);
    // Not "解锁 0 积分": the site reports this free level as owned, so it can be downloaded and
    // collected straight away.
    QCOMPARE(free_one->action_text(), u"下载"_s);
    QVERIFY(free_one->facts().startsWith(u"by "_s));
    QVERIFY(free_one->facts().contains(u"难度 "_s));
}

void TestOnlinePanel::search_and_empty_result()
{
    OnlinePanel panel(*_context);
    QVERIFY(sign_up(panel, u"search_user_%1"_s.arg(++_accounts)));
    panel.search(u" 跳板 "_s);
    QCOMPARE(panel.query(), u"跳板"_s);
    QVERIFY(wait_idle(panel));
    // Just one of the example titles holds the word, so the search must have reached the site and
    // not only changed the query.
    QCOMPARE(panel.level_cards().size(), 1);
    QCOMPARE(panel.level_cards().first()->site_title(), u"跳板练习"_s);
    QCOMPARE(panel.status_source(), u"共 1 个关卡"_s);

    // Characters that mean something in a URL or a database query have to arrive as plain text. No
    // title holds them, so the answer is an empty page and not an error.
    panel.search(u"100% 'quoted' \"; DROP"_s);
    QVERIFY(wait_idle(panel));
    QVERIFY(panel.level_cards().isEmpty());
    QVERIFY(panel.empty_line_visible());
    QCOMPARE(panel.status_source(), u"共 0 个关卡"_s);

    // "热门" clears the search in force and lists everything again.
    panel.hot();
    QCOMPARE(panel.query(), QString());
    QVERIFY(wait_idle(panel));
    QVERIFY(panel.level_cards().size() >= 3);
    QVERIFY(!panel.empty_line_visible());
}

// Follows one purchase from the question through a refusal, the unlock, the download and the
// import to the rebuilt card. A new account has 100 points and the level costs 30.
void TestOnlinePanel::unlock_download_and_import_request()
{
    OnlinePanel panel(*_context);
    QVERIFY(sign_up(panel, u"buyer_%1"_s.arg(++_accounts)));
    QSignalSpy imports(&panel, &OnlinePanel::import_requested);
    QSignalSpy transfers(&panel, &OnlinePanel::transfer_changed);
    QString status_on_import;
    take_in_imports(panel, {true}, &status_on_import);
    OnlineLevelCard *priced = card_titled(panel, u"悬崖小径"_s);
    QVERIFY(priced);
    const qint64 id = priced->level_id();
    // Asked first, with the price beside the balance; nothing is spent
    // when the answer is no.
    panel._on_download(int(panel.level_cards().indexOf(priced)));
    // The question is not there as soon as the button is pressed, so it has to be waited for, each
    // time it is asked.
    QVERIFY(QTest::qWaitFor([&] { return panel.unlock_visible(); }, 15000));
    QCOMPARE(panel.unlock_question(), u"解锁《悬崖小径》要花 30 积分，你现在有 100 积分。"_s);
    panel.cancel_unlock();
    QVERIFY(!panel.unlock_visible());
    QVERIFY(!priced->owned());
    panel._on_download(int(panel.level_cards().indexOf(priced)));
    QVERIFY(QTest::qWaitFor([&] { return panel.unlock_visible(); }, 15000));
    // Still 100 points: the question answered with no has cost nothing.
    QCOMPARE(panel.unlock_question(), u"解锁《悬崖小径》要花 30 积分，你现在有 100 积分。"_s);
    I18n::set_lang(u"en"_s);
    QCOMPARE(panel.unlock_question(), u"Unlocking “悬崖小径” costs 30 points; you have 100 points."_s);
    I18n::set_lang(u"zh"_s);
    panel.confirm_unlock();
    QVERIFY(!panel.unlock_visible());
    QCOMPARE(panel.status_source(), u"正在解锁…"_s);
    // Ends as well when the panel goes idle without an import, so a failed download is reported at
    // once by the count below instead of after 15 seconds.
    QVERIFY(QTest::qWaitFor([&] { return imports.count() == 1 || !panel.busy(); }, 15000));
    QCOMPARE(imports.count(), 1);
    // The line as the handler saw it; by now the outcome of the import has replaced it.
    QCOMPARE(status_on_import, u"下载完成，正在导入…"_s);
    QCOMPARE(panel.status_source(), u"已导入：悬崖小径"_s);
    const QString path = imports.first().at(0).toString();
    // The file is named after the level's id, so two levels with the same title do not share one.
    QCOMPARE(path, _data->folder().user_path(u"download/%1.zip"_s.arg(id)));
    QCOMPARE(imports.first().at(1).toString(), u"悬崖小径"_s);
    QVERIFY(QFileInfo(path).size() >= OveApi::MIN_PACKAGE_BYTES);
    // Recorded because the import was answered with success; a refused one leaves no entry.
    QVERIFY(_context->downloads().contains(id));
    QVERIFY(priced->owned());
    QCOMPARE(priced->action_text(), u"已下载"_s);
    QVERIFY(!priced->action_enabled());
    QVERIFY(!panel.transfer_active());
    // At least once when the bar appears and once when it goes.
    QVERIFY(transfers.count() >= 2);
    // Pressed again: no second purchase, no second download.
    panel._on_download(int(panel.level_cards().indexOf(priced)));
    QCOMPARE(panel.status_source(), u"这个关卡已经下载过了"_s);
    QVERIFY(!panel.busy());
    QCOMPARE(imports.count(), 1);
    // Rebuilt cards show it as downloaded.
    panel.refresh();
    QVERIFY(wait_idle(panel));
    OnlineLevelCard *again = card_titled(panel, u"悬崖小径"_s);
    QVERIFY(again);
    QCOMPARE(again->action_text(), u"已下载"_s);
    QVERIFY(!again->action_enabled());
}

void TestOnlinePanel::free_level_downloads_without_buying()
{
    OnlinePanel panel(*_context);
    QVERIFY(sign_up(panel, u"free_%1"_s.arg(++_accounts)));
    QSignalSpy imports(&panel, &OnlinePanel::import_requested);
    OnlineLevelCard *free_one = card_titled(panel, u"跳板练习"_s);
    QVERIFY(free_one);
    panel._on_download(int(panel.level_cards().indexOf(free_one)));
    // No question this time: the download is under way when the call returns.
    QCOMPARE(panel.status_source(), u"正在下载…"_s);
    QVERIFY(panel.transfer_active());
    // Nobody answers the import request in this test, and the panel still has to become idle.
    QVERIFY(QTest::qWaitFor([&] { return !panel.busy(); }, 15000));
    QCOMPARE(imports.count(), 1);
}

void TestOnlinePanel::search_stops_at_the_sites_limit()
{
    OnlinePanel panel(*_context);
    QVERIFY(sign_up(panel, u"seeker_%1"_s.arg(++_accounts)));
    // 70 characters, the last ones outside the first plane: counted as
    // the site counts them, and never cut inside one.
    const QString typed = QString(62, u'z') + u"🎮🎮🎮🎮🎮🎮🎮🎮"_s;
    // 62 letters and 8 emoji are 70 characters but 78 UTF-16 units. The limit of 64 characters
    // keeps 62 letters and 2 emoji, which is 66 units; cutting at 64 units would keep one emoji
    // only.
    panel.search(typed);
    QCOMPARE(panel.query(), QString(62, u'z') + u"🎮🎮"_s);
    QVERIFY(wait_idle(panel));
    QCOMPARE(panel.status_source(), u"共 0 个关卡"_s);
}

void TestOnlinePanel::failed_import_says_why_and_can_be_retried()
{
    OnlinePanel panel(*_context);
    QVERIFY(sign_up(panel, u"retry_%1"_s.arg(++_accounts)));
    QSignalSpy imports(&panel, &OnlinePanel::import_requested);
    // The first import is refused, the second taken in.
    take_in_imports(panel, {false, true});
    OnlineLevelCard *free_one = card_titled(panel, u"跳板练习"_s);
    QVERIFY(free_one);
    const qint64 id = free_one->level_id();
    const int index = int(panel.level_cards().indexOf(free_one));
    panel._on_download(index);
    QVERIFY(QTest::qWaitFor([&] { return !panel.busy(); }, 15000));
    QCOMPARE(imports.count(), 1);
    // Why it failed, and the card still offers the download.
    QCOMPARE(panel.status_source(), u"导入失败：关卡文件格式不对"_s);
    QVERIFY(!_context->downloads().contains(id));
    QVERIFY(free_one->action_enabled());
    // A rebuilt card takes its state from the download record. The refused import left none there,
    // so the button must still work.
    panel.refresh();
    QVERIFY(wait_idle(panel));
    free_one = card_titled(panel, u"跳板练习"_s);
    QVERIFY(free_one);
    QVERIFY(free_one->action_enabled());

    // The index is looked up again, since the refresh has replaced the cards it counted.
    panel._on_download(int(panel.level_cards().indexOf(free_one)));
    QVERIFY(QTest::qWaitFor([&] { return !panel.busy(); }, 15000));
    QCOMPARE(imports.count(), 2);
    QCOMPARE(panel.status_source(), u"已导入：跳板练习"_s);
    QVERIFY(_context->downloads().contains(id));
    QVERIFY(!free_one->action_enabled());
}

// Two downloads run at once, with a page load between them. Which of them ends first does not
// matter to the checks.
void TestOnlinePanel::overlapping_downloads_keep_the_bar()
{
    OnlinePanel panel(*_context);
    QVERIFY(sign_up(panel, u"twice_%1"_s.arg(++_accounts)));
    QList<bool> active_at_import;
    QList<bool> busy_at_import;
    connect(&panel, &OnlinePanel::import_requested, &panel, [&](const QString &path, const QString &title) {
        // Noted before import_finished() is called. A download whose import is being asked for is
        // no longer counted as a transfer, so what is seen here belongs to the other one.
        active_at_import.append(panel.transfer_active());
        busy_at_import.append(panel.busy());
        panel.import_finished(path, true, Phrase(u"已导入：%s"_s, {title}));
    });
    OnlineLevelCard *priced = card_titled(panel, u"悬崖小径"_s);
    OnlineLevelCard *free_one = card_titled(panel, u"跳板练习"_s);
    QVERIFY(priced && free_one);
    const qint64 priced_id = priced->level_id();
    const qint64 free_id = free_one->level_id();
    panel._on_download(int(panel.level_cards().indexOf(priced)));
    QVERIFY(QTest::qWaitFor([&] { return panel.unlock_visible(); }, 15000));
    panel.confirm_unlock();
    // Pressed while the first level is still being unlocked: unlike signing in, a download is not
    // held back by busy().
    panel._on_download(int(panel.level_cards().indexOf(free_one)));
    QVERIFY(panel.transfer_active());
    // A second press on one under way starts nothing more.
    panel._on_download(int(panel.level_cards().indexOf(free_one)));
    QCOMPARE(panel.status_source(), u"这个关卡正在下载"_s);
    // A page loaded meanwhile ends no download's wait.
    panel.refresh();
    QVERIFY(QTest::qWaitFor([&] { return active_at_import.size() == 2; }, 20000));
    // The first to end left the other's bar and wait in place.
    QCOMPARE(active_at_import, (QList<bool>{true, false}));
    // At the first import the other download is still waited for. At the second, busy() is left
    // unchecked.
    QCOMPARE(busy_at_import.first(), true);
    QVERIFY(wait_idle(panel));
    QVERIFY(!panel.transfer_active());
    QVERIFY(_context->downloads().contains(priced_id));
    QVERIFY(_context->downloads().contains(free_id));
}

void TestOnlinePanel::stale_token_returns_to_sign_in()
{
    // Saved before the panel is made, because the panel reads the account and starts to load the
    // list as it is built.
    QVERIFY(_context->account().save(u"not-a-token-the-site-knows"_s, u"ghost"_s).ok);
    OnlinePanel panel(*_context);
    QVERIFY(panel.signed_in());
    QCOMPARE(panel.status_source(), u"正在加载…"_s);
    QVERIFY(wait_idle(panel));
    QVERIFY(!panel.signed_in());
    // The site's refusal removes the saved account as well; otherwise the next start would try the
    // same token again.
    QVERIFY(!_context->account().signed_in());
    QCOMPARE(panel.status_source(), u"未登录"_s);
    QVERIFY(panel.cards().isEmpty());
}

// Signing in against a wrong path must end in the site's own words, with nobody signed in and the
// panel idle.
void TestOnlinePanel::missing_endpoint_shows_the_sites_error()
{
    // An address whose API is not there: the site's JSON error is the status.
    AppContext elsewhere(_data->folder(), SiteAddress(_site.url() + u"/no-such-path"_s));
    OnlinePanel panel(elsewhere);
    panel._on_login(u"someone"_s, u"pw"_s);
    QVERIFY(wait_idle(panel));
    QVERIFY(!panel.signed_in());
    QCOMPARE(panel.status_source(), u"接口不存在"_s);
    QVERIFY(!elsewhere.account().signed_in());
}

void TestOnlinePanel::collections_create_and_add()
{
    OnlinePanel panel(*_context);
    QVERIFY(sign_up(panel, u"collector_%1"_s.arg(++_accounts)));
    OnlineLevelCard *free_one = card_titled(panel, u"跳板练习"_s);
    QVERIFY(free_one);
    QVERIFY(free_one->show_collect());
    const qint64 id = free_one->level_id();
    // Takes the level's id, whereas _on_download() takes the card's index in the list.
    panel._on_collect(id);
    QCOMPARE(panel.status_source(), u"正在读取合集…"_s);
    QVERIFY(QTest::qWaitFor([&] { return panel.collect_visible(); }, 15000));
    // The pop-up is there: no line still says it is being read.
    QVERIFY(panel.status_source().isEmpty());
    QCOMPARE(panel.collect_level_id(), id);
    QVERIFY(panel.collections().isEmpty());
    QCOMPARE(panel.collect_question(), u"《跳板练习》加入哪个合集？"_s);

    // One character, however many UTF-16 units it takes, is too short.
    for (const QString &short_name : {u" a "_s, u"\U0001F600"_s}) {
        panel._do_collect_create(short_name, id);
        QCOMPARE(panel.status_source(), u"合集名称至少 2 个字"_s);
    }
    // A refused name leaves the pop-up open for another try.
    QVERIFY(panel.collect_visible());
    panel._do_collect_create(u" 收藏 "_s, id);
    QCOMPARE(panel.status_source(), u"正在新建合集…"_s);
    // The pop-up closes when the collection has been made, so its closing is what to wait for.
    QVERIFY(QTest::qWaitFor([&] { return !panel.collect_visible(); }, 15000));
    QVERIFY(!panel.status_source().startsWith(u"正在"_s));

    panel._on_collect(id);
    QVERIFY(QTest::qWaitFor([&] { return panel.collect_visible(); }, 15000));
    QCOMPARE(panel.collections().size(), 1);
    const QVariantMap mine = panel.collections().first().toMap();
    QCOMPARE(mine.value(u"title"_s).toString(), u"收藏"_s);
    // The collection comes first, then the level. Both are plain 64-bit ids, so the compiler does
    // not notice them swapped.
    panel._do_collect_add(mine.value(u"id"_s).toLongLong(), id);
    QCOMPARE(panel.status_source(), u"正在加入…"_s);
    // The level went in when the collection was created, so this adds it a second time. How that
    // ends is not compared, only that the wait is over and the pop-up closed.
    QVERIFY(QTest::qWaitFor([&] { return !panel.status_source().startsWith(u"正在"_s); }, 15000));
    QVERIFY(!panel.collect_visible());
}

void TestOnlinePanel::a_collection_opens_and_its_owner_takes_a_level_out()
{
    OnlinePanel panel(*_context);
    QVERIFY(sign_up(panel, u"curator_%1"_s.arg(++_accounts)));
    OnlineLevelCard *free_one = card_titled(panel, u"跳板练习"_s);
    QVERIFY(free_one);
    const qint64 level_id = free_one->level_id();
    panel._on_collect(level_id);
    QVERIFY(QTest::qWaitFor([&] { return panel.collect_visible(); }, 15000));
    // Markup in a name has to come back from the site as the characters typed, which
    // opened_title() is compared with below.
    panel._do_collect_create(u"<b>精选</b>"_s, level_id);
    QVERIFY(QTest::qWaitFor([&] { return !panel.collect_visible(); }, 15000));
    panel._on_collect(level_id);
    QVERIFY(QTest::qWaitFor([&] { return panel.collect_visible(); }, 15000));
    QCOMPARE(panel.collections().size(), 1);
    const qint64 collection_id = panel.collections().first().toMap().value(u"id"_s).toLongLong();

    const auto opened_titles = [](const OnlinePanel &p) {
        QStringList out;
        for (const QVariant &v : p.opened_levels())
            out.append(v.toMap().value(u"title"_s).toString());
        return out;
    };
    panel.open_collection(collection_id);
    QCOMPARE(panel.status_source(), u"正在读取合集…"_s);
    QVERIFY(QTest::qWaitFor([&] { return panel.opened_visible(); }, 15000));
    QCOMPARE(panel.opened_title(), u"<b>精选</b>"_s);
    QVERIFY(panel.opened_mine());
    QCOMPARE(opened_titles(panel), QStringList{u"跳板练习"_s});
    QCOMPARE(panel.opened_count(), Phrase(u"共 %d 个关卡"_s, {1}).text());
    // The collection opens on top of the pop-up and does not close it.
    QVERIFY(panel.collect_visible());

    // A stranger may look into it but takes nothing out: the site says no.
    TempDataDir other_data;
    // A folder and a context of its own: on the shared ones this panel would start with the first
    // account and would be no stranger.
    AppContext other(other_data.folder(), SiteAddress(_site.url()));
    {
        OnlinePanel stranger(other);
        QVERIFY(sign_up(stranger, u"passer_%1"_s.arg(++_accounts)));
        stranger.open_collection(collection_id);
        QVERIFY(QTest::qWaitFor([&] { return stranger.opened_visible(); }, 15000));
        QVERIFY(!stranger.opened_mine());
        QCOMPARE(opened_titles(stranger), QStringList{u"跳板练习"_s});
        // The refusal arrives as the status line, and the list still has to show the level
        // afterwards.
        stranger.take_out(level_id);
        QVERIFY(QTest::qWaitFor([&] { return stranger.status_source() == u"这不是你的合集"_s; }, 15000));
        QCOMPARE(opened_titles(stranger), QStringList{u"跳板练习"_s});
    }

    panel.take_out(level_id);
    QCOMPARE(panel.status_source(), u"正在移出…"_s);
    QVERIFY(QTest::qWaitFor([&] { return panel.opened_levels().isEmpty(); }, 15000));
    QCOMPARE(panel.status_source(), u"已移出合集"_s);
    QCOMPARE(panel.opened_count(), u"合集里还没有关卡"_s);
    // Back to the pop-up, and opened again: the site holds it empty.
    panel.close_collection();
    QVERIFY(!panel.opened_visible());
    QVERIFY(panel.collect_visible());
    // Opening it again reads it from the site, which shows that the level is gone there and not
    // just from the list on screen.
    panel.open_collection(collection_id);
    QVERIFY(QTest::qWaitFor([&] { return panel.opened_visible(); }, 15000));
    QVERIFY(panel.opened_levels().isEmpty());
    // Closing the pop-up closes the collection with it.
    panel.hide_collect_popup();
    QVERIFY(!panel.opened_visible());
    QVERIFY(!panel.collect_visible());
}

// The status tells a sign-out apart from a panel that was never signed in, and the account read
// back from disk must be empty too.
void TestOnlinePanel::logout_clears_the_account()
{
    OnlinePanel panel(*_context);
    QVERIFY(sign_up(panel, u"leaver_%1"_s.arg(++_accounts)));
    panel._on_logout();
    QVERIFY(wait_idle(panel));
    QVERIFY(!panel.signed_in());
    QVERIFY(panel.cards().isEmpty());
    QCOMPARE(panel.status_source(), u"已退出登录"_s);
    Account saved(_data->folder());
    saved.load();
    QVERIFY(!saved.signed_in());
}

void TestOnlinePanel::sign_out_holds_with_the_panel_closed_at_once()
{
    // On the heap, since it has to be deleted in the middle of the test.
    auto *panel = new OnlinePanel(*_context);
    QVERIFY(sign_up(*panel, u"quick_leaver_%1"_s.arg(++_accounts)));
    // sign_up() waits for the list's status line only. Starting idle makes sure that the page on
    // its way at the sign-out is the one asked for below.
    QVERIFY(wait_idle(*panel));
    // Copied now, because signing out clears it from the account.
    const QString token = _context->account().token();
    // Shows that the file does hold the token in a form that can be found; without this the later
    // checks for its absence would prove nothing.
    QVERIFY(account_file_bytes(_data->folder()).contains(token.toUtf8()));
    // A page on its way when the sign-out comes: it must not bring the
    // list back.
    panel->refresh();
    panel->_on_logout();
    // Checked without a turn of the event loop: the account and its file are cleared within
    // _on_logout(), not when the site answers.
    QVERIFY(!panel->signed_in());
    QCOMPARE(panel->status_source(), u"已退出登录"_s);
    QVERIFY(!account_file_bytes(_data->folder()).contains(token.toUtf8()));
    // Lets the reply to the refresh come in. It belongs to the account that has left, so the list
    // must stay empty.
    QVERIFY(wait_idle(*panel));
    QVERIFY(panel->cards().isEmpty());
    QVERIFY(!panel->signed_in());
    // Closed before the revoke is answered.
    panel->_on_logout();
    delete panel;
    QVERIFY(!account_file_bytes(_data->folder()).contains(token.toUtf8()));
    // Asks the site repeatedly for up to 15 seconds until it refuses the old token, as the revoke
    // may be carried out after the panel is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!site_takes_token(_site.url(), token), 15000);
}

// A change of language alone must announce the status as changed, or a view would keep showing the
// old text. The source text is the same throughout.
void TestOnlinePanel::status_follows_the_language()
{
    OnlinePanel panel(*_context);
    QSignalSpy changed(&panel, &OnlinePanel::status_changed);
    I18n::set_lang(u"en"_s);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(panel.status(), u"Not signed in"_s);
    QVERIFY(panel.login_tip().contains(_context->site().host()));
    QVERIFY(panel.login_tip().startsWith(u"Sign in with your "_s));
    I18n::set_lang(u"zh_hant"_s);
    QCOMPARE(panel.status(), u"未登入"_s);
    I18n::set_lang(u"zh"_s);
    QCOMPARE(panel.status(), u"未登录"_s);
}

void TestOnlinePanel::pager_and_the_order_after_hot()
{
    OnlinePanel panel(*_context);
    QVERIFY(sign_up(panel, u"pager_%1"_s.arg(++_accounts)));
    // Enough levels for a second page (the site lists ten a page).
    const QString folder = _data->file(u"pkg"_s);
    QVERIFY(QDir().mkpath(folder));
    // A small package made once and sent for each of the uploads.
    LevelMap map = LevelMap::filled(40);
    QVERIFY(map.set_cell(0, 3, CellCode(1, CellCode::EMPTY_OBSTACLE)));
    QVERIFY(LevelPackage::rewrite(folder, LevelSettings::for_new_level(u"p"_s), map, {}).ok());
    QFile zip(folder + u"/data.zip"_s);
    QVERIFY(zip.open(QIODevice::ReadOnly));
    const QByteArray bytes = zip.readAll();
    int uploaded = 0;
    // Nine uploads and the three or more example levels make at least twelve, enough for a second
    // page.
    for (int i = 0; i < 9; ++i) {
        const MultipartBody::Fields fields{{u"title"_s, u"Page level %1"_s.arg(i)}, {u"description"_s, QString()},
                                           {u"price"_s, 0}, {u"version_tag"_s, QString()}};
        // The uploads go out together, through the context whose account the panel has just signed
        // in. A success adds 1 and a failure 100, so one failure ends the wait below early and
        // then shows in the comparison with 9.
        _context->api().upload_level(bytes, u"p.zip"_s, fields, QString(), this, [&](const QVariantMap &r) {
            uploaded += r.value(u"ok"_s).toBool() ? 1 : 100;
        });
    }
    QVERIFY(QTest::qWaitFor([&] { return uploaded >= 9; }, 30000));
    QCOMPARE(uploaded, 9);

    panel.refresh();
    QVERIFY(wait_idle(panel));
    QCOMPARE(panel.page_label(), u"1 / 2"_s);
    QVERIFY(!panel.prev_enabled());
    QVERIFY(panel.next_enabled());
    panel.next_page();
    QVERIFY(wait_idle(panel));
    QCOMPARE(panel.page_label(), u"2 / 2"_s);
    QVERIFY(panel.prev_enabled());
    QVERIFY(!panel.next_enabled());
    // Page 2 in newest-first order, kept to compare with the page reached after "热门".
    QList<qint64> newest_page_2;
    for (OnlineLevelCard *c : panel.level_cards())
        newest_page_2.append(c->level_id());

    // Make the order by downloads differ from the newest-first one: the
    // oldest level becomes the most downloaded.
    const qint64 downloaded = panel.level_cards().last()->level_id();
    // Counted as the uploads are. Earlier tests fetch 跳板练习 four times from the same site, so fewer
    // than five here might not bring this level to the top. Each download writes a file of its
    // own, as they overlap.
    int fetched = 0;
    for (int i = 0; i < 5; ++i) {
        _context->api().download_level(downloaded, _data->file(u"d%1.zip"_s.arg(i)), this, [&](const QVariantMap &r) {
            fetched += r.value(u"ok"_s).toBool() ? 1 : 100;
        });
    }
    QVERIFY(QTest::qWaitFor([&] { return fetched >= 5; }, 15000));
    QCOMPARE(fetched, 5);
    panel.hot();
    QVERIFY(wait_idle(panel));
    QCOMPARE(panel.page_label(), u"1 / 2"_s);
    // The level that was last in the newest-first order now leads the list, so the two orders do
    // differ and the comparison below can tell them apart.
    QCOMPARE(panel.level_cards().first()->level_id(), downloaded);
    // "下一页" after "热门" shows page 2 of the newest-first list.
    panel.next_page();
    QVERIFY(wait_idle(panel));
    QList<qint64> after_hot;
    for (OnlineLevelCard *c : panel.level_cards())
        after_hot.append(c->level_id());
    // Compares the order as well as the set of levels.
    QCOMPARE(after_hot, newest_page_2);
    // A page below 1 asks for page 1.
    panel._load_list(-4);
    QVERIFY(wait_idle(panel));
    QCOMPARE(panel.page(), 1);
}

// An application without a GUI is enough: it provides the event loop that the requests and waits
// need, and no window is opened.
QTEST_GUILESS_MAIN(TestOnlinePanel)
#include "tst_online_panel.moc"
