#include "a11y_support.h"
#include "app_suite.h"
#include "screens/app_context.h"
#include "gui_support.h"
#include "i18n/translation_walk.h"
#include "look/i18n.h"
#include "media/music_player.h"
#include "screens/main.h"
#include "screens/message_box.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "test_support.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;

/// The level list, its cards and its dialogs as assistive technology reads
/// and drives them: through the accessibility tree and its actions, with
/// the keyboard, in the languages the interface speaks. Every function
/// starts the real interface afresh on an empty data folder.
class TestA11yList : public AppSuite
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void list_and_card_read_data();
    void list_and_card_read();
    void tabs_say_which_is_chosen();
    void list_tab_order();
    void card_buttons_press();
    void card_menu_by_press_and_escape();
    void name_dialog_read_and_tab_order_data();
    void name_dialog_read_and_tab_order();
    void name_dialog_enter_and_hint();
    void message_box_data();
    void message_box();
    void online_placeholder_escape();

private:
    ProjList *list() const { return _ui->main->proj_list(); }
    QAccessibleInterface *root() const { return a11y_root(w()); }
    void open_list();
    void add_level(const QString &name);
    void switch_lang(const QString &id) { TranslationWalk::change_language(id, _ui->main); }
    /// The shown tab named `name` in the tab row, or null. Qt 6.4 reports
    /// the tabs, which are buttons underneath, with the button role, so the
    /// row's role is what marks them as tabs.
    QAccessibleInterface *tab(const QString &name) const
    {
        QAccessibleInterface *row = a11y_find(root(), QAccessible::PageTabList, QString());
        if (!row)
            return nullptr;
        for (QAccessible::Role role : {QAccessible::PageTab, QAccessible::Button}) {
            if (QAccessibleInterface *node = a11y_find(row, role, name))
                return node;
        }
        return nullptr;
    }
    /// The shown node of `role` named `name` inside `under`, or null.
    static QAccessibleInterface *inside(QAccessibleInterface *under, QAccessible::Role role, const QString &name)
    {
        return a11y_find(under, role, name);
    }
};

// Fails with the tree when `node` is missing.
#define VERIFY_NODE(node, what) QVERIFY2(node, (QByteArray(what) + "; the tree:\n" + a11y_dump(root()).toUtf8()).constData())

void TestA11yList::initTestCase()
{
    begin_suite();
    a11y_activate();
}

void TestA11yList::init()
{
    new_data();
    STEP(launch());
}

void TestA11yList::cleanup()
{
    end_function();
}

void TestA11yList::open_list()
{
    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(list()->visible());
}

void TestA11yList::add_level(const QString &name)
{
    list()->_create_project(name);
    QTRY_VERIFY2(QFileInfo::exists(_data->file(u"projects/"_s + name + u"/data.zip"_s)), qPrintable(name));
    REQUIRE_A11Y(card, w(), QAccessible::Grouping, name);
}

void TestA11yList::list_and_card_read_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("names"); // mine tab, down tab, back, edit, play, menu, new
    QTest::addColumn<QString>("speed");
    QTest::newRow("zh") << u"zh"_s
                        << QStringList{u"自制关卡"_s, u"下载的关卡"_s, u"返回"_s, u"编辑"_s, u"游玩"_s,
                                       u"项目菜单"_s, u"新建 +"_s}
                        << u"速度"_s;
    QTest::newRow("en") << u"en"_s
                        << QStringList{u"My Levels"_s, u"Downloaded"_s, u"Back"_s, u"Edit"_s, u"Play"_s,
                                       u"Level Menu"_s, u"New +"_s}
                        << u"Speed"_s;
}

