/*
 * Drives the start menus, settings overlays and glass controls by two routes, the actions of the
 * accessibility tree and synthetic key presses, then checks the interface and, for several
 * settings, the stored preferences. A typical test launches the application on a fresh data
 * folder, with a ui.cfg written beforehand if it needs one, opens an overlay and asks for nodes by
 * role and accessible name. Data functions supply languages, keys and control types. One test
 * launches no application and builds a small QML scene around a single control. Expected names are
 * literal texts, so they must match the language the test starts in.
 */
#include "a11y_support.h"
#include "app_suite.h"
#include "screens/app_context.h"
#include "gui_support.h"
#include "media/music_player.h"
#include "look/i18n.h"
#include "screens/main.h"
#include "test_support.h"

#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;

/// The start menus (glass side menu and classic start screen), their
/// settings overlays and the shared glass controls as assistive technology
/// reads and drives them: through the accessibility tree and its actions,
/// and with the keyboard alone.
class TestA11yMenus : public AppSuite
{
    Q_OBJECT

private slots:
    // Qt Test finds these private slots by name: initTestCase() runs once, init() and cleanup()
    // run around each data row, and a slot ending in _data fills the table for the slot of the
    // same name without the ending. A new test has to be declared here or it is not run.
    void initTestCase();
    void init();
    void cleanup();
    void glass_menu_read_data();
    void glass_menu_read();
    void glass_menu_tab_order();
    void notices_overlay_escape();
    void glass_menu_buttons_press_data();
    void glass_menu_buttons_press();
    void settings_overlay_read_data();
    void settings_overlay_read();
    void settings_switch_toggles();
    void settings_picker_by_actions();
    void settings_overlay_tab_and_escape();
    void classic_start_read_data();
    void classic_start_read();
    void classic_settings_tab_and_escape();
    void option_list_enter_chooses_data();
    void option_list_enter_chooses();
    void controls_press_once_data();
    void controls_press_once();
    void decorative_layers_are_silent();

private:
    // Looked up afresh on each call, because a test function that launches the application gets a
    // window of its own and a stored root would belong to an earlier one.
    QAccessibleInterface *root() const { return a11y_root(w()); }
    // An empty argument writes no ui.cfg, so the application comes up with its defaults. The tests
    // that call it this way expect the glass menu in Chinese.
    void start_app(const QByteArray &ui_cfg = QByteArray());
    // Needs a launched application showing the glass menu. It returns once the menu reports its
    // settings as visible; the focus may still be on its way to the overlay, so a caller that
    // sends keys has to wait for that itself.
    void open_glass_settings();
};

namespace {

// The order is the top-to-bottom order on screen and is part of what is tested: the reading test
// compares positions along the list and the Tab test compares the whole list. Indexes 0 and 3 are
// also used directly, for the start button and the notices button.
const QStringList MENU_ZH{u"开始游戏"_s, u"个人中心"_s, u"设置"_s, u"更新公告"_s, u"前往官网"_s};
const QStringList MENU_EN{u"Start Game"_s, u"Profile"_s, u"Settings"_s, u"Update Notes"_s, u"Official Site"_s};

// Builds the text of a ui.cfg. For "en" without glass the result is "[ui]", "lang=en" and
// "glass=false" on three lines; with glass the last line is left out and the theme is the
// application's default.
QByteArray lang_cfg(const QString &lang, bool glass = true)
{
    QByteArray cfg = "[ui]\nlang=" + lang.toUtf8() + '\n';
    if (!glass)
        cfg += "glass=false\n";
    return cfg;
}

/// The glass focus ring of a control: shown only for keyboard focus.
bool focus_ring_shown(QQuickItem *control)
{
    // A window without a focused item passes null here, which then counts as no ring and fails the
    // caller's check instead of crashing it.
    if (!control)
        return false;
    const QList<QQuickItem *> kids = control->childItems();
    for (QQuickItem *k : kids) {
        // Types defined in QML get a class name with a generated ending, such as
        // GlassFocusRing_QMLTYPE_7, so only the beginning can be compared. The search covers
        // direct children and stops at the first ring found, whether that ring is visible or not.
        if (QByteArray(k->metaObject()->className()).startsWith("GlassFocusRing"))
            return k->isVisible();
    }
    return false;
}

/// The accessible name of the focused control, or of its nearest named
/// ancestor (a picker's inner text field, say).
QString focused_name(QQuickWindow *window)
{
    // Climbs from the focused item through its parents. Items without an accessible interface and
    // items with an empty name are passed over alike, so the result is the closest name that can
    // be read; with no focus, or no named ancestor, it is an empty string.
    for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem()) {
        if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item)) {
            const QString name = node->text(QAccessible::Name);
            if (!name.isEmpty())
                return name;
        }
    }
    return QString();
}

} // namespace

