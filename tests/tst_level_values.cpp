/*
 * These tests pin down how level data turns from text and JSON into values and back. The small
 * functions at the top build inputs and restate the expected rules simply, so that the readers are
 * compared with an independent version. Most tests are tables of rows, each run through a parser
 * and then compared field by field, often with a second trip through the written form to show that
 * nothing shifts. The last test joins the parts: it writes raw entries into a package, reads them
 * into settings, map and events, has the package rewritten from those values and compares the
 * stored bytes.
 */
#include "format/cell_code.h"
#include "format/floor_record.h"
#include "format/level_event.h"
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/level_settings.h"
#include "format/map_row.h"
#include "format/obstacle_record.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A JSON value written as text; scalars too, which QJsonDocument alone
// does not take.
QJsonValue json(const QByteArray &text)
{
    // The brackets make the text the single element of an array, so 42 or null parses as well as
    // an object does. Text that is not JSON gives an empty array, and at(0) of that is an
    // undefined value rather than a null one, which lets a caller tell a mistyped test row from a
    // real null.
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// A map of `rows` empty rows of seven cells, with one cell filled in row
// `filled` (none when negative).
QString grid_map(int rows, int filled)
{
    QStringList lines;
    // Rows count from 0, so a negative `filled` matches no row and leaves the whole map empty. The
    // filled cell stands in the middle column and differs from an empty one only in its floor
    // half, 1 instead of 0.
    for (int r = 0; r < rows; ++r) {
        QStringList cells(7, CellCode::EMPTY_TEXT);
        if (r == filled)
            cells[3] = u"00000001+01000000"_s;
        lines.append(cells.join(u' '));
    }
    return lines.join(u'\n');
}

// The map rule as plainly as it can be said: lines at CR LF, CR or LF;
// each line trimmed, tabs made spaces, runs of spaces made one; blank
// lines dropped; joined with LF. The reader is written for speed, this one
// for reading.
QString plain_normalize(const QString &raw)
{
    QString text = raw;
    // CR LF is replaced first so that the pair counts as one break. With "a\r\r\nb" the first step
    // gives "a\r\nb" and the second "a\n\nb"; the blank line between is dropped below, leaving two
    // rows.
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    QStringList out;
    for (QString line : text.split(u'\n')) {
        // trimmed() takes every kind of Unicode whitespace off the two ends, U+3000 and U+00A0
        // included. Inside the line only tabs and plain spaces are folded, so a no-break space
        // there stays part of its token.
        line = line.trimmed().replace(u'\t', u' ');
        // One pass of replace only turns each pair into one space, so a run shrinks by about half
        // each time: five spaces become three, then two, then one. Hence the loop.
        while (line.contains(u"  "_s))
            line.replace(u"  "_s, u" "_s);
        // A line that held nothing but whitespace is empty by now and makes no row.
        if (!line.isEmpty())
            out.append(line);
    }
    return out.join(u'\n');
}

// What the editor form of a canonical text is: a space after every code,
// a line feed after every line.
QString editor_form(const QString &canonical)
{
    // A map without rows has no line to end; without this check it would come out as a space and a
    // line feed.
    if (canonical.isEmpty())
        return {};
    QString out = canonical;
    // This reaches only the breaks between lines. The last line has none in canonical text, so its
    // space and line feed are added on return: "a b\nc" becomes "a b \nc \n".
    out.replace(u"\n"_s, u" \n"_s);
    return out + u" \n"_s;
}

} // namespace

/// The level's value types: cell codes, rows and maps, settings, events
/// and the item table's piece records, and the package bytes they write.
class TestLevelValues : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the table of a test by name: cell_code_data() runs first, then cell_code()
    // once for each row it made. The two names must stay in step, and each QFETCH or QTEST name
    // must match a column. Slots without a _data partner run once.
    void cell_code_data();
    void cell_code();
    void cell_code_changes();
    void map_round_trip_data();
    void map_round_trip();
    void map_rule_on_random_text();
    void map_cells();
    void map_row_count_data();
    void map_row_count();
    void map_replace_rows_data();
    void map_replace_rows();
    void normalize_info_data();
    void normalize_info();
    void settings_entry_bytes();
    void read_events();
    void events_kept_as_read();
    void floor_record_data();
    void floor_record();
    void obstacle_record_data();
    void obstacle_record();
    void package_golden_round_trip_data();
    void package_golden_round_trip();
};

void TestLevelValues::cell_code_data()
{
    // For a token that is no code, both halves are expected to read 0 and the cell is not empty. A
    // caller that looks only at floor() or obstacle() therefore can't tell such a token from one
    // with zeros; is_valid() can.
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<uint>("floor");
    QTest::addColumn<uint>("obstacle");
    // The empty obstacle half is 1000000, not 0. A cell is empty only when the floor is 0 and the
    // obstacle is 1000000 together, as the two rows below show by changing one or both halves.
    QTest::newRow("empty cell") << u"00000000+01000000"_s << true << true << 0u << 1000000u;
    QTest::newRow("floor and item") << u"00010203+01000003"_s << true << false << 10203u << 1000003u;
    QTest::newRow("empty floor, other item") << u"00000000+01000001"_s << true << false << 0u << 1000001u;
    // Eight nines is the most a half can hold, since the width is fixed at eight digits.
    QTest::newRow("largest") << u"99999999+99999999"_s << true << false << 99999999u << 99999999u;
    QTest::newRow("seven digits") << u"0000000+01000000"_s << false << false << 0u << 0u;
    QTest::newRow("nine digits") << u"000000000+01000000"_s << false << false << 0u << 0u;
    QTest::newRow("minus") << u"00000000-01000000"_s << false << false << 0u << 0u;
    QTest::newRow("trailing letter") << u"00000000+01000000x"_s << false << false << 0u << 0u;
    // These are digits to Unicode, and QChar::isDigit() would accept them. Codes take only 0 to 9
    // of ASCII, so a reader must compare with that range.
    QTest::newRow("other script digits") << u"٠٠٠٠٠٠٠٠+01000000"_s << false << false << 0u << 0u;
    QTest::newRow("full-width digits") << u"００００００００+01000000"_s << false << false << 0u << 0u;
    QTest::newRow("word") << u"zz"_s << false << false << 0u << 0u;
    QTest::newRow("nothing") << QString() << false << false << 0u << 0u;
}

