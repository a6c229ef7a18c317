#pragma once

#include "play/gltf_model.h"
#include "play/piece_model.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMatrix4x4>
#include <QString>
#include <QVector3D>

#include <memory>

/// An item model prepared for the GPU: the "Mesh" node's geometry split into
/// as few draw calls as its looks allow. Opaque untextured surfaces share one
/// part with their colours baked into the vertices; each blended material and
/// each texture keeps a part of its own. Plain data, no GPU needed.
class DrawModel
{
public:
    /// Interleaved vertex: position, normal, uv, linear RGBA colour.
    static constexpr int FLOATS_PER_VERTEX = 12;
    static constexpr int STRIDE = FLOATS_PER_VERTEX * int(sizeof(float));

    struct Part
    {
        QByteArray vertices;
        QByteArray indices; ///< quint32 each
        QVector3D bounds_min;
        QVector3D bounds_max;
        bool transparent = false;
        float opacity = 1.0f;
        QImage texture; ///< null for an untextured part
    };

    /// The prepared model at a resource base without extension
    /// (":/assets/item/3D/00/01/00/00"), read through the simulation's
    /// PieceModel, so each file is parsed once per process; null when there
    /// is no such model or it has no "Mesh" node with geometry.
    static std::shared_ptr<const DrawModel> load(const QString &resource_base);
    /// The same for a model the simulation already holds; prepared once.
    static std::shared_ptr<const DrawModel> of(const PieceModel *model);
    /// The same from a model already read (the benches and tests).
    static std::shared_ptr<const DrawModel> from_model(const GltfModel &model);

    const QList<Part> &parts() const { return _parts; }
    /// The "Mesh" node in model space at rest, and with the "RESET" clip
    /// applied (the rest when the model has none).
    const QMatrix4x4 &rest_matrix() const { return _rest; }
    const QMatrix4x4 &reset_matrix() const { return _reset; }
    /// Colour and picture of the first material, what a motion-blur ghost shows.
    const QColor &ghost_color() const { return _ghost_color; }
    QVector3D bounds_min() const { return _bounds_min; }
    QVector3D bounds_max() const { return _bounds_max; }

private:
    QList<Part> _parts;
    QMatrix4x4 _rest;
    QMatrix4x4 _reset;
    QColor _ghost_color{Qt::white};
    QVector3D _bounds_min;
    QVector3D _bounds_max;
};
