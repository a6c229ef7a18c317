/*
 * Walks through the running application as a user would, from the start menu to the level list,
 * its cards, dialogs and tabs, the editor and play mode. Each test begins with a launched
 * interface on an empty data folder; most then open the list, act on items found by object name
 * and compare the texts shown with the files under that folder. Results that arrive later are
 * waited for before the next step, since clicks and keys go to whatever is there at that moment.
 * Some steps call the list or menu objects directly in place of the dialog or download that would
 * lead there.
 */
#include "screens/main.h"
#include "app_suite.h"
#include "screens/app_context.h"
#include "gui_support.h"
#include "test_support.h"
#include "format/level_package.h"
#include "screens/proj_list.h"
#include "screens/project.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include "i18n/translation_walk.h"
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

/// Starts the real interface afresh for every test function, each with an
/// empty data folder, so any function runs alone and in any order.
class TestApp : public AppSuite
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row as well as around each plain test, so
    // the three rows of the language test do not share a data folder or a window.
    void initTestCase();
    void init();
    void cleanup();
    void starts_on_the_glass_menu();
    void start_button_opens_the_list();
    void create_rename_remove_level();
    void remove_and_name_note_in_each_language_data();
    void remove_and_name_note_in_each_language();
    void english_interface();
    void downloaded_tab();
    void card_opens_and_returns();
    void upload_needs_login();
    void online_placeholder_closes();
    void back_to_menu();
    void list_fills_after_its_first_frame();
    void cards_show_the_level_picture();

private:
    // Resolves a path inside the data folder of the current test function. Folders below it may
    // not exist yet, which is why tests that write files themselves call mkpath() first.
    QString data_file(const QString &relative) const { return _data->file(relative); }
    // Without NIMBREL_SHOTS this returns at once, so the pause inside it does not happen in an
    // ordinary run. A test must not lean on it for timing and needs its own wait before the next
    // step.
    void shot(const QString &name);
    /// Presses the start button and waits for the level list. Failing steps
    /// fail the calling test; it checks QTest::currentTestFailed().
    void open_list();
    /// Creates a level the way the name dialog does and waits for its card.
    void add_level(const QString &name);
    /// Picks a language as the settings overlay does.
    void switch_lang(const QString &id)
    {
        TranslationWalk::change_language(id, _ui->main);
    }
};

// Runs a helper that reports through QTest and leaves the test function
// when it failed.
void TestApp::initTestCase()
{
    begin_suite();
}

void TestApp::init()
{
    new_data();
    // If the launch fails, init() has failed too, and Qt Test then skips the test function instead
    // of running it without a window.
    STEP(launch());
}

void TestApp::cleanup()
{
    end_function();
}

void TestApp::shot(const QString &name)
{
    // Screenshots for people to look at (tools/screenshots.sh sets the folder).
    const QString out = qEnvironmentVariable("NIMBREL_SHOTS");
    if (out.isEmpty())
        return;
    QDir().mkpath(out);
    // Gives the interface another 400 ms before the window is grabbed, so the picture is not taken
    // right at the moment a check succeeded.
    QTest::qWait(400);
    w()->grabWindow().save(out + u'/' + name + u".png"_s);
}

void TestApp::open_list()
{
    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
}

void TestApp::add_level(const QString &name)
{
    // Goes straight to the list, past the name dialog. The name is also the folder name looked for
    // below, so it should be one that needs no cleaning up, such as "Demo".
    _ui->main->proj_list()->_create_project(name);
    QTRY_VERIFY2(QFileInfo::exists(data_file(u"projects/"_s + name + u"/data.zip"_s)), qPrintable(name));
    REQUIRE_ITEM(card_name, w(), u"LevelName"_s);
}

