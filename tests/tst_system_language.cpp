/*
 * Checks which language a first start picks, once as a plain mapping from locale names and once
 * through a real start-up. For the start-up, the parent hands a table row to a child process in
 * environment variables. The child runs Main, writes the example levels and prints the language
 * and the level names, which the parent then looks for in the output.
 */
#include "level/example_levels.h"
#include "prefs/system_language.h"
#include "screens/main.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

/// The language of a first start: taken from the system until the user
/// chooses one, and the example levels named in it.
class TestSystemLanguage : public QObject
{
    Q_OBJECT

private slots:
    void lang_for_data();
    void lang_for();
    void first_start_follows_system_data();
    void first_start_follows_system();
    void child_first_start();
};

void TestSystemLanguage::lang_for_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("lang");
    // The territory decides where the name gives no script: CN and SG lead to zh, while TW, HK and
    // MO lead to zh_hant.
    QTest::newRow("mainland") << u"zh_CN"_s << u"zh"_s;
    QTest::newRow("singapore") << u"zh_SG"_s << u"zh"_s;
    QTest::newRow("taiwan") << u"zh_TW"_s << u"zh_hant"_s;
    QTest::newRow("hong kong") << u"zh_HK"_s << u"zh_hant"_s;
    QTest::newRow("macao") << u"zh_MO"_s << u"zh_hant"_s;
    QTest::newRow("bcp47 dash") << u"zh-TW"_s << u"zh_hant"_s;
    QTest::newRow("chinese alone") << u"zh"_s << u"zh"_s;
    QTest::newRow("traditional script") << u"zh_Hant"_s << u"zh_hant"_s;
    QTest::newRow("english") << u"en_US"_s << u"en"_s;
    // A locale that is neither Chinese nor English is expected to end at en, as the next rows show
    // too.
    QTest::newRow("german") << u"de_DE"_s << u"en"_s;
    QTest::newRow("japanese") << u"ja_JP"_s << u"en"_s;
    QTest::newRow("posix C") << u"C"_s << u"en"_s;
}

void TestSystemLanguage::lang_for()
{
    QFETCH(QString, locale);
    QFETCH(QString, lang);
    QCOMPARE(SystemLanguage::lang_for(QLocale(locale)), lang);
}

void TestSystemLanguage::first_start_follows_system_data()
{
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("ui_cfg");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("example");
    // LANGUAGE may hold a list in order of preference, and the first entry has to win here. Empty
    // ui_cfg bytes mean that the child gets no preferences file.
    QTest::newRow("taiwan, first start") << QByteArray("zh_TW:en") << QByteArray() << u"zh_hant"_s << u"全部機關"_s;
    QTest::newRow("german, first start") << QByteArray("de_DE") << QByteArray() << u"en"_s << u"Every Piece"_s;
    QTest::newRow("mainland, first start") << QByteArray("zh_CN") << QByteArray() << u"zh"_s << u"全部机关"_s;
    // The file exists but holds no lang, so its presence alone must not count as a choice.
    QTest::newRow("preferences without a language") << QByteArray("zh_HK") << QByteArray("[ui]\nglass=false\n") << u"zh_hant"_s
                                                    << u"全部機關"_s;
    QTest::newRow("stored choice wins") << QByteArray("en_GB") << QByteArray("[ui]\nlang=zh\n") << u"zh"_s << u"全部机关"_s;
    QTest::newRow("stored traditional wins") << QByteArray("zh_CN") << QByteArray("[ui]\nlang=zh_hant\n") << u"zh_hant"_s
                                             << u"全部機關"_s;
}

// The system's language is read once per process, so each case runs this
// suite again as a child with the system language set, in child_first_start.
void TestSystemLanguage::first_start_follows_system()
{
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, ui_cfg);
    QFETCH(QString, lang);
    QFETCH(QString, example);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LANGUAGE"_s, QString::fromLatin1(system));
    // Base64 keeps the line breaks of the config out of the variable; an empty config stays empty.
    env.insert(u"NIMBREL_TEST_UI_CFG"_s, QString::fromUtf8(ui_cfg.toBase64()));
    env.insert(u"NIMBREL_TEST_CHILD"_s, u"1"_s);
    child.setProcessEnvironment(env);
    // Qt Test takes a slot name as an argument and runs that slot alone, so the child does not
    // start further children.
    child.start(QCoreApplication::applicationFilePath(), {u"child_first_start"_s});
    QVERIFY(child.waitForFinished(30000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // Qt Test returns the number of failed tests, so a check that fails in the child arrives here
    // as a nonzero exit code.
    QVERIFY2(child.exitCode() == 0, qPrintable(out + QString::fromUtf8(child.readAllStandardError())));
    // The closing semicolon matters: without it an expected lang=zh would also be found in
    // lang=zh_hant. Qt Test prints its own lines around this one, hence a search and not a
    // comparison.
    QVERIFY2(out.contains(u"lang="_s + lang + u';'), qPrintable(out));
    QVERIFY2(out.contains(u"example="_s + example + u';'), qPrintable(out));
}

void TestSystemLanguage::child_first_start()
{
    // In a normal run of the suite the marker is not set and this slot is skipped.
    if (qEnvironmentVariableIsEmpty("NIMBREL_TEST_CHILD"))
        QSKIP("run by first_start_follows_system as a child with its own system language");
    TempDataDir data;
    const QByteArray cfg = QByteArray::fromBase64(qgetenv("NIMBREL_TEST_UI_CFG"));
    if (!cfg.isEmpty())
        data.write(u"ui.cfg"_s, cfg);
    // Start-up as the program runs it.
    Main main(data.context());
    main.startup({});
    const UiPrefs &prefs = data.context().prefs();
    // Written as the level list writes them on a first start.
    const QString projects = data.file(u"fresh/projects"_s);
    QVERIFY(ExampleLevels::write_on_first_start(projects, prefs.lang()) > 0);
    const QStringList names = QDir(projects).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(names.size() == 3);
    // The separator repeats the key, so folders A, B and C print as example=A;example=B;example=C;
    // and the parent can match one whole name.
    std::printf("lang=%s;example=%s;\n", qPrintable(prefs.lang()), qPrintable(names.join(u";example=")));
    std::fflush(stdout);
}

QTEST_GUILESS_MAIN(TestSystemLanguage)
#include "tst_system_language.moc"
