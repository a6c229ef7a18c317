/*
 * Exercises LevelPackage end to end: packages and small text files are put in one temporary
 * folder, then read through its static calls and compared with what went in. Valid input goes
 * through write_entries, while damaged input is made by writing wrong content or by patching bytes
 * of a good archive. Data-driven tests take their rows from the matching _data slot, and the row's
 * tag also names the file or folder used. That naming matters because the temporary folder is
 * shared by the whole run, so a test must not meet another one's leftovers.
 */
#include "format/level_package.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Encodes a one-colour picture in memory, so no image file is needed. Tests compare against the
// returned array or the decoded size, not fixed bytes, because JPEG output depends on the encoder.
QByteArray jpeg_bytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}

// Replaces four existing bytes in place, lowest byte first, as ZIP headers store numbers. For
// example 2097152, which is 0x00200000, becomes 00 00 20 00. The array must already reach at + 3.
void put_le32(QByteArray &zip, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        zip[at + i] = char((v >> (8 * i)) & 0xff);
}

// Rewrites the uncompressed size a one-entry archive declares, in the local
// header and the central directory alike, as a forged download would.
QByteArray with_declared_size(QByteArray zip, quint32 size)
{
    // Only the first header of each kind is looked up, which is why the archive must hold a single
    // entry.
    const qsizetype local = zip.indexOf("PK\x03\x04");
    const qsizetype central = zip.indexOf("PK\x01\x02");
    // An empty result tells the caller that nothing was patched; unreadable() checks for it before
    // storing the file.
    if (local < 0 || central < 0)
        return {};
    // The size sits two bytes later in the central directory because that record has an extra
    // two-byte version field. The checksum and compressed size are left alone, so only the
    // declared length disagrees with the data.
    put_le32(zip, local + 22, size);
    put_le32(zip, central + 24, size);
    return zip;
}

// The ways a package can be unreadable, built in the test folder.
enum class Broken {
    no_archive,
    no_entry,
    not_a_zip,
    // The front half of a real archive, so it starts like a zip but lacks its ending.
    truncated,
    invalid_utf8,
    invalid_json,
    // Well-formed JSON whose top level is a plain string.
    json_scalar,
    over_cap,
    // The headers state fewer bytes than the entry unpacks to; declares_more is the reverse.
    declares_less,
    declares_more,
};

} // namespace

// Lets Broken travel through a test data column. It stands outside the unnamed namespace because
// the macro specialises a Qt template.
Q_DECLARE_METATYPE(Broken)

/// Reading, listing and writing level packages, the origin mark and the
/// crash-safe rewrite.
class TestLevelPackage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these private slots in the order declared, and uses a slot ending in _data as
    // the row source for its namesake instead of running it as a test.
    void round_trip();
    void reads_other_zip_tools();
    void unreadable_data();
    void unreadable();
    void write_refuses_unknown_values();
    void rewrite_replaces_package();
    void rewrite_write_failure_data();
    void rewrite_write_failure();
    void rewrite_replace_failure();
    void origin_data();
    void origin();
    void origin_write();
    void site_id_data();
    void site_id();

private:
    // Removed with its contents when the test object is destroyed, so files outlive the single
    // test that made them.
    QTemporaryDir _dir;
    // Only builds a path; nothing is created, and folders need their own mkpath.
    QString _zip(const QString &name) const { return _dir.path() + u'/' + name; }
};