void TestApp::starts_on_the_glass_menu()
{
    REQUIRE_ITEM(start, w(), u"StartButton"_s);
    REQUIRE_ITEM(panel, w(), u"SidePanel"_s);
    // The classic start screen object exists under the glass theme as well; it is just not
    // visible.
    QCOMPARE(_ui->main->start_intf()->visible(), false);
    // The launch must have put a copy of the packaged table into the empty data folder, equal to
    // the resource byte for byte.
    QFile packaged(u":/assets/table.json"_s), copy(data_file(u"table/table.json"_s));
    QVERIFY(packaged.open(QIODevice::ReadOnly));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), packaged.readAll());
    shot(u"start_menu"_s);

    CLICK_ITEM(w(), u"Settings"_s);
    REQUIRE_ITEM(overlay, w(), u"SettingsOverlay"_s);
    REQUIRE_ITEM(theme, w(), u"ThemeOption"_s, overlay);
    // Index 0 is the glass theme, the default on an empty data folder.
    QCOMPARE(theme->property("currentIndex").toInt(), 0);
    shot(u"glass_settings"_s);
    // The search is limited to the overlay, because "Close" is an object name used elsewhere too,
    // for example in the online panel.
    CLICK_ITEM(w(), u"Close"_s, overlay);
    QTRY_VERIFY(!find_item(w(), u"SettingsOverlay"_s));
}

void TestApp::start_button_opens_the_list()
{
    STEP(open_list());
    REQUIRE_ITEM(empty, w(), u"EmptyState"_s);
    REQUIRE_ITEM(title, w(), u"EmptyTitle"_s, empty);
    QCOMPARE(item_text(title), u"这个分类里还没有关卡"_s);
    QVERIFY(!find_item(w(), u"SidePanel"_s));
    shot(u"list_empty_zh"_s);
}

void TestApp::create_rename_remove_level()
{
    STEP(open_list());
    CLICK_ITEM(w(), u"New"_s);
    REQUIRE_ITEM(input, w(), u"NameInput"_s);
    // Typed text goes to the focused item, so the input must have the focus before the first
    // character is sent.
    QTRY_VERIFY(input->hasActiveFocus());
    // The typed name carries surrounding spaces and a slash, which a folder name cannot contain.
    // Both are removed: "  我的/关卡 " becomes "我的关卡", on the card as well as on disk.
    type_text(w(), u"  我的/关卡 "_s);
    shot(u"name_dialog_zh"_s);
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_VERIFY(!_ui->main->proj_list()->name_dialog_open());
    REQUIRE_ITEM(name, w(), u"LevelName"_s);
    QCOMPARE(item_text(name), u"我的关卡"_s);
    QVERIFY(QFileInfo::exists(data_file(u"projects/我的关卡/data.zip"_s)));
    QVERIFY(!find_item(w(), u"EmptyState"_s));
    shot(u"list_card_zh"_s);

    // Rename through the card's menu.
    CLICK_ITEM(w(), u"More"_s);
    REQUIRE_ITEM(set_name, w(), u"SetName"_s);
    shot(u"card_menu_zh"_s);
    click_item(w(), set_name);
    QTRY_VERIFY(_ui->main->proj_list()->name_dialog_open());
    REQUIRE_ITEM(rename_input, w(), u"NameInput"_s);
    QTRY_VERIFY(rename_input->hasActiveFocus());
    type_text(w(), u"Sky Run"_s); // replaces the selected old name
    CLICK_ITEM(w(), u"Confirm"_s);
    QTRY_COMPARE(item_text(find_item(w(), u"LevelName"_s)), u"Sky Run"_s);
    // Renaming a level moves its folder: the package has to be found under the new name and the
    // old folder has to be gone.
    QVERIFY(QFileInfo::exists(data_file(u"projects/Sky Run/data.zip"_s)));
    QVERIFY(!QFileInfo::exists(data_file(u"projects/我的关卡"_s)));

    // A reserved name is refused with the hint, the dialog stays open.
    CLICK_ITEM(w(), u"New"_s);
    REQUIRE_ITEM(new_input, w(), u"NameInput"_s);
    QTRY_VERIFY(new_input->hasActiveFocus());
    // com1 is a device name on Windows and cannot be used for a folder there.
    type_text(w(), u"com1"_s);
    QTest::keyClick(w(), Qt::Key_Return);
    // The refusal leaves the dialog open with the hint showing, so the test has to cancel it
    // before the card's menu can be used again.
    QTRY_COMPARE(item_text(find_item(w(), u"Hint"_s)), u"这个名字不能用（最多 30 字，不能是系统保留名）"_s);
    QVERIFY(_ui->main->proj_list()->name_dialog_open());
    CLICK_ITEM(w(), u"Cancel"_s);
    QTRY_VERIFY(!_ui->main->proj_list()->name_dialog_open());

    // Remove: asked first by name, then gone with a way back. The menu
    // names the level it acts on.
    CLICK_ITEM(w(), u"More"_s);
    REQUIRE_ITEM(menu_name, w(), u"MenuLevelName"_s);
    QCOMPARE(item_text(menu_name), u"Sky Run"_s);
    CLICK_ITEM(w(), u"Remove"_s);
    QTRY_VERIFY(_ui->main->proj_list()->remove_dialog_open());
    QCOMPARE(item_text(find_item(w(), u"RemoveTitle"_s)), u"删除「Sky Run」？"_s);
    shot(u"remove_dialog_zh"_s);
    CLICK_ITEM(w(), u"RemoveCancel"_s);
    QTRY_VERIFY(!_ui->main->proj_list()->remove_dialog_open());
    // Cancelling must leave the package untouched. The second pass through the same menu then
    // confirms the removal.
    QVERIFY(QFileInfo::exists(data_file(u"projects/Sky Run/data.zip"_s)));
    CLICK_ITEM(w(), u"More"_s);
    CLICK_ITEM(w(), u"Remove"_s);
    CLICK_ITEM(w(), u"RemoveConfirm"_s);
    REQUIRE_ITEM(empty, w(), u"EmptyState"_s);
    // The folder leaves its place under projects at once, while the undo notice is still showing;
    // nothing waits for the notice to end.
    QVERIFY(!QFileInfo::exists(data_file(u"projects/Sky Run"_s)));
    REQUIRE_ITEM(notice, w(), u"UndoText"_s);
    QTRY_COMPARE(item_text(notice), u"已删除「Sky Run」"_s);
    shot(u"undo_notice_zh"_s);
    CLICK_ITEM(w(), u"Undo"_s);
    // Undo has to bring back the card and the package under the same name, and the notice has to
    // go away afterwards.
    QTRY_COMPARE(item_text(find_item(w(), u"LevelName"_s)), u"Sky Run"_s);
    QVERIFY(QFileInfo::exists(data_file(u"projects/Sky Run/data.zip"_s)));
    QTRY_VERIFY(!find_item(w(), u"UndoNotice"_s));
}

