/*
 * Hands one prepared part to Quick 3D as an indexed triangle mesh, with its bounds and the layout
 * of its vertices.
 */
#include "piece_geometry.h"

PieceGeometry::PieceGeometry(const DrawModel::Part &part, QQuick3DObject *parent) : QQuick3DGeometry(parent)
{
    setVertexData(part.vertices);
    setIndexData(part.indices);
    setStride(DrawModel::STRIDE);
    setPrimitiveType(QQuick3DGeometry::PrimitiveType::Triangles);
    setBounds(part.bounds_min, part.bounds_max);
    // Offsets are in bytes within one 48-byte vertex: position at 0, normal at 12, uv at 24,
    // colour at 32. They must follow the order in which append_primitive writes the floats.
    addAttribute(QQuick3DGeometry::Attribute::PositionSemantic, 0, QQuick3DGeometry::Attribute::F32Type);
    addAttribute(QQuick3DGeometry::Attribute::NormalSemantic, 3 * sizeof(float),
                 QQuick3DGeometry::Attribute::F32Type);
    addAttribute(QQuick3DGeometry::Attribute::TexCoord0Semantic, 6 * sizeof(float),
                 QQuick3DGeometry::Attribute::F32Type);
    addAttribute(QQuick3DGeometry::Attribute::ColorSemantic, 8 * sizeof(float),
                 QQuick3DGeometry::Attribute::F32Type);
    addAttribute(QQuick3DGeometry::Attribute::IndexSemantic, 0, QQuick3DGeometry::Attribute::U32Type);
    update();
}
