/*
 * Starts one community site for the whole suite, then for each test launches the program against
 * it, works the controls by accessible role and name, and checks the outcome in the accessibility
 * tree, in the panels' own getters and, for levels, on disk. Most tests follow one path:
 * start_app, then an account made through the form or by sign_up_quietly, then the level list,
 * then the online panel. The site keeps its accounts, uploads, likes and runs from one test to the
 * next, so account names come from a running counter and searches use words that pick out a single
 * level. Network replies arrive through the event loop, so checks that depend on them poll with a
 * time limit instead of reading once.
 */
#include "../tst_online_site.h"

#include "a11y_support.h"
#include "app_suite.h"
#include "format/cell_code.h"
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/upload_rules.h"
#include "screens/app_context.h"
#include "gui_support.h"
#include "i18n/translation_walk.h"
#include "look/i18n.h"
#include "media/music_player.h"
#include "net/ove_api.h"
#include "format/app_version.h"
#include "screens/glass_menu.h"
#include "screens/main.h"
#include "screens/online_panel.h"
#include "screens/phrase.h"
#include "screens/profile_panel.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QQmlApplicationEngine>
#include <QTcpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

/// The online library, the upload dialog, the profile panel and the
/// announcements in the real interface against the real community site,
/// driven through the accessibility tree as a screen reader would.
class TestOnline : public AppSuite
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void register_search_unlock_download_import();
    void keyboard_stays_inside_the_online_panel();
    void a_level_address_opens_its_card();
    void publish_a_level_and_find_it_in_the_library();
    void check_in_on_the_profile();
    void announcements_from_the_site();
    void strangers_markup_shows_as_typed();
    void panels_in_every_language_data();
    void panels_in_every_language();

private:
    void start_app();
    /// A fresh account made on the site and stored as the signed-in one.
    QString sign_up_quietly();
    /// Presses the shown control of `role` named `name`.
    void press(QAccessible::Role role, const QString &name);
    void enter_level_list();
    void open_online_panel();
    void type_into(const QString &object_name, const QString &text, QQuickItem *under = nullptr);
    void shot(const QString &name);
    OnlinePanel *panel() const;

    // One site serves all test functions and data rows, so what a test uploads or likes is still
    // there for the tests after it.
    OnlineSite _site;
    // Raised before each use and never reset. Qt Test runs all functions on one object, so no name
    // is registered twice on the shared site.
    int _accounts = 0;
};

void TestOnline::initTestCase()
{
    // A skip in initTestCase skips all test functions, so a build without the site reports skips
    // and not failures.
    if (!ONLINE_SITE_BUILT)
        QSKIP("nimbrel-site is not part of this build");
    a11y_activate();
    begin_suite();
    // If the site does not start, Qt Test runs none of the test functions, and the site's own
    // error text is the one thing reported.
    QVERIFY2(_site.start(), qPrintable(_site.error));
}

// Qt Test calls this before each test function and each data row, so the three language rows also
// begin with a call of their own.
void TestOnline::init()
{
    new_data();
}

// Runs after each function and row, failed ones included. A test that stops at a failed check
// therefore still gets its ending here and needs none in its own body.
void TestOnline::cleanup()
{
    end_function();
}

// Each test calls this itself, as the first step that needs the program. _ui, which the other
// helpers read, is used only after it.
void TestOnline::start_app()
{
    STEP(launch(SiteAddress(_site.url())));
}

// Registers over the program's own API object and stores the returned token, so a panel opened
// later starts signed in. The first name is gui_user_1 if no other test has raised the counter.
// Returns an empty string on a timeout or a refusal, which callers must check. Needs start_app
// first.
QString TestOnline::sign_up_quietly()
{
    const QString name = u"gui_user_%1"_s.arg(++_accounts);
    QVariantMap reply;
    bool done = false;
    _ui->context->api().register_account(name, u"secret-123"_s, QString(), nullptr, [&](const QVariantMap &r) {
        reply = r;
        done = true;
    });
    // The reply is read only once the callback has run: on a timeout the left side is already true
    // and the function gives up without looking at it.
    if (!QTest::qWaitFor([&] { return done; }, 15000) || !reply.value(u"ok"_s).toBool())
        return {};
    // Signed in as the panels would be: the running program's own account.
    _ui->context->account().save(reply.value(u"token"_s).toString(), name);
    return name;
}

// Waits up to 15 seconds for the control, so it can be called straight after a step whose result
// comes from the site. The name must be in the language shown, which is why callers that switch
// language pass it through I18n::t. A missing control, a disabled one and one without a press
// action each fail with their own message.
void TestOnline::press(QAccessible::Role role, const QString &name)
{
    // A failed check below returns from this helper only and marks the test as failed; it does not
    // by itself leave the calling test.
    QAccessibleInterface *node = a11y_wait_for(w(), role, name, 15000);
    QVERIFY2(node, a11y_missing_message(w(), role, name).constData());
    QVERIFY2(a11y_item(node) && a11y_item(node)->isEnabled(), qPrintable(name + u" is disabled"_s));
    QVERIFY2(a11y_press(node), qPrintable(name + u" has no press action"_s));
}

void TestOnline::enter_level_list()
{
    press(QAccessible::Button, I18n::t(u"开始游戏"_s));
    QTRY_VERIFY(_ui->main->proj_list()->visible());
}

OnlinePanel *TestOnline::panel() const
{
    // The cast gives null when the list has no online panel, so tests use !panel() to see that it
    // has closed. It is asked for afresh on each call, because a pointer kept from earlier would
    // not show that.
    return qobject_cast<OnlinePanel *>(_ui->main->proj_list()->online_panel());
}