void TestApp::remove_and_name_note_in_each_language_data()
{
    QTest::addColumn<QString>("lang");
    // The columns from here on are the exact texts expected in each language, including its own
    // quotation marks. They all follow from two inputs in the test: the level "Demo" and the typed
    // name "a/b:c?", of which "abc" is left.
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("undo");
    QTest::newRow("zh") << u"zh"_s << u"不能用的字符 / : ? 会被去掉，名字将是「abc」"_s << u"删除「Demo」？"_s
                        << u"删除"_s << u"已删除「Demo」"_s << u"撤销"_s;
    QTest::newRow("zh_hant") << u"zh_hant"_s << u"不能用的字元 / : ? 會被去掉，名字將是「abc」"_s
                             << u"刪除「Demo」？"_s << u"刪除"_s << u"已刪除「Demo」"_s << u"復原"_s;
    QTest::newRow("en") << u"en"_s << u"The characters / : ? cannot be used and are left out: “abc”"_s
                        << u"Delete “Demo”?"_s << u"Delete"_s << u"Deleted “Demo”"_s << u"Undo"_s;
}

void TestApp::remove_and_name_note_in_each_language()
{
    // Only the language is fetched into a variable. QTEST reads the other columns by name at the
    // point of comparison.
    QFETCH(QString, lang);
    STEP(open_list());
    STEP(add_level(u"Demo"_s));
    // The level is created before the switch, so its card has to follow the change of language
    // along with the dialogs opened later.
    switch_lang(lang);

    // The name dialog says what it will make of the name as it is typed.
    CLICK_ITEM(w(), u"New"_s);
    REQUIRE_ITEM(input, w(), u"NameInput"_s);
    QTRY_VERIFY(input->hasActiveFocus());
    type_text(w(), u"a/b:c?"_s);
    // The note is checked while the text is still in the input, before anything is confirmed.
    // Cancelling afterwards keeps "abc" from being created.
    REQUIRE_ITEM(note, w(), u"NameNote"_s);
    QTRY_VERIFY(note->isVisible());
    QTEST(item_text(note), "note");
    shot(u"name_note_"_s + lang);
    CLICK_ITEM(w(), u"Cancel"_s);
    QTRY_VERIFY(!_ui->main->proj_list()->name_dialog_open());

    CLICK_ITEM(w(), u"More"_s);
    CLICK_ITEM(w(), u"Remove"_s);
    REQUIRE_ITEM(question, w(), u"RemoveTitle"_s);
    // The text is compared once the dialog is visible, not merely once its item exists.
    QTRY_VERIFY(question->isVisible());
    QTEST(item_text(question), "question");
    QTEST(item_text(find_item(w(), u"RemoveConfirm"_s)), "confirm");
    shot(u"remove_dialog_"_s + lang);
    CLICK_ITEM(w(), u"RemoveConfirm"_s);
    REQUIRE_ITEM(notice, w(), u"UndoText"_s);
    QTRY_VERIFY(notice->isVisible());
    QTEST(item_text(notice), "notice");
    QTEST(item_text(find_item(w(), u"Undo"_s)), "undo");
    shot(u"undo_notice_"_s + lang);
    CLICK_ITEM(w(), u"Undo"_s);
    // Undo has to work in each language, so the package is looked for again on disk and not just
    // the notice on screen.
    QTRY_VERIFY(QFileInfo::exists(data_file(u"projects/Demo/data.zip"_s)));
    switch_lang(u"zh"_s);
}

