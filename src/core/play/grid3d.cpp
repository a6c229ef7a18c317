/*
 * Turns asset codes into resource paths and carries out the state changes that floor and obstacle
 * pieces share. Leaving runs through free_collision(), so a floor piece's box removal is reported
 * before the leaving itself.
 */
#include "grid3d.h"

#include "play/floor_collision.h"
#include "play/piece_model.h"
#include "play/track_events.h"

using namespace Qt::StringLiterals;

namespace {

QString code_pairs(const QString &code)
{
    const QString c = code.left(8);
    QStringList pairs;
    // "00020000" becomes "00/02/00/00"; a shorter code gives fewer parts.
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

void Grid3D::free_collision()
{
    if (!has_collision)
        return;
    has_collision = false;
    if (layer == FloorCollision::LAYER && events)
        events->floor_box_removed(row);
}

void Grid3D::_leave(Kind kind, bool invalid_after_leave_first_row)
{
    // Clearing connected below makes a repeated call stop here, so the leaving is reported once.
    if (!invalid_after_leave_first_row || !exists || !connected || !events)
        return;
    free_collision();
    connected = false;
    events->piece_left(kind, cell);
}

bool Grid3D::_play(const QString &name, float speed)
{
    // A missing clip leaves the current one playing untouched.
    const AnimationSampler *clip = model ? model->animation(name) : nullptr;
    if (!clip)
        return false;
    animation = clip;
    animation_time = 0.0f;
    speed_scale = speed;
    animation_playing = true;
    return true;
}