void TestA11yMenus::initTestCase()
{
    begin_suite();
    a11y_activate();
}

void TestA11yMenus::init()
{
    new_data();
}

void TestA11yMenus::cleanup()
{
    end_function();
}

void TestA11yMenus::start_app(const QByteArray &ui_cfg)
{
    // The file has to be in the data folder before the launch, so that the settings are there when
    // the application starts.
    if (!ui_cfg.isEmpty())
        _data->write(u"ui.cfg"_s, ui_cfg);
    STEP(launch());
}

void TestA11yMenus::open_glass_settings()
{
    // The lookup goes by the visible label, and any language other than "en" is searched under the
    // simplified Chinese one. Tests therefore call this after starting in zh or en.
    REQUIRE_A11Y(settings, w(), QAccessible::Button, I18n::lang() == u"en"_s ? u"Settings"_s : u"设置"_s);
    QVERIFY(a11y_press(settings));
    QTRY_VERIFY(_ui->main->glass_menu()->settings_visible());
}

void TestA11yMenus::glass_menu_read_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("heading");
    // The glass menu's heading differs from the window's name: the English one contains a line
    // break, which is part of the accessible name that is looked for.
    QTest::newRow("zh") << u"zh"_s << MENU_ZH << u"Nimbrel编辑器"_s;
    QTest::newRow("en") << u"en"_s << MENU_EN << u"Nimbrel\nEditor"_s;
}

void TestA11yMenus::glass_menu_read()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, buttons);
    QFETCH(QString, heading);
    // A failing QVERIFY returns just from the function it stands in. Helpers that contain checks
    // are therefore run through STEP, which ends the test function as well when the helper has
    // failed.
    STEP(start_app(lang_cfg(lang)));
    REQUIRE_A11Y(title, w(), QAccessible::Heading, heading);
    Q_UNUSED(title);

    QAccessibleInterface *frame = root();
    QVERIFY(frame);
    QCOMPARE(frame->role(), QAccessible::Window);
    // The window keeps this English name in both data rows, unlike the heading and the buttons.
    QCOMPARE(a11y_name(frame), u"Nimbrel Level Editor"_s);

    // The five menu buttons, as push buttons, top to bottom on screen, each
    // with a press action and a place inside the window.
    int last_y = -1;
    const QRect window_rect = frame->rect();
    for (const QString &name : std::as_const(buttons)) {
        REQUIRE_A11Y(button, w(), QAccessible::Button, name);
        const QRect r = button->rect();
        // Accessible rectangles are in screen coordinates for the window and the button alike, so
        // they can be compared without mapping. An empty rectangle is refused separately, as it
        // would say nothing about where the button is.
        QVERIFY2(!r.isEmpty() && window_rect.contains(r), qPrintable(name));
        // The comparison is strict, so two buttons at the same height fail as well. last_y starts
        // at -1 to let a first button at y = 0 pass; after buttons at 0 and 60, the next one has
        // to lie at 61 or lower.
        QVERIFY2(r.y() > last_y, qPrintable(name + u" is out of reading order"_s));
        last_y = r.y();
        QVERIFY2(a11y_actions(button).contains(QAccessibleActionInterface::pressAction()), qPrintable(name));
        QVERIFY(!a11y_state(button).disabled);
        QVERIFY(a11y_state(button).focusable);
    }
}