void TestApp::english_interface()
{
    STEP(open_list());
    STEP(add_level(u"Demo"_s));
    switch_lang(u"en"_s);
    // Only the first text is waited for. Once it has changed, the others are compared without
    // waiting, so the whole list has to change language together.
    QTRY_COMPARE(item_text(find_item(w(), u"TabMine"_s)), u"My Levels"_s);
    QCOMPARE(item_text(find_item(w(), u"TabDown"_s)), u"Downloaded"_s);
    QCOMPARE(item_text(find_item(w(), u"New"_s)), u"New +"_s);
    QCOMPARE(item_text(find_item(w(), u"Edit"_s)), u"Edit"_s);
    REQUIRE_ITEM(meta, w(), u"Meta"_s);
    // Compares just the beginning of the line, the speed of a newly created level; what follows it
    // is left open.
    QVERIFY2(item_text(meta).startsWith(u"Speed 7.00 cells/s"_s), qPrintable(item_text(meta)));
    shot(u"list_card_en"_s);
    switch_lang(u"zh_hant"_s);
    QTRY_COMPARE(item_text(find_item(w(), u"TabMine"_s)), u"自製關卡"_s);
    shot(u"list_card_zh_hant"_s);
    switch_lang(u"zh"_s);
    QTRY_COMPARE(item_text(find_item(w(), u"TabMine"_s)), u"自制关卡"_s);
}