void TestA11yList::list_and_card_read()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, names);
    QFETCH(QString, speed);
    STEP(open_list());
    STEP(add_level(u"Demo"_s));
    switch_lang(lang);

    QAccessibleInterface *tab_mine = tab(names[0]);
    VERIFY_NODE(tab_mine, "no tab for the own levels");
    VERIFY_NODE(tab(names[1]), "no tab for the downloads");
    QVERIFY(a11y_state(tab_mine).checked);
    REQUIRE_A11Y(back, w(), QAccessible::Button, names[2]);
    REQUIRE_A11Y(new_level, w(), QAccessible::Button, names[6]);
    // The grid is a list named after the tab in front; the card a group
    // named by its level, with its summary line as the description.
    REQUIRE_A11Y(grid, w(), QAccessible::List, names[0]);
    QAccessibleInterface *card = inside(grid, QAccessible::Grouping, u"Demo"_s);
    VERIFY_NODE(card, "the card is no group inside the list");
    QVERIFY2(card->text(QAccessible::Description).startsWith(speed), qPrintable(card->text(QAccessible::Description)));
    for (const QString &button : {names[3], names[4], names[5]})
        VERIFY_NODE(inside(card, QAccessible::Button, button), qPrintable(u"no card button "_s + button));
    QCOMPARE(a11y_find_all(card, QAccessible::Button).size(), 3);

    // Hidden dialogs and the decoration stay out of what is read; the one
    // picture read is the card's picture of its level, by its name.
    QVERIFY2(a11y_find_all(root(), QAccessible::Dialog).isEmpty(), qPrintable(a11y_dump(root())));
    for (QAccessibleInterface *picture : a11y_find_all(root(), QAccessible::Graphic))
        QVERIFY2(picture->text(QAccessible::Name) == I18n::t(u"关卡图"_s), qPrintable(a11y_dump(root())));
    VERIFY_NODE(inside(card, QAccessible::Graphic, I18n::t(u"关卡图"_s)), "the card has no picture of its level");
}

void TestA11yList::tabs_say_which_is_chosen()
{
    STEP(open_list());
    STEP(add_level(u"Demo"_s));
    QAccessibleInterface *tab_mine = tab(u"自制关卡"_s);
    QAccessibleInterface *tab_down = tab(u"下载的关卡"_s);
    VERIFY_NODE(tab_mine && tab_down, "the tab row lacks a tab");
    QVERIFY(a11y_state(tab_mine).checkable);
    QVERIFY2(a11y_state(tab_mine).checked, qPrintable(a11y_dump(root())));
    QVERIFY(!a11y_state(tab_down).checked);

    // Pressed as a screen reader does: the other tab becomes the chosen one,
    // its (empty) list shows the empty state, and the grid's name follows.
    QVERIFY(a11y_press(tab_down));
    QTRY_COMPARE(list()->current_tab(), u"down"_s);
    QTRY_VERIFY(a11y_state(tab_down).checked);
    QVERIFY(!a11y_state(tab_mine).checked);
    REQUIRE_A11Y(empty, w(), QAccessible::StaticText, u"这个分类里还没有关卡"_s);
    REQUIRE_A11Y(new_one, w(), QAccessible::Button, u"新建一个"_s);

    QVERIFY(a11y_press(tab_mine));
    REQUIRE_A11Y(grid, w(), QAccessible::List, u"自制关卡"_s);
    QVERIFY(a11y_state(tab_mine).checked);
}

void TestA11yList::list_tab_order()
{
    STEP(open_list());
    STEP(add_level(u"Demo"_s));
    REQUIRE_A11Y(back, w(), QAccessible::Button, u"返回"_s);
    QVERIFY(a11y_do_action(back, QAccessibleActionInterface::setFocusAction()));
    QTRY_VERIFY(a11y_state(back).focused);
    // Reading order: the sidebar, the tab row, then the card's buttons.
    const QStringList forward{u"账号设置"_s, u"自制关卡"_s, u"下载的关卡"_s, u"在线关卡"_s, u"新建 +"_s,
                              u"编辑"_s, u"游玩"_s, u"项目菜单"_s};
    QCOMPARE(a11y_tab_names(w(), forward.size()), forward);
    QStringList backward(forward.crbegin() + 1, forward.crend());
    backward.append(u"返回"_s);
    QCOMPARE(a11y_tab_names(w(), backward.size(), true), backward);
    // Space on a focused tab chooses it, as a click would.
    QCOMPARE(a11y_tab_names(w(), 3), (QStringList{u"账号设置"_s, u"自制关卡"_s, u"下载的关卡"_s}));
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_COMPARE(list()->current_tab(), u"down"_s);
}

