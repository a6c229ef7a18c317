/*
 * Turns the "Mesh" node of a glTF model into byte arrays ready for the GPU. from_model sorts the
 * primitives into builders by look, append_primitive fills those with interleaved vertices and
 * rebased indices, and finish packs each into a Part. Parts come out opaque first, then textured,
 * then blended. load and of lead to the same preparation through a cache shared by the whole
 * process.
 */
#include "draw_model.h"

#include <QHash>
#include <QMutex>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

struct PartBuilder
{
    QList<float> vertices;
    QList<quint32> indices;
    // The box starts inside out, so the first vertex sets both corners; a builder without vertices
    // keeps the inverted box.
    QVector3D lo{1e30f, 1e30f, 1e30f};
    QVector3D hi{-1e30f, -1e30f, -1e30f};
};

// Adds one primitive to a builder that may already hold others. Normals or texture coordinates
// whose count differs from the positions are ignored as a whole, and the vertices get an upward
// normal or a zero uv instead.
void append_primitive(PartBuilder &b, const GltfModel::Primitive &p, const QVector4D &color)
{
    // Only triangle lists are drawn; our generator writes nothing else and a
    // strip read as a list would show garbage.
    if (p.mode != 4 || p.positions.isEmpty())
        return;
    // Number of vertices already in the builder. The primitive counts its indices from 0, so with
    // 4 vertices present its index 2 becomes 6.
    const quint32 base = quint32(b.vertices.size() / DrawModel::FLOATS_PER_VERTEX);
    const bool normals = p.normals.size() == p.positions.size();
    const bool uvs = p.texcoords.size() == p.positions.size();
    b.vertices.reserve(b.vertices.size() + p.positions.size() * DrawModel::FLOATS_PER_VERTEX);
    for (qsizetype i = 0; i < p.positions.size(); ++i) {
        const QVector3D &v = p.positions[i];
        const QVector3D n = normals ? p.normals[i] : QVector3D(0, 1, 0);
        const QVector2D t = uvs ? p.texcoords[i] : QVector2D();
        // The order must match the attribute offsets PieceGeometry declares: position, normal, uv,
        // colour, 12 floats together.
        b.vertices << v.x() << v.y() << v.z() << n.x() << n.y() << n.z() << t.x() << t.y() << color.x()
                   << color.y() << color.z() << color.w();
        b.lo = QVector3D(qMin(b.lo.x(), v.x()), qMin(b.lo.y(), v.y()), qMin(b.lo.z(), v.z()));
        b.hi = QVector3D(qMax(b.hi.x(), v.x()), qMax(b.hi.y(), v.y()), qMax(b.hi.z(), v.z()));
    }
    const quint32 count = quint32(p.positions.size());
    // Stepping while i + 2 is in range leaves out an incomplete triple at the end: 7 indices give
    // two triangles.
    for (qsizetype i = 0; i + 2 < p.indices.size(); i += 3) {
        // The loader checked the indices against its own arrays; a bad one
        // here would reach the GPU, so drop the whole triangle.
        if (p.indices[i] >= count || p.indices[i + 1] >= count || p.indices[i + 2] >= count)
            continue;
        b.indices << base + p.indices[i] << base + p.indices[i + 1] << base + p.indices[i + 2];
    }
}

DrawModel::Part finish(const PartBuilder &b)
{
    DrawModel::Part part;
    // This constructor copies the bytes, so the part does not depend on the builder's lifetime.
    part.vertices = QByteArray(reinterpret_cast<const char *>(b.vertices.constData()),
                               b.vertices.size() * qsizetype(sizeof(float)));
    part.indices = QByteArray(reinterpret_cast<const char *>(b.indices.constData()),
                              b.indices.size() * qsizetype(sizeof(quint32)));
    part.bounds_min = b.lo;
    part.bounds_max = b.hi;
    return part;
}

} // namespace

