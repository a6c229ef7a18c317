/*
 * Maps a record's shape number to a name, swaps sides for mirrored pieces, and looks the name up
 * as a shared collision member. An unknown number becomes the empty name, for which member()
 * returns nullptr.
 */
#include "obstacle_collision.h"

#include "format/track_geometry.h"

using namespace Qt::StringLiterals;

QString ObstacleCollision::shape_name(int number)
{
    switch (number) {
    case 1:
        return u"default"_s;
    case 2:
        return u"left_two"_s;
    case 3:
        return u"right_two"_s;
    case 4:
        return u"midair"_s;
    default:
        return {};
    }
}

QString ObstacleCollision::shape_mirror(const QString &name)
{
    if (name == u"left_two"_s)
        return u"right_two"_s;
    if (name == u"right_two"_s)
        return u"left_two"_s;
    return name;
}

const CollisionMember *ObstacleCollision::member(const QString &name)
{
    static const CollisionBox box{QVector3D(1.6f, 1.6f, 1.6f)};
    static const CollisionBox two{QVector3D(3.6f, 1.6f, 1.6f)};
    // The y offset 0.8 is half the box height, so a box centred there rests on y = 0. The wide box
    // shifted by 0.9 spans x from -0.9 to 2.7.
    static const CollisionMember def{&box, QVector3D(0.0f, 0.8f, 0.0f)};
    static const CollisionMember left_two{&two, QVector3D(0.9f, 0.8f, 0.0f)};
    static const CollisionMember right_two{&two, QVector3D(-0.9f, 0.8f, 0.0f)};
    static const CollisionMember midair{&box, QVector3D(0.0f, 0.8f + float(TrackGeometry::JUMP_HEIGHT), 0.0f)};
    if (name == u"default"_s)
        return &def;
    if (name == u"left_two"_s)
        return &left_two;
    if (name == u"right_two"_s)
        return &right_two;
    if (name == u"midair"_s)
        return &midair;
    return nullptr;
}