void TestLevelPackage::round_trip()
{
    const QString zip = _zip(u"round.zip"_s);
    const QJsonObject info{{u"info"_s, QJsonObject{{u"name"_s, u"关卡"_s}, {u"speed"_s, 12.5}}}};
    const QJsonArray events{QJsonObject{{u"row"_s, 3}, {u"type"_s, u"speed"_s}}};
    // Ends in a non-ASCII character after a line break, so both the encoding and the line end must
    // survive the trip.
    const QString map = u"00000000+01000000 00000000+01000000\n00000001+01000000 关"_s;
    const QByteArray jpeg = jpeg_bytes(40, 24);
    QVERIFY(LevelPackage::write_entries(zip, {
                                                 {u"info.ovei"_s, info},
                                                 {u"events.ovei"_s, events},
                                                 {u"map.ove"_s, map},
                                                 {u"preview.jpg"_s, jpeg},
                                                 {u"说明.ove"_s, u"名字也是 UTF-8"_s},
                                             }));

    bool ok = false;
    // Entries come back in the order they were written, not sorted. The flag starts false, so a
    // true value can only come from the call.
    QCOMPARE(LevelPackage::list_entries(zip, &ok),
             QStringList({u"info.ovei"_s, u"events.ovei"_s, u"map.ove"_s, u"preview.jpg"_s,
                          u"说明.ove"_s}));
    QVERIFY(ok);

    // Types are checked before values because the QVariant conversions return an empty value on a
    // mismatch, which would hide the cause. Here the JSON entries give an object or an array, the
    // map gives text and the picture gives raw bytes.
    const QVariant read_info = LevelPackage::read_entry(zip, u"info.ovei"_s);
    QCOMPARE(read_info.typeId(), QMetaType::QJsonObject);
    QCOMPARE(read_info.toJsonObject(), info);
    const QVariant read_events = LevelPackage::read_entry(zip, u"events.ovei"_s);
    QCOMPARE(read_events.typeId(), QMetaType::QJsonArray);
    QCOMPARE(read_events.toJsonArray(), events);
    const QVariant read_map = LevelPackage::read_entry(zip, u"map.ove"_s);
    QCOMPARE(read_map.typeId(), QMetaType::QString);
    QCOMPARE(read_map.toString(), map);
    const QVariant read_preview = LevelPackage::read_entry(zip, u"preview.jpg"_s);
    QCOMPARE(read_preview.typeId(), QMetaType::QByteArray);
    QCOMPARE(QImage::fromData(read_preview.toByteArray()).size(), QSize(40, 24));
    QCOMPARE(LevelPackage::read_entry(zip, u"说明.ove"_s).toString(), u"名字也是 UTF-8"_s);
    QCOMPARE(LevelPackage::read_bytes(zip, u"preview.jpg"_s).value_or(QByteArray()), jpeg);
}

void TestLevelPackage::reads_other_zip_tools()
{
    // Written by another tool: streamed entries with data descriptors, one
    // stored and one deflated, a name flagged as UTF-8.
    const QString zip = QStringLiteral(NIMBREL_TEST_DATA) + u"/level/foreign.zip"_s;
    QCOMPARE(LevelPackage::list_entries(zip),
             QStringList({u"info.ovei"_s, u"map.ove"_s, u"说明.txt"_s}));
    QCOMPARE(LevelPackage::read_entry(zip, u"info.ovei"_s)
                 .toJsonObject()
                 .value(u"info"_s)
                 .toObject()
                 .value(u"name"_s)
                 .toString(),
             u"外来"_s);
    QCOMPARE(LevelPackage::read_entry(zip, u"map.ove"_s).toString().count(u'\n'), 3);
    QCOMPARE(LevelPackage::read_entry(zip, u"说明.txt"_s).toString(), u"你好"_s);
}

void TestLevelPackage::unreadable_data()
{
    QTest::addColumn<Broken>("broken");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("listable");
    // Separates two kinds of failure: true means the raw bytes come out and only turning them into
    // text or JSON fails.
    QTest::addColumn<bool>("bytes_readable"); // only the decoding fails

    QTest::newRow("missing archive") << Broken::no_archive << u"map.ove"_s << false << false;
    QTest::newRow("missing entry") << Broken::no_entry << u"events.ovei"_s << true << false;
    QTest::newRow("not a zip") << Broken::not_a_zip << u"map.ove"_s << false << false;
    QTest::newRow("truncated archive") << Broken::truncated << u"map.ove"_s << false << false;
    QTest::newRow("invalid UTF-8 map") << Broken::invalid_utf8 << u"map.ove"_s << true << true;
    QTest::newRow("invalid JSON") << Broken::invalid_json << u"info.ovei"_s << true << true;
    QTest::newRow("JSON neither object nor array")
        << Broken::json_scalar << u"info.ovei"_s << true << true;
    // A refused entry does not spoil the listing: the archive's directory is intact, so the names
    // are still expected.
    QTest::newRow("entry over the cap") << Broken::over_cap << u"map.ove"_s << true << false;
    QTest::newRow("header declares less") << Broken::declares_less << u"map.ove"_s << true << false;
    QTest::newRow("header declares more") << Broken::declares_more << u"map.ove"_s << true << false;
}