void TestA11yMenus::glass_menu_tab_order()
{
    // Launched without a ui.cfg, since the names expected below are the Chinese ones of the
    // default language.
    STEP(start_app());
    // From nothing focused (the window itself has the focus, as when it was
    // just activated), Tab walks the side menu top to bottom with the ring on
    // the focused button, and Shift+Tab walks back.
    w()->contentItem()->forceActiveFocus();
    QStringList seen;
    // One Tab for each menu entry. The focus starts on the content item, so the first Tab has to
    // land on the first button for the two lists to match.
    for (int i = 0; i < MENU_ZH.size(); ++i) {
        QTest::keyClick(w(), Qt::Key_Tab);
        seen.append(focused_name(w()));
        QVERIFY2(focus_ring_shown(w()->activeFocusItem()), qPrintable(seen.constLast()));
        QVERIFY(a11y_state(a11y_focused(w())).focused);
    }
    QCOMPARE(seen, MENU_ZH);
    // Five Tabs have left the focus on index 4, the last button, so one step back has to give
    // index 3, the notices button that Enter then presses.
    QTest::keyClick(w(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused_name(w()), MENU_ZH[3]);
    // Enter presses the focused one: "更新公告" opens its overlay.
    QTest::keyClick(w(), Qt::Key_Enter);
    QTRY_VERIFY(_ui->main->glass_menu()->notices_visible());
}

void TestA11yMenus::notices_overlay_escape()
{
    STEP(start_app());
    REQUIRE_A11Y(notices, w(), QAccessible::Button, u"更新公告"_s);
    QVERIFY(a11y_press(notices));
    QTRY_VERIFY(_ui->main->glass_menu()->notices_visible());
    // The dialog has the same name as the button that opened it; the role is what tells the two
    // nodes apart.
    REQUIRE_A11Y(dialog, w(), QAccessible::Dialog, u"更新公告"_s);
    QVERIFY2(a11y_find(dialog, QAccessible::Button, u"关闭"_s), qPrintable(a11y_dump(dialog, true)));
    // Keys go to the item that has the focus, so Escape is sent only after the focus has reached
    // the overlay's close button.
    QTRY_COMPARE(focused_name(w()), u"关闭"_s);
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!_ui->main->glass_menu()->notices_visible());
}

void TestA11yMenus::glass_menu_buttons_press_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shows"); // object name of what opens
    QTest::newRow("start") << u"开始游戏"_s << u"ProjList"_s;
    QTest::newRow("settings") << u"设置"_s << u"SettingsOverlay"_s;
    QTest::newRow("notices") << u"更新公告"_s << u"NoticesOverlay"_s;
    // An empty "shows" marks the row that is checked through main->profile() instead of by an
    // object name.
    QTest::newRow("profile") << u"个人中心"_s << QString(); // the profile panel
}

void TestA11yMenus::glass_menu_buttons_press()
{
    QFETCH(QString, button);
    QFETCH(QString, shows);
    STEP(start_app());
    // What the button opens must be absent before the press. Otherwise finding it afterwards would
    // not prove that the press had any effect.
    if (shows.isEmpty()) {
        QVERIFY(!_ui->main->profile());
    } else {
        QVERIFY(!find_item(w(), shows));
    }
    REQUIRE_A11Y(node, w(), QAccessible::Button, button);
    QVERIFY(a11y_press(node));
    if (shows.isEmpty()) {
        QTRY_VERIFY(_ui->main->profile());
    } else {
        REQUIRE_ITEM(shown, w(), shows);
        Q_UNUSED(shown);
    }
}

void TestA11yMenus::settings_overlay_read_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QStringList>("pickers");       // shown choices
    // Runs parallel to "pickers": entry i here labels picker i there, so both lists have to be
    // extended together. The rows do not name every control of the overlay; the Tab test further
    // down also meets one called "网站背景".
    QTest::addColumn<QStringList>("picker_labels"); // the labels beside them
    QTest::addColumn<QStringList>("switches");
    QTest::newRow("zh") << u"zh"_s << u"设置"_s << u"关闭"_s
                        << QStringList{u"模糊玻璃"_s, u"简体中文"_s} << QStringList{u"界面主题"_s, u"语言"_s}
                        << QStringList{u"背景音乐"_s, u"下落拖影"_s};
    QTest::newRow("en") << u"en"_s << u"Settings"_s << u"Close"_s
                        << QStringList{u"Glass"_s, u"English"_s} << QStringList{u"Theme"_s, u"Language"_s}
                        << QStringList{u"Music"_s, u"Fall trail"_s};
}

