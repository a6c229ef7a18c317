/*
 * Starts the program in English on the classic theme and checks the captions of views that are
 * created only later. A fresh data folder gets its preferences before each launch, and most tests
 * then pass through one helper that turns the glass theme on and so brings the glass menu into
 * being. Captions are looked up by object name, usually under a given parent, because names such
 * as Close, Title and StartButton occur in more than one view. The last test changes the language
 * and then reads the preferences back from the same folder.
 */
#include "app_suite.h"
#include "screens/app_context.h"
#include "gui_support.h"
#include "media/music_player.h"
#include "prefs/ui_prefs.h"
#include "screens/main.h"
#include "screens/proj_list.h"
#include "screens/start_intf.h"
#include "test_support.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

/// An item by object name, shown or not (screens hidden behind the one in
/// front keep their captions too).
QQuickItem *any_item(QQuickWindow *window, const QString &name, QQuickItem *under = nullptr)
{
    QList<QQuickItem *> all;
    collect_items(under ? under : window->contentItem(), all);
    // The first match wins, so a name used by several views needs `under` to pick the right one; a
    // null `under` searches the whole window.
    for (QQuickItem *item : std::as_const(all)) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

// A missing item yields a text such as "<no item Close>", so the caller's comparison fails and
// names the item instead of dereferencing null.
QString text_of(QQuickWindow *window, const QString &name, QQuickItem *under = nullptr)
{
    QQuickItem *item = any_item(window, name, under);
    return item ? item_text(item) : u"<no item %1>"_s.arg(name);
}

/// The visible entry of an open drop-down list whose face shows `text`.
QQuickItem *list_entry(QQuickWindow *window, const QString &text)
{
    QList<QQuickItem *> all;
    collect_items(window->contentItem(), all);
    for (QQuickItem *item : std::as_const(all)) {
        // The class is matched by name because QQuickItemDelegate is not part of Qt's public C++
        // API. The test also keeps out a closed picker whose face shows the same text.
        if (!item->isVisible() || !item->inherits("QQuickItemDelegate"))
            continue;
        auto *face = item->property("contentItem").value<QQuickItem *>();
        if (item_text(item) == text || (face && item_text(face) == text))
            return item;
    }
    return nullptr;
}

} // namespace

/// Views that the interface makes after start-up (the glass side menu on a
/// switch from the classic theme, the profile and online overlays) appear in
/// the language in force, and a language picked in the glass settings
/// reaches every screen, shown or hidden.
class TestLateViewsI18n : public AppSuite
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void glass_menu_made_on_theme_switch_data();
    void glass_menu_made_on_theme_switch();
    void overlays_made_on_demand();
    void card_made_under_english();
    void language_from_glass_settings_reaches_every_screen();

private:
    void switch_to_glass();

};

void TestLateViewsI18n::initTestCase()
{
    begin_suite();
}

void TestLateViewsI18n::init()
{
    // A user who left the program in English on the classic theme.
    new_data();
    {
        // These go in before launch(), since the program has to come up in English without the
        // glass theme.
        UiPrefs left(_data->folder());
        left.set_glass(false);
        left.set_lang(u"en"_s);
    }
    STEP(launch());
    QCOMPARE(_ui->context->prefs().lang(), u"en"_s);
    // Were the menu already there, the tests below would only check captions made at start-up.
    QVERIFY(!_ui->main->glass_menu());
}

void TestLateViewsI18n::cleanup()
{
    end_function();
}

// Needs the classic screen in front and in English. The caption is checked first, so a wrong one
// found after the switch comes from the views made by it.
void TestLateViewsI18n::switch_to_glass()
{
    REQUIRE_ITEM(classic, w(), u"StartIntf"_s);
    QCOMPARE(text_of(w(), u"StartButton"_s, classic), u"Start Game"_s);
    // Entry 0 is the glass theme. The handler is called directly, without opening the picker.
    _ui->main->start_intf()->_on_theme_option(0);
    QVERIFY(_ui->main->glass_menu());
    REQUIRE_ITEM(side, w(), u"SidePanel"_s);
    Q_UNUSED(side);
}

void TestLateViewsI18n::glass_menu_made_on_theme_switch_data()
{
    // Each row is an object name and its English caption. QtTest runs init() and cleanup() around
    // every row, so each starts from the classic theme again.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("title") << u"Title"_s << u"Nimbrel\nEditor"_s;
    QTest::newRow("start button") << u"StartButton"_s << u"Start Game"_s;
    QTest::newRow("profile") << u"Profile"_s << u"Profile"_s;
    QTest::newRow("settings") << u"Settings"_s << u"Settings"_s;
    QTest::newRow("notices") << u"Notices"_s << u"Update Notes"_s;
    QTest::newRow("website") << u"Website"_s << u"Official Site"_s;
}

