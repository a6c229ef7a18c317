// The renderer's bookkeeping without a screen: how item models split into
// draw parts, where each piece is placed, which chunks of rows hold
// instances as the view moves, the frame clock's fixed steps, and that what
// the view draws is what the simulation poses, tick by tick.
#include "format/level_map.h"
#include "play/piece_model.h"
#include "play/play_controller.h"
#include "render/draw_model.h"
#include "render/play_stage.h"
#include "render/track_view.h"
#include "table/item_table.h"
#include "test_support.h"
#include "tst_play_fixture.h"

#include <QGuiApplication>
#include <QTest>

#include <algorithm>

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

struct Placed
{
    QMatrix4x4 m;
    int cell = -1; ///< -1: drawn by the view, whatever it is
    bool obstacle = false;
};

bool near(const QMatrix4x4 &a, const QMatrix4x4 &b)
{
    for (int i = 0; i < 16; ++i) {
        if (std::abs(a.constData()[i] - b.constData()[i]) > 1e-3f)
            return false;
    }
    return true;
}

QString where(const QMatrix4x4 &m)
{
    const QVector3D t = m.map(QVector3D());
    return u"(%1, %2, %3)"_s.arg(t.x(), 0, 'f', 3).arg(t.y(), 0, 'f', 3).arg(t.z(), 0, 'f', 3);
}

/// What the view draws and what the simulation poses, part by part, for the
/// rows in view; a description of the first difference, or "".
QString drawn_against_simulated(const PlayController &c, const TrackView &track)
{
    const float map_z = float(c.map_z());
    QMatrix4x4 map_to_scene;
    map_to_scene.translate(0.0f, 0.0f, map_z);
    QHash<QObject *, QList<Placed>> drawn;
    for (QObject *object : track.parts()) {
        auto *part = static_cast<TrackPart *>(object);
        if (!part->slot_table(0))
            continue; // the ball's
        QList<Placed> &list = drawn[part];
        for (int s = 0; s < TrackView::SLOTS; ++s) {
            for (const QMatrix4x4 &m : part->slot_table(s)->shown_transforms())
                list.append({map_to_scene * m});
        }
        for (const QMatrix4x4 &m : part->moving()->shown_transforms())
            list.append({m});
    }
    QHash<QObject *, QList<Placed>> posed;
    const int per_chunk = TrackView::CHUNK_ROWS * TrackLayout::LANES;
    const int first = TrackView::first_chunk(-c.map_z() / TrackGeometry::CELL_SIZE) * per_chunk;
    const int end = std::min(first + TrackView::SLOTS * per_chunk, c.cell_count());
    for (int n = std::max(first, 0); n < end; ++n) {
        for (const bool obstacle : {false, true}) {
            const Grid3D *piece = obstacle ? static_cast<const Grid3D *>(c.obstacle(n)) : c.floor(n);
            if (!piece || !piece->model || !track.has_piece(n, obstacle))
                continue;
            const QMatrix4x4 m = map_to_scene * c.mesh_transform(obstacle ? Grid3D::Obstacle : Grid3D::Floor, n);
            for (QObject *part : track.part_objects_of(n, obstacle))
                posed[part].append({m, n, obstacle});
        }
    }
    for (auto it = posed.begin(); it != posed.end(); ++it) {
        QList<Placed> &shown = drawn[it.key()];
        for (const Placed &p : std::as_const(*it)) {
            const auto match = std::find_if(shown.begin(), shown.end(), [&](const Placed &d) { return near(d.m, p.m); });
            if (match == shown.end()) {
                return u"%1 of cell %2 (row %3) posed at %4 is not drawn there"_s
                    .arg(p.obstacle ? u"obstacle"_s : u"floor"_s)
                    .arg(p.cell)
                    .arg(TrackLayout::row_of(p.cell))
                    .arg(where(p.m));
            }
            shown.erase(match);
        }
    }
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it) {
        if (!it->isEmpty())
            return u"a piece is drawn at %1 that the simulation does not pose"_s.arg(where(it->first().m));
    }
    return {};
}

} // namespace

class TestRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parts_of_a_model_data();
    void parts_of_a_model();
    void one_parse_serves_simulation_and_view();
    void pieces_stand_in_their_cells();
    void cells_without_floor_show_nothing();
    void chunks_follow_the_view();
    void moving_and_fired_pieces_leave_their_chunk();
    void frame_clock_runs_fixed_ticks();
    void drawn_track_is_the_simulated_one_data();
    void drawn_track_is_the_simulated_one();
    void the_end_of_a_run_shows_data();
    void the_end_of_a_run_shows();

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