void TestApp::downloaded_tab()
{
    STEP(open_list());
    // A downloaded package lands under its own tab.
    const QString zip = data_file(u"download/31.zip"_s);
    QDir().mkpath(data_file(u"download"_s));
    // Writes a minimal package: an info entry with name, speed and music name, and a map of a
    // single row with seven cells separated by spaces.
    QVERIFY(LevelPackage::write_entries(
        zip, {{u"info.ovei"_s, QByteArray(R"({"info":{"name":"云端速降","speed":21.0,"music_name":"song"}})")},
              {u"map.ove"_s, QStringList(7, u"00010000+01000000"_s).join(u' ')}}));
    // Hands the finished file to the list as an import, so the test needs no network. The list has
    // to bring the downloaded tab to the front by itself.
    _ui->main->proj_list()->_on_online_import(zip, u"云端速降"_s);
    QTRY_COMPARE(_ui->main->proj_list()->current_tab(), u"down"_s);
    QTRY_COMPARE(item_text(find_item(w(), u"LevelName"_s)), u"云端速降"_s);
    REQUIRE_ITEM(meta, w(), u"Meta"_s);
    QVERIFY2(item_text(meta).contains(u"下载"_s), qPrintable(item_text(meta)));

    // Levels made here go under the other tab, which comes to the front.
    for (int i = 0; i < 4; ++i)
        _ui->main->proj_list()->_create_project(u"关卡 %1"_s.arg(i + 1));
    QTRY_COMPARE(_ui->main->proj_list()->current_tab(), u"mine"_s);
    // Five levels exist by now, four made here and one downloaded. The visible cards are those of
    // the current tab, so this one shows 4 and the other shows 1.
    QTRY_COMPARE(_ui->main->proj_list()->visible_cards().size(), 4);
    shot(u"list_cards_zh"_s);
    CLICK_ITEM(w(), u"TabDown"_s);
    QTRY_COMPARE(_ui->main->proj_list()->visible_cards().size(), 1);
    shot(u"list_down_zh"_s);

    // The tab and its card keep their place across a language change.
    switch_lang(u"en"_s);
    QTRY_COMPARE(item_text(find_item(w(), u"TabDown"_s)), u"Downloaded"_s);
    QCOMPARE(_ui->main->proj_list()->current_tab(), u"down"_s);
    // The level's name is the user's data and stays as it is, while the tab labels around it are
    // translated.
    QCOMPARE(item_text(find_item(w(), u"LevelName"_s)), u"云端速降"_s);
    shot(u"list_down_en"_s);
    CLICK_ITEM(w(), u"TabMine"_s);
    QTRY_COMPARE(_ui->main->proj_list()->visible_cards().size(), 4);
    shot(u"list_cards_en"_s);

    // The name dialog speaks the language in force, also when it changes
    // while the dialog is open.
    CLICK_ITEM(w(), u"New"_s);
    QTRY_VERIFY(_ui->main->proj_list()->name_dialog_open());
    REQUIRE_ITEM(dialog, w(), u"NameDialog"_s);
    // "Title" and "Cancel" are looked up inside the dialog, since other boxes use such object
    // names too. The dialog found here is used again after the next language change, so it has to
    // be updated in place and not built anew.
    QTRY_COMPARE(item_text(find_item(w(), u"Title"_s, dialog)), u"New Level"_s);
    QCOMPARE(item_text(find_item(w(), u"Cancel"_s, dialog)), u"Cancel"_s);
    shot(u"name_dialog_en"_s);
    switch_lang(u"zh_hant"_s);
    QTRY_COMPARE(item_text(find_item(w(), u"Title"_s, dialog)), u"新建關卡"_s);
    shot(u"name_dialog_zh_hant"_s);
    CLICK_ITEM(w(), u"Cancel"_s, dialog);
    QTRY_VERIFY(!_ui->main->proj_list()->name_dialog_open());
    QTRY_COMPARE(item_text(find_item(w(), u"TabMine"_s)), u"自製關卡"_s);
    shot(u"list_cards_zh_hant"_s);
}

