#pragma once

#include <QMatrix4x4>
#include <QQuaternion>
#include <QVector3D>

/// A node's local transform as translation, rotation and scale (applied
/// scale first, then rotation, then translation).
struct NodePose
{
    QVector3D translation;
    QQuaternion rotation;
    QVector3D scale{1.0f, 1.0f, 1.0f};

    QMatrix4x4 to_matrix() const;

    /// Splits an affine matrix without shear into its parts; a mirroring
    /// matrix keeps its reflection in a negative x scale.
    static NodePose from_matrix(const QMatrix4x4 &matrix);
};
