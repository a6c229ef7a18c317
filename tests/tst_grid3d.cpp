/*
 * Drives a PlayController through small levels and checks the floor and obstacle pieces it builds
 * and animates. A test may first swap the table or the run settings, then opens a level made of
 * cell codes, starts the run and ticks until the ball has come far enough. Poses are judged by
 * comparing what the controller reports for a piece with the piece's own clip, sampled at the
 * expected time. The table has to be set before open_level(), since the pieces are built from it
 * there. A cell number is row * 7 + column, so row 10, column 3 is cell 73.
 */
#include "tst_play_fixture.h"

#include "play/floor_collision.h"
#include "play/obstacle_collision.h"
#include "play/piece_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace play_fixture;

namespace {

bool near(const QVector3D &a, const QVector3D &b, float eps = 1e-4f)
{
    return (a - b).length() < eps;
}

// The "Mesh" node's local pose of a piece now.
NodePose mesh_pose(const PlayController &c, Grid3D::Kind kind, int cell)
{
    std::vector<NodePose> poses;
    // The cast gives both arms of the conditional one type, since floor() and obstacle() return
    // pointers to different classes.
    const Grid3D *piece = kind == Grid3D::Floor ? static_cast<const Grid3D *>(c.floor(cell)) : c.obstacle(cell);
    // Without a piece, a model or poses the result is a default NodePose, so it is the comparison
    // in the test that fails.
    if (!piece || !piece->model || !c.node_poses(kind, cell, poses))
        return {};
    return poses[size_t(piece->model->mesh_node())];
}

// Gives the pose a clip should show at a time, as the yardstick for mesh_pose(). The model must
// have the clip. The array starts empty, so sample_into() has to size it.
NodePose sampled(const PieceModel *model, const QString &clip, float time)
{
    std::vector<NodePose> poses;
    model->animation(clip)->sample_into(time, poses);
    return poses[size_t(model->mesh_node())];
}

bool same_pose(const NodePose &a, const NodePose &b)
{
    return near(a.translation, b.translation) && near(a.scale, b.scale)
        && std::abs(std::abs(QQuaternion::dotProduct(a.rotation, b.rotation)) - 1.0f) < 1e-4f;
}

/// Puts the ball at `z` and lets the controller tell the pieces, without
/// moving the map.
void place_ball(PlayController &c, double z)
{
    // Ball and map run in opposite directions, so both have to be set together: z = 90 goes with a
    // map at -90. The step of zero seconds then passes no time, which keeps the ball exactly where
    // it was put.
    c.player()->z = z;
    c.set_map_z(-z);
    c.step(0.0);
}

} // namespace

class TestGrid3D : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void model_paths_data();
    void model_paths();
    void collision_sets();
    void floor_kinds_data();
    void floor_kinds();
    void mirror_shapes_data();
    void mirror_shapes();
    void unknown_floor_code_once();
    void unknown_shape_numbers_data();
    void unknown_shape_numbers();
    void missing_model_still_builds();
    void jump_board_lights_itself_only();
    void falling_floor_pace_and_pose_data();
    void falling_floor_pace_and_pose();
    void in_animation_starts_six_rows_before();
    void loop_follows_the_ball_data();
    void loop_follows_the_ball();
    void vanishing_piece_data();
    void vanishing_piece();
    void blur_off_makes_no_ghost();
    void blur_switched_off_midway();
    void midair_obstacle_is_raised();

private:
    PlayController *_c = nullptr;
    // The message handler that was active before the test, put back by cleanup().
    QtMessageHandler _old = nullptr;
};

// Runs before each row, so each one gets a fresh controller and an empty log; tests that compare
// the whole log depend on that. The handler goes in before the controller is made, so messages
// from its construction and setup are caught too.
void TestGrid3D::init()
{
    s_log.clear();
    _old = qInstallMessageHandler(capture);
    _c = new PlayController;
    _c->set_table(packaged_table());
    _c->set_run_settings(run_settings());
}

