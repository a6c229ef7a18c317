/*
 * Evaluates animation clips: a clip is looked up by name and sampled at a given time, channel by
 * channel, on top of a rest pose.
 */
#include "model.h"

namespace ag {

float Animation::duration() const
{
    float d = 0;
    for (const Channel &c : channels)
        if (!c.times.empty())
            d = std::max(d, c.times.back());
    return d;
}

// The first match wins. The pointer refers into animations, so it is valid only while that vector
// is unchanged.
const Animation *Model::animation(const std::string &name) const
{
    for (const Animation &a : animations)
        if (a.name == name)
            return &a;
    return nullptr;
}

Pose samplePose(const Animation &a, float time, const Pose &rest)
{
    Pose p = rest;
    for (const Channel &c : a.channels) {
        if (c.times.empty() || c.values.size() != c.times.size())
            continue;
        // Finds the last key at or before time: with keys 0, 1, 2 and time 1.5, k is 1 and s below
        // becomes 0.5. Times must ascend.
        size_t k = 0;
        while (k + 1 < c.times.size() && c.times[k + 1] <= time)
            ++k;
        Vec4 v;
        Quat q;
        if (time <= c.times.front() || k + 1 >= c.times.size()) {
            const Vec4 &e = time <= c.times.front() ? c.values.front() : c.values.back();
            v = e;
            q = {e.x, e.y, e.z, e.w};
        } else {
            const float span = c.times[k + 1] - c.times[k];
            const float s = span > 0 ? (time - c.times[k]) / span : 0.0f;
            const Vec4 &a0 = c.values[k], &a1 = c.values[k + 1];
            // Both readings are computed; the channel's path decides below which one is used.
            v = a0 + (a1 - a0) * s;
            q = slerp({a0.x, a0.y, a0.z, a0.w}, {a1.x, a1.y, a1.z, a1.w}, s);
        }
        switch (c.path) {
        case Path::Translation: p.t = v.xyz(); break;
        case Path::Scale: p.s = v.xyz(); break;
        case Path::Rotation: p.r = q; break;
        }
    }
    return p;
}

} // namespace ag