void TestRender::one_parse_serves_simulation_and_view()
{
    // The simulation's model and the view's prepared one come from one read
    // of the file, whichever way the resource is named.
    const PieceModel *simulated = PieceModel::for_path(u"assets/item/3D/00/01/00/00"_s);
    QVERIFY(simulated);
    QCOMPARE(PieceModel::for_path(u":/assets/item/3D/00/01/00/00"_s), simulated);
    const auto drawn = DrawModel::load(u":/assets/item/3D/00/01/00/00"_s);
    QVERIFY(drawn);
    QCOMPARE(DrawModel::of(simulated), drawn);
    // A level's view draws its tiles with that same prepared model.
    TrackView track;
    track.set_level(rows_of({row_of(PLAIN)}), _table);
    QCOMPARE(track.layout()->floor(0)->model, simulated);
    QCOMPARE(track.piece_model(0, false), drawn.get());
    QVERIFY(!PieceModel::for_path(u"assets/item/3D/99/99/99/99"_s));
    QVERIFY(!DrawModel::load(u":/assets/item/3D/99/99/99/99"_s));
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

void TestRender::drawn_track_is_the_simulated_one_data()
{
    using play_fixture::level;
    using play_fixture::rows_of;
    QTest::addColumn<LevelMap>("map");
    QTest::addColumn<double>("pointer");
    QTest::addColumn<int>("ticks");
    // Lane indices from the left: 3 is the middle (pointer 640), 2 is at
    // pointer 586, 4 at 694.
    QMap<QPair<int, int>, QString> every;
    const QString obstacles[] = {u"01010000"_s, u"01040000"_s, u"01050000"_s, u"01030000"_s, u"01060000"_s};
    for (int r = 0; r < 80; ++r) {
        const int k = r % 10;
        every.insert({r, 3}, k == 2 ? u"00030000+01000000"_s : k == 5 ? u"00020000+01000000"_s : PLAIN);
        every.insert({r, 2}, k <= 3 ? u"00040000+01000000"_s : u"00030100+01000000"_s);
        every.insert({r, 4}, u"00050000+01000000"_s);
        every.insert({r, 1}, u"00010200+"_s + obstacles[k % 5]);
        every.insert({r, 5}, k % 3 ? u"00010300+01000000"_s : u"00010000+01020100"_s);
        every.insert({r, 0}, k == 7 ? u"00030100+01000000"_s : PLAIN);
        every.insert({r, 6}, k % 2 ? u"00050000+01060000"_s : PLAIN);
    }
    QTest::newRow("every kind, middle lane") << level(80, every) << 640.0 << 900;
    QTest::newRow("every kind, linked lane") << level(80, every) << 586.0 << 900;
    QTest::newRow("every kind, vanishing lane") << level(80, every) << 694.0 << 900;
    QTest::newRow("loop obstacles beside the ball")
        << level(60, {{{20, 1}, u"00010000+01050000"_s}, {{21, 5}, u"00010000+01050000"_s},
                      {{40, 0}, u"00010000+01050000"_s}})
        << 640.0 << 600;
    QTest::newRow("entrance animations")
        << level(60, {{{15, 5}, u"00010000+01040000"_s}, {{30, 1}, u"00010000+01040000"_s}}) << 640.0 << 600;
    QTest::newRow("mirrored two-wide walls")
        << level(40, {{{12, 0}, u"00010000+01020000"_s}, {{12, 5}, u"00010000+01020100"_s},
                      {{20, 5}, u"00010000+01020000"_s}, {{20, 0}, u"00010000+01020100"_s}})
        << 640.0 << 500;
    QTest::newRow("odd tokens and unknown codes")
        << level(40, {{{5, 0}, u"junk"_s}, {{5, 1}, u"99990000+01010000"_s}, {{5, 5}, u"00010000+99990000"_s},
                      {{6, 0}, u"0001000+01010000"_s}, {{6, 1}, u"00010000+"_s}, {{6, 5}, u"00030000"_s},
                      {{7, 1}, u"00010000+01050000+1"_s}, {{7, 5}, u"00040000+01010000"_s}})
        << 640.0 << 500;
    QTest::newRow("falling floors under the ball") << level(40, rows_of({8, 9, 10, 11}, u"00030100+01000000"_s))
                                                   << 640.0 << 600;
    QTest::newRow("a link group collapsing under the ball")
        << level(40, rows_of({10, 11, 12}, u"00040000+01010000"_s)) << 640.0 << 600;
    QTest::newRow("jump boards over a hole")
        << level(40, [] {
               auto cells = rows_of({12, 13, 14}, u"00000000+01000000"_s);
               for (int i = 0; i < 7; ++i)
                   cells.insert({10, i}, u"00020000+01000000"_s);
               return cells;
           }())
        << 640.0 << 600;
    // Checkpoints are on: the fall at row 50 brings the vanished rows from
    // checkpoint 40 on back, and the view with them.
    QTest::newRow("vanished floors back at a respawn")
        << level(60, [] {
               auto cells = rows_of({34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45}, u"00050000+01000000"_s);
               cells.insert(rows_of({50}, u"00000000+01000000"_s));
               cells.insert({42, 2}, u"00040000+01000000"_s);
               return cells;
           }())
        << 640.0 << 1500;
}

void TestRender::drawn_track_is_the_simulated_one()
{
    QFETCH(LevelMap, map);
    QFETCH(double, pointer);
    QFETCH(int, ticks);
    PlayController controller;
    controller.set_table(_table);
    PlayStage stage;
    stage.set_controller(&controller, {}); // the app's way: the controller's layout
    controller.open_level(map, play_fixture::speed(14), {});
    QCOMPARE(stage.track()->layout(), controller.layout());
    QCOMPARE(drawn_against_simulated(controller, *stage.track()), QString());
    play_fixture::start(controller);
    controller.player()->set_pointer_x(pointer);
    for (int tick = 0; tick < ticks && !controller.player()->has_died(); ++tick) {
        controller.tick();
        stage.sync();
        const QString difference = drawn_against_simulated(controller, *stage.track());
        if (!difference.isEmpty())
            QFAIL(qPrintable(u"tick %1: "_s.arg(tick) + difference));
    }
}

namespace {

struct EndFrame
{
    double flash;
    QPointF offset;
    float camera_y;
    double pitch;
    double horizon;
    bool operator==(const EndFrame &) const = default;
};

/// Every tick of a run from its start until a second after the ball's end,
/// as the stage shows it.
QList<EndFrame> end_of_run(const QVariantMap &table, const LevelMap &map)
{
    PlayController controller;
    controller.set_table(table);
    PlayStage stage;
    stage.set_controller(&controller, {});
    controller.open_level(map, play_fixture::speed(14), {});
    play_fixture::start(controller);
    QList<EndFrame> out;
    int after = -1;
    for (int tick = 0; tick < 2000 && after < 60; ++tick) {
        controller.tick();
        stage.sync();
        out.append({stage.flash(), stage.view_offset(), stage.camera_position().y(), stage.camera_pitch(),
                    stage.horizon_y()});
        if (after >= 0 || controller.player()->has_died())
            ++after;
    }
    return out;
}

} // namespace

void TestRender::the_end_of_a_run_shows_data()
{
    QTest::addColumn<LevelMap>("map");
    QTest::addColumn<bool>("crash");
    using play_fixture::level;
    QTest::newRow("crash into a block") << level(30, {{{12, 3}, u"00010000+01010000"_s}}) << true;
    QTest::newRow("fall into a gap") << level(30, play_fixture::rows_of({12, 13, 14, 15}, play_fixture::EMPTY))
                                     << false;
}

void TestRender::the_end_of_a_run_shows()
{
    QFETCH(LevelMap, map);
    QFETCH(bool, crash);
    const QList<EndFrame> frames = end_of_run(_table, map);
    QVERIFY(!frames.isEmpty());
    // Rolling, nothing shows: the level asks for no shake.
    const EndFrame &rolling = frames.first();
    QCOMPARE(rolling.flash, 0.0);
    QCOMPARE(rolling.offset, QPointF());
    QCOMPARE(rolling.pitch, PlayStage::CAMERA_PITCH);
    QVERIFY(std::abs(rolling.horizon - 108.0) < 1.0);

    double most_flash = 0, most_shake = 0, lowest_pitch = 0;
    float lowest_camera = rolling.camera_y;
    for (const EndFrame &f : frames) {
        most_flash = std::max(most_flash, f.flash);
        most_shake = std::max(most_shake, std::abs(f.offset.x()) + std::abs(f.offset.y()));
        lowest_pitch = std::min(lowest_pitch, f.pitch);
        lowest_camera = std::min(lowest_camera, f.camera_y);
    }
    if (crash) {
        QVERIFY(most_flash > 0.3);
        QVERIFY(most_shake > 0.05);
        QCOMPARE(lowest_pitch, PlayStage::CAMERA_PITCH);
    } else {
        QCOMPARE(most_flash, 0.0);
        QCOMPARE(most_shake, 0.0);
        // The camera went down after the ball and looked down at it, the
        // horizon rising with it.
        QVERIFY(lowest_pitch < PlayStage::CAMERA_PITCH - 10);
        QVERIFY(lowest_camera < rolling.camera_y - 1);
        QVERIFY(lowest_camera > 1.0f); // never below the track
    }
    // Once over, it is over: the settlement shows a still scene.
    const EndFrame &last = frames.last();
    QCOMPARE(last.flash, 0.0);
    QCOMPARE(last.offset, QPointF());
    // The same run shows the same, tick for tick.
    QCOMPARE(end_of_run(_table, map), frames);
}

QTEST_MAIN(TestRender)
#include "tst_render.moc"
