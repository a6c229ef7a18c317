/*
 * Feeds the level reader input at and just past its limits and checks what is read, what is
 * refused and what is set aside. Texts go straight to JsonScan, LevelEvent and LevelMap; whole
 * packages are written with LevelPackage, some have header bytes patched afterwards, and they are
 * then opened through LevelPackage, LevelReader or LevelData. Qt Test runs each function once per
 * row of the table that its _data twin fills. Packages built here share one temporary directory,
 * so each test has to use names of its own.
 */
#include "format/json_scan.h"
#include "format/level_event.h"
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/level_reader.h"
#include "level/level_data.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// ZIP header numbers are little-endian: method 99 (0x0063) is written as the bytes 63 00.
void put_le16(QByteArray &zip, qsizetype at, quint16 v)
{
    zip[at] = char(v & 0xff);
    zip[at + 1] = char(v >> 8);
}

// The header fields of the entry named `name`, in its local header and in
// the central directory: method (local +8, central +10) or CRC (+14, +16).
enum class Field { method, crc };

// Works on its own copy of the archive and changes the first entry of that name in each of the two
// places. Both have to be found, otherwise the result is empty, which callers must check before
// writing it out. Patching only one header would leave the two contradicting each other, and the
// outcome would then depend on which one the reader consults.
QByteArray patched(QByteArray zip, const QByteArray &name, Field field, quint16 value)
{
    const auto patch = [&](const char *signature, qsizetype name_at, qsizetype field_at) {
        // The signature bytes can also turn up inside compressed data, so a hit counts only when
        // the entry name follows at the expected offset. The name starts after the fixed part of
        // the header: 30 bytes in the local one, 46 in the central one.
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            if (zip.mid(at + name_at, name.size()) == name) {
                // A method is replaced as a whole 16-bit number. For the CRC only its first byte
                // is XORed with the low byte of the value, so any nonzero low byte is sure to make
                // the stored sum differ from what it was.
                if (field == Field::method)
                    put_le16(zip, at + field_at, value);
                else
                    zip[at + field_at] = char(zip.at(at + field_at) ^ value);
                return true;
            }
        }
        return false;
    };
    const bool local = patch("PK\x03\x04", 30, field == Field::method ? 8 : 14);
    const bool central = patch("PK\x01\x02", 46, field == Field::method ? 10 : 16);
    return local && central ? zip : QByteArray();
}

QByteArray repeated(const QByteArray &piece, qsizetype times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Every record ends in a comma, and chop() removes the last one, since JSON allows no trailing
// comma. A record with its comma takes 24 bytes, so the text grows to about 45.6 MB for 1,900,000
// records.
QByteArray events_text(qsizetype count)
{
    QByteArray records = repeated(R"({"row":1,"type":"wait"},)", count);
    records.chop(1);
    return "{\"events\":[" + records + "]}";
}

// The outer object counts as one level: nested(40) is that object with 39 arrays inside it. The
// depth must be at least 1.
QByteArray nested(int depth)
{
    return "{\"events\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + '}';
}

// The name "L" is what the tests look for to see that the settings survived unreadable events.
const QByteArray GOOD_INFO = R"({"info":{"name":"L","speed":14,"has_tee_box":false,"music_name":""}})";
// One row of two codes, so a level built from it has a map of size 1.
const QByteArray GOOD_MAP = "00000000+01000000 00000000+01000000";

} // namespace

/// What a package from a stranger may make the reader do: which ZIP methods
/// reach a decoder, how much a package may decode to, and what happens to a
/// package whose events cannot be read.
class TestPackageLimits : public QObject
{
    Q_OBJECT

private slots:
    void only_stored_and_deflate_data();
    void only_stored_and_deflate();
    void bzip2_package_is_no_level();
    void json_limits_data();
    void json_limits();
    void events_text_reads_as_tree_data();
    void events_text_reads_as_tree();
    void map_limits_data();
    void map_limits();
    void large_real_level_opens();
    void flooded_events_are_unreadable();
    void bad_events_keep_a_copy_data();
    void bad_events_keep_a_copy();
    void good_events_keep_no_copy();

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir _dir;
    QString _path(const QString &name) const { return _dir.path() + u'/' + name; }
    QString _level(const QString &name, const QByteArray &events) const;
};

