#pragma once

#include "play/animation_clip.h"
#include "play/animation_sampler.h"
#include "play/node_pose.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QLoggingCategory>
#include <QMatrix4x4>
#include <QString>
#include <QStringList>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lc_gltf)

/// A glTF 2.0 model (.glb or .gltf) held as plain Qt data: node tree, meshes,
/// materials with decoded textures and animation clips. Loads from files and
/// Qt resources alike, and never needs a GPU.
class GltfModel
{
public:
    struct LoadResult;

    struct Node
    {
        QString name;
        int parent = -1;
        QList<int> children;
        /// The pose at rest, as the file states it.
        NodePose local;
        int mesh = -1;
    };

    /// One draw call's worth of geometry, expanded to plain arrays.
    struct Primitive
    {
        /// GL primitive mode (4 = triangles).
        int mode = 4;
        QList<QVector3D> positions;
        /// Empty when the file has none; otherwise one per position.
        QList<QVector3D> normals;
        /// First texture coordinate set; empty when absent.
        QList<QVector2D> texcoords;
        /// Always filled: files without indices get 0, 1, 2, ...
        QList<quint32> indices;
        int material = -1;
        QVector3D bounds_min;
        QVector3D bounds_max;
    };

    struct Mesh
    {
        QString name;
        QList<Primitive> primitives;
        /// Union of the primitives' bounds, in the mesh's own space.
        QVector3D bounds_min;
        QVector3D bounds_max;
    };

    enum class AlphaMode { Opaque, Mask, Blend };

    struct Material
    {
        QString name;
        QVector4D base_color_factor{1.0f, 1.0f, 1.0f, 1.0f};
        /// Index into textures(), -1 for none.
        int base_color_texture = -1;
        int base_color_texcoord = 0;
        float metallic_factor = 1.0f;
        float roughness_factor = 1.0f;
        QVector3D emissive_factor;
        AlphaMode alpha_mode = AlphaMode::Opaque;
        float alpha_cutoff = 0.5f;
        bool double_sided = false;
    };

    struct Texture
    {
        QString name;
        /// Decoded picture; null when the texture has no source picture.
        QImage image;
        /// GL sampler values; -1 filters mean "renderer's choice".
        int mag_filter = -1;
        int min_filter = -1;
        int wrap_s = 10497;
        int wrap_t = 10497;
    };

    /// Reads a .glb or .gltf from a file or a Qt resource path (":/...").
    /// External buffers and pictures are looked up next to the file.
    static LoadResult load(const QString &path);
    /// Reads a model from its bytes; `name` names it in errors. External
    /// buffers and pictures are read only from inside `folder` (after
    /// percent-decoding, with links resolved); with no folder, none are.
    static LoadResult from_bytes(const QByteArray &bytes, const QString &name, const QString &folder = {});

    /// The existing .glb or .gltf for a model path without extension
    /// (e.g. ":/assets/item/3D/00/02/00/00"); empty when there is neither.
    static QString resolve(const QString &resource_base);

    const QString &source() const { return _source; }
    const QList<Node> &nodes() const { return _nodes; }
    /// The nodes of the displayed scene that have no parent.
    const QList<int> &roots() const { return _roots; }
    const QList<Mesh> &meshes() const { return _meshes; }
    const QList<Material> &materials() const { return _materials; }
    const QList<Texture> &textures() const { return _textures; }
    const QList<AnimationClip> &animations() const { return _animations; }

    /// Index of the first node called `name`, -1 when there is none.
    int find_node(const QString &name) const;
    /// The rest poses of all nodes, indexed like nodes().
    QList<NodePose> rest_poses() const;

    /// Model-space transform of a node at rest (identity for an unknown index).
    QMatrix4x4 world_transform(int node) const;
    /// Model-space transform of a node with some local poses replaced
    /// (as returned by sample()).
    QMatrix4x4 world_transform(int node, const QHash<int, NodePose> &poses) const;

    bool has_animation(const QString &name) const;
    QStringList animation_names() const;
    /// The clip called `name`, or nullptr.
    const AnimationClip *find_animation(const QString &name) const;

    /// The sampler made at load for the clip called `name`, or nullptr. It
    /// samples without allocating; the calls below are kept for one-off use.
    const AnimationSampler *sampler(const QString &name) const;
    const QList<AnimationSampler> &samplers() const { return _samplers; }

    /// The local pose of every node the clip moves at `time` (clamped to the
    /// clip's length); empty for an unknown clip.
    QHash<int, NodePose> sample(const QString &animation, float time) const;
    /// The local pose of one node at `time`: its rest pose when the clip does
    /// not move it, nothing when the clip or the node is unknown.
    std::optional<NodePose> node_pose_at(const QString &animation, const QString &node,
                                         float time) const;

private:
    QString _source;
    QList<Node> _nodes;
    QList<int> _roots;
    QList<Mesh> _meshes;
    QList<Material> _materials;
    QList<Texture> _textures;
    QList<AnimationClip> _animations;
    QList<AnimationSampler> _samplers; ///< one per clip, same order
};

/// The outcome of GltfModel::load: the model when `ok`, else a readable
/// `error` naming the file and the reason.
struct GltfModel::LoadResult
{
    bool ok = false;
    QString error;
    /// Non-fatal remarks of the parser (unknown extensions and the like).
    QString warnings;
    GltfModel model;
};