void TestLevelValues::cell_code()
{
    QFETCH(QString, token);
    QFETCH(bool, valid);
    const CellCode cell = CellCode::parse(token);
    QCOMPARE(cell.is_valid(), valid);
    QTEST(cell.is_empty(), "empty");
    QTEST(uint(cell.floor()), "floor");
    QTEST(uint(cell.obstacle()), "obstacle");
    QCOMPARE(cell.text(), token); // valid or not, the text is what was read
    QCOMPARE(CellCode::is_code_text(token), valid);
    // The same verdict as the pattern the codes are defined by.
    static const QRegularExpression pattern(u"^\\d{8}\\+\\d{8}$"_s);
    QCOMPARE(pattern.match(token).hasMatch(), valid);
    // The numbers must carry everything a valid token says. The fixed width brings back the
    // leading zeros: 10203 is written as 00010203, so a cell built from its two numbers equals the
    // parsed one.
    if (valid) {
        QCOMPARE(cell.floor_text() + u'+' + cell.obstacle_text(), token);
        QCOMPARE(CellCode(cell.floor(), cell.obstacle()), cell);
    }
}

void TestLevelValues::cell_code_changes()
{
    // A default-made cell is the empty cell, not an invalid one.
    const CellCode empty;
    QVERIFY(empty.is_empty());
    QCOMPARE(empty.text(), CellCode::EMPTY_TEXT);
    QCOMPARE(empty.with_floor(1).text(), u"00000001+01000000"_s);
    // with_floor() and with_obstacle() return changed copies, which is why they work on a const
    // cell and can be chained. Each leaves the other half as it was: floor 1 is still there after
    // the obstacle changes.
    QCOMPARE(empty.with_floor(1).with_obstacle(1000003).text(), u"00000001+01000003"_s);
    // A token that was no code gets an empty other half.
    QCOMPARE(CellCode::parse(u"junk"_s).with_obstacle(1000002).text(), u"00000000+01000002"_s);
    // 100000000 is one past 99999999 and needs nine digits. The cell can be made but is not valid,
    // and its text must not pass for a code either.
    const CellCode too_big(100000000, 0);
    QVERIFY(!too_big.is_valid());
    QVERIFY(!CellCode::is_code_text(too_big.text()));
    // The text has the right length but a letter at its end. The answer is -1, which no code can
    // have, so a failure is not mistaken for the code 0.
    QCOMPARE(CellCode::code_value(u"0100000a"_s), qint64(-1));
    QCOMPARE(CellCode::code_text(42), u"00000042"_s);
}

void TestLevelValues::map_round_trip_data()
{
    // Each row gives a raw text, the one canonical text it must lead to and the number of rows
    // left. Canonical means single spaces between tokens, single line feeds between rows and none
    // at the end.
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("canonical");
    QTest::addColumn<int>("rows");
    QTest::newRow("already clean") << u"a b\nc d"_s << u"a b\nc d"_s << 2;
    QTest::newRow("CRLF") << u"a b\r\nc d\r\n"_s << u"a b\nc d"_s << 2;
    QTest::newRow("lone CR") << u"a b\rc d"_s << u"a b\nc d"_s << 2;
    QTest::newRow("CR CR LF") << u"a\r\r\nb"_s << u"a\nb"_s << 2;
    QTest::newRow("tabs") << u"a\tb\t\tc"_s << u"a b c"_s << 1;
    QTest::newRow("double spaces") << u"a  b   c"_s << u"a b c"_s << 1;
    QTest::newRow("tab next to spaces") << u"a \t b"_s << u"a b"_s << 1;
    QTest::newRow("blank lines") << u"\n\na\n \n\t\nb\n\n"_s << u"a\nb"_s << 2;
    QTest::newRow("leading and trailing space") << u"  a b  \n c "_s << u"a b\nc"_s << 2;
    // Reading a map never rejects a token. Text that is no code is kept as it stands, so opening
    // and saving a level does not lose it.
    QTest::newRow("codes not checked") << u"zz 12"_s << u"zz 12"_s << 1;
    QTest::newRow("empty") << QString() << QString() << 0;
    QTest::newRow("editor form")
        << u"00000000+01000000 00000001+01000000 \n00000000+01000003 \n"_s
        << u"00000000+01000000 00000001+01000000\n00000000+01000003"_s << 2;
    // Other whitespace stays inside a token; only the line's ends lose it.
    QTest::newRow("odd whitespace") << u"\u3000a\u00a0b \v c\u00a0\r\n"_s << u"a\u00a0b \v c"_s << 1;
    QTest::newRow("odd tokens between codes")
        << u"00000000+01000000\t0000000+1  ٠٠٠٠٠٠٠٠+01000000 关卡 00000001+01000002"_s
        << u"00000000+01000000 0000000+1 ٠٠٠٠٠٠٠٠+01000000 关卡 00000001+01000002"_s << 1;
    // Rows keep the lengths they came with, one and three cells here; nothing is padded or cut to
    // seven.
    QTest::newRow("lines of other lengths")
        << u"00000000+01000000\r\n00000000+01000000 00000000+01000000 x"_s
        << u"00000000+01000000\n00000000+01000000 00000000+01000000 x"_s << 2;
}