void TestA11yMenus::settings_overlay_read()
{
    QFETCH(QString, lang);
    QFETCH(QString, title);
    QFETCH(QString, close);
    QFETCH(QStringList, pickers);
    QFETCH(QStringList, picker_labels);
    QFETCH(QStringList, switches);
    STEP(start_app(lang_cfg(lang)));
    STEP(open_glass_settings());

    REQUIRE_A11Y(dialog, w(), QAccessible::Dialog, title);
    QVERIFY2(a11y_find(dialog, QAccessible::Button, close), qPrintable(a11y_dump(dialog, true)));
    for (int i = 0; i < pickers.size(); ++i) {
        QAccessibleInterface *picker = a11y_find(dialog, QAccessible::ComboBox, pickers[i]);
        QVERIFY2(picker, qPrintable(pickers[i] + u"\n"_s + a11y_dump(dialog, true)));
        // A picker's accessible name is its current choice, while the label beside it is given as
        // the description. This is why a picker has to be looked up under another name once its
        // choice has changed.
        QCOMPARE(picker->text(QAccessible::Description), picker_labels[i]);
    }
    for (const QString &name : std::as_const(switches)) {
        QAccessibleInterface *sw = a11y_find(dialog, QAccessible::CheckBox, name);
        QVERIFY2(sw, qPrintable(name + u"\n"_s + a11y_dump(dialog, true)));
        QVERIFY(a11y_state(sw).checkable);
    }
    // The menu behind is not part of the overlay.
    QVERIFY(!a11y_find(dialog, QAccessible::Button, lang == u"en"_s ? MENU_EN[0] : MENU_ZH[0]));
}

void TestA11yMenus::settings_switch_toggles()
{
    STEP(start_app());
    STEP(open_glass_settings());
    GlassMenu *menu = _ui->main->glass_menu();
    REQUIRE_A11Y(fx, w(), QAccessible::CheckBox, u"下落拖影"_s);
    // The starting value is read rather than assumed, so the test holds for either default.
    // Toggling and then pressing brings the switch back to that value.
    const bool before = menu->fx_blur();
    // The checked state is a one-bit field of QAccessible::State, so it is converted to bool
    // before being compared with one.
    QCOMPARE(bool(a11y_state(fx).checked), before);

    QVERIFY(a11y_toggle(fx));
    // The change is followed through three places: the menu, the state reported to assistive
    // technology and the preferences. Only the first is waited for; the other two must agree by
    // the time it has changed.
    QTRY_COMPARE(menu->fx_blur(), !before);
    QCOMPARE(bool(a11y_state(fx).checked), !before);
    QCOMPARE(_ui->context->prefs().fx_blur(), !before);

    // Pressed as a click does: back again.
    QVERIFY(a11y_press(fx));
    QTRY_COMPARE(menu->fx_blur(), before);
    QCOMPARE(bool(a11y_state(fx).checked), before);
}

void TestA11yMenus::settings_picker_by_actions()
{
    STEP(start_app(lang_cfg(u"en"_s)));
    STEP(open_glass_settings());
    // The picker opens through its press action; its entries are read in
    // the language shown and chosen through theirs.
    REQUIRE_A11Y(picker, w(), QAccessible::ComboBox, u"Glass"_s);
    QVERIFY(a11y_press(picker));
    REQUIRE_A11Y(entry, w(), QAccessible::ListItem, u"Classic"_s);
    // With the list open, "Glass" names both the picker and one of its entries, so the search has
    // to ask for the list item role.
    QVERIFY(a11y_find(root(), QAccessible::ListItem, u"Glass"_s));
    QVERIFY(a11y_press(entry));
    // Choosing the classic theme replaces the glass menu with the classic start screen. From here
    // on the test uses the new screen and the preferences, not the nodes fetched from the old
    // menu.
    QTRY_VERIFY(find_item(w(), u"StartIntf"_s));
    QVERIFY(!_ui->context->prefs().glass());
}