void TestLevelPackage::unreadable()
{
    QFETCH(Broken, broken);
    QFETCH(QString, entry);
    QFETCH(bool, listable);
    QFETCH(bool, bytes_readable);

    // One archive per row. In the missing archive row nothing is ever written to this path.
    const QString zip = _zip(QString::fromLatin1(QTest::currentDataTag()) + u".zip"_s);
    const QString good_map = u"00000000+01000000"_s;
    // One megabyte of valid map text, for the forged headers.
    const QByteArray big_text(1 << 20, 'a');
    auto written = [&](const LevelPackage::EntryList &entries) {
        return LevelPackage::write_entries(zip, entries);
    };
    switch (broken) {
    case Broken::no_archive:
        break;
    case Broken::no_entry:
        QVERIFY(written({{u"map.ove"_s, good_map}}));
        break;
    case Broken::not_a_zip:
        QVERIFY(put_file(zip, "this is not an archive at all, just some text"));
        break;
    // A zip keeps its central directory at the end, so cutting the file in half loses it and
    // neither listing nor reading can succeed.
    case Broken::truncated: {
        QVERIFY(written({{u"map.ove"_s, big_text}}));
        const QByteArray whole = file_bytes(zip);
        QVERIFY(put_file(zip, whole.left(whole.size() / 2)));
        break;
    }
    case Broken::invalid_utf8:
        // The bytes ff and fe never occur in valid UTF-8. The space after them also ends the hex
        // escape, which would otherwise swallow the b of the next word.
        QVERIFY(written({{u"map.ove"_s, QByteArray("00000000+01000000 \xff\xfe broken")}}));
        break;
    case Broken::invalid_json:
        QVERIFY(written({{u"info.ovei"_s, QByteArray("{\"info\": {\"name\": \"x\",")}}));
        break;
    case Broken::json_scalar:
        QVERIFY(written({{u"info.ovei"_s, QByteArray("\"just text\"")}}));
        break;
    case Broken::over_cap:
        // Valid map text one byte over the cap: only the cap refuses it.
        QVERIFY(written({{u"map.ove"_s, QByteArray(LevelPackage::max_entry_size + 1, '0')}}));
        break;
    case Broken::declares_less:
    case Broken::declares_more: {
        QVERIFY(written({{u"map.ove"_s, big_text}}));
        // The real size is 1048576 bytes, so the headers claim either 10 or 2097152. Both claims
        // must be refused, rather than giving shortened or padded text.
        const quint32 lie = broken == Broken::declares_less ? 10 : 2 * big_text.size();
        const QByteArray forged = with_declared_size(file_bytes(zip), lie);
        QVERIFY(!forged.isEmpty());
        QVERIFY(put_file(zip, forged));
        break;
    }
    }

    QCOMPARE(LevelPackage::read_bytes(zip, entry).has_value(), bytes_readable);
    const QVariant value = LevelPackage::read_entry(zip, entry);
    QVERIFY2(!value.isValid(), value.typeName());
    // Starts as the opposite of the expected answer, so a call that left the flag untouched would
    // fail the comparison.
    bool ok = !listable;
    LevelPackage::list_entries(zip, &ok);
    QCOMPARE(ok, listable);
}

void TestLevelPackage::write_refuses_unknown_values()
{
    const QString zip = _zip(u"refused.zip"_s);
    // The first entry is acceptable and the second holds an int, so this also proves that one bad
    // value leaves no partial archive behind.
    QVERIFY(!LevelPackage::write_entries(zip, {{u"map.ove"_s, u"ok"_s}, {u"n.ovei"_s, 42}}));
    QVERIFY(!QFileInfo::exists(zip)); // absence is the failure signal
    // The parent folders do not exist, and write_entries is expected to fail rather than create
    // them.
    const QString nowhere = _zip(u"no/such/folder/x.zip"_s);
    QVERIFY(!LevelPackage::write_entries(nowhere, {{u"map.ove"_s, u"ok"_s}}));
    QVERIFY(!QFileInfo::exists(nowhere));
}