void TestLevelValues::map_round_trip()
{
    QFETCH(QString, raw);
    QFETCH(QString, canonical);
    QFETCH(int, rows);
    // The parsed map and the text-only normalize_map() are two ways to the same result, and both
    // are held to the same canonical text so that they can't drift apart.
    const LevelMap map = LevelMap::parse(raw);
    QCOMPARE(map.text(), canonical);
    QCOMPARE(LevelMap::normalize_map(raw), canonical);
    QCOMPARE(int(map.size()), rows);
    QCOMPARE(map.is_empty(), rows == 0);
    // The stored form comes back byte for byte, and so does the editor's.
    const LevelMap stored = LevelMap::parse(canonical);
    // Canonical text has to be a fixed point: reading it again gives the same text and an equal
    // map. The editor form differs only in spacing, so it must lead back there too.
    QCOMPARE(stored.text(), canonical);
    QCOMPARE(stored, map);
    QCOMPARE(stored.editor_text(), editor_form(canonical));
    QCOMPARE(LevelMap::parse(stored.editor_text()).text(), canonical);
    // Rows are the lines, cut at single spaces.
    const QStringList lines = canonical.isEmpty() ? QStringList() : canonical.split(u'\n');
    for (int r = 0; r < rows; ++r) {
        QCOMPARE(map.row(r).text(), lines.at(r));
        QCOMPARE(map.row(r), MapRow::parse(lines.at(r)));
        // Every separator is a single space by now, so a plain split counts the cells. In the odd
        // whitespace row the vertical tab has a space on each side and is a cell of its own, which
        // makes three.
        QCOMPARE(map.row_size(r), lines.at(r).split(u' ').size());
    }
}

void TestLevelValues::map_rule_on_random_text()
{
    // Text made of the characters the rule treats specially, long enough to
    // meet every neighbourhood of them many times.
    const QList<QChar> alphabet{u'0', u'1', u'+', u'a', u' ', u' ', u'\t', u'\r', u'\n', u'\n',
                                QChar(0x00a0), QChar(0x3000), u'\v', QChar(0x5173)};
    // The fixed seed gives the same 300 texts on each run, so a failure can be repeated. Space and
    // line feed stand in the alphabet twice to make runs of them and blank lines more frequent.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 300; ++round) {
        QString raw;
        // The upper bound is exclusive, so lengths run from 0 to 119 and the empty text can come
        // up as well.
        const int length = random.bounded(0, 120);
        for (int i = 0; i < length; ++i)
            raw.append(alphabet.at(random.bounded(int(alphabet.size()))));
        const QString expected = plain_normalize(raw);
        const LevelMap map = LevelMap::parse(raw);
        QCOMPARE(map.text(), expected);
        // Normalizing a second time must change nothing, and the editor form must read back to an
        // equal map, whatever odd characters the tokens hold.
        QCOMPARE(LevelMap::parse(map.text()).text(), expected);
        QCOMPARE(LevelMap::parse(map.editor_text()), map);
    }
}

void TestLevelValues::map_cells()
{
    const LevelMap fresh = LevelMap::filled(300);
    QCOMPARE(fresh.size(), 300);
    // A new map is spelled out in full here: 300 lines of seven empty cells, with no line feed
    // after the last.
    QCOMPARE(fresh.text(), QStringList(300, QStringList(7, CellCode::EMPTY_TEXT).join(u' ')).join(u'\n'));
    QVERIFY(fresh.is_all_valid());
    QCOMPARE(fresh.row(299), MapRow::empty());
    QVERIFY(LevelMap::filled(0).is_empty());

    // Cells are numbered by running count, whatever the length of a line.
    LevelMap map = LevelMap::parse(u"00000000+01000000 00000001+01000000\n00000002+01000000 x 00000003+01000000"_s);
    // The first line has two cells and the second three, so the running numbers are 0 and 1, then
    // 2 to 4. Row 1 starts at 2, and its column 2 is running number 4. Multiplying the row by a
    // fixed width would give wrong cells in such a map.
    QCOMPARE(map.cell_count(), 5);
    QCOMPARE(map.row_start(1), 2);
    QCOMPARE(map.cell_at(2).floor(), 2u);
    QCOMPARE(map.cell_at(3).text(), u"x"_s);
    QCOMPARE(map.cell(1, 2).floor(), 3u);
    QVERIFY(!map.is_all_valid());
    QVERIFY(map.cell(5, 0).is_empty()); // outside: the empty cell
    QVERIFY(map.cell_at(-1).is_empty());

    // This puts a code where "x" stood, the one invalid token, so the whole map becomes valid two
    // lines on. The refused call between them must not lengthen the first row.
    QVERIFY(map.set_cell(1, 1, CellCode(7, 1000001)));
    QVERIFY(!map.set_cell(0, 2, CellCode())); // the first line has two cells
    QVERIFY(map.is_all_valid());
    // A row goes through the same spacing rule as a whole map: the ends are trimmed and the tab
    // becomes a space. The "y" stays although it is no code.
    map.append_row(MapRow::parse(u"  y\t00000000+01000000 "_s));
    map.append_row(MapRow()); // no cells, no row
    QCOMPARE(map.text(), u"00000000+01000000 00000001+01000000\n"
                         "00000002+01000000 00000007+01000001 00000003+01000000\n"
                         "y 00000000+01000000"_s);
    // "y" and "z" both read as floor 0 and obstacle 0, so comparing numbers alone would call these
    // maps equal. Equality has to take the kept text of invalid tokens into account.
    QVERIFY(map != LevelMap::parse(map.text().replace(u'y', u'z')));
    QCOMPARE(LevelMap::parse(map.text()), map);

    MapRow row = MapRow::empty();
    QVERIFY(row.is_blank());
    // Column 6 is the last of seven. Column 7 is refused and the row does not grow, so its size is
    // still the fixed width afterwards.
    QVERIFY(row.set_cell(6, CellCode(1, 1000000)));
    QVERIFY(!row.set_cell(7, CellCode()));
    QVERIFY(!row.is_blank());
    QCOMPARE(row.size(), MapRow::WIDTH);
}