// Writes a package with good settings and a good map around the given events, in a folder called
// `name`, and returns its path, or an empty string when writing failed.
QString TestPackageLimits::_level(const QString &name, const QByteArray &events) const
{
    const QString zip = _path(name + u"/data.zip"_s);
    QDir().mkpath(QFileInfo(zip).absolutePath());
    LevelPackage::EntryList entries{{u"info.ovei"_s, GOOD_INFO}, {u"map.ove"_s, GOOD_MAP}};
    // A null array leaves the events entry out altogether; an empty but non-null one would still
    // add an entry.
    if (!events.isNull())
        entries.append({u"events.ovei"_s, events});
    return LevelPackage::write_entries(zip, entries) ? zip : QString();
}

void TestPackageLimits::only_stored_and_deflate_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("readable");
    // The control row: patching in 8 must leave the entry readable, which shows that the other
    // rows fail because of their method number and not because of the patching.
    QTest::newRow("deflate") << 8 << true;
    QTest::newRow("bzip2") << 12 << false;
    QTest::newRow("lzma") << 14 << false;
    QTest::newRow("aes") << 99 << false;
    QTest::newRow("implode") << 6 << false;
}

void TestPackageLimits::only_stored_and_deflate()
{
    QFETCH(int, method);
    QFETCH(bool, readable);
    const QString zip = _path(u"method-"_s + QString::number(method) + u".zip"_s);
    QVERIFY(LevelPackage::write_entries(zip, {{u"map.ove"_s, QString::fromLatin1(GOOD_MAP)}}));
    const QByteArray bytes = patched(file_bytes(zip), "map.ove", Field::method, quint16(method));
    QVERIFY(!bytes.isEmpty());
    QVERIFY(put_file(zip, bytes));
    QCOMPARE(LevelPackage::read_bytes(zip, u"map.ove"_s).has_value(), readable);
    QCOMPARE(LevelPackage::read_entry(zip, u"map.ove"_s).isValid(), readable);
    QVERIFY(LevelPackage::list_entries(zip).contains(u"map.ove"_s)); // still listed, just not read
}

void TestPackageLimits::bzip2_package_is_no_level()
{
    // A well-formed bzip2 package as another tool writes it: nothing of it
    // reaches the decoder, so no cut-short stream can hang a scan either.
    const QString zip = QStringLiteral(NIMBREL_TEST_DATA) + u"/level/bzip2.zip"_s;
    // Entry names are not compressed in a ZIP, so listing works without any decoder.
    QCOMPARE(LevelPackage::list_entries(zip), QStringList({u"info.ovei"_s, u"map.ove"_s}));
    QVERIFY(!LevelPackage::read_bytes(zip, u"info.ovei"_s));
    QVERIFY(!LevelPackage::read_entry(zip, u"map.ove"_s).isValid());
    QVERIFY(!LevelReader::read(zip));
    // A bzip2 stream cut short, whose decoder would never return.
    const QString cut = QStringLiteral(NIMBREL_TEST_DATA) + u"/level/bzip2_cut.zip"_s;
    QCOMPARE(LevelPackage::list_entries(cut), QStringList(u"info.ovei"_s));
    QVERIFY(!LevelPackage::read_bytes(cut, u"info.ovei"_s));
    // The same level stored and deflated by that tool reads whole.
    const std::optional<LevelReader::Content> level =
        LevelReader::read(QStringLiteral(NIMBREL_TEST_DATA) + u"/level/level.zip"_s);
    QVERIFY(level);
    QCOMPARE(level->settings.name, u"山路"_s);
    QCOMPARE(level->map.size(), 5);
    QCOMPARE(level->events.size(), 4);
    QCOMPARE(level->events_state, LevelReader::EventsState::read);
}

