// A level's picture: golden images compared byte for byte (the picture is
// deterministic, so any change to a byte is a change to what users see),
// decoded again to check the PNG is one any reader takes, and the pieces
// checked where the layout puts them.
#include "format/level_picture.h"
#include "format/png_writer.h"
#include "test_files.h"

#include <QImage>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

PieceTable packaged_pieces()
{
    return PieceTable::from_table_file(u":/assets/table.json"_s);
}

// One row of seven cells from "floor+obstacle" codes given by their last
// six digits' meaning in the packaged table; "." is the empty cell.
MapRow row_of(const QStringList &cells)
{
    QStringList tokens;
    for (const QString &c : cells)
        tokens << (c == u"."_s ? CellCode::EMPTY_TEXT : c);
    return MapRow::parse(tokens.join(u' '));
}

const QString PLAIN = u"00010000+01000000"_s;
const QString JUMP = u"00020000+01000000"_s;
const QString FALLING = u"00030100+01000000"_s;
const QString LINKED = u"00040000+01000000"_s;
const QString FADING = u"00050000+01000000"_s;
const QString BLOCK = u"00010000+01010000"_s;
const QString WIDE = u"00010000+01020000"_s;
const QString MIDAIR = u"00010000+01030000"_s;
const QString RISING = u"00010000+01040000"_s;
const QString TURNING = u"00010000+01050000"_s;

// A level of `rows` rows: a plain track with a piece of each kind every few
// rows, so long levels exercise every look and the combining of rows.
LevelMap patterned(int rows)
{
    const QStringList specials{JUMP, FALLING, LINKED, FADING, BLOCK, WIDE, MIDAIR, RISING, TURNING};
    LevelMap map;
    for (int r = 0; r < rows; ++r) {
        QStringList cells(7, PLAIN);
        if (r % 5 == 3)
            cells[(r / 5) % 7] = specials.at((r / 5) % specials.size());
        if (r % 11 == 7)
            cells[6 - (r % 7)] = u"."_s;
        map.append_row(row_of(cells));
    }
    return map;
}

LevelMap every_piece()
{
    LevelMap map;
    map.append_row(row_of({PLAIN, PLAIN, PLAIN, PLAIN, PLAIN, PLAIN, PLAIN}));
    map.append_row(row_of({JUMP, FALLING, LINKED, FADING, PLAIN, u"."_s, PLAIN}));
    map.append_row(row_of({BLOCK, WIDE, MIDAIR, RISING, TURNING, u"00010000+01060000"_s, PLAIN}));
    // An obstacle code on no floor builds nothing, nor does a code the table
    // does not know.
    map.append_row(row_of({u"00000000+01010000"_s, u"00990000+01000000"_s, u"00010000+01990000"_s, PLAIN, PLAIN,
                           PLAIN, PLAIN}));
    return map;
}

QString golden_path(const QString &name)
{
    return QStringLiteral(NIMBREL_TEST_DATA "/picture/") + name + u".png"_s;
}

} // namespace

class TestLevelPicture : public QObject
{
    Q_OBJECT

private slots:
    void matches_its_golden_image_data();
    void matches_its_golden_image();
    void pieces_are_where_the_layout_puts_them();
    void every_row_shows_in_a_long_level();
    void png_writer_refuses_what_it_cannot_write();
};

void TestLevelPicture::matches_its_golden_image_data()
{
    QTest::addColumn<LevelMap>("map");
    QTest::newRow("no rows") << LevelMap();
    QTest::newRow("a new level") << LevelMap::filled(300);
    QTest::newRow("every piece") << every_piece();
    QTest::newRow("300 rows") << patterned(300);
    QTest::newRow("1,200 rows") << patterned(1200);
    QTest::newRow("20,000 rows") << patterned(20000);
    LevelMap odd = every_piece();
    odd.append_row(MapRow::parse(u"00010000+01010000 bad-token 00020000+01000000"_s));
    QTest::newRow("short row and a token that is no code") << odd;
}

void TestLevelPicture::matches_its_golden_image()
{
    QFETCH(LevelMap, map);
    const PieceTable pieces = packaged_pieces();
    QVERIFY(!pieces.floors().empty());
    const QByteArray png = LevelPicture::png_of(map, pieces);
    QVERIFY(!png.isEmpty());
    // Twice in one process gives the same bytes too.
    QCOMPARE(LevelPicture::png_of(map, pieces), png);

    QString name = QString::fromLatin1(QTest::currentDataTag());
    name.replace(QRegularExpression(u"[^a-z0-9]+"_s), u"_"_s);
    const QString path = golden_path(name);
    if (qEnvironmentVariableIsSet("NIMBREL_WRITE_GOLDEN")) {
        QVERIFY(put_file(path, png));
        QSKIP("golden image written");
    }
    const QByteArray golden = file_bytes(path);
    QVERIFY2(!golden.isEmpty(), qPrintable(u"no golden image at "_s + path));
    if (png != golden) {
        (void)put_file(QDir::temp().filePath(u"picture-"_s + name + u".png"_s), png);
        QFAIL(qPrintable(u"differs from "_s + path + u"; the new one is in the temporary folder"_s));
    }

    // What a PNG reader makes of it is the picture's own pixels.
    const QImage image = QImage::fromData(png, "PNG");
    QCOMPARE(image.size(), QSize(LevelPicture::WIDTH, LevelPicture::HEIGHT));
    const LevelPicture picture = LevelPicture::draw(map, pieces);
    const auto &colours = PieceLook::colours();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffff) != colours.at(picture.at(x, y)))
                QFAIL(qPrintable(u"pixel %1,%2"_s.arg(x).arg(y)));
        }
    }
}

