// The renderer's bookkeeping without a screen: how item models split into
// draw parts, where each piece is placed, which chunks of rows hold
// instances as the view moves, and the frame clock's fixed steps.
#include "format/level_map.h"
#include "play/play_controller.h"
#include "render/draw_model.h"
#include "render/play_stage.h"
#include "render/track_view.h"
#include "table/item_table.h"
#include "test_support.h"

#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

LevelMap rows_of(const QStringList &lines)
{
    return LevelMap::parse(lines.join(u'\n'));
}

QString row_of(const QString &cell)
{
    return QStringList(7, cell).join(u' ');
}

const QString PLAIN = u"00010000+01000000"_s;

} // namespace

class TestRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parts_of_a_model_data();
    void parts_of_a_model();
    void pieces_stand_in_their_cells();
    void cells_without_floor_show_nothing();
    void chunks_follow_the_view();
    void moving_and_fired_pieces_leave_their_chunk();
    void frame_clock_runs_fixed_ticks();

private:
    QVariantMap _table;
    std::unique_ptr<TempDataDir> _data;
};

void TestRender::initTestCase()
{
    _data = std::make_unique<TempDataDir>();
    _table = ItemTable::create_table(_data->path());
    QVERIFY(!_table.isEmpty());
}

void TestRender::parts_of_a_model_data()
{
    QTest::addColumn<QString>("asset");
    QTest::addColumn<int>("parts");
    QTest::addColumn<bool>("textured");
    QTest::addColumn<bool>("blended");
    // Opaque colours share one part; a picture and a see-through material
    // each keep their own.
    QTest::newRow("plain tile") << u"00010000"_s << 1 << false << false;
    QTest::newRow("jump board") << u"00020000"_s << 2 << true << false;
    QTest::newRow("glass tile") << u"00050000"_s << 2 << false << true;
    QTest::newRow("crystal") << u"01060000"_s << 2 << false << true;
}

void TestRender::parts_of_a_model()
{
    QFETCH(QString, asset);
    QFETCH(int, parts);
    QFETCH(bool, textured);
    QFETCH(bool, blended);
    const auto model = DrawModel::load(u":/assets/item/3D/"_s + asset.mid(0, 2) + u'/' + asset.mid(2, 2) + u'/'
                                       + asset.mid(4, 2) + u'/' + asset.mid(6, 2));
    QVERIFY(model);
    QCOMPARE(model->parts().size(), parts);
    bool has_texture = false, has_blend = false;
    for (const DrawModel::Part &p : model->parts()) {
        QVERIFY(p.indices.size() % (3 * sizeof(quint32)) == 0);
        QVERIFY(!p.vertices.isEmpty());
        has_texture = has_texture || !p.texture.isNull();
        if (p.transparent) {
            has_blend = true;
            QVERIFY(p.opacity > 0.0f && p.opacity < 1.0f);
        }
    }
    QCOMPARE(has_texture, textured);
    QCOMPARE(has_blend, blended);
}

void TestRender::pieces_stand_in_their_cells()
{
    TrackView track;
    // Row 1: a mid-air bar on index 1 (lane column 2), a mirrored wall on
    // index 5 (lane column -2).
    QStringList cells(7, PLAIN);
    cells[1] = u"00010000+01030000"_s;
    cells[5] = u"00010000+01020100"_s;
    track.set_level(rows_of({row_of(PLAIN), cells.join(u' ')}), _table);
    QCOMPARE(track.cell_count(), 14);

    // A floor: its cell's place (x = 2 * column, z = 2 * row) with the
    // model's own rest placement of its mesh.
    const DrawModel *tile = track.piece_model(9, false);
    QVERIFY(tile);
    QCOMPARE(track.static_matrix(9, false).map(QVector3D()), QVector3D(2.0f, 0.0f, 2.0f) + tile->rest_matrix().map(QVector3D()));

    // The mid-air obstacle is raised by the jump height.
    QVERIFY(track.has_piece(8, true));
    QCOMPARE(track.static_matrix(8, true).map(QVector3D()).y(), TrackView::MIDAIR_LIFT);
    QCOMPARE(track.static_matrix(8, true).map(QVector3D()).x(), 4.0f);

    // The mirrored wall is turned half round: its +x side faces -x.
    QVERIFY(track.has_piece(12, true));
    const QMatrix4x4 wall = track.static_matrix(12, true);
    QCOMPARE(wall.map(QVector3D()).x(), -4.0f);
    const QVector3D side = wall.mapVector(QVector3D(1, 0, 0));
    QVERIFY(qFuzzyCompare(side.x(), -1.0f));
    QVERIFY(!track.has_piece(10, true));
}