void TestLevelValues::map_row_count_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row_count");
    // Nothing filled gives 0, the same answer as a map filled only in its first row or one with no
    // rows. A caller that must tell these apart can't do it by row_count() alone.
    QTest::newRow("all empty") << grid_map(300, -1) << 300 << 0;
    // Despite the name, the answer is the zero-based index of the filled row, not a number of
    // rows: row 57 gives 57, not 58.
    QTest::newRow("row 57") << grid_map(300, 57) << 300 << 57;
    QTest::newRow("first row") << grid_map(10, 0) << 10 << 0;
    QTest::newRow("last row") << grid_map(10, 9) << 10 << 9;
    // Rows are numbered after blank lines are dropped. The line with "x" is the second line of the
    // raw text but row 0 of the map, so the answer is 0.
    QTest::newRow("blank lines and spacing do not count")
        << u"\n  00000000+01000000   x \n\n\n 00000000+01000000\n"_s << 2 << 0;
    // Only the empty cell counts as nothing. The "?" is no code and still makes row 1 the filled
    // one.
    QTest::newRow("a token that is no code counts")
        << u"00000000+01000000\n00000000+01000000 ?\n00000000+01000000"_s << 3 << 1;
    QTest::newRow("empty map") << QString() << 0 << 0;
}

void TestLevelValues::map_row_count()
{
    QFETCH(QString, map);
    const LevelMap parsed = LevelMap::parse(map);
    QTEST(int(parsed.size()), "rows");
    QTEST(parsed.row_count(), "row_count");
}

void TestLevelValues::map_replace_rows_data()
{
    // Rows are named by their one cell's floor code ("a b" is a row of two
    // cells); "x" is a token that is no code.
    QTest::addColumn<QString>("map");
    // `at` is the first row to go and `count` how many go; the rows of `with` then take their
    // place. A count of 0 only inserts, and an empty `with` only deletes.
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("expected"); // "" for a refused replacement
    QTest::newRow("insert in the middle") << u"1|2|3"_s << 1 << 0 << u"7 8"_s << u"1|7 8|2|3"_s;
    QTest::newRow("delete in the middle") << u"1|2 2|3"_s << 1 << 1 << u""_s << u"1|3"_s;
    QTest::newRow("replace at the start") << u"1|2|3"_s << 0 << 2 << u"9"_s << u"9|3"_s;
    // A position equal to the number of rows is allowed and means the end. One step further, as in
    // the row "outside", is refused.
    QTest::newRow("append") << u"1|2"_s << 2 << 0 << u"4|5"_s << u"1|2|4|5"_s;
    // The count is cut to what is there: from row 1 of three only two rows can go, so 10 acts as
    // 2.
    QTest::newRow("count past the end") << u"1|2|3"_s << 1 << 10 << u""_s << u"1"_s;
    QTest::newRow("odd tokens both ways") << u"1|x 2|3"_s << 1 << 1 << u"x 4"_s << u"1|x 4|3"_s;
    QTest::newRow("outside") << u"1|2"_s << 3 << 0 << u"4"_s << u""_s;
    QTest::newRow("before the start") << u"1|2"_s << -1 << 0 << u"4"_s << u""_s;
}

void TestLevelValues::map_replace_rows()
{
    QFETCH(QString, map);
    QFETCH(int, at);
    QFETCH(int, count);
    QFETCH(QString, with);
    QFETCH(QString, expected);
    // "1|2 2" as a map text: one line per row, each number a floor code.
    const auto as_map = [](const QString &rows) {
        QStringList lines;
        // Skipping empty parts lets "" stand for no rows at all. Otherwise the split would give
        // one empty part, which toUInt() reads as 0, and the map would get a row with one empty
        // cell.
        for (const QString &row : rows.split(u'|', Qt::SkipEmptyParts)) {
            QStringList cells;
            for (const QString &c : row.split(u' '))
                cells.append(c == u"x"_s ? c : CellCode(c.toUInt(), CellCode::EMPTY_OBSTACLE).text());
            lines.append(cells.join(u' '));
        }
        return LevelMap::parse(lines.join(u'\n'));
    };
    // `m` is changed in place, so `original` keeps an untouched copy for the refused cases and for
    // the way back.
    LevelMap m = as_map(map);
    const LevelMap original = m;
    // The return value tells whether the replacement was made. After a refusal the map must be
    // exactly as before, not partly changed.
    QCOMPARE(m.replace_rows(at, count, as_map(with)), !expected.isEmpty());
    QCOMPARE(m, expected.isEmpty() ? original : as_map(expected));
    QCOMPARE(m.text(), (expected.isEmpty() ? original : as_map(expected)).text());
    if (expected.isEmpty())
        return;
    // What a slice holds is what went; putting it back restores the map.
    const LevelMap gone = original.rows(at, count);
    // The rows to take out now are those just put in, so the count is the size of `with`, not the
    // old count. For "1|2|3" with two rows replaced by "9", one row goes and the two in `gone`
    // return. rows() must cut a too large count just as replace_rows() does, or this would not
    // restore the map.
    QCOMPARE(m.replace_rows(at, as_map(with).size(), gone), true);
    QCOMPARE(m, original);
    QCOMPARE(m.text(), original.text());
}

