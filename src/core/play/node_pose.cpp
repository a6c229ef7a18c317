#include "node_pose.h"

#include <QMatrix3x3>

QMatrix4x4 NodePose::to_matrix() const
{
    QMatrix4x4 m;
    m.translate(translation);
    m.rotate(rotation);
    m.scale(scale);
    return m;
}

NodePose NodePose::from_matrix(const QMatrix4x4 &matrix)
{
    NodePose pose;
    pose.translation = matrix.column(3).toVector3D();

    QVector3D axes[3];
    for (int c = 0; c < 3; ++c)
        axes[c] = matrix.column(c).toVector3D();
    float sx = axes[0].length();
    const float sy = axes[1].length();
    const float sz = axes[2].length();
    // A left-handed basis cannot be a rotation: fold the mirror into x.
    if (QVector3D::dotProduct(QVector3D::crossProduct(axes[0], axes[1]), axes[2]) < 0.0f)
        sx = -sx;
    pose.scale = QVector3D(sx, sy, sz);

    const float s[3] = {sx, sy, sz};
    QMatrix3x3 r;
    for (int c = 0; c < 3; ++c) {
        const QVector3D axis = s[c] != 0.0f ? axes[c] / s[c] : QVector3D();
        r(0, c) = axis.x();
        r(1, c) = axis.y();
        r(2, c) = axis.z();
    }
    // A zero scale leaves no direction to recover; identity is as good as any.
    if (sx == 0.0f || sy == 0.0f || sz == 0.0f)
        pose.rotation = QQuaternion();
    else
        pose.rotation = QQuaternion::fromRotationMatrix(r).normalized();
    return pose;
}