void TestLateViewsI18n::glass_menu_made_on_theme_switch()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    switch_to_glass();
    REQUIRE_ITEM(menu, w(), u"GlassMenu"_s);
    // Searched inside the menu only, as the classic screen has a StartButton of its own.
    REQUIRE_ITEM(item, w(), name, menu);
    QCOMPARE(item_text(item), expected);
}

void TestLateViewsI18n::overlays_made_on_demand()
{
    switch_to_glass();
    CLICK_ITEM(w(), u"Profile"_s);
    QTRY_VERIFY(_ui->main->profile());
    REQUIRE_ITEM(profile, w(), u"ProfileLoader"_s);
    REQUIRE_ITEM(profile_close, w(), u"Close"_s, profile);
    QCOMPARE(item_text(profile_close), u"Close"_s);
    click_item(w(), profile_close);
    // Polled, because the overlay may go away only after the click has returned.
    QTRY_VERIFY(!_ui->main->profile());

    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    CLICK_ITEM(w(), u"TabOnline"_s);
    QTRY_VERIFY(_ui->main->proj_list()->online_panel());
    REQUIRE_ITEM(online, w(), u"OnlinePanelLoader"_s);
    REQUIRE_ITEM(online_close, w(), u"Close"_s, online);
    QCOMPARE(item_text(online_close), u"Close"_s);
}

// Stays on the classic theme: what is made late here is the project's card, not a menu.
void TestLateViewsI18n::card_made_under_english()
{
    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    _ui->main->proj_list()->_create_project(u"Demo"_s);
    REQUIRE_ITEM(edit, w(), u"Edit"_s);
    QTRY_COMPARE(item_text(edit), u"Edit"_s);
    QCOMPARE(text_of(w(), u"Play"_s), u"Play"_s);
    // The upload and remove entries are looked up only after this click opens them.
    CLICK_ITEM(w(), u"More"_s);
    REQUIRE_ITEM(upload, w(), u"UploadOnline"_s);
    QCOMPARE(item_text(upload), u"Publish to site"_s);
    QCOMPARE(text_of(w(), u"Remove"_s), u"Delete Level"_s);

    // Without an account the upload says why, in the same language.
    click_item(w(), upload);
    REQUIRE_ITEM(box, w(), u"MessageBox"_s);
    QCOMPARE(text_of(w(), u"Title"_s, box), u"Sign-in required"_s);
    // Only the opening words are compared, so the rest of the message may change freely.
    QVERIFY(text_of(w(), u"Text"_s, box).startsWith(u"Sign in to your account in Settings"_s));
    QCOMPARE(text_of(w(), u"Ok"_s, box), u"Got it"_s);
}

void TestLateViewsI18n::language_from_glass_settings_reaches_every_screen()
{
    switch_to_glass();
    CLICK_ITEM(w(), u"Settings"_s);
    REQUIRE_ITEM(settings, w(), u"SettingsOverlay"_s);
    QCOMPARE(text_of(w(), u"Close"_s, settings), u"Close"_s);
    CLICK_ITEM(w(), u"LangOption"_s, settings);
    QQuickItem *entry = nullptr;
    // The assignment is repeated until the list is open, and the entry found is kept for the
    // click.
    QTRY_VERIFY((entry = list_entry(w(), u"繁體中文"_s)));
    click_item(w(), entry);
    QTRY_COMPARE(_ui->context->prefs().lang(), u"zh_hant"_s);

    // The menu in front, its overlay, and the screens behind it.
    REQUIRE_ITEM(menu, w(), u"GlassMenu"_s);
    QCOMPARE(text_of(w(), u"StartButton"_s, menu), u"開始遊戲"_s);
    QCOMPARE(text_of(w(), u"Title"_s, menu), u"Nimbrel編輯器"_s);
    QCOMPARE(text_of(w(), u"Close"_s, settings), u"關閉"_s);
    // The classic screen is hidden behind the glass menu now, so it is fetched without regard to
    // visibility.
    QQuickItem *classic = any_item(w(), u"StartIntf"_s);
    QCOMPARE(text_of(w(), u"StartButton"_s, classic), u"開始遊戲"_s);
    QCOMPARE(text_of(w(), u"TabMine"_s), u"自製關卡"_s);
    QCOMPARE(text_of(w(), u"AccountButton"_s), u"帳號設定"_s);
    QCOMPARE(text_of(w(), u"AccountLine"_s), u"未登入"_s);
    QCOMPARE(text_of(w(), u"EmptyTitle"_s), u"這個分類裡還沒有關卡"_s);

    // Kept for the next start.
    UiPrefs next_start(_data->folder());
    next_start.load();
    QCOMPARE(next_start.lang(), u"zh_hant"_s);
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestLateViewsI18n t;
    // qExec returns the number of failures, so the process exits with 0 only when the run had
    // none.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_late_views_i18n.moc"