void TestApp::card_opens_and_returns()
{
    STEP(open_list());
    STEP(add_level(u"Demo"_s));
    CLICK_ITEM(w(), u"Edit"_s);
    QTRY_VERIFY(_ui->main->editor()->visible());
    QVERIFY(!_ui->main->proj_list()->visible());
    // The list counts the level as open for as long as the editor or play mode shows it, and must
    // let go of it on return. Otherwise the card would still be taken for open when Play is
    // pressed next.
    QVERIFY(_ui->main->proj_list()->is_open_proj());
    REQUIRE_ITEM(editor, w(), u"Editor"_s);
    CLICK_ITEM(w(), u"ExitButton"_s, editor);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    QVERIFY(!_ui->main->editor()->visible());
    QVERIFY(!_ui->main->proj_list()->is_open_proj());

    CLICK_ITEM(w(), u"Play"_s);
    QTRY_VERIFY(_ui->main->play()->visible());
    QVERIFY(_ui->main->proj_list()->is_open_proj());
    // The menu button pauses; pressed again, it leaves play mode.
    CLICK_ITEM(w(), u"MenuOrExit"_s);
    CLICK_ITEM(w(), u"MenuOrExit"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    QVERIFY(!_ui->main->play()->visible());
    QVERIFY(!_ui->main->proj_list()->is_open_proj());
}

void TestApp::upload_needs_login()
{
    STEP(open_list());
    STEP(add_level(u"Demo"_s));
    CLICK_ITEM(w(), u"More"_s);
    CLICK_ITEM(w(), u"UploadOnline"_s);
    // The data folder is empty, so nobody is logged in and the upload has to stop at this message.
    REQUIRE_ITEM(box, w(), u"MessageBox"_s);
    QCOMPARE(item_text(find_item(w(), u"Title"_s, box)), u"需要登录"_s);
    QVERIFY(!find_item(w(), u"UploadOnline"_s)); // the menu closed first
    shot(u"message_box_zh"_s);
    CLICK_ITEM(w(), u"Ok"_s, box);
    QTRY_VERIFY(!find_item(w(), u"MessageBox"_s));
}

void TestApp::online_placeholder_closes()
{
    STEP(open_list());
    CLICK_ITEM(w(), u"TabOnline"_s);
    // The panel exists only while the online tab is open: the pointer is non-null after the click
    // and null again once the panel is closed, with the list still showing behind it.
    QTRY_VERIFY(_ui->main->proj_list()->online_panel());
    CLICK_ITEM(w(), u"Close"_s);
    QTRY_VERIFY(!_ui->main->proj_list()->online_panel());
    QVERIFY(_ui->main->proj_list()->visible());
}

void TestApp::back_to_menu()
{
    STEP(open_list());
    // The phone's back key on the level list returns to the start menu.
    QTest::keyClick(w(), Qt::Key_Back);
    QTRY_VERIFY(!_ui->main->proj_list()->visible());
    REQUIRE_ITEM(start, w(), u"StartButton"_s);

    // Under the classic theme the classic screen takes the menu's place.
    QVERIFY(_ui->main->glass_menu());
    _ui->main->glass_menu()->choose_theme(false);
    REQUIRE_ITEM(classic, w(), u"StartIntf"_s);
    QVERIFY(!find_item(w(), u"SidePanel"_s));
    shot(u"start_classic"_s);
    // Both start screens have an item called "StartButton", so the search is limited to the
    // classic one.
    CLICK_ITEM(w(), u"StartButton"_s, classic);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    CLICK_ITEM(w(), u"Back"_s);
    REQUIRE_ITEM(classic_again, w(), u"StartIntf"_s);
    // Entry 0 of the theme list is glass, so this undoes the choice made above and the side panel
    // has to come back in place of the classic screen.
    _ui->main->start_intf()->_on_theme_option(0);
    REQUIRE_ITEM(panel, w(), u"SidePanel"_s);
    QVERIFY(!find_item(w(), u"StartIntf"_s));
}

void TestApp::list_fills_after_its_first_frame()
{
    // The levels are read off the interface thread: the window draws at
    // once, the list says it is reading, and the cards come in when read.
    _ui.reset();
    // The interface that init() launched has just been dropped. The levels are written while none
    // is running, so the one created below finds all forty when it starts to read.
    const QString row = QStringList(7, u"00000000+01000000"_s).join(u' ');
    for (int i = 0; i < 40; ++i) {
        // Pads the number to two digits, giving the folders l00 to l39. The level name inside is
        // "L" for all of them, so it is the folder that keeps them apart.
        const QString folder = data_file(u"projects/l%1"_s.arg(i, 2, 10, QChar(u'0')));
        QDir().mkpath(folder);
        QVERIFY(LevelPackage::write_entries(folder + u"/data.zip"_s,
                                            {{u"info.ovei"_s, QByteArray(R"({"info":{"name":"L"}})")},
                                             {u"map.ove"_s, row}}));
    }
    // Built directly on the same data folder instead of through launch(), so the test can look at
    // the list before any event has been processed.
    _ui = create_app_ui(std::make_unique<AppContext>(_data->folder()));
    QVERIFY(_ui->window);
    ProjList *list = _ui->main->proj_list();
    QVERIFY(list->scanning()); // nothing read on this thread yet
    // The spy has to be attached before the event loop runs for the first time, or an early end of
    // the scan would go unnoticed.
    QSignalSpy finished(list, &ProjList::scan_finished);
    list->enter_proj_list();
    QVERIFY(find_item(w(), u"ScanningLine"_s));
    QVERIFY(!find_item(w(), u"EmptyState"_s));
    QVERIFY(QTest::qWaitForWindowExposed(w()));
    // Waiting for the window runs the event loop, so the scan may be over by now. wait() looks for
    // a further signal, and after the only one has passed it would run into its 30 seconds and
    // fail.
    if (list->scanning())
        QVERIFY(finished.wait(30000));
    QCOMPARE(list->proj_list().size(), 40);
    QTRY_VERIFY(find_item(w(), u"Grid"_s));
    QVERIFY(!find_item(w(), u"ScanningLine"_s));
    QVERIFY(!find_item(w(), u"EmptyState"_s));
}

int main(int argc, char **argv)
{
    // The application object has to exist before anything that touches the interface and has to
    // outlive it, so it is created first. qExec() returns the number of failed tests, which makes
    // the exit code zero when all of them pass.
    QGuiApplication app(argc, argv);
    TestApp t;
    return QTest::qExec(&t, argc, argv);
}

void TestApp::cards_show_the_level_picture()
{
    // A level already on disk when the list is first shown: the scan draws
    // its picture. 60 rows of track with a piece of each kind now and then.
    QStringList rows;
    const QStringList specials{u"00020000+01000000"_s, u"00010000+01010000"_s, u"00030100+01000000"_s,
                               u"00010000+01050000"_s, u"00040000+01000000"_s};
    for (int r = 0; r < 60; ++r) {
        QStringList cells(7, u"00010000+01000000"_s);
        // The column moves on by three each row and wraps at seven: 0, 3, 6, 2, 5, 1, 4. The kind
        // repeats every five rows, so the pairs repeat after 35 rows and the 60 rows put each kind
        // into each column at least once.
        cells[(r * 3) % 7] = specials.at(r % specials.size());
        rows << cells.join(u' ');
    }
    QDir().mkpath(data_file(u"projects/赛道"_s));
    QVERIFY(LevelPackage::write_entries(data_file(u"projects/赛道/data.zip"_s),
                                        {{u"info.ovei"_s, QByteArray(R"({"info":{"name":"赛道","speed":12.0}})")},
                                         {u"map.ove"_s, rows.join(u'\n').toUtf8()}}));
    STEP(open_list());
    QTRY_COMPARE(item_text(find_item(w(), u"LevelName"_s)), u"赛道"_s);
    REQUIRE_ITEM(picture, w(), u"Picture"_s);
    QTRY_VERIFY(picture->isVisible());
    QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(picture->property("sourceSize").toSize(), QSize(320, 180));
    // The same node is read again after the language change, so its name has to change in place.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(picture);
    QVERIFY(read);
    QCOMPARE(read->role(), QAccessible::Graphic);
    QCOMPARE(read->text(QAccessible::Name), u"关卡图"_s);
    REQUIRE_ITEM(detail, w(), u"Detail"_s);
    // 60 rows at 12 units a second, a row being 2 units long: 10 seconds.
    QVERIFY2(item_text(detail).startsWith(u"60 行 · 10 秒 · 最后修改 "_s), qPrintable(item_text(detail)));
    shot(u"list_picture_zh"_s);

    switch_lang(u"en"_s);
    // Stops after the first two digits of the year, so the text matches whatever the day on which
    // the test runs. The Chinese comparison above ends just before the date for the same reason.
    QTRY_VERIFY2(item_text(detail).startsWith(u"60 rows · 10 s · Changed 20"_s), qPrintable(item_text(detail)));
    QTRY_COMPARE(read->text(QAccessible::Name), u"Level picture"_s);
    shot(u"list_picture_en"_s);
    switch_lang(u"zh_hant"_s);
    QTRY_VERIFY2(item_text(detail).contains(u"最後修改"_s), qPrintable(item_text(detail)));
    shot(u"list_picture_zh_hant"_s);
    switch_lang(u"zh"_s);

    // A save draws the picture again: the level cut to its first 10 rows.
    auto *card = qobject_cast<Project *>(_ui->main->proj_list()->visible_cards().value(0));
    // An empty list yields null through value(0), and so does a card of another type through the
    // cast; either one fails here before the card is used.
    QVERIFY(card);
    const QString before = card->picture();
    // The content is loaded first because the next line takes its map from the level held by the
    // card.
    QVERIFY(card->load_content());
    card->set_level_map(card->level().map.rows(0, 10));
    QVERIFY(card->update_file());
    // A different picture string is the sign that the picture was drawn anew after the save. The
    // row count is then compared without another wait, so it has to be up to date by the time the
    // picture changes.
    QTRY_VERIFY(card->picture() != before);
    QVERIFY2(item_text(detail).startsWith(u"10 行 · "_s), qPrintable(item_text(detail)));
}

#include "tst_app.moc"