void TestPackageLimits::json_limits_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("object") << QByteArray(R"( {"a":[1,-2.5e3,true,null,"\u00e9\n"]} )") << true;
    // 32 levels pass and 33 do not; the two rows pin the limit from both sides.
    QTest::newRow("depth at the limit") << QByteArray(32, '[') + QByteArray(32, ']') << true;
    QTest::newRow("depth past the limit") << QByteArray(33, '[') + QByteArray(33, ']') << false;
    // The largest double is about 1.8e308, so this would become infinity.
    QTest::newRow("number past a double") << QByteArray(R"({"speed":1e400})") << false;
    QTest::newRow("invalid UTF-8") << QByteArray("{\"name\":\"\xff\"}") << false;
    // ED A0 80 would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate") << QByteArray("{\"name\":\"\xed\xa0\x80\"}") << false;
    // C0 AF spells "/" in two bytes where one is enough.
    QTest::newRow("overlong UTF-8") << QByteArray("{\"name\":\"\xc0\xaf\"}") << false;
    QTest::newRow("raw control") << QByteArray("{\"name\":\"a\x01\"}") << true; // as Qt reads it
    // The smallest positive double is about 4.9e-324, so this would silently turn into 0.
    QTest::newRow("number past a double, downwards") << QByteArray("[1e-400]") << false;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[1]") << true;
    // JSON whitespace is space, tab, line feed and carriage return only.
    QTest::newRow("form feed") << QByteArray("[\f1]") << false;
    QTest::newRow("long string") << "[\"" + QByteArray(64 * 1024 + 1, 'x') + "\"]" << false;
    QTest::newRow("string at the limit") << "[\"" + QByteArray(64 * 1024, 'x') + "\"]" << true;
    // One million times "0," and a final 0 make 1,000,001 numbers in the array.
    QTest::newRow("too many values") << "[" + repeated("0,", 1'000'000) + "0]" << false;
    // Valid JSON by itself, but the scan wants an object or an array at the root.
    QTest::newRow("scalar root") << QByteArray("42") << false;
    QTest::newRow("garbage after") << QByteArray("{} x") << false;
    QTest::newRow("leading zero") << QByteArray("[01]") << false;
    QTest::newRow("cut short") << QByteArray(R"({"a":[1,2)") << false;
    // Found by the fuzzer: Qt reads an unknown escape as the character.
    QTest::newRow("unknown escape") << QByteArray(R"({"info":{"nte\_box":false}})") << true;
    QTest::newRow("short unicode escape") << QByteArray(R"(["\u12"])") << false;
}

void TestPackageLimits::json_limits()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QCOMPARE(JsonScan::root(text, JsonScan::Limits{}).has_value(), accepted);
    // A text the scan accepts and Qt rejects would come out as a null document, so the scan must
    // not be the laxer of the two.
    if (accepted) // what the scan lets through, Qt's parser reads
        QVERIFY(!QJsonDocument::fromJson(text).isNull());
}

void TestPackageLimits::events_text_reads_as_tree_data()
{
    QTest::addColumn<QByteArray>("text");
    // Mixes proper records with a string, an array, a fractional row, a row given as text and an
    // extra nested key, so both ways of reading must agree on what to skip and what to keep.
    QTest::newRow("records") << QByteArray(R"({"events":[{"row":3,"type":"bg","value":"#fff"},"odd",
        {"row":1.5},[1],{"row":"2","type":"speed","value":16,"x":{"y":[]}}]})");
    QTest::newRow("escaped key") << QByteArray(R"({"x":1,"\u0065vents":[{"row":1,"type":"wait"}]})");
    QTest::newRow("last events wins")
        << QByteArray(R"({"events":[{"row":1,"type":"a"}],"events":[{"row":2,"type":"b"}]})");
    // The list is still expected to have a value here: an odd shape is not the same as an
    // unreadable text.
    QTest::newRow("events not an array") << QByteArray(R"({"events":{"row":1}})");
    QTest::newRow("array root") << QByteArray(R"([{"row":1,"type":"wait"}])");
    QTest::newRow("empty") << QByteArray(R"({"events":[]})");
    // Found by the fuzzer: raw control characters in a key, which Qt reads.
    QTest::newRow("raw NULs in a key")
        << QByteArray("{\"events\":[{\"row\":4,\"tipe\":\"bg\"},{\"r\0\0\0ow\":\"1\",\"type\":\"wait\"}]}", 63);
}

void TestPackageLimits::events_text_reads_as_tree()
{
    // Decoding one record at a time gives what decoding the whole file does.
    QFETCH(QByteArray, text);
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // Without this check a text that Qt cannot parse would be compared as an empty tree and could
    // pass for the wrong reason.
    QVERIFY(!doc.isNull());
    const QJsonValue tree = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    const std::optional<QList<LevelEvent>> events = LevelEvent::list_from_entry_text(text);
    QVERIFY(events);
    QCOMPARE(*events, LevelEvent::list_from_entry(tree));
    // Compares the records in the form they are written back in, besides comparing them as
    // objects.
    QCOMPARE(LevelEvent::to_json_array(*events), LevelEvent::to_json_array(LevelEvent::list_from_entry(tree)));
}