void TestA11yMenus::settings_overlay_tab_and_escape()
{
    STEP(start_app());
    // Searches by object name inside the menu box, which does not depend on the language. The
    // pointer is kept to check later that the focus returns to this very item.
    REQUIRE_ITEM(settings_button, w(), u"Settings"_s, find_item(w(), u"MenuBox"_s));
    // Reach the menu's "设置" from the keyboard, then open it with Space.
    settings_button->forceActiveFocus(Qt::TabFocusReason);
    // The ring appears because the focus was given with TabFocusReason, which makes it count as
    // keyboard focus.
    QVERIFY(focus_ring_shown(settings_button));
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_VERIFY(_ui->main->glass_menu()->settings_visible());

    // The overlay takes the focus on its close button, with the ring shown.
    QTRY_COMPARE(focused_name(w()), u"关闭"_s);
    QVERIFY(focus_ring_shown(w()->activeFocusItem()));
    QVERIFY(a11y_state(a11y_focused(w())).focused);

    // Tab walks the overlay in reading order and stays inside it.
    const QStringList forward{u"模糊玻璃"_s, u"网站背景"_s, u"背景音乐"_s, u"简体中文"_s, u"下落拖影"_s, u"关闭"_s};
    QStringList seen;
    // The walk starts on the close button and takes six steps for six stops, so it ends on the
    // close button again. That last entry is what shows that Tab wraps around within the overlay.
    for (int i = 0; i < forward.size(); ++i) {
        QTest::keyClick(w(), Qt::Key_Tab);
        seen.append(focused_name(w()));
    }
    QCOMPARE(seen, forward);
    seen.clear();
    for (int i = 0; i < forward.size(); ++i) {
        QTest::keyClick(w(), Qt::Key_Backtab, Qt::ShiftModifier);
        seen.append(focused_name(w()));
    }
    // Not a plain reversal of the forward list: both walks start from the close button, so the
    // first five stops are reversed and the close button is last in both.
    QStringList backward{u"下落拖影"_s, u"简体中文"_s, u"背景音乐"_s, u"网站背景"_s, u"模糊玻璃"_s, u"关闭"_s};
    QCOMPARE(seen, backward);

    // Escape closes it as "关闭" does and gives the focus back.
    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!_ui->main->glass_menu()->settings_visible());
    QTRY_COMPARE(w()->activeFocusItem(), settings_button);

    // Enter opens it again; Space on "关闭" closes it.
    QTest::keyClick(w(), Qt::Key_Return);
    // Return was sent without setting the focus again, so it reaches the settings button only
    // because closing the overlay gave the focus back.
    QTRY_VERIFY(_ui->main->glass_menu()->settings_visible());
    QTRY_COMPARE(focused_name(w()), u"关闭"_s);
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_VERIFY(!_ui->main->glass_menu()->settings_visible());
}

void TestA11yMenus::option_list_enter_chooses_data()
{
    QTest::addColumn<bool>("glass");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("move");
    QTest::addColumn<int>("enter");
    // Written as key=value and decoded by the chain of comparisons at the end of the test. A value
    // that has no branch there ends in QFAIL.
    QTest::addColumn<QString>("chosen");
    const int down = Qt::Key_Down;
    const int up = Qt::Key_Up;
    // Qt reports the main Return key and the keypad's Enter as different keys, so each list is
    // tried with both: four lists and two keys give eight rows.
    for (const int enter : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        const QString key = enter == Qt::Key_Return ? u"return"_s : u"enter"_s;
        QTest::addRow("glass theme, %s", qPrintable(key)) << true << u"ThemeOption"_s << down << enter << u"glass=false"_s;
        QTest::addRow("background, %s", qPrintable(key)) << true << u"BgOption"_s << down << enter << u"bg=classic"_s;
        QTest::addRow("language, %s", qPrintable(key)) << true << u"LangOption"_s << down << enter << u"lang=zh_hant"_s;
        // The glass entry comes before the classic one in the theme list. Starting from the
        // classic theme, the arrow therefore has to go up.
        QTest::addRow("classic theme, %s", qPrintable(key)) << false << u"ThemeOption"_s << up << enter << u"glass=true"_s;
    }
}

