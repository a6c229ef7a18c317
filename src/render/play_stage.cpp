/*
 * Drives the play controller in fixed ticks and mirrors its state into the track view. Resting
 * pieces are drawn by the track's chunks; pieces that move are listed per chunk in _detached and
 * placed anew by each sync. Controller signals move pieces between the two, and opening a level
 * rebuilds both. sync reads the camera first, lets the crash or fall adjust it, then fills the
 * track between begin_frame and end_frame.
 */
#include "play_stage.h"

#include "play/piece_model.h"
#include "play/play_controller.h"
#include "play/play_hud.h"
#include "play/player.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Rounds down for negative rows too, where plain division would round toward zero and put them in
// chunk 0. With 10 rows a chunk, rows -1 and -10 both give -1, and row -11 gives -2.
int chunk_of_row(int row)
{
    return row >= 0 ? row / TrackView::CHUNK_ROWS : -((-row + TrackView::CHUNK_ROWS - 1) / TrackView::CHUNK_ROWS);
}

} // namespace

PlayStage::PlayStage(QObject *parent) : QObject(parent), _track(new TrackView(this))
{
    _track->set_ball_model(BALL_MODEL);
}

PlayStage::~PlayStage() = default;

void PlayStage::set_controller(PlayController *controller, const QVariantMap &table)
{
    // Without this the former controller would go on changing the track, and setting the same one
    // again would connect everything twice.
    if (_controller)
        disconnect(_controller, nullptr, this, nullptr);
    _controller = controller;
    _table = table;
    if (!controller) {
        emit controller_changed();
        return;
    }
    // The ball's look also times its animations (the crash's length).
    if (controller->player() && !controller->player()->model())
        controller->player()->set_model(PieceModel::for_path(BALL_MODEL.mid(2)));
    connect(controller, &PlayController::open_play, this, &PlayStage::_on_open_play);
    connect(controller, &PlayController::piece_detached, this, &PlayStage::_on_piece_detached);
    connect(controller, &PlayController::piece_removed, this, &PlayStage::_on_piece_removed);
    connect(controller, &PlayController::jump_board_lit, this, [this](int cell, const QString &) {
        _on_jump_board_lit(cell);
    });
    connect(controller, &PlayController::track_restored, this, &PlayStage::_on_track_restored);
    connect(controller, &PlayController::background_color_changed, this, &PlayStage::background_color_changed);
    // Left: nothing of the level stays drawn for the next opening to show
    // while its track is still being laid out.
    connect(controller, &PlayController::in_play_changed, this, [this] {
        if (!_controller->in_play())
            _on_open_play();
    });
    // A level already running opened before the connections were made, so its opening is caught up
    // here.
    if (controller->in_play())
        _on_open_play();
    emit controller_changed();
    emit background_color_changed();
}

QObject *PlayStage::controller_object() const
{
    return _controller.data();
}

void PlayStage::set_controller_object(QObject *controller)
{
    set_controller(qobject_cast<PlayController *>(controller), _table);
}

void PlayStage::set_table(const QVariantMap &table)
{
    // An equal table must not restart the view, since a rebuild discards the detached pieces and
    // the time left over.
    if (table == _table)
        return;
    _table = table;
    if (_controller && _controller->in_play())
        _on_open_play();
    emit controller_changed();
}

QObject *PlayStage::hud() const
{
    return _controller ? _controller->ui() : nullptr;
}

bool PlayStage::ball_visible() const
{
    return _controller && _controller->player() && _controller->player()->visible;
}

QColor PlayStage::background_color() const
{
    const QColor c = _controller ? _controller->background_color() : QColor();
    return c.isValid() ? c : DEFAULT_BACKGROUND;
}

QColor PlayStage::sky_top_of(const QColor &background)
{
    // Overhead the colour deepens; a light one keeps some of its light.
    const QColor c = background.toHsv();
    // A grey has hue -1, which fromHsvF accepts. The cap keeps a saturation above about 0.91 in
    // range.
    return QColor::fromHsvF(c.hsvHueF(), std::min(1.0f, c.hsvSaturationF() * 1.1f), c.valueF() * 0.72f);
}

