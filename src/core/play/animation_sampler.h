#pragma once

#include "play/animation_clip.h"
#include "play/node_pose.h"

#include <QList>
#include <QMatrix4x4>
#include <QString>

#include <vector>

class GltfModel;

/// One animation of a model made ready for sampling in a physics tick: the
/// rest poses and the node tree are copied once, so sampling writes into a
/// caller's pose array and allocates nothing. Self-contained, so it stays
/// valid when the model it came from is copied or moved.
class AnimationSampler
{
public:
    AnimationSampler() = default;
    AnimationSampler(const GltfModel &model, const AnimationClip &clip);

    bool is_valid() const { return !_name.isEmpty(); }
    const QString &name() const { return _name; }
    float length() const { return _length; }
    const std::vector<NodePose> &rest() const { return _rest; }

    /// Fills `poses` (resized to the node count only when it has another
    /// size) with every node's local pose at `time`, clamped to the clip:
    /// the rest pose where the clip does not move a node.
    void sample_into(float time, std::vector<NodePose> &poses) const;
    /// Model-space transform of `node` for the local poses given.
    QMatrix4x4 world_transform(int node, const std::vector<NodePose> &poses) const;

private:
    QString _name;
    float _length = 0.0f;
    QList<AnimationClip::Channel> _channels;
    std::vector<NodePose> _rest;
    std::vector<int> _parents;
};