void TestLevelValues::normalize_info_data()
{
    // Whatever can't be read falls back to a default by itself, without spoiling the other fields:
    // empty name and music, speed 14 and no tee box.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("tee");
    QTest::addColumn<QString>("music");

    QTest::newRow("written form")
        << QByteArray(R"({"info":{"name":"A","speed":12,"has_tee_box":true,"music_name":"m.mp3",)"
                      R"("author":"x"},"other":1})")
        << u"A"_s << 12.0 << true << u"m.mp3"_s;
    QTest::newRow("flat") << QByteArray(R"({"name":"B","speed":9.5,"has_tee_box":false})")
                          << u"B"_s << 9.5 << false << QString();
    // The wrapper is used only if "info" is itself an object. Otherwise the outer object is read
    // as flat settings, and its name still counts.
    QTest::newRow("info not an object: the object itself")
        << QByteArray(R"({"info":"x","name":"C"})") << u"C"_s << 14.0 << false << QString();
    // The first object in the array is taken and everything before it passed over. The second
    // object, "E", plays no part, not even for fields the first one lacks.
    QTest::newRow("array, first object wrapped")
        << QByteArray(R"([1,"s",{"info":{"name":"D"}},{"name":"E"}])") << u"D"_s << 14.0 << false
        << QString();
    QTest::newRow("array, first object flat")
        << QByteArray(R"([{"name":"E","speed":3}])") << u"E"_s << 3.0 << false << QString();
    // With no object to be found, reading does not fail but gives all defaults. Bare text, numbers
    // and null end the same way below.
    QTest::newRow("array of non-objects") << QByteArray(R"([1,"a",[2]])") << QString() << 14.0
                                          << false << QString();
    QTest::newRow("text") << QByteArray(R"("name")") << QString() << 14.0 << false << QString();
    QTest::newRow("number") << QByteArray("42") << QString() << 14.0 << false << QString();
    QTest::newRow("null") << QByteArray("null") << QString() << 14.0 << false << QString();
    QTest::newRow("speed as text") << QByteArray(R"({"speed":"12.5"})") << QString() << 12.5
                                   << false << QString();
    // Speed accepts a number written as text, with spaces around it. A boolean is not taken as 1;
    // it gives the default.
    QTest::newRow("speed as padded text") << QByteArray(R"({"speed":" 8 "})") << QString() << 8.0
                                          << false << QString();
    QTest::newRow("speed as bool") << QByteArray(R"({"speed":true})") << QString() << 14.0
                                   << false << QString();
    QTest::newRow("speed not a number") << QByteArray(R"({"speed":"abc"})") << QString() << 14.0
                                        << false << QString();
    QTest::newRow("speed null") << QByteArray(R"({"speed":null})") << QString() << 14.0 << false
                                << QString();
    QTest::newRow("speed missing") << QByteArray(R"({"name":"F"})") << u"F"_s << 14.0 << false
                                   << QString();
    QTest::newRow("tee as True") << QByteArray(R"({"has_tee_box":"True"})") << QString() << 14.0
                                 << true << QString();
    // The text "True" counts as true, but the number 1 and the text "yes" do not. The conversion
    // is narrower than a general test for truth.
    QTest::newRow("tee as 1") << QByteArray(R"({"has_tee_box":1})") << QString() << 14.0 << false
                              << QString();
    QTest::newRow("tee as yes") << QByteArray(R"({"has_tee_box":"yes"})") << QString() << 14.0
                                << false << QString();
    // A number or boolean in a text field is kept as its text, so 12 becomes "12" and false
    // becomes "false". Null becomes empty text, not the word.
    QTest::newRow("name as number") << QByteArray(R"({"name":12,"music_name":1.5})") << u"12"_s
                                    << 14.0 << false << u"1.5"_s;
    QTest::newRow("name as bool") << QByteArray(R"({"name":false})") << u"false"_s << 14.0
                                  << false << QString();
    QTest::newRow("name null") << QByteArray(R"({"name":null})") << QString() << 14.0 << false
                               << QString();
}

void TestLevelValues::normalize_info()
{
    QFETCH(QByteArray, raw);
    const QJsonValue value = json(raw);
    QVERIFY(!value.isUndefined());
    const LevelSettings settings = LevelSettings::normalize_info(value);
    QTEST(settings.name, "name");
    QTEST(settings.speed, "speed");
    QTEST(settings.has_tee_box, "tee");
    QTEST(settings.music_name, "music");
    // Exactly these keys, whatever came in, and a second reading of the
    // written form changes nothing.
    const QJsonObject info = settings.to_json();
    // QJsonObject keeps its keys sorted, so this list is alphabetical. It fixes the set of keys,
    // not the order in which they are written.
    QCOMPARE(info.keys(), QStringList({u"has_tee_box"_s, u"music_name"_s, u"name"_s, u"speed"_s}));
    QVERIFY(info.value(u"speed"_s).isDouble());
    QVERIFY(info.value(u"has_tee_box"_s).isBool());
    // entry_text() wraps the settings in "info", so this reading goes through the wrapped form
    // even where the input was flat.
    QCOMPARE(LevelSettings::normalize_info(QJsonDocument::fromJson(settings.entry_text()).object()),
             settings);
}