QColor PlayStage::sky_horizon_of(const QColor &background)
{
    // Toward the horizon it pales into a haze: a third of the way to white.
    const QColor c = background.toRgb();
    // 0.5 becomes 0.67, and 1 stays 1.
    const auto pale = [](float v) { return v + (1.0f - v) * 0.34f; };
    return QColor::fromRgbF(pale(c.redF()), pale(c.greenF()), pale(c.blueF()));
}

QColor PlayStage::sky_top() const
{
    return sky_top_of(background_color());
}

QColor PlayStage::sky_horizon() const
{
    return sky_horizon_of(background_color());
}

void PlayStage::_place_shadow()
{
    const Player *ball = _controller ? _controller->player() : nullptr;
    // Below the track's top the ball is falling past it: nothing to cast on.
    const double height = ball ? ball->position.y() - ball->radius : 0.0;
    _shadow_visible = ball && ball->visible && height > -0.05 && ball->die_way != PlayerDieWay::Fall;
    if (!_shadow_visible)
        return;
    // The small tolerance above lets the underside dip just below 0, where the lift must not turn
    // negative and enlarge the shadow.
    const double lift = std::max(0.0, height);
    _shadow_position = QVector3D(ball->position.x(), 0.03f, ball->position.z());
    // The shadow shrinks and fades as the ball rises: at a lift of 2 its size is divided by 1.7
    // and its opacity is 0.25 instead of 0.55.
    _shadow_size = ball->radius * 2.4 / (1.0 + lift * 0.35);
    _shadow_opacity = 0.55 / (1.0 + lift * 0.6);
}

// The y of the horizon in a view 720 units high, counted from the top. A level camera gives 360,
// the middle; one pitched down by half the field of view gives 0, the top edge.
double PlayStage::horizon_at(double pitch)
{
    const double to_radians = 3.14159265358979323846 / 180.0;
    const double half = 360.0;
    return half - std::tan(-pitch * to_radians) / std::tan(FIELD_OF_VIEW / 2.0 * to_radians) * half;
}

// Adjusts the camera for the ball's end. sync fetches camera and view offset afresh before each
// call, so the changes made here do not add up from frame to frame.
void PlayStage::_show_the_end()
{
    _pitch = CAMERA_PITCH;
    _flash = 0.0;
    const Player *ball = _controller ? _controller->player() : nullptr;
    if (!ball)
        return;
    // Both end with the crash's clip at the latest, as the ball goes.
    if (ball->die_way == PlayerDieWay::Crash && ball->animation == u"crash"_s && ball->animation_playing) {
        // One shake, quick and dying away, on top of any the level asks for.
        const double t = ball->animation_time;
        const double two_pi = 2.0 * 3.14159265358979323846;
        // Both factors fall with time, and the second reaches 0 exactly at CRASH_SHAKE, so the
        // shake ends without a jump.
        const double fade = t < CRASH_SHAKE ? std::exp(-6.0 * t) * (1.0 - t / CRASH_SHAKE) : 0.0;
        _view_offset += QPointF(0.32 * fade * std::sin(two_pi * 9.0 * t), 0.22 * fade * std::cos(two_pi * 11.0 * t));
        _flash = t < CRASH_FLASH ? 0.55 * (1.0 - t / CRASH_FLASH) : 0.0;
    } else if (ball->die_way == PlayerDieWay::Fall) {
        // The camera dips a little after the ball, staying above the track,
        // and tilts to keep the ball where it was in the view while it can.
        const double depth = std::max(0.0, -(ball->position.y() - ball->radius));
        // Kept at 1 or more, so the angles below stay steady when the ball is close to the camera.
        const double behind = std::max(1.0, double(ball->position.z() - _camera.z()));
        // The angle down to a ball resting on the track, seen from the camera before it dips.
        const double before = std::atan2(double(_camera.y() - ball->radius), behind);
        // A tenth of the depth: 5 units of fall lower the camera by 0.5, and from 15 on it stays
        // at 1.5.
        _camera.setY(float(_camera.y() - std::min(1.5, 0.1 * depth)));
        // The ball's centre is at radius - depth, which is where the added depth comes from. The
        // camera height is the lowered one, so this must follow the dip.
        const double now = std::atan2(double(_camera.y()) + depth - ball->radius, behind);
        // Tilting by the growth of that angle keeps the ball in place in the view until
        // FALL_LOOK_DOWN degrees are reached.
        _pitch = CAMERA_PITCH - std::min(FALL_LOOK_DOWN, (now - before) * 180.0 / 3.14159265358979323846);
    }
}