// The controller is deleted while the capturing handler is still installed, so messages from its
// destruction do not reach the old one.
void TestGrid3D::cleanup()
{
    delete _c;
    _c = nullptr;
    qInstallMessageHandler(_old);
}

void TestGrid3D::model_paths_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("picture");
    QTest::newRow("board") << u"00020000"_s << u"assets/item/3D/00/02/00/00"_s << u"assets/item/2D/00/02/00/00/1.png"_s;
    QTest::newRow("obstacle") << u"01050000"_s << u"assets/item/3D/01/05/00/00"_s
                              << u"assets/item/2D/01/05/00/00/1.png"_s;
}

// The eight digits are split into pairs that become folders: 00020000 gives 00/02/00/00, under 3D
// for the model and under 2D for the lit picture. The model path carries no file extension.
void TestGrid3D::model_paths()
{
    QFETCH(QString, code);
    QFETCH(QString, model);
    QFETCH(QString, picture);
    QCOMPARE(Grid3D::grid3d_to_model_path(code), model);
    QCOMPARE(Grid3D::grid3d_to_lit_picture(code), picture);
    QVERIFY(PieceModel::for_path(model));
    QCOMPARE(PieceModel::for_path(model)->path(), model);
}

void TestGrid3D::collision_sets()
{
    const CollisionMember *floor = FloorCollision::member(u"default"_s);
    QVERIFY(floor);
    QCOMPARE(floor->size(), QVector3D(2.0f, 0.4f, 2.0f));
    // With a height of 0.4 and its centre at -0.2 the box spans y from -0.4 to 0, so the floor's
    // top lies at y = 0.
    QCOMPARE(floor->offset, QVector3D(0.0f, -0.2f, 0.0f));
    QCOMPARE(FloorCollision::shape_name(1), u"default"_s);
    // An unknown shape number gives an empty name. unknown_shape_numbers() shows what a piece
    // built with one looks like.
    QVERIFY(FloorCollision::shape_name(2).isEmpty());

    const CollisionMember *def = ObstacleCollision::member(u"default"_s);
    const CollisionMember *left = ObstacleCollision::member(u"left_two"_s);
    const CollisionMember *right = ObstacleCollision::member(u"right_two"_s);
    const CollisionMember *midair = ObstacleCollision::member(u"midair"_s);
    QVERIFY(def && left && right && midair);
    QCOMPARE(def->size(), QVector3D(1.6f, 1.6f, 1.6f));
    QCOMPARE(left->size(), QVector3D(3.6f, 1.6f, 1.6f));
    // At x = 0.9 and 3.6 wide, the box reaches from -0.9 to 2.7, over its own cell and the next
    // one in +x. right_two is the same box moved to the other side, from -2.7 to 0.9.
    QCOMPARE(left->offset, QVector3D(0.9f, 0.8f, 0.0f));
    QCOMPARE(right->offset, QVector3D(-0.9f, 0.8f, 0.0f));
    // Half the height of 1.6 below 5.3 puts the underside at 4.5, the height by which
    // midair_obstacle_is_raised() expects the model to be lifted.
    QCOMPARE(midair->offset.y(), 5.3f);
    // Shared boxes.
    QCOMPARE(right->box, left->box);
    QCOMPARE(midair->box, def->box);
    // Asking twice gives the same object, so members can be compared by pointer.
    QCOMPARE(ObstacleCollision::member(u"default"_s), def);
    // Mirroring swaps the two-cell shapes and leaves a symmetric one such as midair as it is.
    QCOMPARE(ObstacleCollision::shape_mirror(u"left_two"_s), u"right_two"_s);
    QCOMPARE(ObstacleCollision::shape_mirror(u"right_two"_s), u"left_two"_s);
    QCOMPARE(ObstacleCollision::shape_mirror(u"midair"_s), u"midair"_s);

    _c->open_level(level(2, {{{0, 3}, u"00010000+01010000"_s}}), speed(14), {});
    QCOMPARE(_c->floor(3)->layer, 2);
    // As bits, 5 contains the obstacle's layer 4, and the obstacle's mask 3 contains the floor's
    // layer 2, so each kind's mask covers the other.
    QCOMPARE(_c->floor(3)->mask, 5);
    QCOMPARE(_c->obstacle(3)->layer, 4);
    QCOMPARE(_c->obstacle(3)->mask, 3);
}

