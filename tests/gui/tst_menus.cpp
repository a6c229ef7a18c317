/*
 * Drives the glass and classic start menus with clicks and compares what pickers, overlays and
 * preferences show afterwards. Each test gets a fresh data folder but launches the program itself,
 * so one that needs English can write ui.cfg first; without that file the tests expect Chinese and
 * the glass theme. Open drop-down lists are found by walking the window's items and keeping those
 * inside a popup, while a picker's current choice is read from its face. Both menus use names such
 * as Settings and ThemeOption, so lookups are scoped to the menu or overlay meant.
 */
#include "url_catcher.h"
#include "app_suite.h"
#include "screens/app_context.h"
#include "gui_support.h"
#include "i18n/translation_walk.h"
#include "look/glass_theme.h"
#include "screens/main.h"
#include "test_support.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Climbs the visual parents, starting with the item itself, and gives false for null. This is what
// tells a list entry from a picker's closed face with the same text.
bool inside_popup(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (p->inherits("QQuickPopupItem"))
            return true;
    }
    return false;
}

/// The visible entry of an open drop-down list that shows `text`.
QQuickItem *popup_entry(QQuickWindow *window, const QString &text)
{
    QList<QQuickItem *> all;
    collect_items(window->contentItem(), all);
    for (QQuickItem *item : std::as_const(all)) {
        // Any item with the text counts, be it the delegate or a label within it; a click on
        // either lands on the entry.
        if (item->isVisible() && item->property("text").toString() == text && inside_popup(item))
            return item;
    }
    return nullptr;
}

/// Every entry of the open drop-down lists, in screen order.
QStringList popup_entries(QQuickWindow *window)
{
    QList<QQuickItem *> all;
    collect_items(window->contentItem(), all);
    QList<QPair<qreal, QString>> found;
    for (QQuickItem *item : std::as_const(all)) {
        // Only delegates are taken, or a label inside an entry would be listed a second time.
        if (!item->isVisible() || !inside_popup(item) || !item->inherits("QQuickItemDelegate"))
            continue;
        // Our pickers draw the entry in the delegate's face; the stock one
        // sets the delegate's own text.
        QString text = item->property("text").toString();
        if (text.isEmpty()) {
            if (auto *face = item->property("contentItem").value<QQuickItem *>())
                text = face->property("text").toString();
        }
        // Positions are taken in scene coordinates so that entries compare on one scale whatever
        // their parents.
        found.append({item->mapToScene(QPointF()).y(), text});
    }
    // Pairs sort by height first: entries at 40 and 12 come out with the one at 12 first, in
    // whatever order the walk met them.
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto &f : std::as_const(found))
        out.append(f.second);
    return out;
}

/// What a picker shows for its current choice: the text of its face.
QString shown_choice(QQuickItem *picker)
{
    // A null picker or one without a face gives an empty string, which fails the caller's
    // comparison without a crash.
    auto *face = picker ? picker->property("contentItem").value<QQuickItem *>() : nullptr;
    return face ? face->property("text").toString() : QString();
}

} // namespace

/// The two start menus as a user drives them: their settings, the theme
/// round trip, translated option lists, the side panel's look.
class TestMenus : public AppSuite
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void glass_overlay_after_a_classic_round_trip();
    void option_entries_in_english();
    void option_entries_follow_a_language_change();
    void side_panel_blur_and_button_font();
    void version_clear_of_the_buttons();
    void site_opens_from_both_menus();
    void notices_overlay_opens_and_closes();

private:
    void start_app();
    /// Opens `picker` and presses its entry `text`.
    void choose(QQuickItem *picker, const QString &text);
};

void TestMenus::initTestCase()
{
    begin_suite();
}

// Prepares the folder only. Launching here would leave no moment for a test to write ui.cfg before
// it is read.
void TestMenus::init()
{
    new_data();
}

void TestMenus::start_app()
{
    STEP(launch());
}

void TestMenus::cleanup()
{
    end_function();
}

