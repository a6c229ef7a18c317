/*
 * Turns a clip's channels into one local pose per node, then chains local poses into model-space
 * matrices. The constructor flattens the model's nodes into two arrays that share one index, and
 * the channels use that index too. A caller has sample_into fill its own pose array and passes
 * that array to world_transform. Neither call changes the sampler.
 */
#include "animation_sampler.h"

#include "play/gltf_model.h"

#include <algorithm>

AnimationSampler::AnimationSampler(const GltfModel &model, const AnimationClip &clip)
    : _name(clip.name())
    , _length(clip.length())
    , _channels(clip.channels())
{
    const QList<GltfModel::Node> &nodes = model.nodes();
    _rest.reserve(size_t(nodes.size()));
    _parents.reserve(size_t(nodes.size()));
    for (const GltfModel::Node &n : nodes) {
        _rest.push_back(n.local);
        _parents.push_back(n.parent);
    }
    // A channel that names no node of the model cannot be applied.
    _channels.removeIf([this](const AnimationClip::Channel &c) {
        // The sign test comes first because -1 cast to size_t would be huge. sample_into indexes
        // poses by this number without another check.
        return c.node < 0 || size_t(c.node) >= _rest.size();
    });
}

void AnimationSampler::sample_into(float time, std::vector<NodePose> &poses) const
{
    if (poses.size() != _rest.size())
        poses.resize(_rest.size());
    std::copy(_rest.begin(), _rest.end(), poses.begin());
    const float t = std::clamp(time, 0.0f, _length);
    for (const AnimationClip::Channel &c : _channels) {
        NodePose &pose = poses[size_t(c.node)];
        const QVector4D v = AnimationClip::sample_channel(c, t);
        switch (c.path) {
        case AnimationClip::Path::Translation:
            pose.translation = v.toVector3D();
            break;
        case AnimationClip::Path::Rotation:
            // QQuaternion takes the scalar first, while the channel stores xyzw, so w moves to the
            // front.
            pose.rotation = QQuaternion(v.w(), v.x(), v.y(), v.z());
            break;
        case AnimationClip::Path::Scale:
            pose.scale = v.toVector3D();
            break;
        }
    }
}

QMatrix4x4 AnimationSampler::world_transform(int node, const std::vector<NodePose> &poses) const
{
    QMatrix4x4 world;
    // The model's load refused cycles, so walking up always ends.
    for (int n = node; n >= 0 && size_t(n) < _parents.size(); n = _parents[size_t(n)]) {
        const NodePose &p = size_t(n) < poses.size() ? poses[size_t(n)] : _rest[size_t(n)];
        // Parents multiply on the left: for node 5 under node 2, world becomes M5, then M2 * M5.
        world = p.to_matrix() * world;
    }
    return world;
}