// The keyboard alone: Enter opens the list, an arrow moves the highlight,
// Enter again chooses the highlighted entry (and does not just close).
void TestA11yMenus::option_list_enter_chooses()
{
    QFETCH(bool, glass);
    QFETCH(QString, list);
    QFETCH(int, move);
    QFETCH(int, enter);
    QFETCH(QString, chosen);
    // The starting theme decides which settings are opened below: the glass overlay or the classic
    // screen's popup. Both have a picker with the object name "ThemeOption".
    STEP(start_app(lang_cfg(u"zh"_s, glass)));
    if (glass) {
        STEP(open_glass_settings());
    } else {
        QVERIFY(a11y_press(a11y_wait_for(w(), QAccessible::Button, u"设置"_s)));
        QTRY_VERIFY(_ui->main->start_intf()->settings_visible());
    }
    REQUIRE_ITEM(picker, w(), list);
    picker->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(w(), Qt::Key(enter));
    // The picker is used as a plain QQuickItem here, so its QML properties are read by name. If
    // the property held no object the pointer would be null, which the next check catches before
    // it is used.
    QObject *popup = picker->property("popup").value<QObject *>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("visible").toBool());
    const int before = picker->property("currentIndex").toInt();
    QTest::keyClick(w(), Qt::Key(move));
    // Waiting for the highlight keeps the second Enter from choosing the old entry. With glass as
    // the current choice at index 0, Down has to give 1; with classic at index 1, Up has to give
    // 0.
    QTRY_COMPARE(picker->property("highlightedIndex").toInt(), before + (move == Qt::Key_Down ? 1 : -1));
    QTest::keyClick(w(), Qt::Key(enter));
    // The popup also closes when nothing new is chosen, so the preference is checked as well.
    QTRY_VERIFY(!popup->property("visible").toBool());
    if (chosen == u"glass=false"_s)
        QTRY_VERIFY(!_ui->context->prefs().glass());
    else if (chosen == u"glass=true"_s)
        QTRY_VERIFY(_ui->context->prefs().glass());
    else if (chosen == u"bg=classic"_s)
        QTRY_COMPARE(_ui->context->prefs().bg(), u"classic"_s);
    else if (chosen == u"lang=zh_hant"_s)
        QTRY_COMPARE(_ui->context->prefs().lang(), u"zh_hant"_s);
    else
        QFAIL("unknown choice");
}

void TestA11yMenus::classic_start_read_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("title");
    // The settings button has to stay at index 1: the reading test uses that entry for the button
    // and again as the name of the dialog it opens.
    QTest::newRow("zh") << u"zh"_s << QStringList{u"开始游戏"_s, u"设置"_s, u"前往官网"_s} << u"Nimbrel关卡编辑器"_s;
    QTest::newRow("en") << u"en"_s << QStringList{u"Start Game"_s, u"Settings"_s, u"Official Site"_s}
                        << u"Nimbrel Level Editor"_s;
}