void TestRender::cells_without_floor_show_nothing()
{
    TrackView track;
    // No floor: neither a floor piece nor the obstacle on it. An unknown
    // floor code is the empty floor. A token that is no code is empty too.
    track.set_level(rows_of({u"00000000+01010000 99990000+01010000 junk 00010000+01010000 "
                             u"00010000+01000000 00010000+77777777 00010000"_s}),
                    _table);
    for (const int cell : {0, 1, 2}) {
        QVERIFY(!track.has_piece(cell, false));
        QVERIFY(!track.has_piece(cell, true));
    }
    QVERIFY(track.has_piece(3, false) && track.has_piece(3, true));
    QVERIFY(track.has_piece(4, false) && !track.has_piece(4, true));
    QVERIFY(track.has_piece(5, false) && !track.has_piece(5, true)); // unknown obstacle
    QVERIFY(track.has_piece(6, false) && !track.has_piece(6, true)); // no "+"
}

void TestRender::chunks_follow_the_view()
{
    TrackView track;
    LevelMap map;
    for (int r = 0; r < 20000; ++r)
        map.append_row(MapRow::parse(row_of(PLAIN)));
    track.set_level(map, _table);
    const int window_rows = TrackView::SLOTS * TrackView::CHUNK_ROWS;

    // At the start the chunk before row 0 is empty: one chunk fewer is filled.
    track.set_view_row(0.0);
    QCOMPARE(track.static_instance_count(), (window_rows - TrackView::CHUNK_ROWS) * 7);

    // Deep into the level the same number of rows is filled, around the ball.
    track.set_view_row(10000.4);
    QCOMPARE(track.static_instance_count(), window_rows * 7);
    QList<int> chunks;
    for (int s = 0; s < TrackView::SLOTS; ++s)
        chunks.append(track.chunk_of_slot(s));
    std::sort(chunks.begin(), chunks.end());
    const int first = (10000 - TrackView::ROWS_BEHIND) / TrackView::CHUNK_ROWS;
    QCOMPARE(chunks.first(), first);
    QCOMPARE(chunks.last(), first + TrackView::SLOTS - 1);
    // The rows just behind the ball and 55 ahead of it are all in.
    QVERIFY(chunks.first() * TrackView::CHUNK_ROWS <= 10000 - 5);
    QVERIFY((chunks.last() + 1) * TrackView::CHUNK_ROWS >= 10000 + 56);

    // Near the end the chunks past the last row hold nothing.
    track.set_view_row(19999.0);
    const int first_row = TrackView::first_chunk(19999.0) * TrackView::CHUNK_ROWS;
    QCOMPARE(track.static_instance_count(), (20000 - first_row) * 7);
}

void TestRender::moving_and_fired_pieces_leave_their_chunk()
{
    TrackView track;
    track.set_level(rows_of({row_of(u"00020000+01000000"_s), row_of(PLAIN)}), _table);
    track.set_view_row(0.0);
    // Each board draws its face (with the picture) and its frame: two parts.
    const int all = track.static_instance_count();
    QCOMPARE(all, 7 * 2 + 7);

    // A piece the simulation moves is no longer in its chunk.
    track.set_piece_static(3, false, false);
    track.set_view_row(0.0);
    QCOMPARE(track.static_instance_count(), all - 2);

    // A fired board stays in its chunk, but with the lit picture: its face
    // is drawn by another part than the other boards' faces.
    track.set_piece_static(3, false, true);
    track.set_piece_fired(2, false, true);
    track.set_view_row(0.0);
    QCOMPARE(track.static_instance_count(), all);
    const QList<QObject *> fired = track.part_objects_of(2, false);
    const QList<QObject *> plain = track.part_objects_of(1, false);
    QCOMPARE(fired.size(), plain.size());
    QVERIFY(fired != plain);
    int differing = 0;
    for (qsizetype i = 0; i < fired.size(); ++i)
        differing += fired[i] != plain[i];
    QCOMPARE(differing, 1);

    // A restart puts everything back.
    track.reset_pieces();
    track.set_view_row(0.0);
    QCOMPARE(track.part_objects_of(2, false), plain);
}

void TestRender::frame_clock_runs_fixed_ticks()
{
    PlayController controller;
    controller.set_table(_table);
    PlayStage stage;
    stage.set_controller(&controller, _table);
    controller.open_level(rows_of({row_of(PLAIN), row_of(PLAIN)}), LevelSettings(), {});

    stage.advance(1.0 / 60.0);
    QCOMPARE(stage.ticks(), 1);
    // Half a tick waits for the other half.
    stage.advance(0.5 / 60.0);
    QCOMPARE(stage.ticks(), 0);
    stage.advance(0.5 / 60.0);
    QCOMPARE(stage.ticks(), 1);
    // A long frame runs a few ticks only and drops the rest...
    stage.advance(1.0);
    QCOMPARE(stage.ticks(), PlayStage::MAX_TICKS_PER_FRAME);
    // ...so the next short frame is not a burst of catch-up.
    stage.advance(1.0 / 60.0);
    QVERIFY(stage.ticks() <= 2);
}

QTEST_MAIN(TestRender)
#include "tst_render.moc"