void TestA11yList::card_buttons_press()
{
    STEP(open_list());
    STEP(add_level(u"Demo"_s));
    REQUIRE_A11Y(edit, w(), QAccessible::Button, u"编辑"_s);
    QVERIFY(a11y_press(edit));
    QTRY_VERIFY(_ui->main->editor()->visible());
    // The editor: a panel named by its heading, with the button that saves
    // and leaves; Escape leaves as that button does.
    REQUIRE_A11Y(editor, w(), QAccessible::Pane, u"关卡编辑器"_s);
    QAccessibleInterface *back = inside(editor, QAccessible::Button, u"保存并退出"_s);
    VERIFY_NODE(back, "the editor has no exit button");
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(list()->visible());
    QVERIFY(!_ui->main->editor()->visible());

    REQUIRE_A11Y(play, w(), QAccessible::Button, u"游玩"_s);
    QVERIFY(a11y_press(play));
    QTRY_VERIFY(_ui->main->play()->visible());
    REQUIRE_A11Y(play_screen, w(), QAccessible::Pane, u"游玩"_s);
    // The menu button pauses, and is then read as the button that leaves.
    // The screen shows at once; its controls come when the level is laid out.
    QAccessibleInterface *pause = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((pause = inside(play_screen, QAccessible::Button, u"暂停"_s)) != nullptr, 10000);
    VERIFY_NODE(pause, "the play screen has no menu button");
    QVERIFY(a11y_press(pause));
    QAccessibleInterface *leave = nullptr;
    QTRY_VERIFY((leave = inside(play_screen, QAccessible::Button, u"退出游玩"_s)) != nullptr);
    QVERIFY(a11y_press(leave));
    QTRY_VERIFY(list()->visible());
    QVERIFY(!_ui->main->play()->visible());
}

void TestA11yList::card_menu_by_press_and_escape()
{
    STEP(open_list());
    STEP(add_level(u"Demo"_s));
    REQUIRE_A11Y(more, w(), QAccessible::Button, u"项目菜单"_s);
    QVERIFY(a11y_press(more));
    REQUIRE_A11Y(menu, w(), QAccessible::Dialog, u"项目菜单"_s);
    for (const QString &button : {u"关闭"_s, u"修改名称"_s, u"上线到网站"_s, u"删除关卡"_s})
        VERIFY_NODE(inside(menu, QAccessible::Button, button), qPrintable(u"no menu button "_s + button));
    // The focus lands on the first choice and Tab stays inside the menu.
    QTRY_VERIFY(a11y_state(inside(menu, QAccessible::Button, u"修改名称"_s)).focused);
    const QStringList order = a11y_tab_names(w(), 4);
    QCOMPARE(order, (QStringList{u"上线到网站"_s, u"删除关卡"_s, u"关闭"_s, u"修改名称"_s}));

    // Escape closes it as "关闭" does, and the "⋯" button has the focus again.
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!a11y_find(root(), QAccessible::Dialog, u"项目菜单"_s));
    QTRY_VERIFY2(a11y_state(a11y_find(root(), QAccessible::Button, u"项目菜单"_s)).focused,
                 qPrintable(a11y_dump(root())));

    // Renaming from it by keyboard and cancelling comes back to "⋯" too.
    QTest::keyClick(w(), Qt::Key_Space);
    REQUIRE_A11Y(menu_rename, w(), QAccessible::Dialog, u"项目菜单"_s);
    QTRY_VERIFY(a11y_state(inside(menu_rename, QAccessible::Button, u"修改名称"_s)).focused);
    QTest::keyClick(w(), Qt::Key_Space);
    REQUIRE_A11Y(rename, w(), QAccessible::Dialog, u"修改名称"_s);
    QTRY_VERIFY(a11y_state(inside(rename, QAccessible::EditableText, u"关卡名称"_s)).focused);
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!list()->name_dialog_open());
    QTRY_VERIFY2(a11y_state(a11y_find(root(), QAccessible::Button, u"项目菜单"_s)).focused,
                 qPrintable(a11y_dump(root())));

    // Opened again by keyboard, its remove button asks first, naming the
    // level, with the focus on "取消"; "删除" removes it with a way back.
    QTest::keyClick(w(), Qt::Key_Space);
    REQUIRE_A11Y(menu_again, w(), QAccessible::Dialog, u"项目菜单"_s);
    QAccessibleInterface *remove = inside(menu_again, QAccessible::Button, u"删除关卡"_s);
    VERIFY_NODE(remove, "the menu has no remove button");
    QVERIFY(a11y_press(remove));
    REQUIRE_A11Y(ask, w(), QAccessible::Dialog, u"删除「Demo」？"_s);
    QTRY_VERIFY(a11y_state(inside(ask, QAccessible::Button, u"取消"_s)).focused);
    QTest::keyClick(w(), Qt::Key_Return); // Enter on "取消" keeps the level
    QTRY_VERIFY(!list()->remove_dialog_open());
    QVERIFY(QFileInfo::exists(_data->file(u"projects/Demo"_s)));
    list()->proj_list().constFirst()->remove_pressed();
    REQUIRE_A11Y(ask_again, w(), QAccessible::Dialog, u"删除「Demo」？"_s);
    QVERIFY(a11y_press(inside(ask_again, QAccessible::Button, u"删除"_s)));
    REQUIRE_A11Y(empty, w(), QAccessible::StaticText, u"这个分类里还没有关卡"_s);
    REQUIRE_A11Y(notice, w(), QAccessible::AlertMessage, u"已删除「Demo」"_s);
    VERIFY_NODE(inside(notice, QAccessible::Button, u"撤销"_s), "the notice has no undo button");
    QVERIFY(!a11y_find(root(), QAccessible::Grouping, u"Demo"_s));
    QVERIFY(!QFileInfo::exists(_data->file(u"projects/Demo"_s)));
}

