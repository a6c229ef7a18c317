#include "floor_collision.h"

#include "prefs/global_data.h"

using namespace Qt::StringLiterals;

QString FloorCollision::shape_name(int number)
{
    return number == 1 ? u"default"_s : QString();
}

const CollisionMember *FloorCollision::member(const QString &name)
{
    static const CollisionBox box{QVector3D(GlobalData::grid_side_len, float(GlobalData::floor_thickness),
                                            GlobalData::grid_side_len)};
    static const CollisionMember def{&box, QVector3D(0.0f, -float(GlobalData::floor_thickness) / 2.0f, 0.0f)};
    if (name == u"default"_s)
        return &def;
    return nullptr;
}