void TestA11yMenus::classic_start_read()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, buttons);
    QFETCH(QString, title);
    STEP(start_app(lang_cfg(lang, false)));
    REQUIRE_ITEM(classic, w(), u"StartIntf"_s);
    REQUIRE_A11Y(heading, w(), QAccessible::Heading, title);
    Q_UNUSED(heading);
    for (const QString &name : std::as_const(buttons)) {
        REQUIRE_A11Y(button, w(), QAccessible::Button, name);
        QVERIFY2(!button->rect().isEmpty(), qPrintable(name));
    }
    // "设置" opens the popup through its press action.
    QAccessibleInterface *settings = a11y_find(root(), QAccessible::Button, buttons[1]);
    QVERIFY(a11y_press(settings));
    QTRY_VERIFY(_ui->main->start_intf()->settings_visible());
    REQUIRE_A11Y(dialog, w(), QAccessible::Dialog, buttons[1]);
    QVERIFY2(a11y_find(dialog, QAccessible::CheckBox, lang == u"en"_s ? u"Music"_s : u"背景音乐"_s),
             qPrintable(a11y_dump(dialog, true)));
    // value(0) gives null for an empty list, where indexing would assert, so a missing picker is
    // reported below together with a dump of the dialog.
    QAccessibleInterface *picker = a11y_find_all(dialog, QAccessible::ComboBox).value(0);
    QVERIFY2(picker, qPrintable(a11y_dump(dialog, true)));
    QCOMPARE(a11y_name(picker), lang == u"en"_s ? u"Classic"_s : u"经典主题"_s);
    QCOMPARE(picker->text(QAccessible::Description), lang == u"en"_s ? u"Theme"_s : u"界面主题"_s);

    // Its entries are chosen through their press action: back to glass.
    QVERIFY(a11y_press(picker));
    REQUIRE_A11Y(glass, w(), QAccessible::ListItem, lang == u"en"_s ? u"Glass"_s : u"模糊玻璃"_s);
    QVERIFY(a11y_press(glass));
    // The side panel belongs to the glass menu, so its appearance shows that the theme changed at
    // once, without a restart.
    QTRY_VERIFY(find_item(w(), u"SidePanel"_s));
    QVERIFY(_ui->context->prefs().glass());
}

void TestA11yMenus::classic_settings_tab_and_escape()
{
    STEP(start_app(lang_cfg(u"zh"_s, false)));
    REQUIRE_ITEM(classic, w(), u"StartIntf"_s);
    REQUIRE_ITEM(settings_button, w(), u"SettingsButton"_s, classic);
    settings_button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(w(), Qt::Key_Enter);
    QTRY_VERIFY(_ui->main->start_intf()->settings_visible());
    // Unlike the glass overlay, which starts on its close button, this popup puts the focus on the
    // music switch first.
    QTRY_COMPARE(focused_name(w()), u"背景音乐"_s);
    QVERIFY(focus_ring_shown(w()->activeFocusItem()));

    QStringList seen;
    // Three Tabs go once around the popup: theme picker, cancel button and back to the music
    // switch. One step backwards from there has to reach the cancel button.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(w(), Qt::Key_Tab);
        seen.append(focused_name(w()));
    }
    QCOMPARE(seen, (QStringList{u"经典主题"_s, u"取消"_s, u"背景音乐"_s}));
    QTest::keyClick(w(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused_name(w()), u"取消"_s);

    // Space flips the switch that has the focus.
    QTest::keyClick(w(), Qt::Key_Tab);
    // The Tab just sent moved the focus from the cancel button back to the music switch, which is
    // the control that Space acts on next.
    const bool music = _ui->main->start_intf()->music_on();
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_COMPARE(_ui->main->start_intf()->music_on(), !music);

    QTest::keyClick(w(), Qt::Key_Escape);
    QTRY_VERIFY(!_ui->main->start_intf()->settings_visible());
    QTRY_COMPARE(w()->activeFocusItem(), settings_button);
}

void TestA11yMenus::controls_press_once_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QString>("how");
    const QList<QByteArray> controls{"GlassButton", "GlassToolButton", "GlassLinkButton", "GlassTab",
                                     "GlassSwitch"};
    for (const QByteArray &c : controls) {
        // Five control types and four ways to press give twenty rows, named like "GlassTab/space".
        for (const char *how : {"action", "space", "return", "enter"})
            QTest::newRow(c + '/' + how) << c << QString::fromLatin1(how);
    }
}

