/*
 * Goes through one path per data row: start in a language, switch it if the row asks, make a
 * project, open its editor and bring up the music dialog. The dialog's texts are then looked up by
 * role and name in the accessibility tree and compared with the row's. Window, data folder and
 * launch come from AppSuite, which the set-up and clean-up slots call into.
 */
#include "a11y_support.h"
#include "app_suite.h"
#include "gui_support.h"
#include "i18n/translation_walk.h"
#include "media/music_player.h"
#include "screens/app_context.h"
#include "screens/editor.h"
#include "screens/main.h"
#include "screens/proj_list.h"
#include "test_support.h"

#include <QDir>
#include <QDate>
#include <QFileInfo>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QTest>

using namespace Qt::StringLiterals;

/// Qt's own texts (the file dialog's buttons, labels and dates) in the
/// language in force, switched with it, as a user of each language sees them.
class TestQtTexts : public AppSuite
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void file_dialog_speaks_the_language_data();
    void file_dialog_speaks_the_language();

private:
};

void TestQtTexts::initTestCase()
{
    a11y_activate();
    begin_suite();
}

void TestQtTexts::init()
{
    new_data();
}

void TestQtTexts::cleanup()
{
    end_function();
}

void TestQtTexts::file_dialog_speaks_the_language_data()
{
    // start_lang goes into the preferences, lang is the one in force when the dialog opens, and
    // the last three columns are the texts expected in lang.
    QTest::addColumn<QString>("start_lang");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("filter");
    // Cancel reads the same in both Chinese scripts, so the open button and the filter label are
    // what tell zh from zh_hant.
    QTest::newRow("zh") << u"zh"_s << u"zh"_s << u"打开"_s << u"取消"_s << u"筛选"_s;
    QTest::newRow("zh_hant") << u"zh_hant"_s << u"zh_hant"_s << u"開啟"_s << u"取消"_s << u"篩選"_s;
    QTest::newRow("en") << u"en"_s << u"en"_s << u"Open"_s << u"Cancel"_s << u"Filter"_s;
    // Switched while running, both ways.
    QTest::newRow("zh to en") << u"zh"_s << u"en"_s << u"Open"_s << u"Cancel"_s << u"Filter"_s;
    QTest::newRow("en to zh") << u"en"_s << u"zh"_s << u"打开"_s << u"取消"_s << u"筛选"_s;
}

void TestQtTexts::file_dialog_speaks_the_language()
{
    QFETCH(QString, start_lang);
    QFETCH(QString, lang);
    QFETCH(QString, open);
    QFETCH(QString, cancel);
    QFETCH(QString, filter);
    // Written before launch(), so that the program finds its language at start: the row "zh to en"
    // writes lang=zh here and changes to en further down.
    _data->write(u"ui.cfg"_s, "[ui]\nlang=" + start_lang.toUtf8() + '\n');
    STEP(launch());
    _ui->main->set_quit_handler([] {});
    if (lang != start_lang)
        TranslationWalk::change_language(lang, _ui->main);
    ProjList *list = _ui->main->proj_list();
    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(list->visible());
    list->_create_project(u"Song"_s);
    // The package on disk shows that the project was made, and only then is there something to
    // edit.
    QTRY_VERIFY(QFileInfo::exists(_data->file(u"projects/Song/data.zip"_s)));
    CLICK_ITEM(w(), u"Edit"_s);
    QTRY_VERIFY(_ui->main->editor()->visible());
    _ui->main->editor()->_on_music_selecter_pressed();
    QTRY_VERIFY(_ui->main->editor()->music_dialog_visible());
    QAccessibleInterface *open_button = a11y_wait_for(w(), QAccessible::Button, open);
    // The tree is printed before the check below, because a failed QVERIFY returns from the
    // function at once.
    if (!open_button)
        qInfo().noquote() << a11y_dump(a11y_root(w()), true, 3000);
    QVERIFY(open_button);
    QVERIFY(a11y_wait_for(w(), QAccessible::Button, cancel));
    QVERIFY(a11y_wait_for(w(), QAccessible::StaticText, filter));
    // Dates in the file list are written as the language writes them: a
    // file made now shows today's date in the language's short form.
    _data->write(u"in/song.mp3"_s, "ID3 song");
    QObject *dialog = _ui->engine->rootObjects().constFirst()->findChild<QObject *>(u"MusicDialog"_s);
    QVERIFY(dialog);
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(_data->file(u"in"_s)));
    // Short dates differ by territory as well as language: the United States puts the month first,
    // Hong Kong the day and mainland China the year.
    const QLocale written = lang == u"en"_s        ? QLocale(QLocale::English, QLocale::UnitedStates)
                            : lang == u"zh_hant"_s ? QLocale(QLocale::Chinese, QLocale::TraditionalHanScript,
                                                             QLocale::HongKong)
                                                   : QLocale(QLocale::Chinese, QLocale::China);
    const QString today = written.toString(QDate::currentDate(), QLocale::ShortFormat);
    QTRY_VERIFY2(!a11y_find_all(a11y_root(w()), QAccessible::StaticText).isEmpty(), "no texts");
    bool dated = false;
    // The list fills in its own time, so the tree is read afresh on each pass, up to 100 times
    // with 20 ms between. Only the start of a text is compared, which lets a time follow the date.
    for (int i = 0; i < 100 && !dated; ++i) {
        for (QAccessibleInterface *text : a11y_find_all(a11y_root(w()), QAccessible::StaticText))
            dated = dated || a11y_name(text).startsWith(today);
        if (!dated)
            QTest::qWait(20);
    }
    QVERIFY2(dated, qPrintable(u"no file dated "_s + today));
    const QString shots = qEnvironmentVariable("NIMBREL_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        QTest::qWait(400);
        // Spaces in the row's name become underscores: "zh to en" is saved as
        // file_dialog_zh_to_en.png.
        w()->grabWindow().save(shots + u"/file_dialog_"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')
                               + u".png"_s);
    }
}

QTEST_MAIN(TestQtTexts)
#include "tst_qt_texts.moc"
