/*
 * Checks that LogText::escaped() leaves readable text alone, Chinese and emoji included, and
 * writes control characters, line and bidi marks and lone surrogates as a backslash, a u and four
 * lower-case hex digits, with a backslash in the text doubled.
 */
#include "format/log_text.h"

#include <QTest>

using namespace Qt::StringLiterals;

/// Names from outside as log lines carry them.
class TestLogText : public QObject
{
    Q_OBJECT

private slots:
    void escaped_data();
    void escaped();
};

void TestLogText::escaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    QTest::newRow("plain") << u"Sky Run 2"_s << u"Sky Run 2"_s;
    QTest::newRow("chinese and emoji") << u"我的关卡 \U0001F600"_s << u"我的关卡 \U0001F600"_s;
    QTest::newRow("terminal colour") << u"\u001b[31mred\u001b[0m"_s << u"\\u001b[31mred\\u001b[0m"_s;
    QTest::newRow("title sequence") << u"\u001b]0;owned\u0007"_s << u"\\u001b]0;owned\\u0007"_s;
    QTest::newRow("forged line") << u"a\nCreated a project: b"_s << u"a\\u000aCreated a project: b"_s;
    QTest::newRow("carriage return") << u"ok\rbad"_s << u"ok\\u000dbad"_s;
    // The _s literal takes its length from the array, so the text goes on after the NUL instead of
    // ending there.
    QTest::newRow("nul") << u"New\u0000Level"_s << u"New\\u0000Level"_s;
    QTest::newRow("c1 csi") << u"x\u009b2J"_s << u"x\\u009b2J"_s;
    QTest::newRow("line separator") << u"a\u2028b"_s << u"a\\u2028b"_s;
    QTest::newRow("bidi override") << u"abc\u202Egnp.exe"_s << u"abc\\u202egnp.exe"_s;
    QTest::newRow("bidi isolate") << u"\u2067x\u2069"_s << u"\\u2067x\\u2069"_s;
    QTest::newRow("lone surrogate") << (u"a"_s + QChar(0xdc00)) << u"a\\udc00"_s;
    // An escape in the log always means an escaped character.
    QTest::newRow("backslash") << u"C:\\u001b"_s << u"C:\\\\u001b"_s;
}

void TestLogText::escaped()
{
    QFETCH(QString, text);
    QTEST(LogText::escaped(text), "logged");
}

QTEST_APPLESS_MAIN(TestLogText)
#include "tst_log_text.moc"