// The rows follow one rule. A floor is a jump board if it has the jump clip and the key is false;
// it falls if it has the fall clip and either the key is true or there is no jump clip. A floor
// with only jump and a true key is therefore neither, and with animation off nothing applies.
void TestGrid3D::floor_kinds_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("board");
    QTest::addColumn<bool>("falling");
    QTest::newRow("jump+fall, key true") << u"00030100"_s << u"fall_on_hide_player"_s << QVariant(true) << false << true;
    QTest::newRow("jump+fall, key false") << u"00030100"_s << u"fall_on_hide_player"_s << QVariant(false) << true << false;
    QTest::newRow("only fall, key false") << u"00030000"_s << u"fall_on_hide_player"_s << QVariant(false) << false << true;
    QTest::newRow("only jump, key false") << u"00020000"_s << u"fall_on_hide_player"_s << QVariant(false) << true << false;
    QTest::newRow("only jump, key true: neither") << u"00020000"_s << u"fall_on_hide_player"_s << QVariant(true) << false
                                                  << false;
    QTest::newRow("animation off") << u"00030100"_s << u"animation"_s << QVariant(false) << false << false;
}

void TestGrid3D::floor_kinds()
{
    QFETCH(QString, code);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, board);
    QFETCH(bool, falling);
    _c->set_table(table_with(u"Floor2DTo3D"_s, code, key, value));
    _c->open_level(level(1, {{{0, 0}, code + u"+01000000"_s}}), speed(14), {});
    const Floor3D *f = _c->floor(0);
    QVERIFY(f);
    QCOMPARE(f->jump_on_hide_player, board);
    QCOMPARE(f->fall_on_hide_player, falling);
    // Column 0 of the level becomes col 3, and three columns of width 2 put it at x = 6.
    QCOMPARE(f->col, 3);
    QCOMPARE(f->position, QVector3D(6.0f, 0.0f, 0.0f));
}

void TestGrid3D::mirror_shapes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("mirror");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<QVector3D>("offset");
    QTest::addColumn<QVector3D>("size");
    const QVector3D two(3.6f, 1.6f, 1.6f);
    const QVector3D one(1.6f, 1.6f, 1.6f);
    QTest::newRow("left_two") << u"01020000"_s << QString() << false << QVector3D(0.9f, 0.8f, 0.0f) << two;
    // A mirror piece takes the shape of the piece it mirrors and swaps its side: left_two at x =
    // 0.9 becomes right_two at -0.9. A default shape is its own mirror, so the next row expects x
    // = 0. A mirror code that is not in the table gives the same box as this row.
    QTest::newRow("mirror of shape 2") << u"01020100"_s << QString() << true << QVector3D(-0.9f, 0.8f, 0.0f) << two;
    QTest::newRow("mirror of shape 1") << u"01020100"_s << u"01010000"_s << true << QVector3D(0.0f, 0.8f, 0.0f)
                                       << one;
    QTest::newRow("mirror not in table") << u"01020100"_s << u"01999999"_s << true << QVector3D(-0.9f, 0.8f, 0.0f)
                                         << two;
}

void TestGrid3D::mirror_shapes()
{
    QFETCH(QString, code);
    QFETCH(QString, mirror);
    QFETCH(bool, mirrored);
    QFETCH(QVector3D, offset);
    QFETCH(QVector3D, size);
    // An empty mirror column leaves the table from init() in place.
    if (!mirror.isEmpty())
        _c->set_table(table_with(u"Obstacle2DTo3D"_s, code, u"mirror"_s, mirror));
    _c->open_level(level(1, {{{0, 3}, u"00010000+"_s + code}}), speed(14), {});
    const Obstacle3D *o = _c->obstacle(3);
    QVERIFY(o);
    QCOMPARE(o->is_mirror, mirrored);
    QVERIFY(near(o->shape_offset, offset));
    QVERIFY(near(o->shape_size, size));
    // A mirrored model is turned half round about the vertical axis.
    const QVector3D x_axis = _c->model_transform(Grid3D::Obstacle, 3).mapVector(QVector3D(1, 0, 0));
    // mapVector() leaves the translation out, so only the turn shows and not the cell's place.
    QVERIFY(near(x_axis, QVector3D(mirrored ? -1.0f : 1.0f, 0, 0)));
}

