// What one .glb file holds: a root node named after the item code, a "Mesh"
// child carrying the mesh, and the Mesh node's animations.
#pragma once

#include "mesh.h"

#include <QString>

#include <string>
#include <vector>

namespace ag {

enum class Path { Translation, Rotation, Scale };

struct Channel {
    Path path = Path::Translation;
    std::vector<float> times;
    std::vector<Vec4> values;  // xyz for translation/scale, quaternion xyzw for rotation
};

struct Animation {
    std::string name;
    std::vector<Channel> channels;
    float duration() const;
};

struct Pose {
    Vec3 t;
    Quat r;
    Vec3 s{1, 1, 1};
    Mat4 matrix() const { return Mat4::trs(t, r, s); }
};

// Linear sampling as glTF defines it (lerp for vectors, slerp for rotations),
// clamped to the first and last key; paths a clip does not animate keep `rest`.
Pose samplePose(const Animation &a, float time, const Pose &rest);

struct Model {
    std::string rootName;
    bool hasMesh = false;
    Mesh mesh;
    Pose meshRest;
    std::vector<Animation> animations;

    const Animation *animation(const std::string &name) const;
};

// Writes a self-contained binary glTF 2.0 file (buffers and PNG textures embedded).
bool writeGlb(const Model &model, const QString &path, QString *error);
// Reads a .glb back through tinygltf into the same structures, following the
// node tree by name; used to prove the files rather than the in-memory meshes.
bool readGlb(const QString &path, Model &model, QString *error);

} // namespace ag
