// Inputs the fuzz targets of fuzz/ found, replayed: each file in
// tests/data/fuzz is one input as its target reads it, and the rows beside
// it are the same fault in the forms a reader meets it.

#include "net/ove_api.h"
#include "net/ove_call.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class TestFuzzFinds : public QObject
{
    Q_OBJECT

private slots:
    void ove_reply_files_data();
    void ove_reply_files();
    void failure_reason_data();
    void failure_reason();
};

namespace {

QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(NIMBREL_TEST_DATA "/fuzz/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A failure the user can be told about: ok false and a text with something in it.
bool says_why(const QVariantMap &result)
{
    const QVariant error = result.value(u"error"_s);
    return result.contains(u"ok"_s) && !result.value(u"ok"_s).toBool() && error.typeId() == QMetaType::QString
        && !error.toString().trimmed().isEmpty();
}

} // namespace

void TestFuzzFinds::ove_reply_files_data()
{
    QTest::addColumn<QString>("name");
    const QStringList names =
        QDir(QStringLiteral(NIMBREL_TEST_DATA "/fuzz")).entryList({u"ove_reply_*.bin"_s}, QDir::Files, QDir::Name);
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestFuzzFinds::ove_reply_files()
{
    // As fuzz_ove_reply reads them: a kind byte, the status in two bytes,
    // then the reply body.
    QFETCH(QString, name);
    const QByteArray input = fixture(name);
    QVERIFY(input.size() >= 3);
    const int status = ((quint8(input.at(1)) << 8) | quint8(input.at(2))) % 600;
    const QVariantMap raw = OveCall::reply_record(status, input.mid(3));
    QVERIFY(status < 200 || status > 299);
    QVERIFY(says_why(OveApi::as_dict(raw)));
    QVERIFY(!OveApi::upload_result(raw).value(u"ok"_s).toBool());
}

void TestFuzzFinds::failure_reason_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    const QString fallback = u"请求失败"_s;
    QTest::newRow("error a number") << 400 << QByteArray(R"({"ok":false,"error":0})") << fallback;
    QTest::newRow("error null") << 401 << QByteArray(R"({"error":null,"code":401})") << fallback;
    QTest::newRow("error empty") << 403 << QByteArray(R"({"ok":false,"error":""})") << fallback;
    QTest::newRow("error blanks") << 500 << QByteArray(R"({"error":"  \n"})") << fallback;
    QTest::newRow("error an object") << 404 << QByteArray(R"({"error":{"text":"gone"}})") << fallback;
    QTest::newRow("error true") << 409 << QByteArray(R"({"error":true})") << fallback;
    // The site's own reason still reaches the user as it was sent.
    QTest::newRow("site's reason") << 401 << QByteArray(R"({"ok":false,"error":"登录已失效","code":401})")
                                   << u"登录已失效"_s;
    QTest::newRow("after a byte order mark")
        << 400 << QByteArray("\xef\xbb\xbf" R"({"error":"名称要 2–80 个字"})") << u"名称要 2–80 个字"_s;
}

void TestFuzzFinds::failure_reason()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    const QVariantMap got = OveApi::as_dict(OveCall::reply_record(status, body));
    QVERIFY(says_why(got));
    QCOMPARE(got.value(u"error"_s).toString(), error);
}

QTEST_APPLESS_MAIN(TestFuzzFinds)
#include "tst_fuzz_finds.moc"
