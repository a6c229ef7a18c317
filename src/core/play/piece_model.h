#pragma once

#include "play/animation_sampler.h"
#include "play/gltf_model.h"

#include <QString>

/// A piece model as play mode uses it: the loaded glTF file with the index
/// of its "Mesh" node and its samplers. One per model resource, loaded on
/// first use and kept for the whole run of the program, so every piece of
/// one code shares it (and its mesh), and the renderer prepares its drawing
/// from the same parse.
class PieceModel
{
public:
    /// The model of a resource path without extension ("assets/item/3D/...",
    /// with or without ":/", looked up among the Qt resources, or a file
    /// path); nullptr when there is no such model or it does not load.
    /// Misses are remembered too. Safe from any thread.
    static const PieceModel *for_path(const QString &resource_path);

    const GltfModel &model() const { return _model; }
    /// The resource path it was asked for ("assets/item/3D/...").
    const QString &path() const { return _path; }
    /// The "Mesh" node, -1 when the model has none.
    int mesh_node() const { return _mesh_node; }
    /// The mesh of the "Mesh" node, -1 when there is none.
    int mesh() const { return _mesh; }
    /// The first surface's material of the "Mesh" node carries a texture.
    bool mesh_has_texture() const { return _mesh_has_texture; }
    /// The model has animations at all (its animation player).
    bool has_animations() const { return !_model.samplers().isEmpty(); }
    const AnimationSampler *animation(const QString &name) const { return _model.sampler(name); }

private:
    GltfModel _model;
    QString _path;
    int _mesh_node = -1;
    int _mesh = -1;
    bool _mesh_has_texture = false;
};