void PlayStage::_on_open_play()
{
    // Every opening and restart builds the level afresh, so the view does too:
    // from the controller's own layout unless this stage was given a table.
    if (_table.isEmpty())
        _track->set_level(_controller->layout(), true);
    else
        _track->set_level(std::make_shared<const TrackLayout>(
                              _controller->map(), std::make_shared<const PieceTable>(PieceTable::from_table(_table))),
                          true);
    // Keys of the former level would name cells of the new one.
    _detached.clear();
    // An obstacle whose pose follows the ball is drawn as the simulation
    // poses it from the start.
    for (const int cell : _track->layout()->follows_ball_cells())
        _detached[chunk_of_row(TrackLayout::row_of(cell))].append(cell * 2 + 1);
    _accumulator = 0.0;
    sync();
}

void PlayStage::_on_piece_detached(int kind, int cell)
{
    const bool obstacle = kind == Grid3D::Obstacle;
    // Taken out of the resting chunk, or the piece would be drawn twice: at rest and moving.
    _track->set_piece_static(cell, obstacle, false);
    QList<int> &list = _detached[chunk_of_row(TrackLayout::row_of(cell))];
    const int key = cell * 2 + (obstacle ? 1 : 0);
    // The same piece can be reported again, also by _on_track_restored; a second key would draw it
    // twice.
    if (!list.contains(key))
        list.append(key);
}

// A removed piece leaves both places, since it may have been resting or moving.
void PlayStage::_on_piece_removed(int kind, int cell)
{
    const bool obstacle = kind == Grid3D::Obstacle;
    _track->set_piece_static(cell, obstacle, false);
    const auto it = _detached.find(chunk_of_row(TrackLayout::row_of(cell)));
    if (it != _detached.end())
        it->removeAll(cell * 2 + (obstacle ? 1 : 0));
}

void PlayStage::_on_track_restored(int first_row, int end_row)
{
    // The pieces of these rows stand as the simulation now holds them: at
    // rest in their chunk, or moving on their own, or gone.
    const int first = std::max(0, first_row) * TrackLayout::LANES;
    // The end row is exclusive, and both ends are cut to the cells that exist.
    const int end = std::min(int(_track->cell_count()), end_row * TrackLayout::LANES);
    const std::vector<int> &follows = _track->layout()->follows_ball_cells();
    for (int cell = first; cell < end; ++cell) {
        const Floor3D *f = _controller->floor(cell);
        const Obstacle3D *o = _controller->obstacle(cell);
        const bool floor_rests = f && !f->hited && !f->swung;
        // Obstacles that follow the ball do not count as resting even when still, because the
        // simulation poses them. The binary search needs the cell list in ascending order.
        const bool obstacle_rests = o && !o->follow_parent_floor_model_on_player_move && !o->animation_playing
            && !std::binary_search(follows.begin(), follows.end(), cell);
        for (const bool obstacle : {false, true}) {
            const bool exists = obstacle ? o != nullptr : f != nullptr;
            const bool rests = obstacle ? obstacle_rests : floor_rests;
            if (!exists)
                continue;
            if (rests) {
                _track->set_piece_static(cell, obstacle, true);
                const auto it = _detached.find(chunk_of_row(TrackLayout::row_of(cell)));
                // Dropping the key is the other half of making the piece static, or sync would go
                // on drawing it as well.
                if (it != _detached.end())
                    it->removeAll(cell * 2 + (obstacle ? 1 : 0));
            } else {
                _on_piece_detached(obstacle ? Grid3D::Obstacle : Grid3D::Floor, cell);
            }
        }
        if (f)
            _track->set_piece_fired(cell, false, f->lit);
    }
}

