#include "a11y_support.h"
#include "app_setup.h"
#include "screens/app_context.h"
#include "gui_support.h"
#include "media/music_player.h"
#include "screens/main.h"
#include "screens/message_box.h"
#include "screens/proj_list.h"
#include "test_support.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

/// What assistive technology is told matches what a user can do: a
/// disabled control says so and cannot be pressed through its action; while
/// a dialog is open only the dialog shows and presses; every input field
/// and every dialog has a name.
class TestA11yHonest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void disabled_controls_say_so_data();
    void disabled_controls_say_so();
    void dialog_hides_what_is_behind();
    void message_box_over_name_dialog();
    void online_library_hides_the_list();
    void fields_and_dialogs_have_names();

private:
    std::unique_ptr<IsolatedRun> _run;
    std::unique_ptr<TempDataDir> _data;
    std::unique_ptr<AppUi> _ui;
    QQuickWindow *w() const { return _ui->window; }
    ProjList *list() const { return _ui->main->proj_list(); }
    QAccessibleInterface *root() const { return a11y_root(w()); }
    void open_list_with(const QString &level);
    /// The accessible node of the visible item named `object_name`, shown or not.
    QAccessibleInterface *node_of(const QString &object_name, QQuickItem *under = nullptr) const
    {
        QQuickItem *item = find_item(w(), object_name, under);
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }
};

void TestA11yHonest::initTestCase()
{
    MusicPlayer::set_backend_enabled(false);
    _run = std::make_unique<IsolatedRun>();
    a11y_activate();
}

void TestA11yHonest::init()
{
    _data = std::make_unique<TempDataDir>();
    _ui = create_app_ui(std::make_unique<AppContext>(_data->folder(), SiteAddress(u"http://127.0.0.1:9"_s)));
    QVERIFY(_ui->window);
    _ui->main->set_quit_handler([] {});
    QVERIFY(QTest::qWaitForWindowExposed(w()));
}

void TestA11yHonest::cleanup()
{
    _ui.reset();
    _data.reset();
}

void TestA11yHonest::open_list_with(const QString &level)
{
    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(list()->visible());
    list()->_create_project(level);
    QTRY_VERIFY(QFileInfo::exists(_data->file(u"projects/"_s + level + u"/data.zip"_s)));
    REQUIRE_A11Y(card, w(), QAccessible::Grouping, level);
}

void TestA11yHonest::disabled_controls_say_so_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("undo") << u"撤销"_s;
    QTest::newRow("redo") << u"重做"_s;
}

// Right after opening a level there is nothing to undo or redo.
void TestA11yHonest::disabled_controls_say_so()
{
    QFETCH(QString, button);
    STEP(open_list_with(u"Fresh"_s));
    CLICK_ITEM(w(), u"Edit"_s);
    QTRY_VERIFY(_ui->main->editor()->visible());
    REQUIRE_A11Y(node, w(), QAccessible::Button, button);
    QQuickItem *item = a11y_item(node);
    QVERIFY(item);
    QVERIFY(!item->isEnabled());
    QVERIFY2(a11y_state(node).disabled, qPrintable(a11y_describe(node)));
    QVERIFY(!a11y_state(node).focusable);
    QSignalSpy clicked(item, SIGNAL(clicked()));
    a11y_press(node);
    QTest::qWait(50);
    QCOMPARE(clicked.count(), 0);
    // An enabled one is reported so and presses.
    REQUIRE_A11Y(save, w(), QAccessible::Button, u"保存"_s);
    QVERIFY(!a11y_state(save).disabled);
    QSignalSpy saved(a11y_item(save), SIGNAL(clicked()));
    QVERIFY(a11y_press(save));
    QTRY_COMPARE(saved.count(), 1);
}