void TestA11yList::name_dialog_read_and_tab_order_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("new_button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("confirm");
    QTest::newRow("zh") << u"zh"_s << u"新建 +"_s << u"新建关卡"_s << u"关卡名称"_s << u"取消"_s << u"确定"_s;
    QTest::newRow("en") << u"en"_s << u"New +"_s << u"New Level"_s << u"Level name"_s << u"Cancel"_s << u"OK"_s;
}

void TestA11yList::name_dialog_read_and_tab_order()
{
    QFETCH(QString, lang);
    QFETCH(QString, new_button);
    QFETCH(QString, title);
    QFETCH(QString, field);
    QFETCH(QString, cancel);
    QFETCH(QString, confirm);
    STEP(open_list());
    switch_lang(lang);
    REQUIRE_A11Y(open, w(), QAccessible::Button, new_button);
    QVERIFY(a11y_do_action(open, QAccessibleActionInterface::setFocusAction()));
    QTRY_VERIFY(a11y_state(open).focused);
    QVERIFY(a11y_press(open));
    REQUIRE_A11Y(dialog, w(), QAccessible::Dialog, title);
    QAccessibleInterface *input = inside(dialog, QAccessible::EditableText, field);
    VERIFY_NODE(input, "the dialog has no named text field");
    QTRY_VERIFY(a11y_state(input).focused);
    VERIFY_NODE(inside(dialog, QAccessible::Button, cancel), "no cancel button");
    VERIFY_NODE(inside(dialog, QAccessible::Button, confirm), "no confirm button");

    // Tab and Shift+Tab go round the dialog in reading order and never
    // reach the list behind it.
    QCOMPARE(a11y_tab_names(w(), 3), (QStringList{cancel, confirm, field}));
    QCOMPARE(a11y_tab_names(w(), 3, true), (QStringList{confirm, cancel, field}));

    // Escape cancels as the cancel button does: nothing made, and the
    // button that opened the dialog has the focus again.
    type_text(w(), u"Kept out"_s);
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!list()->name_dialog_open());
    QVERIFY(!a11y_find(root(), QAccessible::Dialog, title));
    QVERIFY(!QFileInfo::exists(_data->file(u"projects/Kept out"_s)));
    QTRY_VERIFY(a11y_state(a11y_find(root(), QAccessible::Button, new_button)).focused);
}