// A failed check in here returns from this helper only, not from the test that called it.
void TestMenus::choose(QQuickItem *picker, const QString &text)
{
    QVERIFY(picker);
    click_item(w(), picker);
    QQuickItem *entry = nullptr;
    QTRY_VERIFY2((entry = popup_entry(w(), text)), qPrintable(u"no entry "_s + text));
    click_item(w(), entry);
    // Waits for the list to close, so that the next lookup cannot pick up an entry of this one.
    QTRY_VERIFY(!popup_entry(w(), text));
}

void TestMenus::glass_overlay_after_a_classic_round_trip()
{
    STEP(start_app());
    // Scoped to MenuBox because the classic screen's settings popup is also named Settings.
    CLICK_ITEM(w(), u"Settings"_s, find_item(w(), u"MenuBox"_s));
    REQUIRE_ITEM(overlay, w(), u"SettingsOverlay"_s);
    STEP(choose(find_item(w(), u"ThemeOption"_s, overlay), u"经典主题"_s));
    QTRY_VERIFY(find_item(w(), u"StartIntf"_s));
    QTRY_VERIFY(!find_item(w(), u"SidePanel"_s));

    // Back to glass from the classic screen's own settings.
    REQUIRE_ITEM(classic, w(), u"StartIntf"_s);
    CLICK_ITEM(w(), u"SettingsButton"_s, classic);
    REQUIRE_ITEM(popup, w(), u"Settings"_s, classic);
    // Index 0 is glass and 1 is classic, so the other menu's picker has to open on the choice just
    // made in the overlay.
    QCOMPARE(find_item(w(), u"ThemeOption"_s, popup)->property("currentIndex").toInt(), 1);
    STEP(choose(find_item(w(), u"ThemeOption"_s, popup), u"模糊玻璃"_s));
    QTRY_VERIFY(find_item(w(), u"SidePanel"_s));
    QVERIFY(!find_item(w(), u"StartIntf"_s));

    // The kept overlay shows the theme in force...
    CLICK_ITEM(w(), u"Settings"_s, find_item(w(), u"MenuBox"_s));
    REQUIRE_ITEM(again, w(), u"SettingsOverlay"_s);
    QCOMPARE(again, overlay); // made once, kept
    QQuickItem *theme = find_item(w(), u"ThemeOption"_s, again);
    // This picker was left on 1 by the first choice, and the theme was then changed from the
    // classic popup. Reading 0 shows that the kept overlay was brought up to date.
    QCOMPARE(theme->property("currentIndex").toInt(), 0);
    QCOMPARE(shown_choice(theme), u"模糊玻璃"_s);
    // ...so choosing classic again switches again.
    STEP(choose(theme, u"经典主题"_s));
    QTRY_VERIFY(find_item(w(), u"StartIntf"_s));
    QVERIFY(!_ui->context->prefs().glass());
}

void TestMenus::option_entries_in_english()
{
    // Only the language is set, so the Glass and Website choices checked below are the defaults.
    // It must be written before start_app().
    _data->write(u"ui.cfg"_s, "[ui]\nlang=en\n");
    STEP(start_app());
    CLICK_ITEM(w(), u"Settings"_s, find_item(w(), u"MenuBox"_s));
    REQUIRE_ITEM(overlay, w(), u"SettingsOverlay"_s);
    QQuickItem *bg = find_item(w(), u"BgOption"_s, overlay);
    QQuickItem *theme = find_item(w(), u"ThemeOption"_s, overlay);
    QCOMPARE(shown_choice(theme), u"Glass"_s);
    QCOMPARE(shown_choice(bg), u"Website"_s);

    click_item(w(), bg);
    // The parentheses keep the commas of the braced list from splitting the macro's arguments.
    // Comparing the whole list also shows that no other list is open.
    QTRY_COMPARE(popup_entries(w()), (QStringList{u"Website"_s, u"Classic"_s}));
    click_item(w(), popup_entry(w(), u"Classic"_s));
    QTRY_COMPARE(shown_choice(bg), u"Classic"_s);
    QCOMPARE(_ui->context->prefs().bg(), u"classic"_s);

    click_item(w(), theme);
    QTRY_COMPARE(popup_entries(w()), (QStringList{u"Glass"_s, u"Classic"_s}));
    // The background picker's face reads "Classic" by now as well. Only the popup test in
    // popup_entry() makes this click hit the theme's entry.
    click_item(w(), popup_entry(w(), u"Classic"_s));
    QTRY_VERIFY(find_item(w(), u"StartIntf"_s));

    // The classic popup's theme option speaks English too.
    REQUIRE_ITEM(classic, w(), u"StartIntf"_s);
    CLICK_ITEM(w(), u"SettingsButton"_s, classic);
    REQUIRE_ITEM(popup, w(), u"Settings"_s, classic);
    QQuickItem *classic_theme = find_item(w(), u"ThemeOption"_s, popup);
    QCOMPARE(shown_choice(classic_theme), u"Classic"_s);
    click_item(w(), classic_theme);
    QTRY_COMPARE(popup_entries(w()), (QStringList{u"Glass"_s, u"Classic"_s}));
}