// Callers enter the level list first, since the panel belongs to it. The panel object and its item
// in the window are waited for one after the other, so that typing can begin as soon as this
// returns.
void TestOnline::open_online_panel()
{
    press(QAccessible::Button, I18n::t(u"账号设置"_s));
    QTRY_VERIFY(panel());
    QVERIFY(wait_for_item(w(), u"OnlinePanel"_s));
}

void TestOnline::type_into(const QString &object_name, const QString &text, QQuickItem *under)
{
    QQuickItem *field = wait_for_item(w(), object_name, under);
    QVERIFY2(field, missing_item_message(object_name, under).constData());
    // Emptied first, so a second entry replaces the first: without this, the price 5 typed in the
    // publishing test would join the 12.5 already there.
    field->setProperty("text", QString());
    field->forceActiveFocus(Qt::TabFocusReason);
    // Key events go to the item with the focus, so typing must wait until the field really has it.
    QTRY_VERIFY(field->hasActiveFocus());
    type_text(w(), text);
    // A field that cuts or changes its input fails here. The test of the search length limit
    // therefore types its 70 characters itself and does not call this helper.
    QCOMPARE(field->property("text").toString(), text);
}

// Writes a picture only when the environment variable names a folder. Otherwise it returns at once
// without the pause, so no test may lean on this call for time to settle.
void TestOnline::shot(const QString &name)
{
    const QString dir = qEnvironmentVariable("NIMBREL_ONLINE_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Two frames, so animations that start on showing have moved.
    QTest::qWait(450);
    QVERIFY(w()->grabWindow().save(dir + u'/' + name + u".png"_s));
}

// Takes a new account from registration to an imported level, with the balance as the thread: 100
// points at sign-up, still 100 after a cancelled unlock, 70 after a level bought for 30.
void TestOnline::register_search_unlock_download_import()
{
    STEP(start_app());
    STEP(enter_level_list());
    press(QAccessible::Button, I18n::t(u"在线关卡"_s));
    QTRY_VERIFY(panel());
    OnlinePanel *online = panel();
    QVERIFY(a11y_wait_for(w(), QAccessible::Dialog, u"在线关卡库"_s));
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, u"未登录"_s));

    const QString name = u"gui_new_%1"_s.arg(++_accounts);
    STEP(type_into(u"AccountInput"_s, name));
    STEP(type_into(u"PasswordInput"_s, u"secret-123"_s));
    press(QAccessible::Button, u"注册"_s);
    // The list of the seeded levels replaces the sign-in box.
    QVERIFY(a11y_wait_for(w(), QAccessible::ListItem, u"悬崖小径"_s, 15000));
    // The box leaves only after the registration has been answered, so this is waited for and not
    // read once.
    QTRY_VERIFY(!find_item(w(), u"SignInBox"_s));
    QCOMPARE(item_text(find_item(w(), u"AccountName"_s)), name);
    QCOMPARE(item_text(find_item(w(), u"PasswordInput"_s)), QString());
    // A new account's points show in the header.
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, u"100 积分"_s, 15000));

    // The search field stops at the longest search the site takes.
    QQuickItem *search = wait_for_item(w(), u"SearchInput"_s);
    QVERIFY(search);
    search->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(search->hasActiveFocus());
    type_text(w(), QString(70, u'k'));
    QCOMPARE(item_text(search), QString(OnlinePanel::MAX_QUERY_CHARS, u'k'));
    QTest::keyClick(w(), Qt::Key_Return);
    // Written as the number 64 and not as MAX_QUERY_CHARS, so a changed constant fails here: 70
    // characters typed, 64 kept in the field, the same 64 in the query.
    QTRY_COMPARE(online->query(), QString(64, u'k'));
    // No title matches, so the count is zero. Waiting for it also means this search has ended
    // before the next one begins.
    QTRY_COMPARE_WITH_TIMEOUT(online->status_source(), u"共 0 个关卡"_s, 15000);

    STEP(type_into(u"SearchInput"_s, u"悬崖"_s));
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_COMPARE(online->status_source(), u"共 1 个关卡"_s);
    QAccessibleInterface *unlock = a11y_wait_for(w(), QAccessible::Button, u"解锁 30 积分"_s);
    QVERIFY2(unlock, qPrintable(a11y_dump(a11y_root(w()), true)));
    QVERIFY(a11y_press(unlock));
    // The question names the price and the balance before anything is spent.
    QVERIFY(a11y_wait_for(w(), QAccessible::Dialog, u"确认解锁"_s, 15000));
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, u"解锁《悬崖小径》要花 30 积分，你现在有 100 积分。"_s));
    STEP(shot(u"unlock-question"_s));
    // Cancelled: nothing bought, the balance as it was, the card unchanged.
    press(QAccessible::Button, u"取消"_s);
    QTRY_VERIFY(!online->unlock_visible());
    QTRY_COMPARE(online->status_source(), u"没有解锁，积分没动"_s);
    // The balance is asked for again, so a charge made on the site in spite of the cancel would
    // show, and not just the figure the panel already held.
    online->refresh_balance();
    // Leaves the refresh time to get under way and be answered. Comparing at once could pass on
    // the old balance.
    QTest::qWait(500);
    QTRY_VERIFY(!online->busy());
    QCOMPARE(online->points(), 100);
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, u"100 积分"_s));
    // The search left a single card, so the first card is the level whose unlocking was cancelled.
    QVERIFY(!online->level_cards().first()->owned());
    QVERIFY(!_ui->context->downloads().contains(online->level_cards().first()->level_id()));
    unlock = a11y_wait_for(w(), QAccessible::Button, u"解锁 30 积分"_s);
    QVERIFY(unlock);
    QVERIFY(a11y_press(unlock));
    QVERIFY(a11y_wait_for(w(), QAccessible::Dialog, u"确认解锁"_s, 15000));
    press(QAccessible::Button, u"解锁"_s);
    // One press buys, downloads and imports the level, so the limit is longer than for a single
    // request. Only the start of the status is compared.
    QTRY_VERIFY_WITH_TIMEOUT(online->status_source().startsWith(u"已导入："_s), 20000);
    QVERIFY(_ui->context->downloads().contains(online->level_cards().first()->level_id()));
    // The purchase took its price off the balance shown.
    QCOMPARE(online->points(), 70);
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, u"70 积分"_s));

    press(QAccessible::Button, u"关闭"_s);
    QTRY_VERIFY(!panel());
    ProjList *list = _ui->main->proj_list();
    // The test picks no tab itself: after the import the list must already stand on the downloaded
    // levels.
    QCOMPARE(list->current_tab(), u"down"_s);
    // The imported level's card shows under "下载的关卡".
    QAccessibleInterface *grid = a11y_wait_for(w(), QAccessible::List, u"下载的关卡"_s);
    QVERIFY(grid);
    QTRY_COMPARE(list->visible_cards().size(), 1);
    auto *card = qobject_cast<Project *>(list->visible_cards().first());
    QVERIFY(card);
    QCOMPARE(card->origin(), u"down"_s);
    QVERIFY(a11y_wait_for(w(), QAccessible::Grouping, card->level_name()));
    // The card must have a real package behind it: data.zip in the level's folder is the file that
    // holds the level's content.
    QVERIFY(QFileInfo::exists(card->path() + u"/data.zip"_s));
}

