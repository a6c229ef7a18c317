/*
 * Evaluates keyframed node animation at a given time. sample() clamps the time to the clip, has
 * sample_channel() interpolate each channel, and writes the results over the nodes' rest poses.
 * Rotations travel as x, y, z, w vectors and become quaternions where they are interpolated,
 * normalised or stored. Key times must be in ascending order, since the clip length and the key
 * search depend on it.
 */
#include "animation_clip.h"

#include <QQuaternion>

#include <algorithm>

namespace {

// QQuaternion takes the scalar first while the vector keeps it last: (0, 0, 0, 1) becomes the
// identity.
QQuaternion to_quaternion(const QVector4D &v)
{
    return QQuaternion(v.w(), v.x(), v.y(), v.z());
}

QVector4D from_quaternion(const QQuaternion &q)
{
    return QVector4D(q.x(), q.y(), q.z(), q.scalar());
}

QVector4D normalised_rotation(const QVector4D &v)
{
    return from_quaternion(to_quaternion(v).normalized());
}

} // namespace

AnimationClip::AnimationClip(const QString &name, const QList<Channel> &channels)
    : _name(name)
    , _channels(channels)
{
    // The clip lasts as long as its longest channel; shorter ones hold their last key until then.
    for (const Channel &c : _channels) {
        if (!c.times.isEmpty())
            _length = std::max(_length, c.times.last());
    }
}

QList<int> AnimationClip::targets() const
{
    // Nodes are listed once, in order of first appearance.
    QList<int> nodes;
    for (const Channel &c : _channels) {
        if (!nodes.contains(c.node))
            nodes.append(c.node);
    }
    return nodes;
}

QVector4D AnimationClip::sample_channel(const Channel &channel, float time)
{
    const QList<float> &times = channel.times;
    const bool cubic = channel.interpolation == Interpolation::CubicSpline;
    // A cubic key occupies three values: incoming tangent, value, outgoing tangent. Key 2
    // therefore has its value at index 2 * 3 + 1 = 7.
    const qsizetype stride = cubic ? 3 : 1;
    const qsizetype offset = cubic ? 1 : 0;
    // Guards the indexing below: four cubic keys need at least 12 values.
    if (times.isEmpty() || channel.values.size() < times.size() * stride)
        return {};
    const bool rotation = channel.path == Path::Rotation;
    const auto value_at = [&](qsizetype key) { return channel.values[key * stride + offset]; };
    const auto finish = [&](const QVector4D &v) { return rotation ? normalised_rotation(v) : v; };

    // Written so that a NaN time lands on the first key too.
    if (!(time > times.first()))
        return finish(value_at(0));
    if (time >= times.last())
        return finish(value_at(times.size() - 1));

    // times[k] <= time < times[k + 1]
    const qsizetype k = std::upper_bound(times.begin(), times.end(), time) - times.begin() - 1;
    const float t0 = times[k];
    const float dt = times[k + 1] - t0;
    // With times 0, 1, 3 and time 2, k is 1, dt is 2 and s is 0.5.
    const float s = dt > 0.0f ? (time - t0) / dt : 0.0f;

    switch (channel.interpolation) {
    case Interpolation::Step:
        return finish(value_at(k));
    case Interpolation::Linear:
        if (rotation)
            return from_quaternion(
                QQuaternion::slerp(to_quaternion(value_at(k)), to_quaternion(value_at(k + 1)), s)
                    .normalized());
        return value_at(k) + (value_at(k + 1) - value_at(k)) * s;
    case Interpolation::CubicSpline: {
        const QVector4D v0 = value_at(k);
        const QVector4D out0 = channel.values[k * 3 + 2];
        const QVector4D in1 = channel.values[(k + 1) * 3];
        const QVector4D v1 = value_at(k + 1);
        const float s2 = s * s;
        const float s3 = s2 * s;
        // Hermite blend; tangents are per unit of time, hence the factor dt. At s = 0.5 the values
        // weigh 0.5 each and the tangents 0.125 * dt and -0.125 * dt. The sum of rotations is not
        // of unit length, so finish() normalises it.
        const QVector4D v = (2 * s3 - 3 * s2 + 1) * v0 + (s3 - 2 * s2 + s) * dt * out0
            + (-2 * s3 + 3 * s2) * v1 + (s3 - s2) * dt * in1;
        return finish(v);
    }
    }
    return {};
}

QHash<int, NodePose> AnimationClip::sample(float time, const QList<NodePose> &rest) const
{
    // Times outside the clip hold its first or last pose; nothing wraps around.
    const float t = std::clamp(time, 0.0f, _length);
    QHash<int, NodePose> poses;
    for (const Channel &c : _channels) {
        auto it = poses.find(c.node);
        if (it == poses.end())
            it = poses.insert(c.node, rest.value(c.node));
        const QVector4D v = sample_channel(c, t);
        switch (c.path) {
        case Path::Translation:
            it->translation = v.toVector3D();
            break;
        case Path::Rotation:
            it->rotation = to_quaternion(v);
            break;
        case Path::Scale:
            it->scale = v.toVector3D();
            break;
        }
    }
    return poses;
}
