// libFuzzer target: a glTF model (.gltf text or .glb) read from bytes, as
// the play mode reads the models of item sets. The model gets a folder of
// its own, empty, beside files it must never reach ("../secret.bin" and
// the like): external URIs go through the folder checks on every input.

#include "fuzz_support.h"

#include "play/gltf_model.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

const QString &model_folder()
{
    static const QString folder = [] {
        for (const char *name : {"secret.bin", "secret.png"}) {
            const QByteArray bytes(4096, 'S');
            fuzz_support::put(QString::fromLatin1(name), bytes.constData(), size_t(bytes.size()));
        }
        const QString path = fuzz_support::scratch() + u"/model"_s;
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const GltfModel::LoadResult result = GltfModel::from_bytes(bytes, u"fuzz.gltf"_s, model_folder());
    if (!result.ok)
        return 0;
    // What loads must be usable as it stands: every index inside its
    // positions, every per-vertex list as long as the positions.
    for (const GltfModel::Mesh &mesh : result.model.meshes()) {
        for (const GltfModel::Primitive &p : mesh.primitives) {
            for (const quint32 i : p.indices)
                fuzz_support::check(i < quint32(p.positions.size()), "an index past its positions");
            fuzz_support::check(p.normals.isEmpty() || p.normals.size() == p.positions.size(),
                                "normals and positions differ in count");
            fuzz_support::check(p.texcoords.isEmpty() || p.texcoords.size() == p.positions.size(),
                                "texture coordinates and positions differ in count");
        }
    }
    const qsizetype nodes = result.model.nodes().size();
    for (const GltfModel::Node &node : result.model.nodes()) {
        fuzz_support::check(node.parent >= -1 && node.parent < nodes, "a parent outside the nodes");
        for (const int child : node.children)
            fuzz_support::check(child >= 0 && child < nodes, "a child outside the nodes");
    }
    fuzz_support::check(result.model.rest_poses().size() == nodes, "a rest pose per node");
    // Play mode samples the clips and walks the tree every frame.
    for (const QString &name : result.model.animation_names()) {
        for (const float t : {-1.0f, 0.0f, 0.37f, 1e9f}) {
            const QHash<int, NodePose> poses = result.model.sample(name, t);
            for (auto it = poses.cbegin(); it != poses.cend(); ++it)
                fuzz_support::check(it.key() >= 0 && it.key() < nodes, "a pose for no node");
            for (qsizetype n = 0; n < nodes; ++n)
                result.model.world_transform(int(n), poses);
        }
    }
    return 0;
}
