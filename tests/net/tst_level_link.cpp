#include "net/level_link.h"

#include <QTest>

using namespace Qt::StringLiterals;

/// The addresses any web page can hand the program.
class TestLevelLink : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void round_trip();
};

void TestLevelLink::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("id"); // 0: refused

    QTest::newRow("plain") << u"nimbrel://level/2"_s << qint64(2);
    QTest::newRow("long id") << u"nimbrel://level/123456789"_s << qint64(123456789);
    QTest::newRow("trailing slash") << u"nimbrel://level/7/"_s << qint64(7);
    QTest::newRow("largest id") << u"nimbrel://level/9007199254740991"_s << qint64(9007199254740991);

    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("no id") << u"nimbrel://level/"_s << qint64(0);
    QTest::newRow("zero") << u"nimbrel://level/0"_s << qint64(0);
    QTest::newRow("leading zero") << u"nimbrel://level/012"_s << qint64(0);
    QTest::newRow("minus") << u"nimbrel://level/-3"_s << qint64(0);
    QTest::newRow("plus") << u"nimbrel://level/+3"_s << qint64(0);
    QTest::newRow("past 2^53") << u"nimbrel://level/9007199254740992"_s << qint64(0);
    QTest::newRow("past 64 bits") << u"nimbrel://level/99999999999999999999999"_s << qint64(0);
    QTest::newRow("huge") << u"nimbrel://level/"_s + QString(100000, u'9') << qint64(0);
    QTest::newRow("other scheme") << u"http://level/2"_s << qint64(0);
    QTest::newRow("file") << u"file:///etc/passwd"_s << qint64(0);
    QTest::newRow("upper-case scheme") << u"NIMBREL://level/2"_s << qint64(0);
    QTest::newRow("other host") << u"nimbrel://collection/2"_s << qint64(0);
    QTest::newRow("scheme alone") << u"nimbrel:level/2"_s << qint64(0);
    QTest::newRow("user part") << u"nimbrel://x@level/2"_s << qint64(0);
    QTest::newRow("dot dot") << u"nimbrel://level/../../etc/passwd"_s << qint64(0);
    QTest::newRow("id then path") << u"nimbrel://level/2/../3"_s << qint64(0);
    QTest::newRow("two slashes") << u"nimbrel://level/2//"_s << qint64(0);
    QTest::newRow("encoded slash") << u"nimbrel://level/2%2F3"_s << qint64(0);
    QTest::newRow("query") << u"nimbrel://level/2?x=1"_s << qint64(0);
    QTest::newRow("fragment") << u"nimbrel://level/2#a"_s << qint64(0);
    QTest::newRow("space") << u"nimbrel://level/2 --site=http://x"_s << qint64(0);
    QTest::newRow("shell") << u"nimbrel://level/2;rm"_s << qint64(0);
    QTest::newRow("newline") << u"nimbrel://level/2\n"_s << qint64(0);
    QTest::newRow("nul") << u"nimbrel://level/2"_s + QChar(0) << qint64(0);
    QTest::newRow("full-width digits") << u"nimbrel://level/２"_s << qint64(0);
    QTest::newRow("arabic-indic digits") << u"nimbrel://level/\u0662"_s << qint64(0);
    QTest::newRow("leading space") << u" nimbrel://level/2"_s << qint64(0);
    QTest::newRow("option") << u"--data-dir=/tmp"_s << qint64(0);
}

void TestLevelLink::parse()
{
    QFETCH(QString, text);
    QFETCH(qint64, id);
    const std::optional<qint64> got = LevelLink::parse(text);
    QCOMPARE(got.value_or(0), id);
    QCOMPARE(got.has_value(), id != 0);
}

void TestLevelLink::round_trip()
{
    for (const qint64 id : {qint64(1), qint64(42), LevelLink::MAX_ID})
        QCOMPARE(LevelLink::parse(LevelLink::of(id)), std::optional<qint64>(id));
}

QTEST_APPLESS_MAIN(TestLevelLink)
#include "tst_level_link.moc"