// Two cells use the same unknown code, yet the log may hold one message. Both cells, 1 and 12,
// stay empty, while the ordinary floor in cell 0 is built as usual. Comparing the whole list also
// rules out other messages.
void TestGrid3D::unknown_floor_code_once()
{
    _c->open_level(level(2, {{{0, 1}, u"00999999+01010000"_s}, {{1, 5}, u"00999999+01000000"_s}}), speed(14), {});
    QVERIFY(!_c->floor(1));
    QVERIFY(!_c->obstacle(1)); // the empty floor carries nothing
    QVERIFY(!_c->floor(12));
    QVERIFY(_c->floor(0));
    QCOMPARE(s_log, QStringList{u"未知的地板编号，已按空格处理: 00999999"_s});
}

void TestGrid3D::unknown_shape_numbers_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("shape");
    QTest::newRow("floor shape 2") << u"Floor2DTo3D"_s << u"00040000"_s << 2;
    QTest::newRow("obstacle shape 9") << u"Obstacle2DTo3D"_s << u"01040000"_s << 9;
}

void TestGrid3D::unknown_shape_numbers()
{
    QFETCH(QString, member);
    QFETCH(QString, code);
    QFETCH(int, shape);
    _c->set_table(table_with(member, code, u"collision_shape"_s, shape));
    const bool floor = member == u"Floor2DTo3D"_s;
    // A cell is written as floor code + obstacle code, so the code under test goes on the left or
    // the right of the plus.
    const QString cell = floor ? code + u"+01000000"_s : u"00010000+"_s + code;
    _c->open_level(level(1, {{{0, 3}, cell}}), speed(14), {});
    QCOMPARE(s_log, QStringList{u"未知的障碍shape名称: "_s});
    const Grid3D *piece = floor ? static_cast<const Grid3D *>(_c->floor(3)) : _c->obstacle(3);
    QVERIFY(piece);
    // The piece itself stays in the grid; it only lacks a collision box, and its size stays zero.
    QVERIFY(!piece->has_collision);
    QCOMPARE(piece->shape_size, QVector3D());
    // Building stopped before the rest pose (and, on a floor, the link).
    QVERIFY(!piece->animation);
    if (floor) {
        QCOMPARE(_c->floor(3)->link, 0);
        QVERIFY(_c->link_groups().isEmpty());
    }
}

// The asset names a model that does not exist. The level names no special cell, so cell 0 holds
// the default floor, whose entry was changed. Its collision box does not depend on the model, so
// the floor is still solid, while node_poses() reports that there is nothing to pose.
void TestGrid3D::missing_model_still_builds()
{
    _c->set_table(table_with(u"Floor2DTo3D"_s, u"00010000"_s, u"asset"_s, u"09090909"_s));
    _c->open_level(level(1), speed(14), {});
    const Floor3D *f = _c->floor(0);
    QVERIFY(f);
    QVERIFY(f->model_path().isEmpty());
    QVERIFY(!f->model);
    QVERIFY(f->has_collision);
    std::vector<NodePose> poses;
    QVERIFY(!_c->node_poses(Grid3D::Floor, 0, poses));
}