void TestLevelValues::settings_entry_bytes()
{
    LevelSettings s = LevelSettings::for_new_level(u"关卡"_s);
    // The bytes are compared, not the parsed JSON, because order and number form matter here: name
    // comes first, a whole speed has no decimal point, and characters beyond ASCII are written as
    // UTF-8 rather than escaped.
    QCOMPARE(s.entry_text(),
             QByteArray(R"({"info":{"name":"关卡","speed":14,"has_tee_box":false,"music_name":""}})"));
    s.speed = 12.5;
    s.has_tee_box = true;
    s.music_name = u"a \"b\""_s;
    QCOMPARE(s.entry_text(),
             QByteArray(R"({"info":{"name":"关卡","speed":12.5,"has_tee_box":true,"music_name":"a \"b\""}})"));
    // The object from to_json() has its keys sorted, yet the same bytes come out. The writer sets
    // the order itself and does not take it from the object.
    QCOMPARE(s.entry_text(), LevelSettings::entry_text_of(s.to_json()));
    QVERIFY(s.has_music());
    // A music name made only of spaces counts as none, though the field still holds the spaces.
    s.music_name = u"  "_s;
    QVERIFY(!s.has_music());
}

void TestLevelValues::read_events()
{
    // Each record tries one rule. A row may be a number, cut toward zero (7.9 gives 7, -2.7 gives
    // -2), or text holding a whole number ("12" but not "1.5"). A boolean, a row too large for
    // int, a missing row or a missing type drops the record. A negative row is kept.
    const QJsonValue records = json(R"([
        {"row": 30, "type": "speed", "value": 16},
        "not a record",
        {"row": 5, "value": "no type"},
        {"type": "no row"},
        {"row": 7.9, "type": "cut", "value": "x"},
        {"row": "12", "type": "text row"},
        {"row": "1.5", "type": "not a whole number"},
        {"row": true, "type": "not a number"},
        {"row": -2.7, "type": "negative"},
        {"row": 7, "type": "same row, later", "value": null},
        {"row": 1e12, "type": "beyond any row"},
        [1, 2]
    ])");
    struct Expected
    {
        int row;
        QString type;
        QString value;
    };
    // The result is ordered by row, and records of one row keep the order they were read in: 7.9
    // is cut to 7 and stays ahead of the later 7. Values become text, so 16 is "16", and a missing
    // or null value is empty.
    const QList<Expected> expected{
        {-2, u"negative"_s, QString()},
        {7, u"cut"_s, u"x"_s},
        {7, u"same row, later"_s, QString()},
        {12, u"text row"_s, QString()},
        {30, u"speed"_s, u"16"_s},
    };
    auto check = [&](const QList<LevelEvent> &events) {
        // The sizes are compared first because the loop indexes `expected` by the same number. A
        // failed QCOMPARE returns only from this lambda, so the checks of the other input forms
        // still run.
        QCOMPARE(events.size(), expected.size());
        for (qsizetype i = 0; i < events.size(); ++i) {
            QVERIFY(events.at(i).is_usable());
            QCOMPARE(events.at(i).row(), expected.at(i).row);
            QCOMPARE(events.at(i).type(), expected.at(i).type);
            QCOMPARE(events.at(i).value(), expected.at(i).value);
            // What play mode gets is the plain record.
            QCOMPARE(events.at(i).to_json(),
                     QJsonValue(QJsonObject{{u"row"_s, expected.at(i).row}, {u"type"_s, expected.at(i).type},
                                            {u"value"_s, expected.at(i).value}}));
        }
    };
    // read_events() takes three forms with one result: a bare array here, then an object with
    // "events", then a list already built with the unusable records still in it.
    check(LevelEvent::read_events(records));
    // The events entry as stored, and the list a level holds.
    check(LevelEvent::read_events(QJsonObject{{u"events"_s, records}}));
    check(LevelEvent::read_events(LevelEvent::list_from_json(records.toArray())));
    // A value of any other kind gives no events rather than an error.
    QVERIFY(LevelEvent::read_events(json("42")).isEmpty());
}