void TestMenus::option_entries_follow_a_language_change()
{
    STEP(start_app());
    CLICK_ITEM(w(), u"Settings"_s, find_item(w(), u"MenuBox"_s));
    REQUIRE_ITEM(overlay, w(), u"SettingsOverlay"_s);
    QQuickItem *bg = find_item(w(), u"BgOption"_s, overlay);
    // The second entry is chosen on purpose: after the language change the index must still be 1,
    // which a picker reset to its first entry would fail.
    STEP(choose(bg, u"经典背景"_s));
    QCOMPARE(shown_choice(bg), u"经典背景"_s);

    // Language names are shown as they are, whatever the language.
    QQuickItem *lang = find_item(w(), u"LangOption"_s, overlay);
    click_item(w(), lang);
    QTRY_COMPARE(popup_entries(w()), (QStringList{u"简体中文"_s, u"繁體中文"_s, u"English"_s}));
    click_item(w(), popup_entry(w(), u"English"_s));
    QTRY_COMPARE(_ui->context->prefs().lang(), u"en"_s);
    QTRY_COMPARE(shown_choice(bg), u"Classic"_s);
    QCOMPARE(bg->property("currentIndex").toInt(), 1);
    QCOMPARE(shown_choice(find_item(w(), u"ThemeOption"_s, overlay)), u"Glass"_s);
    click_item(w(), bg);
    QTRY_COMPARE(popup_entries(w()), (QStringList{u"Website"_s, u"Classic"_s}));
    click_item(w(), popup_entry(w(), u"Website"_s));
    QTRY_COMPARE(shown_choice(bg), u"Website"_s);

    // And back: the entries return to Chinese.
    click_item(w(), lang);
    QTRY_VERIFY(popup_entry(w(), u"简体中文"_s));
    click_item(w(), popup_entry(w(), u"简体中文"_s));
    // Website was picked in English, so the same entry must now read in Chinese.
    QTRY_COMPARE(shown_choice(bg), u"网站背景"_s);
    click_item(w(), bg);
    QTRY_COMPARE(popup_entries(w()), (QStringList{u"网站背景"_s, u"经典背景"_s}));
}

void TestMenus::side_panel_blur_and_button_font()
{
    STEP(start_app());
    REQUIRE_ITEM(side, w(), u"SidePanel"_s);
    REQUIRE_ITEM(blur, w(), u"SideBlur"_s, side);
    const QVariantMap material = blur->property("material").toMap();
    QVERIFY(material.value(u"ok"_s).toBool());
    QCOMPARE(material.value(u"taps"_s).toInt(), 81); // the material's default span, 4
    QCOMPARE(material.value(u"radius"_s).toDouble(), 2.4);
    // Alpha is compared with an absolute tolerance of 0.001: 0.0505 passes, 0.052 does not.
    QVERIFY(qAbs(material.value(u"tint_rgba"_s).toMap().value(u"a"_s).toDouble() - 0.05) < 1e-3);

    // The four action buttons take the glass button's own font size.
    const int font_size = GlassTheme::style_button(false, 12).font_size;
    // Pins the theme's number too; otherwise theme and buttons could change together unnoticed.
    QCOMPARE(font_size, 24);
    for (const QString &name : {u"Profile"_s, u"Settings"_s, u"Notices"_s, u"Website"_s}) {
        QQuickItem *button = find_item(w(), name, find_item(w(), u"MenuBox"_s));
        QVERIFY2(button, qPrintable(name));
        // pixelSize() is -1 for a font set in points, so the buttons must be given their size in
        // pixels.
        QCOMPARE(button->property("font").value<QFont>().pixelSize(), font_size);
    }
}

