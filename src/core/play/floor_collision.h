#pragma once

#include "play/collision_member.h"

#include <QString>

/// The collision members of floor pieces. Members are made on first use and
/// then shared for the whole run of the program.
class FloorCollision
{
public:
    FloorCollision() = delete;

    /// Physics layer value and mask of a floor piece that has a box: it
    /// meets the ball (1) and obstacle pieces (4).
    static constexpr int LAYER = 2;
    static constexpr int MASK = 5;

    /// The shape name of a record's "collision_shape" number: 1 → "default";
    /// 0 and every number the table lacks give the empty name.
    static QString shape_name(int number);
    /// The member called `name`, or nullptr.
    static const CollisionMember *member(const QString &name);
};