void TestOnline::a_level_address_opens_its_card()
{
    STEP(start_app());
    QVERIFY(!sign_up_quietly().isEmpty());
    QVariantMap found;
    bool done = false;
    // The site gives out the ids, so the test looks the level up by a word of its title and does
    // not write an id down.
    _ui->context->api().list_levels(1, u"悬崖"_s, u"new"_s, nullptr, [&](const QVariantMap &r) {
        found = r;
        done = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return done; }, 15000));
    const QVariantList levels = found.value(u"levels"_s).toList();
    QCOMPARE(levels.size(), 1);
    const qint64 id = levels.first().toMap().value(u"id"_s).toLongLong();
    const QString title = levels.first().toMap().value(u"title"_s).toString();
    QVERIFY(id > 0);

    // From the start menu, as a browser hands the address over.
    _ui->main->open_level_link(id);
    QVERIFY(a11y_wait_for(w(), QAccessible::Dialog, I18n::t(u"在线关卡库"_s)));
    QVERIFY(a11y_wait_for(w(), QAccessible::ListItem, title, 15000));
    // Exactly one card: the library shows the linked level alone and not a page of levels with it
    // among them.
    QTRY_COMPARE(panel()->level_cards().size(), 1);
    STEP(shot(u"online-linked-card"_s));
    press(QAccessible::Button, I18n::t(u"关闭"_s));
    QTRY_VERIFY(!panel());
    // Closing the panel leaves the level list on screen, although the link was opened from the
    // start menu.
    QVERIFY(_ui->main->proj_list()->visible());
}

void TestOnline::keyboard_stays_inside_the_online_panel()
{
    STEP(start_app());
    STEP(enter_level_list());
    STEP(open_online_panel());
    // Opening puts the focus on the close button.
    QTRY_COMPARE(a11y_name(a11y_focused(w())), u"关闭"_s);
    // By object name: Qt 6.4 publishes no accessible name for a masked field.
    const auto tab_order = [this](int count, bool backwards) {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(w(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            names.append(w()->activeFocusItem() ? w()->activeFocusItem()->objectName() : QString());
        }
        return names;
    };
    // The signed-out order; the two inputs belong to the sign-in box, which goes away once an
    // account is in. Starting from Close, the first Tab reaches SearchInput and the eleventh comes
    // back to Close, which shows that the focus goes round inside the panel.
    const QStringList round{u"SearchInput"_s, u"Search"_s, u"Refresh"_s, u"Hot"_s, u"AccountInput"_s,
                            u"PasswordInput"_s, u"Login"_s, u"Register"_s, u"PrevPage"_s, u"NextPage"_s,
                            u"Close"_s};
    QCOMPARE(tab_order(int(round.size()), false), round);
    // Starts where the full round ended, on Close, so two steps back give NextPage and then
    // PrevPage.
    QCOMPARE(tab_order(2, true), (QStringList{u"NextPage"_s, u"PrevPage"_s}));
    // Enter in the password input signs in; empty inputs are refused.
    QQuickItem *password = find_item(w(), u"PasswordInput"_s);
    QVERIFY(password);
    password->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_COMPARE(panel()->status_source(), u"账号和密码都要填喵"_s);
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, u"账号和密码都要填喵"_s));
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!panel());
}