void TestGrid3D::jump_board_lights_itself_only()
{
    // Two boards lie side by side in row 10, cells 73 and 72. The ball rolls onto 73 only, so 72
    // shows whether a neighbour is lit by mistake.
    _c->open_level(level(20, {{{10, 3}, u"00020000+01000000"_s}, {{10, 2}, u"00020000+01000000"_s}}), speed(14), {});
    // The spy has to exist before the run starts, or it could miss the signal.
    QSignalSpy lit(_c, &PlayController::jump_board_lit);
    start(*_c);
    roll_until(*_c, [&] { return _c->player()->is_jumping; });
    QCOMPARE(lit.count(), 1);
    QCOMPARE(lit.first().at(0).toInt(), 73);
    QCOMPARE(lit.first().at(1).toString(), u"assets/item/2D/00/02/00/00/1.png"_s);
    QVERIFY(_c->floor(73)->hited);
    QCOMPARE(_c->floor(73)->animation->name(), u"jump"_s);
    QCOMPARE(_c->floor(73)->lit_picture(), u"assets/item/2D/00/02/00/00/1.png"_s);
    QVERIFY(_c->floor(72)->lit_picture().isEmpty());
    QVERIFY(!_c->floor(72)->hited);
}

void TestGrid3D::falling_floor_pace_and_pose_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("speed 14") << 14.0;
    QTest::newRow("speed 28") << 28.0;
}

void TestGrid3D::falling_floor_pace_and_pose()
{
    QFETCH(double, speed);
    // The local variable speed hides the fixture's function of the same name, hence the qualifier.
    _c->open_level(level(40, {{{5, 3}, u"00030000+01000000"_s}}), play_fixture::speed(speed), {});
    start(*_c);
    roll_until(*_c, [&] { return _c->floor(38)->hited; });
    const Floor3D *f = _c->floor(38);
    QCOMPARE(f->animation->name(), u"fall"_s);
    // Clips run at their own pace at speed 14, so at speed 28 the scale is 2.
    QCOMPARE(double(f->speed_scale), speed / 14.0);
    const float length = f->animation->length();
    QVERIFY(length > 0.0f);
    // A quarter of a second later the pose is the clip's at that pace.
    const float before = f->animation_time;
    // 15 ticks at 60 a second are a quarter of a second. At speed 28 the clip moves on by 0.25 * 2
    // = 0.5 s in that time.
    for (int i = 0; i < 15; ++i)
        _c->tick();
    const float t = before + float(0.25 * speed / 14.0);
    // Past its end a clip holds the last pose, so a wrong pace could go unnoticed there.
    QVERIFY(t < length);
    QVERIFY(same_pose(mesh_pose(*_c, Grid3D::Floor, 38), sampled(f->model, u"fall"_s, t)));
    // Proves that the pose has moved at all, so the check above cannot pass on a floor that stands
    // still.
    QVERIFY(!same_pose(mesh_pose(*_c, Grid3D::Floor, 38), sampled(f->model, u"fall"_s, 0.0f)));
    // The blur lasts the clip's length at that pace (at most 2.5 s): one
    // ghost per 0.05 s.
    roll_until(*_c, [&] { return !_c->floor(38) || !_c->floor(38)->_ghosting; }, 400);
    // A clip of 1 s at speed 28 would give a blur of 0.5 s and so 10 ghosts. One more or less is
    // allowed, because the blur's end need not fall exactly on a tick.
    const double blur = std::min(double(length) / (speed / 14.0), 2.5);
    QVERIFY2(std::abs(_c->floor(38)->_ghost_count - int(blur / 0.05)) <= 1,
             qPrintable(QString::number(_c->floor(38)->_ghost_count)));
    // After the clip the player is gone and the last pose stays.
    roll_until(*_c, [&] { return !_c->floor(38)->has_animation; }, 400);
    QVERIFY(same_pose(mesh_pose(*_c, Grid3D::Floor, 38), sampled(f->model, u"fall"_s, length)));
}

void TestGrid3D::in_animation_starts_six_rows_before()
{
    _c->open_level(level(40, {{{20, 0}, u"00010000+01040000"_s}}), speed(14), {});
    const int cell = 20 * 7;
    QVERIFY(_c->obstacle(cell)->has_in_animation);
    start(*_c);
    Player *p = _c->player();
    // Rows are 2 long and centred on z = 2 * row, so row 13 runs from z = 25 to 27. The + 1 moves
    // the border between rows to where floor() changes.
    roll_until(*_c, [&] { return std::floor((p->z + 1.0) / 2.0) >= 13; });
    // One more tick lets the controller tell the pieces about the row just reached. In row 13,
    // seven rows before the obstacle, it still has to rest.
    _c->tick();
    QCOMPARE(_c->obstacle(cell)->animation->name(), u"RESET"_s);
    roll_until(*_c, [&] { return std::floor((p->z + 1.0) / 2.0) >= 14; });
    _c->tick();
    QCOMPARE(_c->obstacle(cell)->animation->name(), u"in"_s);
    QVERIFY(_c->obstacle(cell)->animation_playing);
    roll_until(*_c, [&] { return !_c->obstacle(cell)->has_animation; }, 600);
    QVERIFY(!_c->obstacle(cell)->animation_playing);
}