// With the name dialog open, the card behind it neither shows nor plays.
void TestA11yHonest::dialog_hides_what_is_behind()
{
    STEP(open_list_with(u"Behind"_s));
    REQUIRE_A11Y(play, w(), QAccessible::Button, u"游玩"_s);
    REQUIRE_A11Y(create, w(), QAccessible::Button, u"新建 +"_s);
    QVERIFY(a11y_press(create));
    QTRY_VERIFY(list()->name_dialog_open());
    REQUIRE_A11Y(dialog, w(), QAccessible::Dialog, u"新建关卡"_s);
    QVERIFY2(!a11y_showing(play), qPrintable(a11y_describe(play)));
    QVERIFY(!a11y_find(root(), QAccessible::Button, u"游玩"_s));
    QSignalSpy opened(list(), &ProjList::open_play);
    a11y_press(play);
    QTest::qWait(100);
    QCOMPARE(opened.count(), 0);
    QVERIFY(!list()->is_open_proj());
    // The dialog's own controls show and press.
    QVERIFY(a11y_find(dialog, QAccessible::Button, u"取消"_s));
    QVERIFY(a11y_press(a11y_find(dialog, QAccessible::Button, u"取消"_s)));
    QTRY_VERIFY(!list()->name_dialog_open());
    // Closed, the card is back.
    QTRY_VERIFY(a11y_showing(play));
    QVERIFY(a11y_press(play));
    QTRY_COMPARE(opened.count(), 1);
}

// A message over the name dialog: the dialog beneath is behind it now.
void TestA11yHonest::message_box_over_name_dialog()
{
    STEP(open_list_with(u"Twice"_s));
    REQUIRE_A11Y(create, w(), QAccessible::Button, u"新建 +"_s);
    QVERIFY(a11y_press(create));
    QTRY_VERIFY(list()->name_dialog_open());
    REQUIRE_A11Y(confirm, w(), QAccessible::Button, u"确定"_s);
    _ui->main->message_box()->show_message(u"提示"_s, u"关闭"_s);
    REQUIRE_A11Y(box, w(), QAccessible::Dialog, u"提示"_s);
    QTRY_VERIFY(!a11y_showing(confirm));
    QVERIFY(a11y_find(box, QAccessible::Button, u"知道了"_s));
    _ui->main->message_box()->close();
    QTRY_VERIFY(a11y_showing(confirm));
}

// With the online library open, "新建 +" behind it is out of reach.
void TestA11yHonest::online_library_hides_the_list()
{
    STEP(open_list_with(u"Listed"_s));
    REQUIRE_A11Y(create, w(), QAccessible::Button, u"新建 +"_s);
    list()->open_online_panel();
    QTRY_VERIFY(list()->online_panel());
    QTRY_VERIFY(!a11y_showing(create));
    a11y_press(create);
    QTest::qWait(100);
    QVERIFY(!list()->name_dialog_open());
}

void TestA11yHonest::fields_and_dialogs_have_names()
{
    STEP(open_list_with(u"Named"_s));
    // The online library's sign-in form, the name dialog and the card menu.
    list()->open_online_panel();
    QTRY_VERIFY(list()->online_panel());
    QTRY_VERIFY(find_item(w(), u"PasswordInput"_s));
    QAccessibleInterface *password = node_of(u"PasswordInput"_s);
    QVERIFY(password);
    QCOMPARE(a11y_name(password), u"密码"_s);
    QStringList unnamed;
    const auto check_shown = [&](const QString &where) {
        a11y_walk(root(), [&](QAccessibleInterface *node, int) {
            if (!a11y_showing(node))
                return true;
            const QAccessible::Role role = node->role();
            if ((role == QAccessible::EditableText || role == QAccessible::Dialog) && a11y_name(node).isEmpty())
                unnamed << where + u": "_s + a11y_describe(node);
            return true;
        });
    };
    check_shown(u"online library"_s);
    QMetaObject::invokeMethod(list()->online_panel(), "_on_close");
    QTRY_VERIFY(!list()->online_panel());
    REQUIRE_A11Y(create, w(), QAccessible::Button, u"新建 +"_s);
    QVERIFY(a11y_press(create));
    QTRY_VERIFY(list()->name_dialog_open());
    check_shown(u"name dialog"_s);
    REQUIRE_A11Y(cancel, w(), QAccessible::Button, u"取消"_s);
    QVERIFY(a11y_press(cancel));
    QTRY_VERIFY(!list()->name_dialog_open());
    REQUIRE_A11Y(menu, w(), QAccessible::Button, u"项目菜单"_s);
    QVERIFY(a11y_press(menu));
    REQUIRE_A11Y(menu_dialog, w(), QAccessible::Dialog, u"项目菜单"_s);
    check_shown(u"card menu"_s);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestA11yHonest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_a11y_honest.moc"