void TestOnline::publish_a_level_and_find_it_in_the_library()
{
    STEP(start_app());
    QVERIFY(!sign_up_quietly().isEmpty());
    STEP(enter_level_list());
    ProjList *list = _ui->main->proj_list();
    // Makes the level directly, without going through the naming controls, as only the publishing
    // is under test here.
    list->_create_project(u"云上赛道"_s);
    QTRY_COMPARE(list->visible_cards().size(), 1);
    auto *card = qobject_cast<Project *>(list->visible_cards().first());
    QVERIFY(card);
    // A new level is all empty space, which is not published: a lane of
    // tiles the ball can roll to the end of.
    LevelMap map = LevelMap::filled(40);
    // Column 3 is set in every row, so the lane has no gap from the first row to the last.
    // set_cell reports failure through its result, hence the check on each call.
    for (int r = 0; r < map.size(); ++r)
        QVERIFY(map.set_cell(r, 3, CellCode(10000, CellCode::EMPTY_OBSTACLE)));
    // Written into the level's package on disk before the upload dialog opens, keeping the card's
    // settings and replacing the map.
    QVERIFY(LevelPackage::rewrite(card->path(), card->level().settings, map, {}).ok());
    card->open_menu();
    press(QAccessible::Button, u"上线到网站"_s);
    QTRY_VERIFY(list->upload_dialog());
    QAccessibleInterface *form = a11y_wait_for(w(), QAccessible::Dialog, u"上线到网站"_s);
    QVERIFY(form);
    QCOMPARE(item_text(find_item(w(), u"TitleInput"_s)), u"云上赛道"_s);
    // Not a whole number, so the upload has to be refused and the form kept for correction.
    STEP(type_into(u"PriceInput"_s, u"12.5"_s));
    press(QAccessible::Button, u"上传"_s);
    // Refused: the form stays, the message box says why.
    QTRY_VERIFY(_ui->main->message_box()->visible());
    QCOMPARE(_ui->main->message_box()->title(), u"价格不对"_s);
    QCOMPARE(_ui->main->message_box()->text(), u"价格必须是整数（0 表示免费）。"_s);
    press(QAccessible::Button, u"知道了"_s);
    QVERIFY(list->upload_dialog());
    STEP(type_into(u"PriceInput"_s, u"5"_s));
    STEP(type_into(u"TagInput"_s, u"1.0"_s));
    press(QAccessible::Button, u"上传"_s);
    // Both conditions are needed to tell success from refusal: a refused upload also shows the
    // message box but leaves the form open, while a successful one closes it. The long limit
    // covers the dialog's check of the level as well as the upload.
    QTRY_VERIFY_WITH_TIMEOUT(_ui->main->message_box()->visible() && !list->upload_dialog(), 30000);
    QCOMPARE(_ui->main->message_box()->title(), u"上传成功"_s);
    QVERIFY(_ui->main->message_box()->text().startsWith(u"《云上赛道》已上线！"_s));
    press(QAccessible::Button, u"知道了"_s);

    STEP(open_online_panel());
    // Lets the first, unfiltered listing arrive before the search, so that the two do not overlap.
    QVERIFY(a11y_wait_for(w(), QAccessible::ListItem, u"悬崖小径"_s, 15000));
    STEP(type_into(u"SearchInput"_s, u"云上"_s));
    press(QAccessible::Button, u"搜索"_s);
    QTRY_COMPARE_WITH_TIMEOUT(panel()->status_source(), u"共 1 个关卡"_s, 15000);
    QAccessibleInterface *found = a11y_wait_for(w(), QAccessible::ListItem, u"云上赛道"_s, 15000);
    QVERIFY2(found, qPrintable(a11y_dump(a11y_root(w()), true)));
    QVERIFY(panel()->level_cards().size() == 1);
    QVERIFY(panel()->level_cards().first()->facts().contains(u"1.0"_s));
    // The level costs 5 points, yet its own author is offered a plain download and no unlock.
    QCOMPARE(panel()->level_cards().first()->action_text(), u"下载"_s);
    // The owner's card carries "合集", right of the action button.
    QAccessibleInterface *action = a11y_find(found, QAccessible::Button, u"下载"_s);
    QAccessibleInterface *collect = a11y_find(found, QAccessible::Button, u"合集"_s);
    QVERIFY(action && collect);
    // QRect::right() is left + width - 1: an action button at 100 and 80 wide ends at 179, so 合集
    // has to start at 179 or further right.
    QVERIFY2(collect->rect().left() >= action->rect().right(),
             qPrintable(u"合集 at %1, 下载 ends at %2"_s.arg(collect->rect().left()).arg(action->rect().right())));
    // Uploaded with the solution the dialog's check found, replayed by the
    // site: the card says it is verified, in the language shown.
    QVERIFY(panel()->level_cards().first()->verified());
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, u"已验证"_s));
    // The language changes while the panel is open and nothing is loaded again, so the badge on
    // the card already shown must change its text in place.
    for (const QString &lang : {u"zh"_s, u"zh_hant"_s, u"en"_s}) {
        TranslationWalk::change_language(lang, _ui->main);
        QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, I18n::t(u"已验证"_s)));
        shot(u"verified_"_s + lang);
    }
    // Spelled out, because the loop above compares with I18n::t and would agree with whatever text
    // that returned. The last language of the loop is en, so the badge must read this word now.
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, u"Verified"_s));
    // Back to zh, as tests here name many controls by their Chinese text.
    TranslationWalk::change_language(u"zh"_s, _ui->main);
}

