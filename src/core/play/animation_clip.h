#pragma once

#include "play/node_pose.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector4D>

/// A named set of keyframe tracks moving node transforms, sampled on the CPU
/// so the play simulation can follow the same motion the renderer shows.
class AnimationClip
{
public:
    enum class Path { Translation, Rotation, Scale };
    enum class Interpolation { Linear, Step, CubicSpline };

    /// One track: a node's translation, rotation or scale over time.
    struct Channel
    {
        int node = -1;
        Path path = Path::Translation;
        Interpolation interpolation = Interpolation::Linear;
        QList<float> times;
        /// xyz for translation and scale, a quaternion as xyzw for rotation.
        /// Cubic splines hold three values per key: in-tangent, value,
        /// out-tangent.
        QList<QVector4D> values;
    };

    AnimationClip() = default;
    AnimationClip(const QString &name, const QList<Channel> &channels);

    const QString &name() const { return _name; }
    /// The latest key time over all channels.
    float length() const { return _length; }
    const QList<Channel> &channels() const { return _channels; }
    /// The node indices the clip moves, each once, in channel order.
    QList<int> targets() const;

    /// The channel's value at `time` (held at the first and last key).
    /// Rotations come back normalised.
    static QVector4D sample_channel(const Channel &channel, float time);

    /// The local pose of every node the clip moves at `time`, clamped to
    /// [0, length]. Paths the clip does not animate keep the node's value in
    /// `rest` (indexed by node).
    QHash<int, NodePose> sample(float time, const QList<NodePose> &rest) const;

private:
    QString _name;
    QList<Channel> _channels;
    float _length = 0.0f;
};