// Gives null when there is no "Mesh" node, when that node has no mesh, or when no triangle is left
// to draw.
std::shared_ptr<const DrawModel> DrawModel::from_model(const GltfModel &model)
{
    const int mesh_node = model.find_node(u"Mesh"_s);
    if (mesh_node < 0 || model.nodes()[mesh_node].mesh < 0)
        return nullptr;
    const GltfModel::Mesh &mesh = model.meshes()[model.nodes()[mesh_node].mesh];

    auto out = std::make_shared<DrawModel>();
    out->_rest = model.world_transform(mesh_node);
    // Clips can move the node, so the pose at time 0 of "RESET" is kept beside the rest pose.
    out->_reset = model.has_animation(u"RESET"_s)
        ? model.world_transform(mesh_node, model.sample(u"RESET"_s, 0.0f))
        : out->_rest;

    PartBuilder opaque;
    QList<PartBuilder> blended;
    // Runs parallel to the builder list: entry i is the material of builder i. The textured pair
    // works the same way, and both lists must grow together.
    QList<int> blended_material;
    QList<PartBuilder> textured;
    QList<int> textured_material;
    bool first = true;
    for (const GltfModel::Primitive &p : mesh.primitives) {
        // A primitive without a valid material index is drawn in opaque white.
        const GltfModel::Material *m = p.material >= 0 && p.material < model.materials().size()
            ? &model.materials()[p.material]
            : nullptr;
        QVector4D color = m ? m->base_color_factor : QVector4D(1, 1, 1, 1);
        if (m) {
            // Emission has no slot in a vertex colour; adding it keeps glowing
            // parts bright under the same light.
            color += QVector4D(m->emissive_factor, 0.0f);
            // The sum can pass 1, as 0.8 + 0.5 does, so it is capped. Alpha is left as the
            // material has it.
            color = QVector4D(qMin(color.x(), 1.0f), qMin(color.y(), 1.0f), qMin(color.z(), 1.0f), color.w());
        }
        const bool has_texture = m && m->base_color_texture >= 0 && m->base_color_texture < model.textures().size()
            && !model.textures()[m->base_color_texture].image.isNull();
        // Taken from the first primitive whether or not it ends up drawn, and without the emission
        // added above.
        if (first) {
            first = false;
            const QVector4D c = m ? m->base_color_factor : QVector4D(1, 1, 1, 1);
            // Linear factors shown as the sRGB colour a material takes.
            const auto srgb = [](float v) { return qBound(0.0, std::pow(double(v), 1.0 / 2.2), 1.0); };
            out->_ghost_color = QColor::fromRgbF(float(srgb(c.x())), float(srgb(c.y())), float(srgb(c.z())));
        }
        if (has_texture) {
            // Primitives of one material share a builder and so a draw call; -1 means the material
            // is new and its builder is the one just appended.
            const int idx = textured_material.indexOf(p.material);
            if (idx < 0) {
                textured.append(PartBuilder());
                textured_material.append(p.material);
            }
            append_primitive(textured[idx < 0 ? textured.size() - 1 : idx], p,
                             QVector4D(color.x(), color.y(), color.z(), 1.0f));
        } else if (m && (m->alpha_mode == GltfModel::AlphaMode::Blend && color.w() < 0.999f)) {
            const int idx = blended_material.indexOf(p.material);
            if (idx < 0) {
                blended.append(PartBuilder());
                blended_material.append(p.material);
            }
            // The vertices get alpha 1 because the material's alpha travels in Part::opacity.
            append_primitive(blended[idx < 0 ? blended.size() - 1 : idx], p,
                             QVector4D(color.x(), color.y(), color.z(), 1.0f));
        } else {
            append_primitive(opaque, p, QVector4D(color.x(), color.y(), color.z(), 1.0f));
        }
    }
    QVector3D lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    const auto add = [&](const PartBuilder &b, Part part) {
        // A builder can hold vertices but no valid triangle. Such a part is dropped before its box
        // can widen the model's bounds.
        if (b.indices.isEmpty())
            return;
        lo = QVector3D(qMin(lo.x(), b.lo.x()), qMin(lo.y(), b.lo.y()), qMin(lo.z(), b.lo.z()));
        hi = QVector3D(qMax(hi.x(), b.hi.x()), qMax(hi.y(), b.hi.y()), qMax(hi.z(), b.hi.z()));
        out->_parts.append(std::move(part));
    };
    add(opaque, finish(opaque));
    for (qsizetype i = 0; i < textured.size(); ++i) {
        Part part = finish(textured[i]);
        // A textured builder exists only for a checked material index and a non-null image, so
        // neither lookup needs another test.
        const GltfModel::Material &m = model.materials()[textured_material[i]];
        part.texture = model.textures()[m.base_color_texture].image;
        add(textured[i], std::move(part));
    }
    for (qsizetype i = 0; i < blended.size(); ++i) {
        Part part = finish(blended[i]);
        part.transparent = true;
        part.opacity = model.materials()[blended_material[i]].base_color_factor.w();
        add(blended[i], std::move(part));
    }
    if (out->_parts.isEmpty())
        return nullptr;
    out->_bounds_min = lo;
    out->_bounds_max = hi;
    return out;
}

std::shared_ptr<const DrawModel> DrawModel::load(const QString &resource_base)
{
    return of(PieceModel::for_path(resource_base));
}

std::shared_ptr<const DrawModel> DrawModel::of(const PieceModel *model)
{
    if (!model)
        return nullptr;
    // The item set is a few dozen models; every level opened reuses them.
    // A PieceModel lives as long as the process, so its address names it.
    static QMutex mutex;
    static QHash<const PieceModel *, std::shared_ptr<const DrawModel>> cache;
    // Held while the model is prepared too, so two threads asking for the same model cannot both
    // build it.
    QMutexLocker lock(&mutex);
    const auto it = cache.constFind(model);
    if (it != cache.cend())
        return *it;
    std::shared_ptr<const DrawModel> prepared = from_model(model->model());
    // A null result is stored as well: a model with nothing to draw is examined once, not at every
    // request.
    cache.insert(model, prepared);
    return prepared;
}