void TestMenus::version_clear_of_the_buttons()
{
    _data->write(u"ui.cfg"_s, "[ui]\nlang=en\n");
    STEP(start_app());
    REQUIRE_ITEM(version, w(), u"Version"_s);
    REQUIRE_ITEM(side, w(), u"SidePanel"_s);
    // The panel has slid in and the menu stands in its place.
    QTRY_COMPARE(side->x(), 64.0);
    for (const QString &lang : {u"en"_s, u"zh"_s, u"zh_hant"_s}) {
        // English is already in force from ui.cfg; only the other two need a change.
        if (lang != u"en"_s)
            TranslationWalk::change_language(lang, _ui->main);
        QQuickItem *last = find_item(w(), u"Website"_s, find_item(w(), u"MenuBox"_s));
        QVERIFY(last);
        // Both rectangles are mapped to the scene, as the note and the button need not share a
        // parent. Touching is allowed: with the button ending at 600, a note starting at 600
        // passes and one at 599 fails.
        const QRectF note = version->mapRectToScene(version->boundingRect());
        const QRectF button = last->mapRectToScene(last->boundingRect());
        QVERIFY2(note.top() >= button.bottom(),
                 qPrintable(u"%1: the note at %2 meets the button ending at %3"_s.arg(lang).arg(note.top()).arg(button.bottom())));
        QVERIFY2(note.bottom() <= w()->height(), qPrintable(u"%1: %2 > %3"_s.arg(lang).arg(note.bottom()).arg(w()->height())));
    }
}

void TestMenus::site_opens_from_both_menus()
{
    STEP(start_app());
    UrlCatcher catcher;
    const QUrl site(_ui->context->site().url());
    // From here on, opening an address with the site's scheme calls the catcher's `open` and
    // starts no browser.
    QDesktopServices::setUrlHandler(site.scheme(), &catcher, "open");
    CLICK_ITEM(w(), u"Website"_s, find_item(w(), u"MenuBox"_s));
    QTRY_COMPARE(catcher.opened, QList<QUrl>{site});

    // False selects the classic theme.
    _ui->main->glass_menu()->choose_theme(false);
    REQUIRE_ITEM(classic, w(), u"StartIntf"_s);
    CLICK_ITEM(w(), u"OfficialLink"_s, classic);
    // The full list is compared, so each click must have opened the site exactly once.
    QTRY_COMPARE(catcher.opened, (QList<QUrl>{site, site}));
    // The handler is registered for the whole process, while the catcher lives only until this
    // function ends.
    QDesktopServices::unsetUrlHandler(site.scheme());
}

void TestMenus::notices_overlay_opens_and_closes()
{
    STEP(start_app());
    GlassMenu *menu = _ui->main->glass_menu();
    CLICK_ITEM(w(), u"Notices"_s, find_item(w(), u"MenuBox"_s));
    REQUIRE_ITEM(notices, w(), u"NoticesOverlay"_s);
    QVERIFY(menu->notices_visible());
    CLICK_ITEM(w(), u"Close"_s, notices);
    QTRY_VERIFY(!find_item(w(), u"NoticesOverlay"_s));
    QVERIFY(!menu->notices_visible());

    // A return to the menu closes it too.
    menu->open_notices();
    // The overlay must be seen open first, or the last check would pass without reset_menu()
    // having closed anything.
    QTRY_VERIFY(find_item(w(), u"NoticesOverlay"_s));
    menu->reset_menu();
    QTRY_VERIFY(!find_item(w(), u"NoticesOverlay"_s));
}

int main(int argc, char **argv)
{
    // The application object has to exist before any window is made, so it precedes the test run.
    QGuiApplication app(argc, argv);
    TestMenus t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_menus.moc"