void TestA11yMenus::controls_press_once()
{
    QFETCH(QByteArray, control);
    QFETCH(QString, how);
    // The type under test is spliced into the source as text. The root item counts the clicks and
    // exposes the control through a property, so the test can reach both without object names.
    const QByteArray qml = "import QtQuick\nimport Nimbrel.App\nimport \"glass\"\n"
                           "Item { width: 300; height: 200\n"
                           "  property int clicks: 0\n"
                           "  property Item control: c\n"
                           + control
                           + " { id: c; text: \"x\"; x: 20; y: 20; width: 160; height: 50; onClicked: clicks += 1 }\n}\n";
    // The import of "glass" is relative and resolves against the URL of the document, which is why
    // a path in the application's qml folder goes along with the text.
    QmlScene scene = show_qml_scene(qml, QStringLiteral(NIMBREL_SOURCE_DIR "/src/app/qml/Scene.qml"));
    QVERIFY2(scene.root, qPrintable(scene.error));
    auto *item = scene.root->property("control").value<QQuickItem *>();
    QVERIFY(item);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
    QVERIFY(node);
    QCOMPARE(a11y_name(node), u"x"_s);
    const bool is_switch = control.startsWith("GlassSwitch");
    if (is_switch) {
        QCOMPARE(node->role(), QAccessible::CheckBox);
        QVERIFY(a11y_state(node).checkable);
    } else {
        // Qt 6.4's controls report their own C++ role whatever QML declares,
        // so tabs read as buttons inside their tab list.
        QCOMPARE(node->role(), QAccessible::Button);
    }

    if (how == u"action") {
        QVERIFY2(a11y_press(node), qPrintable(a11y_actions(node).join(u',')));
    } else {
        item->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(item->hasActiveFocus());
        QVERIFY(focus_ring_shown(item));
        QTest::keyClick(scene.view.get(), how == u"space" ? Qt::Key_Space
                                          : how == u"return" ? Qt::Key_Return : Qt::Key_Enter);
    }
    QTRY_COMPARE(scene.root->property("clicks").toInt(), 1);
    // The check before this is satisfied as soon as the count reaches 1. The extra 50 ms give a
    // second click time to arrive, so that the repeated comparison can catch it.
    QTest::qWait(50);
    QCOMPARE(scene.root->property("clicks").toInt(), 1); // once, not twice
    if (is_switch) {
        // The switch starts unchecked, so one press leaves it on; two would have turned it off
        // again.
        QVERIFY(item->property("checked").toBool());
        QVERIFY(a11y_state(node).checked);
    }
    // A pointer click gives no focus ring.
    item->setFocus(false);
    // The focus was dropped just before, so a ring from the key press above cannot be mistaken for
    // one caused by the pointer. This click is the second in total, hence the count of 2.
    click_item(scene.view.get(), item);
    QTRY_COMPARE(scene.root->property("clicks").toInt(), 2);
    QVERIFY(!focus_ring_shown(item));
}

void TestA11yMenus::decorative_layers_are_silent()
{
    STEP(start_app());
    STEP(open_glass_settings());
    // No node of the tree stands for a blur, shadow, frame face or dimmer.
    QStringList loud;
    a11y_walk(root(), [&](QAccessibleInterface *node, int) {
        // An accessible node need not have a QObject behind it; such nodes are skipped here
        // because there is no class name to compare.
        if (QObject *o = node->object()) {
            const QByteArray cls = o->metaObject()->className();
            for (const char *deco : {"GlassBlur", "GlassShadow", "GlassFrame", "Dimmer", "GlassFocusRing"}) {
                if (cls.startsWith(deco))
                    loud.append(QString::fromLatin1(cls));
            }
        }
        return true;
    });
    QVERIFY2(loud.isEmpty(), qPrintable(loud.join(u", "_s)));
    // Every shown node with a role a user acts on has a name.
    QStringList unnamed;
    a11y_walk(root(), [&](QAccessibleInterface *node, int) {
        const QAccessible::Role r = node->role();
        // Nodes that are not showing are left out. Missing names are gathered during the whole
        // walk, so one failure reports all of them along with the tree.
        if (a11y_showing(node) && (r == QAccessible::Button || r == QAccessible::CheckBox
                                    || r == QAccessible::ComboBox || r == QAccessible::Dialog)
            && a11y_name(node).isEmpty())
            unnamed.append(a11y_role_name(r));
        return true;
    });
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s) + u"\n"_s + a11y_dump(root(), true)));
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included here at the end.
QTEST_MAIN(TestA11yMenus)
#include "tst_a11y_menus.moc"