void TestGrid3D::loop_follows_the_ball_data()
{
    QTest::addColumn<double>("ball_row");
    QTest::addColumn<double>("share");
    QTest::newRow("row 30, before") << 30.0 << 0.0;
    QTest::newRow("row 40, start") << 40.0 << 0.0;
    QTest::newRow("row 45, middle") << 45.0 << 0.5;
    QTest::newRow("row 50, end") << 50.0 << 1.0;
}

// The loop clip follows the ball's place, not the clock. With a count of 10 and the obstacle in
// row 50 it runs from row 40 to row 50, so row 45 is (45 - 40) / 10 = half of its length. Before
// row 40 it is held at its start.
void TestGrid3D::loop_follows_the_ball()
{
    QFETCH(double, ball_row);
    QFETCH(double, share);
    _c->set_table(table_with(u"Obstacle2DTo3D"_s, u"01050000"_s, u"loop_animation_grid_count"_s, 10));
    _c->open_level(level(60, {{{50, 0}, u"00010000+01050000"_s}}), speed(14), {});
    const int cell = 50 * 7;
    const Obstacle3D *o = _c->obstacle(cell);
    QVERIFY(o->has_loop_animation);
    // Before any notice it holds its rest pose.
    QVERIFY(same_pose(mesh_pose(*_c, Grid3D::Obstacle, cell), sampled(o->model, u"RESET"_s, 0.0f)));
    start(*_c);
    place_ball(*_c, 2.0 * ball_row);
    const float length = o->model->animation(u"loop"_s)->length();
    QVERIFY(same_pose(mesh_pose(*_c, Grid3D::Obstacle, cell), sampled(o->model, u"loop"_s, float(share) * length)));
}

void TestGrid3D::vanishing_piece_data()
{
    QTest::addColumn<double>("speed");
    QTest::newRow("speed 14: 0.29 s") << 14.0;
    QTest::newRow("speed 28") << 28.0;
}

// A vanishing floor goes in two stages. Its collision ends once the ball is two rows past it, here
// in row 12 for a floor in row 10, and the piece itself is removed later, with one signal.
void TestGrid3D::vanishing_piece()
{
    QFETCH(double, speed);
    _c->open_level(level(40, {{{10, 0}, u"00050000+01000000"_s}}), play_fixture::speed(speed), {});
    const int cell = 70;
    QSignalSpy removed(_c, &PlayController::piece_removed);
    start(*_c);
    Player *p = _c->player();
    roll_until(*_c, [&] { return std::floor((p->z + 1.0) / 2.0) >= 11; });
    _c->tick();
    // One row past the floor is still too early, so it has to be solid here.
    QVERIFY(_c->floor(cell)->has_collision);
    roll_until(*_c, [&] { return !_c->floor(cell)->has_collision; });
    QCOMPARE(int(std::floor((p->z + 1.0) / 2.0)), 12);
    QVERIFY(!_c->floor(cell)->connected);
    const int ticks = roll_until(*_c, [&] { return _c->floor(cell) == nullptr; });
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(1).toInt(), cell);
    // The piece stays for as long as the ball needs for 4 units, or two rows. At speed 14 that is
    // 4 / 14 = 0.29 s or 17.1 ticks, rounded up to 18; at speed 28 it is 9 ticks.
    QCOMPARE(ticks, int(std::ceil(4.0 / speed * 60.0)));
}