void TestLevelValues::events_kept_as_read()
{
    const QJsonArray records = json(R"([{"row": 3, "type": "wait", "x": 1}, "odd", {"row": 1.5},
                                        {"row": 2, "type": "bg", "value": "#fff"}])").toArray();
    const QList<LevelEvent> events = LevelEvent::list_from_entry(QJsonObject{{u"events"_s, records}});
    // list_from_entry() keeps all four records in their stored order, unlike read_events(), which
    // filters and sorts. This is the form to use for data that will be written back.
    QCOMPARE(events.size(), 4);
    QCOMPARE(LevelEvent::to_json_array(events), records); // nothing dropped, nothing added
    QVERIFY(events.at(0).is_usable());
    QVERIFY(!events.at(1).is_usable());
    // The missing type is what makes this record unusable; a row of 1.5 would be cut to 1, as 7.9
    // is cut to 7 in read_events().
    QVERIFY(!events.at(2).is_usable());
    QCOMPARE(events.at(3).type(), LevelEvent::TYPE_BG);
    // Only an object with an "events" array holds any.
    QVERIFY(LevelEvent::list_from_entry(QJsonValue(records)).isEmpty());
    // An "events" key that holds text instead of an array is treated as having no events.
    QVERIFY(LevelEvent::list_from_entry(QJsonObject{{u"events"_s, u"x"_s}}).isEmpty());
    // A record the editor makes.
    const LevelEvent made(40, LevelEvent::TYPE_SHAKE, u"0.3"_s);
    // The value stays text in the written record: "0.3" keeps its quotes and is not turned into a
    // number.
    QCOMPARE(QJsonDocument(LevelEvent::to_json_array({made})).toJson(QJsonDocument::Compact),
             QByteArray(R"([{"row":40,"type":"shake","value":"0.3"}])"));
}

void TestLevelValues::floor_record_data()
{
    // The shape defaults to -1 and the link to 0, so a missing shape can be told from shape 0, but
    // a missing link can't be told from a link of 0.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("asset");
    QTest::addColumn<bool>("collision");
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("animation");
    QTest::addColumn<bool>("fall");
    QTest::addColumn<bool>("jump");
    QTest::addColumn<int>("link");
    QTest::addColumn<bool>("invalid_after");
    QTest::newRow("defaults") << QByteArray("{}") << QString() << false << -1 << false << false
                              << false << 0 << false;
    QTest::newRow("not an object") << QByteArray("[1]") << QString() << false << -1 << false
                                   << false << false << 0 << false;
    QTest::newRow("all given")
        << QByteArray(R"({"asset":"01020304","collision":true,"collision_shape":1,"animation":true,)"
                      R"("fall_on_hide_player":true,"jump":true,"link":1,"invalid_after_leave_first_row":true})")
        << u"01020304"_s << true << 1 << true << true << true << 1 << true;
    // Cutting goes toward zero on both sides: 1.9 gives 1 and -1.7 gives -1, where rounding down
    // would give -2.
    QTest::newRow("reals cut toward zero")
        << QByteArray(R"({"collision_shape":1.9,"link":-1.7})") << QString() << false << 1 << false
        << false << false << -1 << false;
    // Nothing is rounded to the nearest number, however close: 2.9999 still gives 2.
    QTest::newRow("real just below the next")
        << QByteArray(R"({"collision_shape":2.9999,"link":0.5})") << QString() << false << 2
        << false << false << false << 0 << false;
    // Piece records are read strictly. The number 1 is not true, the text "1" is not a number, and
    // a numeric asset is not turned into text, unlike the name in the level settings.
    QTest::newRow("wrong types take defaults")
        << QByteArray(R"({"asset":1234,"collision":1,"collision_shape":"1","jump":"true","link":true})")
        << QString() << false << -1 << false << false << false << 0 << false;
    // A number that does not fit an int gives the field's default, not the nearest limit. The
    // range has to be checked before converting, since C++ leaves an out-of-range conversion from
    // double to int undefined.
    QTest::newRow("beyond int") << QByteArray(R"({"link":1e20,"collision_shape":-1e20})") << QString()
                                << false << -1 << false << false << false << 0 << false;
}

void TestLevelValues::floor_record()
{
    QFETCH(QByteArray, record);
    const FloorRecord r = FloorRecord::from_json(json(record));
    QTEST(r.asset, "asset");
    QTEST(r.collision, "collision");
    QTEST(r.collision_shape, "shape");
    QTEST(r.animation, "animation");
    QTEST(r.fall_on_hide_player, "fall");
    QTEST(r.jump, "jump");
    QTEST(r.link, "link");
    QTEST(r.invalid_after_leave_first_row, "invalid_after");
    // has_asset() is only a test for non-empty text, so a record whose asset had the wrong type
    // counts as having none.
    QCOMPARE(r.has_asset(), !r.asset.isEmpty());
}

void TestLevelValues::obstacle_record_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("asset");
    QTest::addColumn<bool>("collision");
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("midair");
    QTest::addColumn<bool>("animation");
    QTest::addColumn<bool>("in_anim");
    QTest::addColumn<bool>("loop_anim");
    QTest::addColumn<int>("loop_rows");
    QTest::addColumn<QString>("mirror");
    QTest::addColumn<bool>("invalid_after");
    QTest::newRow("defaults") << QByteArray("{}") << QString() << false << -1 << false << false
                              << false << false << -1 << QString() << false;
    QTest::newRow("all given")
        << QByteArray(R"({"asset":"02000001","collision":true,"collision_shape":4,"in_midair":true,)"
                      R"("animation":true,"has_in_animation":true,"has_loop_animation":true,)"
                      R"("loop_animation_grid_count":12,"mirror":"01000002","invalid_after_leave_first_row":true})")
        << u"02000001"_s << true << 4 << true << true << true << true << 12 << u"01000002"_s << true;
    // -0.9 cut toward zero is 0, not the default -1, so a small negative count does not end up the
    // same as a missing one.
    QTest::newRow("reals cut toward zero")
        << QByteArray(R"({"collision_shape":3.7,"loop_animation_grid_count":-0.9})") << QString()
        << false << 3 << false << false << false << false << 0 << QString() << false;
    // The text "8" is not read as a count here, although an event's row and the speed setting do
    // accept numbers as text.
    QTest::newRow("wrong types take defaults")
        << QByteArray(R"({"mirror":1000002,"in_midair":"yes","loop_animation_grid_count":"8"})")
        << QString() << false << -1 << false << false << false << false << -1 << QString() << false;
}