void TestA11yList::name_dialog_enter_and_hint()
{
    STEP(open_list());
    REQUIRE_A11Y(open, w(), QAccessible::Button, u"新建 +"_s);
    QVERIFY(a11y_press(open));
    REQUIRE_A11Y(dialog, w(), QAccessible::Dialog, u"新建关卡"_s);
    QAccessibleInterface *input = inside(dialog, QAccessible::EditableText, u"关卡名称"_s);
    VERIFY_NODE(input, "the dialog has no named text field");
    QTRY_VERIFY(a11y_state(input).focused);

    // A refused name: the hint is read with the field and shown as text.
    const QString hint = u"这个名字不能用（最多 30 字，不能是系统保留名）"_s;
    type_text(w(), u"com1"_s);
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_COMPARE(input->text(QAccessible::Description), hint);
    VERIFY_NODE(inside(dialog, QAccessible::StaticText, hint), "the hint is not read");
    QVERIFY(list()->name_dialog_open());

    // Enter on the field confirms once: one level, no "already exists" hint.
    QTest::keyClick(w(), Qt::Key_A, Qt::ControlModifier);
    type_text(w(), u"Sky"_s);
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_VERIFY(!list()->name_dialog_open());
    REQUIRE_A11Y(card, w(), QAccessible::Grouping, u"Sky"_s);
    QCOMPARE(list()->visible_cards().size(), 1);
    QVERIFY(list()->name_hint().isEmpty());

    // Enter on a focused button presses that button: cancel cancels.
    QVERIFY(a11y_press(a11y_find(root(), QAccessible::Button, u"新建 +"_s)));
    REQUIRE_A11Y(again, w(), QAccessible::Dialog, u"新建关卡"_s);
    QTRY_VERIFY(a11y_state(inside(again, QAccessible::EditableText, u"关卡名称"_s)).focused);
    type_text(w(), u"Never"_s);
    QCOMPARE(a11y_tab_names(w(), 1), QStringList{u"取消"_s});
    QTest::keyClick(w(), Qt::Key_Return);
    QTRY_VERIFY(!list()->name_dialog_open());
    QCOMPARE(list()->visible_cards().size(), 1);
}

void TestA11yList::message_box_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("upload");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<int>("key");
    QTest::newRow("zh, Escape") << u"zh"_s << u"上线到网站"_s << u"需要登录"_s << u"知道了"_s << int(Qt::Key_Escape);
    QTest::newRow("en, Enter") << u"en"_s << u"Publish to site"_s << u"Sign-in required"_s << u"Got it"_s
                               << int(Qt::Key_Return);
    QTest::newRow("zh, Space") << u"zh"_s << u"上线到网站"_s << u"需要登录"_s << u"知道了"_s << int(Qt::Key_Space);
}

void TestA11yList::message_box()
{
    QFETCH(QString, lang);
    QFETCH(QString, upload);
    QFETCH(QString, title);
    QFETCH(QString, ok);
    QFETCH(int, key);
    STEP(open_list());
    STEP(add_level(u"Demo"_s));
    switch_lang(lang);
    QAccessibleInterface *more = a11y_find(root(), QAccessible::Button, I18n::t(u"项目菜单"_s));
    VERIFY_NODE(more, "no card menu button");
    QVERIFY(a11y_press(more));
    REQUIRE_A11Y(menu, w(), QAccessible::Dialog, I18n::t(u"项目菜单"_s));
    QVERIFY(a11y_press(inside(menu, QAccessible::Button, upload)));

    // Logged out: the box says sign-in is needed, as a dialog with its text
    // as the description and its one button in focus.
    REQUIRE_A11Y(box, w(), QAccessible::Dialog, title);
    QCOMPARE(box->text(QAccessible::Description), _ui->main->message_box()->text());
    QVERIFY(!box->text(QAccessible::Description).isEmpty());
    QAccessibleInterface *button = inside(box, QAccessible::Button, ok);
    VERIFY_NODE(button, "the box has no button");
    QTRY_VERIFY(a11y_state(button).focused);
    QCOMPARE(a11y_tab_names(w(), 1), QStringList{ok}); // Tab stays in the box

    QTest::keyClick(w(), Qt::Key(key));
    QTRY_VERIFY(!_ui->main->message_box()->visible());
    QVERIFY(!a11y_find(root(), QAccessible::Dialog, title));
    QVERIFY(list()->visible());
}

void TestA11yList::online_placeholder_escape()
{
    STEP(open_list());
    QAccessibleInterface *online = tab(u"在线关卡"_s);
    VERIFY_NODE(online, "no online tab");
    QVERIFY(a11y_do_action(online, QAccessibleActionInterface::setFocusAction()));
    QVERIFY(a11y_press(online));
    QTRY_VERIFY(list()->online_panel());
    QAccessibleInterface *panel = nullptr;
    QTRY_VERIFY((panel = a11y_find(root(), QAccessible::Dialog, QString())));
    QAccessibleInterface *close = inside(panel, QAccessible::Button, u"关闭"_s);
    VERIFY_NODE(close, "the panel has no close button");
    QTRY_VERIFY(a11y_state(close).focused);
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!list()->online_panel());
    QVERIFY(list()->visible());
    QTRY_VERIFY(a11y_state(tab(u"在线关卡"_s)).focused);
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestA11yList t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_a11y_list.moc"
