#pragma once

#include "play/collision_member.h"

#include <QString>

/// The collision members of obstacle pieces, made on first use and shared:
/// "right_two" uses the "left_two" box and "midair" the "default" one.
class ObstacleCollision
{
public:
    ObstacleCollision() = delete;

    /// Physics layer value and mask of an obstacle piece that has a box: it
    /// meets the ball (1) and floor pieces (2).
    static constexpr int LAYER = 4;
    static constexpr int MASK = 3;

    /// 1 "default", 2 "left_two", 3 "right_two", 4 "midair"; the empty name
    /// for every other number.
    static QString shape_name(int number);
    /// A mirrored piece swaps the two-wide shapes; other names stay.
    static QString shape_mirror(const QString &name);
    /// The member called `name`, or nullptr.
    static const CollisionMember *member(const QString &name);
};