void TestLevelValues::obstacle_record()
{
    QFETCH(QByteArray, record);
    const ObstacleRecord r = ObstacleRecord::from_json(json(record));
    QTEST(r.asset, "asset");
    QTEST(r.collision, "collision");
    QTEST(r.collision_shape, "shape");
    QTEST(r.in_midair, "midair");
    QTEST(r.animation, "animation");
    QTEST(r.has_in_animation, "in_anim");
    QTEST(r.has_loop_animation, "loop_anim");
    QTEST(r.loop_animation_grid_count, "loop_rows");
    QTEST(r.mirror, "mirror");
    QTEST(r.invalid_after_leave_first_row, "invalid_after");
    QCOMPARE(r.has_mirror(), !r.mirror.isEmpty());
}

void TestLevelValues::package_golden_round_trip_data()
{
    // The three inputs are what gets stored first, the three outputs what the package must hold
    // after reading and rewriting. In the second row the speed given as text comes out as a number
    // and the unknown "extra" key of the settings is dropped, while the unknown "odd" key of an
    // event survives.
    QTest::addColumn<QByteArray>("info_in");
    QTest::addColumn<QString>("map_in");
    QTest::addColumn<QByteArray>("events_in");
    QTest::addColumn<QByteArray>("info_out");
    QTest::addColumn<QByteArray>("map_out");
    QTest::addColumn<QByteArray>("events_out");

    // A package as this system writes it comes back byte for byte.
    const QByteArray info = R"({"info":{"name":"山路","speed":15.5,"has_tee_box":false,"music_name":"song"}})";
    // The second line has only three cells and a token that is no code. Both must survive, which
    // shows that rewriting a package does not repair or pad a map.
    const QByteArray map = "00000000+01000000 00010000+01000003 00000000+01000000 00000000+01000000 "
                           "00000000+01000000 00000000+01000000 00000000+01000000\n"
                           "00000000+01000000 x 00000000+01000000";
    // (The JSON writer orders an object's keys, so a stored record has them sorted.)
    const QByteArray events = R"({"events":[{"row":9,"type":"bg","value":"#102030"},{"odd":[1],"row":2,"type":"wait"},"x"]})";
    // Input and output are the same here, so this row proves that saving an unchanged level leaves
    // its entries as they were.
    QTest::newRow("canonical") << info << QString::fromUtf8(map) << events << info << map << events;
    // Other forms come out in the canonical one.
    QTest::newRow("flat settings, editor map, spaced JSON")
        << QByteArray(R"({ "speed": "15.5", "name": "山路", "music_name": "song", "extra": 1 })")
        << u"00000000+01000000 00010000+01000003 00000000+01000000 00000000+01000000 "
           "00000000+01000000 00000000+01000000 00000000+01000000 \r\n\r\n"
           "00000000+01000000\tx  00000000+01000000 \r\n"_s
        << QByteArray("{ \"events\" : [ {\"row\":9, \"type\":\"bg\", \"value\":\"#102030\"},\n"
                      "  {\"row\":2,\"type\":\"wait\",\"odd\":[1]}, \"x\" ] }")
        << info << map << events;
}

void TestLevelValues::package_golden_round_trip()
{
    QFETCH(QByteArray, info_in);
    QFETCH(QString, map_in);
    QFETCH(QByteArray, events_in);
    QTemporaryDir dir;
    // rewrite() below is given the folder, not the file, so the package has to lie in it under the
    // name the class itself uses.
    const QString zip = dir.filePath(LevelPackage::package_name);
    // The entries go in as raw bytes, past the value types. That is how the loosely written forms
    // reach the readers.
    QVERIFY(LevelPackage::write_entries(zip, {{LevelPackage::info_entry, info_in},
                                              {LevelPackage::map_entry, map_in},
                                              {LevelPackage::events_entry, events_in}}));

    const LevelSettings settings =
        LevelSettings::normalize_info(*LevelPackage::read_json(zip, LevelPackage::info_entry));
    const LevelMap map = LevelMap::parse(*LevelPackage::read_text(zip, LevelPackage::map_entry));
    const QList<LevelEvent> events =
        LevelEvent::list_from_entry(*LevelPackage::read_json(zip, LevelPackage::events_entry));
    // The rewrite gets nothing but the three values just read, so whatever a reader lost or
    // changed shows up in the bytes below.
    QVERIFY(LevelPackage::rewrite(dir.path(), settings, map, events).ok());

    // The list must match in content and order: the three entries and no others, with none doubled
    // by writing over an existing package.
    QCOMPARE(LevelPackage::list_entries(zip),
             QStringList({LevelPackage::info_entry, LevelPackage::map_entry, LevelPackage::events_entry}));
    // The entries are compared as bytes, since parsing them first would hide differences in
    // spacing and key order. An entry that can't be read turns into empty bytes, which none of the
    // expected outputs is, so it fails the comparison instead of being dereferenced.
    QTEST(LevelPackage::read_bytes(zip, LevelPackage::info_entry).value_or(QByteArray()), "info_out");
    QTEST(LevelPackage::read_bytes(zip, LevelPackage::map_entry).value_or(QByteArray()), "map_out");
    QTEST(LevelPackage::read_bytes(zip, LevelPackage::events_entry).value_or(QByteArray()), "events_out");
}

// The guiless main sets up a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestLevelValues)
#include "tst_level_values.moc"
