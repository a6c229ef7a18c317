/*
 * Plays a user's visits to the profile panel through real requests to a site that is started once
 * for the whole run. Each test gets a fresh data folder and AppContext, while accounts pile up on
 * the shared site. A test usually calls sign_up() first, because the panel takes the account from
 * the context, then builds the panel, waits for its opening request to settle and calls its slots
 * directly. Checks read the untranslated *_source texts, the signals and the account file.
 */
#include "prefs/account.h"
#include "sign_out_check.h"
#include "tst_online_site.h"

#include "look/i18n.h"
#include "net/ove_api.h"
#include "screens/app_context.h"
#include "screens/profile_panel.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

/// The profile panel against the real community site.
class TestProfilePanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signed_out_shows_the_sites_refusal();
    void info_line_and_email_status();
    void checkin_counts_and_disables_the_button();
    void email_change_data();
    void email_change();
    void logout_sends_logged_out_then_closed();
    void sign_out_holds_with_the_panel_closed_at_once();

private:
    /// A fresh account on the site, stored as the signed-in one.
    QString sign_up();
    // True once the status line shows no progress text and the panel is not busy, false after 15
    // seconds.
    static bool wait_status_settled(ProfilePanel &panel);

    OnlineSite _site;
    // Declared before the context, so that on destruction too the context goes before the folder
    // it works in.
    std::unique_ptr<TempDataDir> _data;
    std::unique_ptr<AppContext> _context;
    // Not reset between tests: the site outlives them, so each sign-up needs a name it has not
    // seen.
    int _accounts = 0;
};

void TestProfilePanel::initTestCase()
{
    // A skip here skips the whole run, so no test meets a site that was not started.
    if (!ONLINE_SITE_BUILT)
        QSKIP("nimbrel-site is not part of this build");
    QVERIFY2(_site.start(), qPrintable(_site.error));
}

void TestProfilePanel::init()
{
    _data = std::make_unique<TempDataDir>();
    _context = std::make_unique<AppContext>(_data->folder(), SiteAddress(_site.url()));
}

void TestProfilePanel::cleanup()
{
    // The context was built on this folder, so it has to be gone before the folder is.
    _context.reset();
    _data.reset();
}

QString TestProfilePanel::sign_up()
{
    const QString name = u"profile_%1"_s.arg(++_accounts);
    QVariantMap reply;
    bool done = false;
    _context->api().register_account(name, u"secret-123"_s, QString(), nullptr, [&](const QVariantMap &r) {
        reply = r;
        done = true;
    });
    // An empty name stands for both a timeout and a refusal. QVERIFY cannot be used here, since it
    // returns without a value, so callers check the result themselves.
    if (!QTest::qWaitFor([&] { return done; }, 15000) || !reply.value(u"ok"_s).toBool())
        return {};
    // Storing the token is what signs the context in; a panel built before this would open as
    // signed out.
    _context->account().save(reply.value(u"token"_s).toString(), name);
    return name;
}

bool TestProfilePanel::wait_status_settled(ProfilePanel &panel)
{
    return QTest::qWaitFor(
        [&] {
            const QString s = panel.status_source();
            // Progress texts come in two shapes: "正在获取账号信息…" is caught by its start, "签到中…" by its
            // end.
            return !s.startsWith(u"正在"_s) && !s.endsWith(u"中…"_s) && !panel.busy();
        },
        15000);
}

void TestProfilePanel::signed_out_shows_the_sites_refusal()
{
    ProfilePanel panel(*_context);
    QCOMPARE(panel.info_source(), u"账号：未登录"_s);
    // The constructor has already begun the request; its answer needs the event loop, so the
    // progress text is certain to be seen here.
    QCOMPARE(panel.status_source(), u"正在获取账号信息…"_s);
    QVERIFY(wait_status_settled(panel));
    // `me` went out without a bearer, so the site refuses it.
    QCOMPARE(panel.status_source(), u"请先登录"_s);
    QCOMPARE(panel.info_source(), u"账号：未登录"_s);
    QVERIFY(panel.checkin_enabled());
}

void TestProfilePanel::info_line_and_email_status()
{
    const QString name = sign_up();
    QVERIFY(!name.isEmpty());
    ProfilePanel panel(*_context);
    QCOMPARE(panel.info_source(), u"账号："_s + name);
    QVERIFY(wait_status_settled(panel));
    // Ideographic spaces between the parts.
    QVERIFY2(panel.info_source().startsWith(u"账号：%1　积分：100　连签：0 天　累计：0 天"_s.arg(name)),
             qPrintable(panel.info_source()));
    QCOMPARE(panel.status_source(), u"邮箱：未设置"_s);
    QVERIFY(panel.checkin_enabled());
    QCOMPARE(panel.checkin_text(), u"签到"_s);
    // Switched after the answer came: info() and status() translate the texts the panel already
    // holds, with no further wait.
    I18n::set_lang(u"en"_s);
    // Each item holds together (no-break spaces); lines break between items.
    QVERIFY(panel.info().startsWith(u"Account:\u00a0%1　Points:\u00a0100"_s.arg(name)));
    QCOMPARE(panel.status(), u"Email: not set"_s);
}

