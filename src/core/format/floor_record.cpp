/*
 * Turns one JSON floor record into a struct, field by field, through the lenient JsonField
 * readers, so reading never fails.
 */
#include "floor_record.h"

#include "json_field.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

FloorRecord FloorRecord::from_json(const QJsonValue &record)
{
    // A value that is no object gives an empty one here, and so a record of defaults.
    const QJsonObject o = record.toObject();
    FloorRecord r;
    r.asset = JsonField::string(o, u"asset"_s);
    // The fallback is the field's own initial value, which keeps the defaults in one place, the
    // struct's declaration.
    r.collision = JsonField::flag(o, u"collision"_s, r.collision);
    r.collision_shape = JsonField::integer(o, u"collision_shape"_s, r.collision_shape);
    r.animation = JsonField::flag(o, u"animation"_s, r.animation);
    r.fall_on_hide_player = JsonField::flag(o, u"fall_on_hide_player"_s, r.fall_on_hide_player);
    r.jump = JsonField::flag(o, u"jump"_s, r.jump);
    r.link = JsonField::integer(o, u"link"_s, r.link);
    r.invalid_after_leave_first_row =
        JsonField::flag(o, u"invalid_after_leave_first_row"_s, r.invalid_after_leave_first_row);
    return r;
}