void TestPackageLimits::map_limits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    const QString code = u"00000000+01000000"_s;
    const QString row7 = QStringList(7, code).join(u' ');
    QTest::newRow("rows at the limit") << QString(u"a\n"_s).repeated(LevelMap::MAX_ROWS) << true;
    QTest::newRow("rows past the limit") << QString(u"a\n"_s).repeated(LevelMap::MAX_ROWS + 1) << false;
    // Each repetition has three line ends but only one row with content, so the text holds three
    // times MAX_ROWS lines and still fits.
    QTest::newRow("blank lines are no rows") << QString(u"a\n\r\n\n"_s).repeated(LevelMap::MAX_ROWS) << true;
    QTest::newRow("row at the limit") << QStringList(LevelMap::MAX_ROW_CELLS, u"a"_s).join(u' ') << true;
    QTest::newRow("row past the limit") << QStringList(LevelMap::MAX_ROW_CELLS + 1, u"a"_s).join(u' ') << false;
    // The two rows below need MAX_CELLS to be a multiple of MAX_ROW_CELLS; with a remainder, one
    // more cell would not cross the limit. The extra row must also stay within MAX_ROWS, or the
    // refusal would come from the row limit instead.
    const qsizetype full_rows = LevelMap::MAX_CELLS / LevelMap::MAX_ROW_CELLS;
    const QString wide = QStringList(LevelMap::MAX_ROW_CELLS, u"a"_s).join(u' ') + u'\n';
    QTest::newRow("cells at the limit") << wide.repeated(full_rows) << true;
    QTest::newRow("cells past the limit") << wide.repeated(full_rows) + u"a"_s << false;
    QTest::newRow("real rows") << (row7 + u"\r\n"_s).repeated(1000) << true;
}

void TestPackageLimits::map_limits()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    // The bounded parser may refuse a text, but for one it accepts it has to give the same map as
    // the plain parser.
    const std::optional<LevelMap> map = LevelMap::parse_bounded(text);
    QCOMPARE(map.has_value(), accepted);
    if (accepted)
        QCOMPARE(*map, LevelMap::parse(text));
}