void TestLevelPackage::rewrite_replaces_package()
{
    const QString folder = _zip(u"rewrite"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + u"/data.zip"_s;
    // The old package has a preview, which the new one must not inherit.
    QVERIFY(LevelPackage::write_entries(target, {{u"map.ove"_s, u"old"_s},
                                                 {u"preview.jpg"_s, jpeg_bytes(8, 8)}}));
    // A stale temp must not block the rewrite.
    QVERIFY(put_file(target + u".tmp"_s, "left over by a crash"));

    // QJsonObject keeps its keys sorted, so serialising it directly would put extra first and
    // speed last. The byte comparison below expects name, speed, has_tee_box, music_name and then
    // extra.
    const QJsonObject info{{u"music_name"_s, u"a.mp3"_s}, {u"extra"_s, 1},
                           {u"speed"_s, 12.5},        {u"name"_s, u"新"_s},
                           {u"has_tee_box"_s, true}};
    // Row 9 comes before row 2 on purpose: sorting the events would show up in the comparison.
    const QJsonArray events{QJsonObject{{u"row"_s, 9}, {u"type"_s, u"x"_s}},
                            QJsonObject{{u"row"_s, 2}, {u"type"_s, u"y"_s}}};
    const LevelPackage::RewriteResult result =
        LevelPackage::rewrite(folder, info, u"a b\nc d"_s, events);
    QVERIFY(result.ok());

    // Exactly the three entries built from the arguments, so preview.jpg is gone: a rewrite
    // replaces the package instead of merging into it.
    QCOMPARE(LevelPackage::list_entries(target),
             QStringList({u"info.ovei"_s, u"map.ove"_s, u"events.ovei"_s}));
    QVERIFY(!QFileInfo::exists(target + u".tmp"_s));
    // The settings keys in their fixed order, any others after them.
    QCOMPARE(LevelPackage::read_bytes(target, u"info.ovei"_s).value_or(QByteArray()),
             QByteArray(R"({"info":{"name":"新","speed":12.5,"has_tee_box":true,)"
                        R"("music_name":"a.mp3","extra":1}})"));
    QCOMPARE(LevelPackage::read_entry(target, u"map.ove"_s).toString(), u"a b\nc d"_s);
    // rewrite wraps the array in an object under the key events, whereas write_entries stores a
    // bare array as given.
    const QJsonObject written_events{{u"events"_s, events}}; // in the given order
    QCOMPARE(LevelPackage::read_entry(target, u"events.ovei"_s).toJsonObject(), written_events);
}

void TestLevelPackage::rewrite_write_failure_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder missing") << u"missing"_s;
    QTest::newRow("temp path blocked") << u"blocked"_s;
    QTest::newRow("folder read-only") << u"read-only"_s;
}

void TestLevelPackage::rewrite_write_failure()
{
    QFETCH(QString, how);
    const QString folder = _zip(u"fail-"_s + how);
    const QString target = folder + u"/data.zip"_s;
    const QString temp = target + u".tmp"_s;
    // Stays empty in the missing folder row, where the later comparison then expects no bytes at
    // all.
    QByteArray old;
    if (how != u"missing"_s) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(LevelPackage::write_entries(target, {{u"map.ove"_s, u"old map"_s}}));
        old = file_bytes(target);
    }
    if (how == u"blocked"_s) {
        // A folder where the temp belongs: it can be neither removed nor
        // written, and must not be mistaken for a new package.
        QVERIFY(put_file(temp + u"/inside"_s, "x"));
    }
    if (how == u"read-only"_s) {
        // Must come before the permissions change, since a read-only folder accepts no new files.
        QVERIFY(put_file(temp, "stale temp from an earlier crash"));
        // On Unix the folder's own write permission governs creating, renaming and removing files
        // in it. Read and execute stay set so the old package can still be opened.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        QFile probe(folder + u"/probe"_s);
        // If the probe can be created, the restriction has no effect and the row would prove
        // nothing. Cleaning up comes before QSKIP because that macro returns from the function.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("permissions are not enforced for this user (root)");
        }
    }

    const LevelPackage::RewriteResult result =
        LevelPackage::rewrite(folder, QJsonObject{}, u"new map"_s, QJsonArray{});
    // Restored before the checks, because a failing one returns at once and would leave a folder
    // the temporary directory cannot empty. In the missing folder row the call simply fails, and
    // its result is ignored.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result.status, LevelPackage::RewriteStatus::write_failed);
    QCOMPARE(file_bytes(target), old); // byte-identical, never missing
    if (!old.isEmpty())
        QCOMPARE(LevelPackage::read_entry(target, u"map.ove"_s).toString(), u"old map"_s);
}

void TestLevelPackage::rewrite_replace_failure()
{
    // data.zip is a folder with content: the temp is written, the rename fails.
    const QString folder = _zip(u"replace-fails"_s);
    // A non-empty folder cannot be replaced by renaming a file onto it.
    QVERIFY(put_file(folder + u"/data.zip/keep"_s, "x"));
    const LevelPackage::RewriteResult result =
        LevelPackage::rewrite(folder, QJsonObject{}, u"new map"_s, QJsonArray{});
    QCOMPARE(result.status, LevelPackage::RewriteStatus::replace_failed);
    // Only non-zero is required, as the number itself depends on the system.
    QVERIFY(result.error_code != 0);
    // The finished temp stays on disk after a failed replace, so the new content is not lost.
    QCOMPARE(LevelPackage::read_entry(folder + u"/data.zip.tmp"_s, u"map.ove"_s).toString(),
             u"new map"_s);
}

