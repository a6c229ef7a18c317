/*
 * Brings about two failures on purpose and reads what the screen says of them. One test holds the
 * data folder with a first lock, has a second attempt refused and shows the window built from that
 * refusal; the other starts the whole program, leaves it no means to open a web page and presses
 * the site button. Both write the language into ui.cfg before any window is made and find the
 * controls through the accessibility tree.
 */
#include "a11y_support.h"
#include "app_setup.h"
#include "gui_support.h"
#include "i18n/translation_walk.h"
#include "media/music_player.h"
#include "prefs/data_folder_lock.h"
#include "screens/app_context.h"
#include "screens/main.h"
#include "second_copy_window.h"
#include "test_support.h"

#include <QClipboard>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QTest>

using namespace Qt::StringLiterals;

/// Failures the user would otherwise not see: a second copy of the program
/// on the same data folder, and "前往官网" with no browser to open the page.
class TestSayWhatHappened : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void second_copy_window_data();
    void second_copy_window();
    void browser_missing_shows_address_data();
    void browser_missing_shows_address();

private:
    // _run is made once for all tests, _data anew for each row. _ui is filled only by the browser
    // test and stays null in the other.
    std::unique_ptr<IsolatedRun> _run;
    std::unique_ptr<TempDataDir> _data;
    std::unique_ptr<AppUi> _ui;
    void shot(QQuickWindow *window, const QString &name);
};

void TestSayWhatHappened::initTestCase()
{
    MusicPlayer::set_backend_enabled(false);
    a11y_activate();
    _run = std::make_unique<IsolatedRun>();
}

void TestSayWhatHappened::init()
{
    _data = std::make_unique<TempDataDir>();
}

void TestSayWhatHappened::cleanup()
{
    // The program goes before the folder it was started on; for the rows that never made one this
    // reset does nothing.
    _ui.reset();
    _data.reset();
}

void TestSayWhatHappened::shot(QQuickWindow *window, const QString &name)
{
    // Without the variable no picture is taken and the 300 ms wait is skipped too.
    const QString out = qEnvironmentVariable("NIMBREL_SHOTS");
    if (out.isEmpty())
        return;
    QDir().mkpath(out);
    QTest::qWait(300);
    window->grabWindow().save(out + u'/' + name + u".png"_s);
}

void TestSayWhatHappened::second_copy_window_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("ok");
    QTest::newRow("zh") << u"zh"_s << u"Nimbrel 已经在运行"_s << u"知道了"_s;
    QTest::newRow("zh_hant") << u"zh_hant"_s << u"Nimbrel 已經在執行"_s << u"知道了"_s;
    QTest::newRow("en") << u"en"_s << u"Nimbrel is already running"_s << u"Got it"_s;
}

void TestSayWhatHappened::second_copy_window()
{
    QFETCH(QString, lang);
    QFETCH(QString, heading);
    QFETCH(QString, ok);
    _data->write(u"ui.cfg"_s, "[ui]\nlang=" + lang.toUtf8() + '\n');
    // The first copy holds the folder; start-up's attempt is refused.
    DataFolderLock first;
    // A local of the test, so the folder stays held until the function ends, for as long as the
    // window is looked at.
    QVERIFY(first.take(_data->path()));
    LogCapture log;
    const DataFolderLock::RunLock refused = DataFolderLock::take_for_run(_data->folder());
    // The window is given nothing but this result, so the refusal itself has to carry the reason
    // and the folder.
    QVERIFY(!refused.ok);
    QVERIFY(refused.busy);
    QCOMPARE(refused.folder, _data->path());

    SecondCopyWindow::Shown shown = SecondCopyWindow::show(refused);
    QVERIFY(shown.window);
    QVERIFY(QTest::qWaitForWindowExposed(shown.window));
    QCOMPARE(shown.window->title(), heading);
    REQUIRE_A11Y(dialog, shown.window, QAccessible::Dialog, heading);
    REQUIRE_A11Y(title, shown.window, QAccessible::Heading, heading);
    // The folder is there to read, select and copy.
    QAccessibleInterface *folder = nullptr;
    // The field is recognised by its value, the folder's path, which is the same in every
    // language; its name is only required not to be empty.
    for (QAccessibleInterface *field : a11y_find_all(a11y_root(shown.window), QAccessible::EditableText)) {
        if (field->text(QAccessible::Value) == _data->path())
            folder = field;
    }
    QVERIFY2(folder, qPrintable(a11y_dump(a11y_root(shown.window))));
    QVERIFY(a11y_state(folder).readOnly);
    QVERIFY(!a11y_name(folder).isEmpty());
    shot(shown.window, u"second_copy_"_s + lang);
    // "知道了" closes the window, which ends the program.
    REQUIRE_A11Y(ok_button, shown.window, QAccessible::Button, ok);
    QVERIFY(a11y_press(ok_button));
    QTRY_VERIFY(!shown.window->isVisible());
}

