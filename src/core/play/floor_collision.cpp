/*
 * Turns a record's shape number into a name and the name into one shared box.
 */
#include "floor_collision.h"

#include "format/track_geometry.h"

using namespace Qt::StringLiterals;

QString FloorCollision::shape_name(int number)
{
    return number == 1 ? u"default"_s : QString();
}

const CollisionMember *FloorCollision::member(const QString &name)
{
    static const CollisionBox box{QVector3D(TrackGeometry::CELL_SIZE, float(TrackGeometry::FLOOR_THICKNESS),
                                            TrackGeometry::CELL_SIZE)};
    // def is handed out by address and points at box, so both must outlive the call.
    static const CollisionMember def{&box, QVector3D(0.0f, -float(TrackGeometry::FLOOR_THICKNESS) / 2.0f, 0.0f)};
    if (name == u"default"_s)
        return &def;
    return nullptr;
}