void TestLevelPackage::origin_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("origin");
    // Only the exact lower-case word down, once surrounding whitespace is trimmed, gives down; the
    // other rows, a missing file included, fall back to mine.
    QTest::newRow("down") << true << QByteArray("down") << u"down"_s;
    QTest::newRow("padded down") << true << QByteArray(" down\n") << u"down"_s;
    QTest::newRow("upper case") << true << QByteArray("DOWN") << u"mine"_s;
    // Guards against matching by prefix.
    QTest::newRow("longer word") << true << QByteArray("downloaded") << u"mine"_s;
    QTest::newRow("mine") << true << QByteArray("mine") << u"mine"_s;
    QTest::newRow("empty") << true << QByteArray() << u"mine"_s;
    QTest::newRow("missing") << false << QByteArray() << u"mine"_s;
}

void TestLevelPackage::origin()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, origin);
    const QString folder = _zip(u"origin-"_s + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    if (present)
        QVERIFY(put_file(folder + u"/origin.txt"_s, content));
    QCOMPARE(LevelPackage::read_origin(folder), origin);
}

void TestLevelPackage::origin_write()
{
    const QString folder = _zip(u"origin-write"_s);
    QVERIFY(QDir().mkpath(folder));
    // Existing content makes the write prove that it overwrites.
    QVERIFY(put_file(folder + u"/origin.txt"_s, "mine"));
    QVERIFY(LevelPackage::write_origin(folder, u"down"_s));
    QCOMPARE(file_bytes(folder + u"/origin.txt"_s), QByteArray("down")); // no line end
    // The folder holds nothing else afterwards, so no temporary file may be left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList(u"origin.txt"_s));
    QCOMPARE(LevelPackage::read_origin(folder), u"down"_s);
    QVERIFY(!LevelPackage::write_origin(folder + u"/missing"_s, u"mine"_s));
}

void TestLevelPackage::site_id_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("id");
    QTest::newRow("as written") << true << QByteArray("42\n") << qint64(42);
    QTest::newRow("no line end") << true << QByteArray("7") << qint64(7);
    // The highest value a qint64 holds; the next row is one more and must give 0, not wrap round
    // to a negative number.
    QTest::newRow("largest") << true << QByteArray("9223372036854775807") << qint64(9223372036854775807);
    QTest::newRow("past 64 bits") << true << QByteArray("9223372036854775808") << qint64(0);
    QTest::newRow("zero") << true << QByteArray("0") << qint64(0);
    QTest::newRow("minus") << true << QByteArray("-5") << qint64(0);
    // A sign is refused even where the value would be positive, so +5 reads as 0 and not as 5.
    QTest::newRow("plus") << true << QByteArray("+5") << qint64(0);
    QTest::newRow("hex") << true << QByteArray("0x10") << qint64(0);
    QTest::newRow("two numbers") << true << QByteArray("1 2") << qint64(0);
    QTest::newRow("trailing word") << true << QByteArray("12abc") << qint64(0);
    // The digit is the 41st byte, behind 40 spaces, and must not be found.
    QTest::newRow("padding past the limit") << true << QByteArray(40, ' ') + "3" << qint64(0);
    QTest::newRow("empty") << true << QByteArray() << qint64(0);
    QTest::newRow("missing") << false << QByteArray() << qint64(0);
}

void TestLevelPackage::site_id()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(qint64, id);
    const QString folder = _zip(u"site-id-"_s + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    if (present)
        QVERIFY(put_file(folder + u"/site_id.txt"_s, content));
    // Zero stands for no usable id, whether the file is missing, malformed or out of range.
    QCOMPARE(LevelPackage::read_site_id(folder), id);
    // What is written reads back; nothing but a positive number is written.
    QVERIFY(!LevelPackage::write_site_id(folder, 0));
    QVERIFY(!LevelPackage::write_site_id(folder, -1));
    // The refused writes must leave the file as it was, so the row's first answer still holds.
    QCOMPARE(LevelPackage::read_site_id(folder), id);
    // Succeeds whatever the row left there, including malformed content or no file. The stored
    // form ends in a line feed, unlike the origin mark.
    QVERIFY(LevelPackage::write_site_id(folder, 123456789));
    QCOMPARE(file_bytes(folder + u"/site_id.txt"_s), QByteArray("123456789\n"));
    QCOMPARE(LevelPackage::read_site_id(folder), qint64(123456789));
}

// Runs without a GUI application, which QImage does not need. The .moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLevelPackage)
#include "tst_level_package.moc"