void TestOnline::check_in_on_the_profile()
{
    STEP(start_app());
    const QString name = sign_up_quietly();
    QVERIFY(!name.isEmpty());
    press(QAccessible::Button, u"个人中心"_s);
    QTRY_VERIFY(_ui->main->profile());
    QVERIFY(a11y_wait_for(w(), QAccessible::Dialog, u"个人中心"_s));
    // The line for an untouched account: 100 points, no days in a row and none in total. Waiting
    // for it also shows that the profile has been loaded before the check-in.
    const QString info = u"账号：%1　积分：100　连签：0 天　累计：0 天"_s.arg(name);
    QVERIFY2(a11y_wait_for(w(), QAccessible::StaticText, info, 15000), qPrintable(a11y_dump(a11y_root(w()), true)));
    // The check-in button has the focus when the panel opens.
    QAccessibleInterface *focused = a11y_focused(w());
    QVERIFY(focused);
    QCOMPARE(a11y_name(focused), u"签到"_s);
    press(QAccessible::Button, u"签到"_s);
    // The check-in button itself takes this new name, so it is looked up again by it.
    QAccessibleInterface *done = a11y_wait_for(w(), QAccessible::Button, u"今日已签到"_s, 15000);
    QVERIFY(done);
    // Qt 6.4 publishes no disabled state for Quick items: read the item.
    QTRY_VERIFY(a11y_item(done) && !a11y_item(done)->isEnabled());
    auto *profile = qobject_cast<ProfilePanel *>(_ui->main->profile());
    QVERIFY(profile);
    QTRY_VERIFY_WITH_TIMEOUT(profile->info_source().contains(u"连签：1 天　累计：1 天"_s), 15000);
    // The site's word on the check-in stays in view.
    QTRY_VERIFY(!profile->status_source().isEmpty() && profile->status_source() != u"签到中…"_s);
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!_ui->main->profile());
    // The library opened next counts the points the check-in gave.
    STEP(enter_level_list());
    press(QAccessible::Button, I18n::t(u"在线关卡"_s));
    QTRY_VERIFY(panel());
    // 100 points from signing up and 10 from the check-in.
    QVERIFY2(a11y_wait_for(w(), QAccessible::StaticText, u"110 积分"_s, 15000),
             qPrintable(a11y_dump(a11y_root(w()), true)));
}

// Runs without an account: the notices are open to someone who has not signed in.
void TestOnline::announcements_from_the_site()
{
    STEP(start_app());
    press(QAccessible::Button, u"更新公告"_s);
    GlassMenu *menu = _ui->main->glass_menu();
    QVERIFY(menu);
    // The seeded welcome notice, pinned.
    QAccessibleInterface *welcome = a11y_wait_for(w(), QAccessible::ListItem, u"欢迎来到 Nimbrel 关卡社区"_s, 15000);
    QVERIFY2(welcome, qPrintable(a11y_dump(a11y_root(w()), true)));
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, u"置顶"_s));
    NoticeBoard *board = menu->notice_board();
    QTRY_VERIFY(!board->busy());
    // The start and the end of the line are compared, and what stands between them, after 来自, is
    // left open.
    QVERIFY(board->status_source().startsWith(u"共 1 条公告 · 来自 "_s));
    QVERIFY(board->status_source().endsWith(u" · 当前版本 "_s + AppVersion::TEXT));
    press(QAccessible::Button, u"刷新"_s);
    QTRY_VERIFY(!board->busy());
    // A second load must replace the notices and not add to them: still one, not two.
    QCOMPARE(board->notices().size(), 1);
    press(QAccessible::Button, u"关闭"_s);
    QTRY_VERIFY(!menu->notices_visible());
}

void TestOnline::strangers_markup_shows_as_typed()
{
    // Anything that would fetch the picture of a title read as markup
    // knocks here.
    QTcpServer catcher;
    // Listens before the title is built, because port 0 lets the system choose a free port and the
    // title has to carry the chosen one.
    QVERIFY(catcher.listen(QHostAddress::LocalHost, 0));
    int knocks = 0;
    connect(&catcher, &QTcpServer::newConnection, &catcher, [&] {
        while (QTcpSocket *s = catcher.nextPendingConnection()) {
            ++knocks;
            s->close();
        }
    });
    // Holds a picture to fetch and a colour to apply, so reading it as markup would give itself
    // away by a connection, by the look or by the width.
    const QString title = u"<img src=\"http://127.0.0.1:%1/t.png\"><font color=red>探针</font>"_s.arg(catcher.serverPort());

    STEP(start_app());
    QVERIFY(!sign_up_quietly().isEmpty());
    STEP(enter_level_list());
    ProjList *list = _ui->main->proj_list();
    list->_create_project(u"探针底稿"_s);
    QTRY_COMPARE(list->visible_cards().size(), 1);
    auto *level = qobject_cast<Project *>(list->visible_cards().first());
    QVERIFY(level);
    LevelMap map = LevelMap::filled(40);
    // One filled cell is enough to keep the level from being all empty space, which is not
    // published.
    QVERIFY(map.set_cell(0, 3, CellCode(1, CellCode::EMPTY_OBSTACLE)));
    QVERIFY(LevelPackage::rewrite(level->path(), level->level().settings, map, {}).ok());
    QFile zip(level->path() + u"/data.zip"_s);
    QVERIFY(zip.open(QIODevice::ReadOnly));
    QVariantMap uploaded;
    bool done = false;
    // Uploaded over the API and not through the dialog, so the title reaches the site exactly as
    // built here. The local level's name, 探针底稿, is not the title sent.
    _ui->context->api().upload_level(zip.readAll(), u"probe.zip"_s, {{UploadRules::FIELD_TITLE, title}, {UploadRules::FIELD_PRICE, 0}},
                         QString(), nullptr, [&](const QVariantMap &r) {
                             uploaded = r;
                             done = true;
                         });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QVERIFY2(uploaded.value(u"ok"_s).toBool(), qPrintable(uploaded.value(u"text"_s).toString()));

    STEP(open_online_panel());
    STEP(type_into(u"SearchInput"_s, u"探针"_s));
    press(QAccessible::Button, u"搜索"_s);
    // The accessible name has to be the raw title too, tags included, as that is what a screen
    // reader reads out.
    QAccessibleInterface *card = a11y_wait_for(w(), QAccessible::ListItem, title, 15000);
    QVERIFY2(card, qPrintable(a11y_dump(a11y_root(w()), true)));
    QTRY_VERIFY(!panel()->busy());
    // Frames drawn and time for any fetch to start.
    QTest::qWait(1500);
    // The picture's address is on this machine, so a fetch would have connected well within the
    // pause.
    QCOMPARE(knocks, 0);

    // Shown as typed: the title takes the width of all its characters,
    // where markup would leave two of them and a picture frame.
    QQuickItem *shown = find_item(w(), u"LevelTitle"_s);
    QVERIFY(shown);
    QCOMPARE(item_text(shown), title);
    // Measured with the item's own font, so the comparison holds for whatever font is in use. The
    // 2 pixels allow for rounding in the layout.
    const qreal typed = QFontMetricsF(shown->property("font").value<QFont>()).horizontalAdvance(title);
    QVERIFY2(qAbs(shown->implicitWidth() - typed) < 2.0,
             qPrintable(u"%1 against %2"_s.arg(shown->implicitWidth()).arg(typed)));
    STEP(shot(u"markup-probe"_s));
}

