#include "grid3d.h"

#include "play/floor_collision.h"
#include "play/piece_model.h"
#include "play/play_controller.h"
#include "play/player.h"

using namespace Qt::StringLiterals;

namespace {

QString code_pairs(const QString &code)
{
    const QString c = code.left(8);
    QStringList pairs;
    for (qsizetype i = 0; i < c.size(); i += 2)
        pairs.append(c.mid(i, 2));
    return pairs.join(u'/');
}

} // namespace

QString Grid3D::grid3d_to_model_path(const QString &code)
{
    return u"assets/item/3D/"_s + code_pairs(code);
}

QString Grid3D::grid3d_to_lit_picture(const QString &code)
{
    return u"assets/item/2D/"_s + code_pairs(code) + u"/1.png"_s;
}

QString Grid3D::model_path() const
{
    return model ? model->path() : QString();
}

QVector3D Grid3D::cell_position(int row, int col)
{
    return QVector3D(float(2 * col), 0.0f, float(2 * row));
}

void Grid3D::free_collision()
{
    if (!has_collision)
        return;
    has_collision = false;
    if (layer == FloorCollision::LAYER && play)
        play->_floor_box_removed(row);
}

void Grid3D::_leave(Kind kind, bool invalid_after_leave_first_row)
{
    if (!invalid_after_leave_first_row || !exists || !connected || !play)
        return;
    free_collision();
    play->_on_grid3d_invalid(kind, cell);
    const double speed = play->player()->rolling_speed;
    // The time the ball takes to roll 4 units.
    play->_schedule_removal(kind, cell, speed > 0.0 ? 4.0 / speed : 0.0);
}

bool Grid3D::_play(const QString &name, float speed)
{
    const AnimationSampler *clip = model ? model->animation(name) : nullptr;
    if (!clip)
        return false;
    animation = clip;
    animation_time = 0.0f;
    speed_scale = speed;
    animation_playing = true;
    return true;
}