void TestGrid3D::blur_off_makes_no_ghost()
{
    // The second argument switches the effects. The same level is run first without and then with
    // them, so the second run proves that this level does make ghosts.
    _c->set_run_settings(run_settings(false, false));
    _c->open_level(level(40, {{{3, 3}, u"00030000+01000000"_s}, {{6, 3}, u"00020000+01000000"_s}}), speed(14), {});
    start(*_c);
    for (int i = 0; i < 200 && !_c->player()->is_dying; ++i) {
        _c->player()->set_pointer_x(600.0 + (i % 20) * 4.0); // wobbles: a trail if any
        _c->tick();
        QVERIFY(_c->ghosts().empty());
    }
    // The falling floor in cell 24 was really hit, so the lack of ghosts is not for want of a
    // cause.
    QVERIFY(_c->floor(24)->hited);
    QVERIFY(!_c->floor(24)->_ghosting);

    _c->set_run_settings(run_settings(false, true));
    // New settings count only from the next run on, so the restart is needed before they show.
    _c->ui()->_on_restart_pressed();
    start(*_c);
    bool floor_ghost = false;
    bool ball_ghost = false;
    for (int i = 0; i < 200 && !_c->player()->is_dying; ++i) {
        _c->player()->set_pointer_x(600.0 + (i % 20) * 4.0);
        _c->tick();
        for (const Ghost &g : _c->ghosts()) {
            floor_ghost = floor_ghost || g.source == Ghost::FloorPiece;
            ball_ghost = ball_ghost || g.source == Ghost::Ball;
            // A ghost may only fade, never grow stronger than it began.
            QVERIFY(g.alpha() <= g.start_alpha);
        }
    }
    QVERIFY(floor_ghost);
    QVERIFY(ball_ghost);
}

void TestGrid3D::blur_switched_off_midway()
{
    // Effects switched off during a run hold from the next run on: the run
    // under way keeps the settings it started with.
    _c->open_level(level(40, {{{3, 3}, u"00030000+01000000"_s}}), speed(14), {});
    start(*_c);
    // Waits for two ghosts, so that the blur is well under way when the settings change.
    roll_until(*_c, [&] { return _c->floor(24)->_ghost_count >= 2; });
    QVERIFY(_c->floor(24)->_ghosting);
    const int made = _c->floor(24)->_ghost_count;
    _c->set_run_settings(run_settings(false, false));
    // The controller still reports the settings of the run under way, not the ones just passed in.
    QVERIFY(_c->run_settings().effects);
    roll_until(*_c, [&] { return _c->floor(24)->_ghost_count > made; }, 60);
    QVERIFY(_c->floor(24)->_ghost_count > made);

    _c->ui()->_on_restart_pressed();
    // The restart itself takes over the waiting settings, before start() is called.
    QVERIFY(!_c->run_settings().effects);
    start(*_c);
    for (int i = 0; i < 120 && !_c->player()->is_dying; ++i) {
        _c->player()->set_pointer_x(600.0 + (i % 20) * 4.0);
        _c->tick();
        QVERIFY(_c->ghosts().empty());
    }
    QVERIFY(_c->floor(24)->hited);
    QVERIFY(!_c->floor(24)->_ghosting);
}

void TestGrid3D::midair_obstacle_is_raised()
{
    _c->open_level(level(2, {{{0, 3}, u"00010000+01030000"_s}}), speed(14), {});
    const Obstacle3D *o = _c->obstacle(3);
    QVERIFY(o->in_midair);
    QCOMPARE(o->shape_offset.y(), 5.3f);
    const auto &nodes = o->model->model().nodes();
    const NodePose raised = mesh_pose(*_c, Grid3D::Obstacle, 3);
    // The model is lifted by 4.5, the same distance by which the midair box lies above the default
    // one: 5.3 - 0.8.
    QVERIFY(near(raised.translation, nodes[o->model->mesh_node()].local.translation + QVector3D(0, 4.5f, 0)));
}

// Runs on a QCoreApplication without a window system, so the test also works where there is no
// display.
QTEST_GUILESS_MAIN(TestGrid3D)
#include "tst_grid3d.moc"