// The expected words are written out per language and not taken from I18n::t, so a missing
// translation fails and cannot match itself.
void TestOnline::panels_in_every_language_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("sign_in");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("upload");
    // The site's own notice and example level, in the language asked for.
    QTest::addColumn<QString>("welcome");
    QTest::addColumn<QString>("example");
    QTest::newRow("zh") << u"zh"_s << u"在线关卡库"_s << u"登录"_s << u"个人中心"_s << u"上传"_s
                        << u"欢迎来到 Nimbrel 关卡社区"_s << u"悬崖小径"_s;
    QTest::newRow("zh_hant") << u"zh_hant"_s << u"線上關卡庫"_s << u"登入"_s << u"個人中心"_s << u"上傳"_s
                             << u"歡迎來到 Nimbrel 關卡社群"_s << u"懸崖小徑"_s;
    QTest::newRow("en") << u"en"_s << u"Online Levels"_s << u"Sign in"_s << u"Profile"_s << u"Upload"_s
                        << u"Welcome to the Nimbrel level community"_s << u"Cliff path"_s;
}

// One long walk per language: notices, library signed out and in, run report, likes, unlock
// question, collections, upload dialog, profile. Each stage closes what it opened, because the
// next one presses controls of the screen underneath. The getters ending in _source are compared
// with Chinese text in all rows, as they hold the text before translation; what is shown is
// checked through I18n::t or Phrase.
void TestOnline::panels_in_every_language()
{
    QFETCH(QString, lang);
    QFETCH(QString, library);
    QFETCH(QString, sign_in);
    QFETCH(QString, profile);
    QFETCH(QString, upload);
    QFETCH(QString, welcome);
    QFETCH(QString, example);
    STEP(start_app());
    TranslationWalk::change_language(lang, _ui->main);

    // Announcements over the glass menu.
    press(QAccessible::Button, I18n::t(u"更新公告"_s));
    QVERIFY(a11y_wait_for(w(), QAccessible::ListItem, welcome, 15000));
    QTRY_VERIFY(!_ui->main->glass_menu()->notice_board()->busy());
    // The pinned badge holds its word with room on both sides.
    QQuickItem *badge = wait_for_item(w(), u"PinnedBadge"_s);
    QVERIFY(badge && !badge->childItems().isEmpty());
    QQuickItem *badge_word = badge->childItems().first();
    // Six pixels for each side: a word 30 wide needs a badge of at least 42, so a longer
    // translation has to widen it.
    QTRY_VERIFY2(badge->width() >= badge_word->implicitWidth() + 12,
                 qPrintable(u"%1 for %2"_s.arg(badge->width()).arg(badge_word->implicitWidth())));
    STEP(shot(u"notices-"_s + lang));
    press(QAccessible::Button, I18n::t(u"关闭"_s));

    // The library, signed out, then signed in.
    STEP(enter_level_list());
    STEP(open_online_panel());
    QVERIFY(a11y_wait_for(w(), QAccessible::Dialog, library));
    QVERIFY(a11y_wait_for(w(), QAccessible::Button, sign_in));
    STEP(shot(u"online-signin-"_s + lang));
    const QString name = u"shots_%1_%2"_s.arg(lang).arg(++_accounts);
    STEP(type_into(u"AccountInput"_s, name));
    STEP(type_into(u"PasswordInput"_s, u"secret-123"_s));
    press(QAccessible::Button, I18n::t(u"注册"_s));
    QVERIFY(a11y_wait_for(w(), QAccessible::ListItem, example, 15000));
    QTRY_VERIFY(!panel()->busy());
    STEP(shot(u"online-list-"_s + lang));
    // The new account has bought nothing, so a card that offers 合集 is taken as a free one. The
    // loop does not stop at the first, so the last such card is used.
    OnlineLevelCard *free_one = nullptr;
    for (OnlineLevelCard *c : panel()->level_cards()) {
        if (c->show_collect())
            free_one = c;
    }
    QVERIFY(free_one);

    // Pictures, likes, plays and the clear rate. A run reported for the free
    // level (downloaded first, as the site asks) gives it a player who
    // cleared it; the like goes through the card's button.
    const qint64 free_id = free_one->level_id();
    // Turns an API request into a yes or no: start receives the callback to hand on, and the
    // result is true only if an answer comes within 15 seconds and says ok. The parameter done of
    // the lambdas passed in is that callback, not the flag in here.
    const auto call = [this](const std::function<OveCall *(std::function<void(const QVariantMap &)>)> &start) {
        QVariantMap reply;
        bool done = false;
        start([&](const QVariantMap &r) {
            reply = r;
            done = true;
        });
        return QTest::qWaitFor([&] { return done; }, 15000) && reply.value(u"ok"_s).toBool();
    };
    // Holds the downloaded file and is removed with it when the function ends; only the fact of
    // the download matters to the report that follows.
    QTemporaryDir scratch;
    QVERIFY(call([&](auto done) {
        return _ui->context->api().download_level(free_id, scratch.filePath(u"l.zip"_s), nullptr, done);
    }));
    QVERIFY(call([&](auto done) {
        return _ui->context->api().request(u"POST"_s, u"client.php?action=report"_s,
                                           QJsonDocument(QJsonObject{{u"id"_s, free_id}, {u"progress"_s, 100}}).toJson(),
                                           true, {}, nullptr, done);
    }));
    panel()->refresh();
    QTRY_VERIFY(!panel()->busy());
    OnlineLevelCard *played = nullptr;
    // The assignment sits inside the polled condition, so played keeps the card that was found
    // once the refreshed list contains it.
    QTRY_VERIFY((played = [&]() -> OnlineLevelCard * {
        for (OnlineLevelCard *c : panel()->level_cards()) {
            if (c->level_id() == free_id)
                return c;
        }
        return nullptr;
    }()));
    // The suite's site is shared by its rows: the one player here cleared it.
    QTRY_VERIFY2(played->stats().endsWith(Phrase(u"通关率 %s"_s, {u"100%"_s}).text()), qPrintable(played->stats()));
    QAccessibleInterface *like = a11y_wait_for(w(), QAccessible::Button, I18n::t(u"点赞"_s));
    QVERIFY(like);
    QVERIFY(a11y_press(like));
    // The button pressed is the first one named 点赞, which may sit on any card. A new account has
    // liked nothing before, so the one card that reports a like is the one that was pressed.
    const auto liked_card = [&]() -> OnlineLevelCard * {
        for (OnlineLevelCard *c : panel()->level_cards()) {
            if (c->liked())
                return c;
        }
        return nullptr;
    };
    QTRY_VERIFY(liked_card());
    QVERIFY(liked_card()->likes() >= 1);
    QVERIFY(liked_card()->stats().startsWith(u"♥ %1  ·  "_s.arg(liked_card()->likes())));
    QAccessibleInterface *liked_button = a11y_wait_for(w(), QAccessible::Button, I18n::t(u"已点赞"_s));
    QVERIFY(liked_button);
    // The button must present itself as a toggle, so that a screen reader can tell a like already
    // given from one on offer.
    QVERIFY(liked_button->state().checkable);
    QVERIFY(liked_button->state().checked);
    // Pressed again, the like is taken back and the site's count shows.
    OnlineLevelCard *toggled = liked_card();
    const qint64 likes_with = toggled->likes();
    QVERIFY(a11y_press(liked_button));
    QTRY_VERIFY(!toggled->liked());
    QCOMPARE(toggled->likes(), likes_with - 1);
    QTRY_COMPARE(liked_button->text(QAccessible::Name), I18n::t(u"点赞"_s));
    QVERIFY(!liked_button->state().checked);
    QVERIFY(a11y_press(liked_button));
    QTRY_VERIFY(toggled->liked());
    QCOMPARE(toggled->likes(), likes_with);
    // Every card's picture comes from the site: its cover, or its track drawn.
    QQuickItem *picture = wait_for_item(w(), u"Picture"_s);
    QVERIFY(picture);
    QTRY_COMPARE_WITH_TIMEOUT(picture->property("status").toInt(), 1, 15000); // Image.Ready
    QVERIFY(a11y_wait_for(w(), QAccessible::Graphic, I18n::t(u"关卡封面"_s)));
    STEP(shot(u"online-stats-"_s + lang));

    // The unlock question, in the language shown; cancelled, it costs nothing.
    OnlineLevelCard *priced = nullptr;
    for (OnlineLevelCard *c : panel()->level_cards()) {
        if (!c->owned() && c->price() > 0)
            priced = c;
    }
    QVERIFY(priced);
    // The balance arrives from the site, so it is waited for before it is noted and used in the
    // expected question.
    QTRY_VERIFY(panel()->points() > 0);
    const qint64 balance = panel()->points();
    QVERIFY(a11y_press(a11y_wait_for(w(), QAccessible::Button, priced->action_text())));
    // Built from the translated sentence with title, price and balance filled in, so a translation
    // that loses or swaps a value does not match the one shown only if it is built otherwise; the
    // waiting below needs the whole sentence.
    const QString question = Phrase(u"解锁《%s》要花 %d 积分，你现在有 %d 积分。"_s,
                                    {priced->title(), priced->price(), balance}).text();
    QVERIFY2(a11y_wait_for(w(), QAccessible::StaticText, question, 15000), qPrintable(question));
    QVERIFY(a11y_wait_for(w(), QAccessible::Dialog, I18n::t(u"确认解锁"_s)));
    STEP(shot(u"online-unlock-"_s + lang));
    press(QAccessible::Button, I18n::t(u"取消"_s));
    QTRY_VERIFY(!panel()->unlock_visible());
    QVERIFY(!priced->owned());
    QCOMPARE(panel()->points(), balance);

    // A collection made from the pop-up, opened, and its level taken out.
    const auto press_collect_of = [&](OnlineLevelCard *level) {
        QAccessibleInterface *item = a11y_wait_for(w(), QAccessible::ListItem, level->title());
        QAccessibleInterface *button = item ? a11y_find(item, QAccessible::Button, I18n::t(u"合集"_s)) : nullptr;
        return button && a11y_press(button);
    };
    QVERIFY(press_collect_of(played));
    QTRY_VERIFY(panel()->collect_visible());
    QVERIFY(a11y_wait_for(w(), QAccessible::Dialog, I18n::t(u"加入合集"_s)));
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, Phrase(u"《%s》加入哪个合集？"_s, {played->title()}).text()));
    // Has tags in it, so that the pop-up's button and the opened title can be checked for showing
    // them as plain characters. The language at the end keeps the rows' names apart.
    const QString collection = u"<i>收藏</i> "_s + lang;
    STEP(type_into(u"CollectionName"_s, collection));
    press(QAccessible::Button, I18n::t(u"新建并加入"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!panel()->collect_visible(), 15000);
    // The pop-up closed after the collection was made, so it is opened again to see the new one
    // listed.
    QVERIFY(press_collect_of(played));
    QTRY_VERIFY(panel()->collect_visible());
    QVERIFY(a11y_wait_for(w(), QAccessible::Button, collection, 15000));
    STEP(shot(u"online-collections-"_s + lang));
    QAccessibleInterface *open = a11y_wait_for(w(), QAccessible::Button, I18n::t(u"打开"_s));
    QVERIFY(open);
    // Every collection's button is just called 打开, so the description has to say which one it
    // opens.
    QCOMPARE(open->text(QAccessible::Description), collection);
    QVERIFY(a11y_press(open));
    QAccessibleInterface *opened = a11y_wait_for(w(), QAccessible::Dialog, collection, 15000);
    QVERIFY2(opened, qPrintable(a11y_dump(a11y_root(w()), true)));
    QAccessibleInterface *row = a11y_wait_for(w(), QAccessible::ListItem, played->title());
    // Looked for inside the opened dialog as well, because the library behind it lists a level of
    // the same title and would satisfy a search of the whole window.
    QVERIFY(row && a11y_find(opened, QAccessible::ListItem, played->title()));
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, Phrase(u"共 %d 个关卡"_s, {1}).text()));
    // The title shows as typed, not as markup.
    QCOMPARE(item_text(find_item(w(), u"CollectionTitle"_s)), collection);
    QTRY_COMPARE(a11y_name(a11y_focused(w())), I18n::t(u"返回"_s));
    STEP(shot(u"online-collection-open-"_s + lang));
    QAccessibleInterface *take_out = a11y_find(opened, QAccessible::Button, I18n::t(u"移出"_s));
    QVERIFY(take_out);
    QCOMPARE(take_out->text(QAccessible::Description), played->title());
    QVERIFY(a11y_press(take_out));
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, I18n::t(u"合集里还没有关卡"_s), 15000));
    QTRY_VERIFY(panel()->opened_levels().isEmpty());
    QCOMPARE(panel()->status_source(), u"已移出合集"_s);
    // Again only inside the collection: the level itself stays in the library.
    QVERIFY(!a11y_find(opened, QAccessible::ListItem, played->title()));
    // Escape steps back: the collection, the pop-up, the panel.
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!panel()->opened_visible());
    // The first Escape may close the collection only, so the pop-up must still be there.
    QVERIFY(panel()->collect_visible());
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!panel()->collect_visible());
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!panel());

    // The upload dialog of a new level.
    ProjList *list = _ui->main->proj_list();
    list->_create_project(u"Shots"_s);
    QTRY_VERIFY(!list->visible_cards().isEmpty());
    auto *card = qobject_cast<Project *>(list->visible_cards().first());
    QVERIFY(card);
    card->open_menu();
    press(QAccessible::Button, I18n::t(u"上线到网站"_s));
    QVERIFY(a11y_wait_for(w(), QAccessible::Button, upload));
    STEP(shot(u"upload-"_s + lang));
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!list->upload_dialog());

    // The profile over the glass menu.
    press(QAccessible::Button, I18n::t(u"‹  返回"_s).remove(u"‹"_s).trimmed());
    QTRY_VERIFY(!list->visible());
    press(QAccessible::Button, I18n::t(u"个人中心"_s));
    QVERIFY(a11y_wait_for(w(), QAccessible::Dialog, profile));
    auto *panel_of_profile = qobject_cast<ProfilePanel *>(_ui->main->profile());
    QVERIFY(panel_of_profile);
    // The mail line shows that the profile has loaded. Waiting for it keeps that load from
    // arriving after the check-in and replacing its message.
    QTRY_VERIFY_WITH_TIMEOUT(panel_of_profile->status_source().startsWith(u"邮箱："_s), 15000);
    STEP(shot(u"profile-"_s + lang));
    // The site's message after a check-in, in the language in force.
    QAccessibleInterface *check_in = a11y_wait_for(w(), QAccessible::Button, I18n::t(u"签到"_s));
    QVERIFY(check_in);
    QTRY_VERIFY(check_in->state().disabled == false);
    press(QAccessible::Button, I18n::t(u"签到"_s));
    // Each row has its own new account, so it can check in and is always on day 1 with 10 points.
    QTRY_COMPARE_WITH_TIMEOUT(panel_of_profile->status_source(), u"签到成功，获得 10 积分（连签 1 天）"_s, 15000);
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText,
                          Phrase(u"签到成功，获得 %d 积分（连签 %d 天）"_s, {10, 1}).text()));
    STEP(shot(u"profile-checked-in-"_s + lang));
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!_ui->main->profile());
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// tst_online.moc has to be included after it.
QTEST_MAIN(TestOnline)
#include "tst_online.moc"