void TestProfilePanel::checkin_counts_and_disables_the_button()
{
    QVERIFY(!sign_up().isEmpty());
    ProfilePanel panel(*_context);
    QVERIFY(wait_status_settled(panel));
    panel._on_checkin();
    QCOMPARE(panel.status_source(), u"签到中…"_s);
    QVERIFY(panel.busy());
    // A second press while the first runs is ignored.
    panel._on_checkin();
    // Busy ends with the check-in itself; the new counts arrive later and are waited for
    // separately below.
    QVERIFY(QTest::qWaitFor([&] { return !panel.busy(); }, 15000));
    QVERIFY(!panel.checkin_enabled());
    QCOMPARE(panel.checkin_text(), u"今日已签到"_s);
    QVERIFY(wait_status_settled(panel));
    QVERIFY(!panel.status_source().isEmpty());
    // The refresh after it shows the new counts; the outcome stays in view.
    const QString outcome = panel.status_source();
    QVERIFY(QTest::qWaitFor([&] { return panel.info_source().contains(u"连签：1 天　累计：1 天"_s); }, 15000));
    QCOMPARE(panel.status_source(), outcome);
    // The ideographic space closes the number: without it, a total such as 1005 would match as
    // well.
    QVERIFY(!panel.info_source().contains(u"积分：100　"_s));
    QVERIFY(!panel.checkin_enabled());

    // A second check-in the same day: the site says no, the button stays off.
    ProfilePanel again(*_context);
    QVERIFY(wait_status_settled(again));
    // This panel never ran a check-in, so it can only know of today's from the site's answer.
    QVERIFY(!again.checkin_enabled());
    again._on_checkin();
    QVERIFY(QTest::qWaitFor([&] { return !again.busy(); }, 15000));
    QCOMPARE(again.status_source(), u"今天已经签到过了"_s);
    QVERIFY(!again.checkin_enabled());
}

void TestProfilePanel::email_change_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QString>("status");
    // Two spaces count as no address, because the address is trimmed before the check.
    QTest::newRow("empty address") << u"  "_s << u"secret-123"_s << u"邮箱和当前密码都要填"_s << false << QString();
    QTest::newRow("empty password") << u"a@b.cn"_s << QString() << u"邮箱和当前密码都要填"_s << false << QString();
    QTest::newRow("wrong password") << u"a@b.cn"_s << u"wrong-one"_s << u"当前密码不对"_s << false << QString();
    // The password is sent as typed: with a space it is another password.
    QTest::newRow("password with space") << u"a@b.cn"_s << u" secret-123"_s << u"当前密码不对"_s << false
                                         << QString();
    QTest::newRow("trimmed address") << u"  ann@example.org "_s << u"secret-123"_s << QString() << true
                                     << u"邮箱已更新"_s;
}

void TestProfilePanel::email_change()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, note);
    QFETCH(bool, cleared);
    QFETCH(QString, status);
    QVERIFY(!sign_up().isEmpty());
    ProfilePanel panel(*_context);
    QVERIFY(wait_status_settled(panel));
    QSignalSpy inputs(&panel, &ProfilePanel::email_inputs_cleared);
    panel._on_save_email(email, password);
    // Rows refused for an empty field meet this at once; the others first pass through "保存中…".
    QVERIFY(QTest::qWaitFor([&] { return !panel.busy() && panel.note_source() != u"保存中…"_s; }, 15000));
    QCOMPARE(panel.note_source(), note);
    QCOMPARE(inputs.count(), cleared ? 1 : 0);
    // An empty status column means the row expects a refusal, so there is no new address to look
    // up.
    if (!status.isEmpty()) {
        // The outcome stays in the status line; a new panel shows the address.
        QVERIFY(wait_status_settled(panel));
        QCOMPARE(panel.status_source(), status);
        ProfilePanel again(*_context);
        QVERIFY(wait_status_settled(again));
        QCOMPARE(again.status_source(), u"邮箱：ann@example.org"_s);
    }
}

void TestProfilePanel::logout_sends_logged_out_then_closed()
{
    QVERIFY(!sign_up().isEmpty());
    ProfilePanel panel(*_context);
    QVERIFY(wait_status_settled(panel));
    QStringList order;
    connect(&panel, &ProfilePanel::logged_out, this, [&] { order.append(u"logged_out"_s); });
    connect(&panel, &ProfilePanel::closed, this, [&] { order.append(u"closed"_s); });
    panel._on_logout();
    // Waits for the number of signals only, so that a wrong order fails in the comparison with
    // both lists printed.
    QVERIFY(QTest::qWaitFor([&] { return order.size() == 2; }, 15000));
    QCOMPARE(order, (QStringList{u"logged_out"_s, u"closed"_s}));
    QVERIFY(!_context->account().signed_in());
    // A second Account reads the file again, which shows that the sign-out reached the disk and
    // not just memory.
    Account saved(_data->folder());
    saved.load();
    QVERIFY(!saved.signed_in());
    QVERIFY(!panel.visible());
}

void TestProfilePanel::sign_out_holds_with_the_panel_closed_at_once()
{
    QVERIFY(!sign_up().isEmpty());
    const QString token = _context->account().token();
    // The token has to be in the file first, or its absence later would prove nothing.
    QVERIFY(account_file_bytes(_data->folder()).contains(token.toUtf8()));
    auto *panel = new ProfilePanel(*_context);
    panel->_on_logout();
    // Closed before the site could answer anything.
    delete panel;
    // Checked without running the event loop: signing out on this machine must not wait for the
    // site.
    QVERIFY(!_context->account().signed_in());
    QVERIFY(!account_file_bytes(_data->folder()).contains(token.toUtf8()));
    // The revoke went out all the same.
    QTRY_VERIFY_WITH_TIMEOUT(!site_takes_token(_site.url(), token), 15000);
    Account stored(_data->folder());
    stored.load();
    QVERIFY(!stored.signed_in());
}

QTEST_GUILESS_MAIN(TestProfilePanel)
#include "tst_profile_panel.moc"