void TestLevelPicture::pieces_are_where_the_layout_puts_them()
{
    const PieceTable pieces = packaged_pieces();
    const LevelMap map = every_piece();
    const LevelPicture picture = LevelPicture::draw(map, pieces);
    const LevelPicture::Layout layout = LevelPicture::layout_for(map.size());
    QCOMPARE(layout.strips, 1);
    const int row_lines = (LevelPicture::HEIGHT - 2 * LevelPicture::MARGIN) / layout.rows_per_strip;
    const int lines = row_lines * layout.rows_per_strip;
    const int bottom = LevelPicture::MARGIN + (LevelPicture::HEIGHT - 2 * LevelPicture::MARGIN - lines) / 2 + lines;
    // The middle pixel of a cell.
    const auto look = [&](int row, int lane) {
        return picture.at(layout.left + lane * layout.cell_width + layout.cell_width / 2,
                          bottom - 1 - row * row_lines - row_lines / 2);
    };
    struct Cell { int row, lane; PieceLook::Look look; };
    const QList<Cell> expected{
        {0, 0, PieceLook::FLOOR},        {1, 0, PieceLook::FLOOR_JUMP},   {1, 1, PieceLook::FLOOR_FALLING},
        {1, 2, PieceLook::FLOOR_LINKED}, {1, 3, PieceLook::FLOOR_FADING}, {1, 5, PieceLook::NONE},
        {2, 0, PieceLook::BLOCK},        {2, 1, PieceLook::BLOCK_WIDE},   {2, 2, PieceLook::BLOCK_MIDAIR},
        {2, 3, PieceLook::BLOCK_RISING}, {2, 4, PieceLook::BLOCK_TURNING}, {2, 5, PieceLook::BLOCK_FADING},
        {3, 0, PieceLook::NONE},         {3, 1, PieceLook::NONE},         {3, 2, PieceLook::FLOOR},
    };
    for (const Cell &c : expected) {
        if (look(c.row, c.lane) != c.look)
            QFAIL(qPrintable(u"row %1 lane %2: look %3, expected %4"_s.arg(c.row).arg(c.lane)
                                 .arg(int(look(c.row, c.lane))).arg(int(c.look))));
    }
    // Outside the track only space.
    QCOMPARE(picture.at(0, 0), PieceLook::NONE);
    QCOMPARE(picture.at(LevelPicture::WIDTH - 1, LevelPicture::HEIGHT - 1), PieceLook::NONE);
}

void TestLevelPicture::every_row_shows_in_a_long_level()
{
    // One obstacle in a 20,000-row level of plain floor shows, wherever it is.
    const PieceTable pieces = packaged_pieces();
    for (const int at : {0, 7, 9999, 19999}) {
        LevelMap map;
        for (int r = 0; r < 20000; ++r)
            map.append_row(row_of(QStringList(7, r == at ? BLOCK : PLAIN)));
        const QByteArray looks = LevelPicture::draw(map, pieces).looks();
        QVERIFY2(looks.contains(char(PieceLook::BLOCK)), qPrintable(QString::number(at)));
        QVERIFY(looks.contains(char(PieceLook::FLOOR)));
    }
}

void TestLevelPicture::png_writer_refuses_what_it_cannot_write()
{
    const QList<quint32> two{0x000000, 0xffffff};
    QVERIFY(!PngWriter::indexed(2, 1, QByteArray("\x00\x01", 2), two).isEmpty());
    QVERIFY(PngWriter::indexed(2, 1, QByteArray("\x00\x02", 2), two).isEmpty()); // past the palette
    QVERIFY(PngWriter::indexed(2, 2, QByteArray("\x00\x01", 2), two).isEmpty()); // too few pixels
    QVERIFY(PngWriter::indexed(0, 1, QByteArray(), two).isEmpty());
    QVERIFY(PngWriter::indexed(1, 1, QByteArray(1, '\0'), {}).isEmpty());
}

QTEST_GUILESS_MAIN(TestLevelPicture)
#include "tst_level_picture.moc"