void TestSayWhatHappened::browser_missing_shows_address_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("glass");
    QTest::addColumn<QString>("button");
    // Each language runs with the glass look, and zh once more without it.
    QTest::newRow("zh glass") << u"zh"_s << true << u"前往官网"_s;
    QTest::newRow("zh_hant glass") << u"zh_hant"_s << true << u"前往官網"_s;
    QTest::newRow("en glass") << u"en"_s << true << u"Official Site"_s;
    QTest::newRow("zh classic") << u"zh"_s << false << u"前往官网"_s;
}

void TestSayWhatHappened::browser_missing_shows_address()
{
    QFETCH(QString, lang);
    QFETCH(bool, glass);
    QFETCH(QString, button);
    // The glass rows leave the key out and so take the program's default; "zh classic" adds
    // glass=false under lang=zh.
    _data->write(u"ui.cfg"_s, "[ui]\nlang=" + lang.toUtf8() + (glass ? "\n" : "\nglass=false\n"));
    _ui = create_app_ui(std::make_unique<AppContext>(_data->folder(), SiteAddress(u"http://127.0.0.1:9/levels"_s)));
    QVERIFY(_ui->window);
    _ui->main->set_quit_handler([] {});
    QVERIFY(QTest::qWaitForWindowExposed(_ui->window));
    // Nothing can open a web page: no browser named, no opener on the path.
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    // Points at a folder inside the test's own data that is not created here, so a search for a
    // program finds none.
    qputenv("PATH", _data->file(u"no-programs"_s).toLocal8Bit());
    qunsetenv("BROWSER");
    REQUIRE_A11Y(site, _ui->window, QAccessible::Button, button);
    QVERIFY(a11y_press(site));
    // Put back straight after the press, so this relies on the press having tried the browser
    // before a11y_press returns.
    qputenv("PATH", path);
    // An unset variable reads back as empty, and is then left unset instead of being set to
    // nothing.
    if (!browser.isEmpty())
        qputenv("BROWSER", browser);
    QTRY_VERIFY(_ui->main->message_box()->visible());
    QCOMPARE(_ui->main->message_box()->copy_text(), _ui->context->site().url());
    // The address shows as a field to select, with a button that copies it.
    QAccessibleInterface *address = nullptr;
    for (QAccessibleInterface *field : a11y_find_all(a11y_root(_ui->window), QAccessible::EditableText)) {
        if (field->text(QAccessible::Value) == _ui->context->site().url())
            address = field;
    }
    QVERIFY2(address, qPrintable(a11y_dump(a11y_root(_ui->window), true)));
    shot(_ui->window, u"browser_message_"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    // The label follows the row's language, with simplified Chinese as the last case.
    const QString copy = lang == u"en"_s ? u"Copy"_s : lang == u"zh_hant"_s ? u"複製"_s : u"复制"_s;
    REQUIRE_A11Y(copy_button, _ui->window, QAccessible::Button, copy);
    // Emptied first, since the address left there by an earlier row would let the comparison pass
    // without a copy.
    QGuiApplication::clipboard()->clear();
    QVERIFY(a11y_press(copy_button));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), _ui->context->site().url());
    // An ordinary message shows no address.
    _ui->main->message_box()->close();
    // The same box is used again, so the address of the first message must not linger: copy_text()
    // has to be empty at once, while the row on screen is given time to go.
    _ui->main->message_box()->show_message(u"提示"_s, u"关闭"_s);
    QVERIFY(_ui->main->message_box()->copy_text().isEmpty());
    QTRY_VERIFY(!find_item(_ui->window, u"CopyRow"_s));
}

QTEST_MAIN(TestSayWhatHappened)
#include "tst_say_what_happened.moc"