void TestPackageLimits::large_real_level_opens()
{
    // 100,000 rows of seven codes and one event on each row.
    const QString code = u"00000000+01000000"_s;
    // This makes 700,000 cells, so the limits have to leave room for a level of this size.
    const QString map = (QStringList(7, code).join(u' ') + u'\n').repeated(100'000);
    QByteArray records;
    for (int row = 0; row < 100'000; ++row)
        records += R"({"row":)" + QByteArray::number(row) + R"(,"type":"wait"},)";
    records.chop(1);
    const QString zip = _path(u"large/data.zip"_s);
    QDir().mkpath(QFileInfo(zip).absolutePath());
    QVERIFY(LevelPackage::write_entries(zip, {{u"info.ovei"_s, GOOD_INFO}, {u"map.ove"_s, map},
                                              {u"events.ovei"_s, "{\"events\":[" + records + "]}"}}));
    const std::optional<LevelReader::Content> level = LevelReader::read(zip);
    QVERIFY(level);
    QCOMPARE(level->map.size(), 100'000);
    QCOMPARE(level->events_state, LevelReader::EventsState::read);
    QCOMPARE(level->events.size(), 100'000);
    // Rows count from 0, so the last of 100,000 is 99,999.
    QCOMPARE(level->events.last().row(), 99'999);
}

void TestPackageLimits::flooded_events_are_unreadable()
{
    // One record past the count, and the issue's 1.9 million records, which
    // also break the byte limit: the level opens, without events.
    for (const qsizetype count : {LevelEvent::MAX_EVENTS + 1, qsizetype(1'900'000)}) {
        // Each count gets a folder of its own, so the second package does not overwrite the first.
        const QString zip = _level(u"flood-"_s + QString::number(count), events_text(count));
        QVERIFY(!zip.isEmpty());
        // The size of the file therefore says nothing about how much it decodes to, and a check on
        // the packed size would let it through.
        QVERIFY(QFileInfo(zip).size() < 300 * 1024); // it compresses to almost nothing
        const std::optional<LevelReader::Content> level = LevelReader::read(zip);
        QVERIFY(level);
        QCOMPARE(level->events_state, LevelReader::EventsState::unreadable);
        QVERIFY(level->events.isEmpty());
        // The map is read independently of the events: the single row of GOOD_MAP is still there.
        QCOMPARE(level->map.size(), 1);
    }
    // Exactly MAX_EVENTS records are accepted. A refusal would turn into an empty list here and
    // fail the comparison with size 0.
    QCOMPARE(LevelEvent::list_from_entry_text(events_text(LevelEvent::MAX_EVENTS)).value_or(QList<LevelEvent>()).size(),
             LevelEvent::MAX_EVENTS);
}

void TestPackageLimits::bad_events_keep_a_copy_data()
{
    QTest::addColumn<QByteArray>("events");
    QTest::addColumn<bool>("bad_crc");
    const QByteArray fine = R"({"events":[{"row":3,"type":"wait"}]})";
    // The events text itself is fine in this row; only the checksum in the headers is broken,
    // after the package has been written.
    QTest::newRow("bad CRC") << fine << true;
    QTest::newRow("invalid UTF-8") << QByteArray("{\"events\":[{\"row\":3,\"type\":\"\xff\"}]}") << false;
    QTest::newRow("number past a double") << QByteArray(R"({"events":[{"row":1e400,"type":"wait"}]})") << false;
    // 40 levels, against the 32 that the default scan limits allow.
    QTest::newRow("nesting past the limit") << nested(40) << false;
    QTest::newRow("no JSON") << QByteArray("{\"events\":[") << false;
}

void TestPackageLimits::bad_events_keep_a_copy()
{
    QFETCH(QByteArray, events);
    QFETCH(bool, bad_crc);
    const QString zip = _level(u"bad-"_s + QString::fromLatin1(QTest::currentDataTag()), events);
    QVERIFY(!zip.isEmpty());
    if (bad_crc) {
        // Only the events entry is touched, so the settings and the map still pass their own
        // checksums.
        const QByteArray flipped = patched(file_bytes(zip), "events.ovei", Field::crc, 0x01);
        QVERIFY(!flipped.isEmpty());
        QVERIFY(put_file(zip, flipped));
    }
    const QString bad = zip + u".bad"_s;
    // A copy left from an earlier failure must not block the new one.
    QVERIFY(put_file(bad, "an older copy"));
    const QByteArray before = file_bytes(zip);

    // Has to exist before the package is opened, because the message naming the copy is logged
    // during that call.
    LogCapture log;
    const std::optional<LevelData> level = LevelData::from_package(zip);
    QVERIFY(level);
    QVERIFY(level->events.isEmpty());
    QCOMPARE(level->settings.name, u"L"_s);
    QCOMPARE(file_bytes(bad), before); // the package as it was, the older copy replaced
    QVERIFY(!QFileInfo::exists(bad + u".tmp"_s));
    QVERIFY(log.contains(bad));

    // The scan's rewrite then drops the events; the copy still has them.
    QVERIFY(LevelPackage::rewrite(level->path, level->settings, level->map, level->events).ok());
    // The rewrite keeps the events entry and writes an empty array into it.
    QCOMPARE(LevelPackage::read_entry(zip, u"events.ovei"_s).toJsonObject(),
             QJsonObject({{u"events"_s, QJsonArray()}}));
    // The rewrite leaves the copy alone, so the unreadable events entry remains in it and can
    // still be recovered by hand.
    QCOMPARE(LevelPackage::list_entries(bad), QStringList({u"info.ovei"_s, u"map.ove"_s, u"events.ovei"_s}));
}

void TestPackageLimits::good_events_keep_no_copy()
{
    // The second case is a null array, which _level turns into a package with no events entry.
    // That counts as a level without events, not as a damaged one. The lengths differ, so the two
    // packages get different folders.
    for (const QByteArray &events : {QByteArray(R"({"events":[{"row":3,"type":"wait"}]})"), QByteArray()}) {
        const QString zip = _level(u"good-"_s + QString::number(events.size()), events);
        const std::optional<LevelData> level = LevelData::from_package(zip);
        QVERIFY(level);
        QCOMPARE(level->events.size(), events.isNull() ? 0 : 1);
        QVERIFY(!QFileInfo::exists(zip + u".bad"_s));
    }
}

QTEST_GUILESS_MAIN(TestPackageLimits)
#include "tst_package_limits.moc"
