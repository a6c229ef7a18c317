#pragma once

#include <QVector3D>

/// A box shape of a collision set, shared by every member that uses it.
struct CollisionBox
{
    QVector3D size;
};

/// A named member of a collision set: a shared box and where its centre
/// sits relative to the piece's origin.
struct CollisionMember
{
    const CollisionBox *box = nullptr;
    QVector3D offset;

    QVector3D size() const { return box ? box->size : QVector3D(); }
    bool is_empty() const { return !box; }
};
