/*
 * Checks how ItemTable::create_table brings a packaged JSON table into a data folder and hands it
 * back as a QVariantMap. Each test that touches files has its own temporary folder, prepares what
 * is already in it, calls create_table, and then looks at the returned map, the files left behind
 * and the messages caught by a LogCapture. An empty map is the sign of failure throughout. The
 * later tests block one step at a time: parsing, opening the source, making the folder and writing
 * the copy.
 */
#include "table/item_table.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

class TestItemTable : public QObject
{
    Q_OBJECT

private slots:
    void first_start_installs_copy();
    void unchanged_copy_not_rewritten();
    void changed_copy_overwritten();
    void bad_packaged_text_data();
    void bad_packaged_text();
    void table_folder_blocked();
    void copy_write_failure_reported();
    void member_missing_is_empty();
};

namespace {
// A file that can't be opened gives the same empty array as an empty file, so two missing files
// would compare equal; a test needs other proof that its content is there.
QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void TestItemTable::first_start_installs_copy()
{
    TempDataDir dir;
    LogCapture log;
    // Starts out filled, so the check below shows that a successful call clears the string and
    // doesn't merely leave it alone.
    QString error = u"stale"_s;
    const QVariantMap table = ItemTable::create_table(dir.path(), ItemTable::PACKAGED_TABLE, &error);
    QVERIFY(error.isEmpty());
    QVERIFY(table.contains(u"Floor2DTo3D"_s));
    QVERIFY(ItemTable::member(table, u"Floor2DTo3D"_s).contains(u"00000000"_s));
    QCOMPARE(read_all(dir.file(u"table/table.json"_s)), read_all(ItemTable::PACKAGED_TABLE));
    QVERIFY(log.lines().isEmpty());
}

void TestItemTable::unchanged_copy_not_rewritten()
{
    TempDataDir dir;
    ItemTable::create_table(dir.path());
    const QString copy = dir.file(u"table/table.json"_s);
    // Make the copy read-only: an unneeded write would now fail and log.
    QFile::setPermissions(copy, QFileDevice::ReadOwner);
    // The time also catches a replacement: renaming a new file over a read-only one needs write
    // permission only on the folder.
    const QDateTime before = QFileInfo(copy).lastModified();
    LogCapture log;
    const QVariantMap table = ItemTable::create_table(dir.path());
    QVERIFY(!table.isEmpty());
    QCOMPARE(QFileInfo(copy).lastModified(), before);
    QVERIFY(log.lines().isEmpty());
}

void TestItemTable::changed_copy_overwritten()
{
    TempDataDir dir;
    QByteArray packaged = read_all(ItemTable::PACKAGED_TABLE);
    QVERIFY(!packaged.isEmpty());
    QByteArray edited = packaged;
    // Changes one byte and keeps the length, so a comparison of sizes alone would miss it. An 'a'
    // becomes 'b' and any other byte becomes 'a', so the result differs whatever stood there.
    edited[edited.size() / 2] = edited[edited.size() / 2] == 'a' ? 'b' : 'a';
    dir.write(u"table/table.json"_s, edited);
    // A second name for the old copy: it must be replaced, not rewritten in place.
    QVERIFY(::link(QFile::encodeName(dir.file(u"table/table.json"_s)).constData(),
                   QFile::encodeName(dir.file(u"old.json"_s)).constData()) == 0);
    const QVariantMap table = ItemTable::create_table(dir.path());
    QVERIFY(!table.isEmpty());
    QCOMPARE(read_all(dir.file(u"table/table.json"_s)), packaged);
    // Both names shared one inode before the call. Writing in place would have changed old.json as
    // well; its old bytes show that a new file took over the name.
    QCOMPARE(read_all(dir.file(u"old.json"_s)), edited);
    QVERIFY(!QFileInfo::exists(dir.file(u"table/table.json.tmp"_s)));
}

void TestItemTable::bad_packaged_text_data()
{
    QTest::addColumn<QByteArray>("packaged");
    QTest::addColumn<bool>("copy_present");
    QTest::addColumn<QString>("message");
    QTest::newRow("array") << QByteArray("[1, 2]") << false << u"Failed to parse table."_s;
    QTest::newRow("garbage") << QByteArray("{not json") << false << u"Failed to parse table."_s;
    QTest::newRow("empty object") << QByteArray("{}") << false << u"Failed to parse table."_s;
    QTest::newRow("empty") << QByteArray() << false << u"Table data is empty."_s;
    // The copy already equals the packaged text: parsed without a message.
    QTest::newRow("same bad copy") << QByteArray("[1]") << true << QString();
}

void TestItemTable::bad_packaged_text()
{
    QFETCH(QByteArray, packaged);
    QFETCH(bool, copy_present);
    QFETCH(QString, message);
    TempDataDir dir;
    dir.write(u"packaged.json"_s, packaged);
    if (copy_present)
        dir.write(u"table/table.json"_s, packaged);
    LogCapture log;
    const QVariantMap table = ItemTable::create_table(dir.path(), dir.file(u"packaged.json"_s));
    QVERIFY(table.isEmpty());
    if (message.isEmpty())
        QVERIFY(log.lines().isEmpty());
    else
        QVERIFY2(log.contains(message), qPrintable(log.lines().join(u'|')));

    // Runs after each row, including the one with a copy in place: a copy on disk does not make up
    // for a packaged file that is missing.
    LogCapture log2;
    QVERIFY(ItemTable::create_table(dir.path(), dir.file(u"missing.json"_s)).isEmpty());
    QVERIFY(log2.contains(u"Failed to open "_s + dir.file(u"missing.json"_s)));
}

void TestItemTable::table_folder_blocked()
{
    TempDataDir dir;
    dir.write(u"table"_s, "a file where the folder belongs");
    LogCapture log;
    // "table" exists but is a file: creating the folder is fine (EEXIST),
    // writing the copy is not.
    QVERIFY(ItemTable::create_table(dir.path()).isEmpty());
    QVERIFY(log.contains(u"Failed to write table."_s));

    // Error 2 is ENOENT: only the table folder itself gets made, and missing parents above it are
    // not.
    LogCapture log2;
    QVERIFY(ItemTable::create_table(dir.file(u"no/such/parent"_s)).isEmpty());
    QVERIFY(log2.contains(u"Failed to create table folder, error: 2"_s));
}

void TestItemTable::copy_write_failure_reported()
{
    TempDataDir dir;
    // A folder where the copy belongs (a read-only folder would not stop root).
    QVERIFY(QDir().mkpath(dir.file(u"table/table.json/inside"_s)));
    LogCapture log;
    QString error;
    QVERIFY(ItemTable::create_table(dir.path(), ItemTable::PACKAGED_TABLE, &error).isEmpty());
    QVERIFY2(error.startsWith(u"Failed to write table. "_s), qPrintable(error));
    QVERIFY2(error.contains(dir.file(u"table/table.json"_s)), qPrintable(error));
    // The caller's string and the log carry the same text.
    QVERIFY(log.contains(error));
    // The nested folder makes the blocking folder non-empty and must survive the failed write.
    QVERIFY(QFileInfo(dir.file(u"table/table.json/inside"_s)).isDir());
}

void TestItemTable::member_missing_is_empty()
{
    QVERIFY(ItemTable::member({}, u"Floor2DTo3D"_s).isEmpty());
}

QTEST_GUILESS_MAIN(TestItemTable)
#include "tst_item_table.moc"
