/*
 * Reads one obstacle record from JSON, field by field, without ever failing.
 */
#include "obstacle_record.h"

#include "json_field.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

ObstacleRecord ObstacleRecord::from_json(const QJsonValue &record)
{
    // A value that is no object becomes an empty one here, so the result is a record of defaults.
    const QJsonObject o = record.toObject();
    ObstacleRecord r;
    r.asset = JsonField::string(o, u"asset"_s);
    // The calls below pass the member's own initial value as the fallback, which keeps the
    // defaults in one place, the class declaration.
    r.collision = JsonField::flag(o, u"collision"_s, r.collision);
    r.collision_shape = JsonField::integer(o, u"collision_shape"_s, r.collision_shape);
    r.in_midair = JsonField::flag(o, u"in_midair"_s, r.in_midair);
    r.animation = JsonField::flag(o, u"animation"_s, r.animation);
    r.has_in_animation = JsonField::flag(o, u"has_in_animation"_s, r.has_in_animation);
    r.has_loop_animation = JsonField::flag(o, u"has_loop_animation"_s, r.has_loop_animation);
    r.loop_animation_grid_count = JsonField::integer(o, u"loop_animation_grid_count"_s, r.loop_animation_grid_count);
    r.mirror = JsonField::string(o, u"mirror"_s);
    r.invalid_after_leave_first_row =
        JsonField::flag(o, u"invalid_after_leave_first_row"_s, r.invalid_after_leave_first_row);
    return r;
}