void PlayStage::_on_jump_board_lit(int cell)
{
    _track->set_piece_fired(cell, false, true);
}

void PlayStage::advance(double frame_seconds)
{
    _ticks = 0;
    if (!_controller)
        return;
    // A frame longer than this (a stall, a window drag) is not made up for.
    _accumulator += std::clamp(frame_seconds, 0.0, 0.25);
    // Time short of a tick waits for the next frame: with ticks of 0.01, a frame of 0.025 runs two
    // and keeps 0.005.
    while (_accumulator >= TICK && _ticks < MAX_TICKS_PER_FRAME) {
        _controller->tick(TICK);
        _accumulator -= TICK;
        ++_ticks;
    }
    // After the tick limit the whole ticks left are dropped and only the fraction stays, so a slow
    // machine does not fall further behind each frame.
    if (_accumulator >= TICK)
        _accumulator = std::fmod(_accumulator, TICK);
    sync();
}

void PlayStage::set_pointer_x(double layout_x)
{
    if (_controller && _controller->player())
        _controller->player()->set_pointer_x(layout_x);
}

// Draws the controller's present state without advancing it, so it can also run right after an
// opening.
void PlayStage::sync()
{
    if (!_controller)
        return;
    _map_z = _controller->map_z();
    _camera = _controller->camera_position();
    _view_offset = _controller->view_offset();
    // Must come after the camera and offset are fetched, as it changes both.
    _show_the_end();
    // A row is 2 units long and the map moves toward negative z: at -10 the view is at row 5.
    const double row = -_map_z / 2.0;
    _track->set_view_row(row);

    QMatrix4x4 map_to_scene;
    map_to_scene.translate(0.0f, 0.0f, float(_map_z));
    _track->begin_frame();
    // Only chunks in the track's window are visited, so moving pieces far from the view cost
    // nothing.
    const int first = TrackView::first_chunk(row);
    for (int chunk = first; chunk < first + TrackView::SLOTS; ++chunk) {
        const auto it = _detached.constFind(chunk);
        if (it == _detached.cend())
            continue;
        for (const int key : *it) {
            const int cell = key / 2;
            const bool obstacle = key % 2;
            const Grid3D::Kind kind = obstacle ? Grid3D::Obstacle : Grid3D::Floor;
            // A key can outlast its piece, and mesh_transform is asked only for pieces that still
            // exist.
            const bool live = obstacle ? _controller->obstacle(cell) != nullptr : _controller->floor(cell) != nullptr;
            if (live)
                _track->add_moving(cell, obstacle, map_to_scene * _controller->mesh_transform(kind, cell));
        }
    }
    for (const Ghost &g : _controller->ghosts()) {
        if (g.source == Ghost::Ball)
            _track->add_ball_ghost(g.world, g.alpha());
        else
            _track->add_ghost(g.cell, false, g.world, g.alpha());
    }
    _draw_ball();
    _place_shadow();
    _track->end_frame();
    emit frame_changed();
}

void PlayStage::_draw_ball()
{
    const Player *ball = _controller->player();
    if (!ball || !ball->visible)
        return;
    // The player may have no model of its own; the stage's is then looked up once and kept.
    const PieceModel *model = ball->model();
    if (!model) {
        if (!_ball_sim_model)
            _ball_sim_model = PieceModel::for_path(BALL_MODEL.mid(2));
        model = _ball_sim_model;
    }
    QMatrix4x4 m;
    m.translate(ball->position);
    // Without a model or mesh node the ball is placed by its position alone.
    if (model && model->mesh_node() >= 0) {
        // A clip name the model does not know gives the rest pose, as no clip does.
        const AnimationSampler *clip = ball->animation.isEmpty() ? nullptr : model->animation(ball->animation);
        if (clip) {
            clip->sample_into(float(ball->animation_time), _ball_poses);
            m *= clip->world_transform(model->mesh_node(), _ball_poses);
        } else {
            m *= model->model().world_transform(model->mesh_node());
        }
    }
    _track->add_ball(m);
}
