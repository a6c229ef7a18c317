/*
 * Loads a glTF or GLB model into plain Qt lists and answers questions on its nodes and animations.
 * load() reads the file and hands its bytes to from_bytes(), where tinygltf parses them, reaching
 * other files only through callbacks held to the model's folder. The convert functions then copy
 * nodes, meshes, materials, textures and clips in the source's order, so an index means the same
 * in both, and stop at the first error. Accessor data is checked against its buffer on the way.
 * After a load, sampled poses go by node number into world_transform().
 */
#include "gltf_model.h"

#include "format/log_text.h"

#include <QByteArrayView>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_gltf, "nimbrel.play.gltf")

namespace {

// No model of ours comes near this; a larger count is a broken file that
// would otherwise make us allocate gigabytes of zeros.
constexpr size_t max_accessor_elements = size_t(1) << 24;

QString text(const std::string &s)
{
    // Outer spaces are cut from node, mesh, texture and clip names alike, so a lookup by name must
    // use the trimmed form.
    return QString::fromStdString(s).trimmed();
}

// ---- Reading through Qt -------------------------------------------------------

// What the file callbacks may reach: the model's own folder only. tinygltf
// percent-decodes a URI and joins it to the folder before asking us, so the
// check sees the name the system would open: "../secret.bin",
// "..%2Fsecret.bin", absolute paths, other schemes ("file:") and links that
// lead out are refused, and so is every file for a model read from bytes.
struct FileAccess
{
    QString base_dir;       ///< empty: no files at all
    QString canonical_base; ///< the folder with links resolved (not for resources)
    QString refused;        ///< the first URI refused, for the error
};

// Gives the path to open, or nothing. A refusal leaves its URI in access->refused, which
// from_bytes() turns into the error; a missing file leaves no trace there.
std::optional<QString> allowed_path(const std::string &joined, FileAccess *access)
{
    if (access->base_dir.isEmpty())
        return std::nullopt;
    const QString path = QString::fromUtf8(joined.data(), qsizetype(joined.size()));
    const QString prefix = access->base_dir + u'/';
    QString relative = path.startsWith(prefix) ? path.mid(prefix.size()) : path;
    const auto refuse = [&] {
        if (access->refused.isEmpty())
            access->refused = relative.isEmpty() ? path : relative;
        return std::nullopt;
    };
    // Catches two cases in one: a scheme such as "file:" and a drive letter such as "C:".
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*:"_s);
    if (!path.startsWith(prefix) || relative.isEmpty() || relative.contains(QChar(0))
        || relative.startsWith(u'/') || relative.startsWith(u'\\') || scheme.match(relative).hasMatch())
        return refuse();
    // Cleaning folds inner steps, so "a/../b.bin" becomes "b.bin" and passes, while
    // "a/../../b.bin" becomes "../b.bin" and is refused.
    const QString clean = QDir::cleanPath(relative);
    if (clean == u".."_s || clean.startsWith(u"../"_s) || clean.startsWith(u'/'))
        return refuse();
    const QString full = prefix + clean;
    // Empty here means a resource folder, which has no links to follow; from_bytes() clears
    // base_dir for a disk folder that does not resolve.
    if (!access->canonical_base.isEmpty()) {
        const QString canonical = QFileInfo(full).canonicalFilePath();
        if (canonical.isEmpty())
            return std::nullopt; // missing: tinygltf reports it as such
        // The added slash keeps a neighbour out: "/models/ab/x.bin" must not pass for the folder
        // "/models/a".
        if (!canonical.startsWith(access->canonical_base + u'/'))
            return refuse();
    }
    return full;
}

bool file_exists(const std::string &path, void *user)
{
    const std::optional<QString> p = allowed_path(path, static_cast<FileAccess *>(user));
    return p && QFileInfo(*p).isFile();
}

// The name goes back as it came, with no "~" or variable expanded, so allowed_path() judges the
// same text that is later opened.
std::string expand_path(const std::string &path, void *)
{
    return path;
}

bool read_file(std::vector<unsigned char> *out, std::string *err, const std::string &path, void *user)
{
    // The check is made again here, so a read does not depend on file_exists() having been called
    // first.
    const std::optional<QString> p = allowed_path(path, static_cast<FileAccess *>(user));
    if (!p) {
        if (err)
            *err += "the file lies outside the model's folder";
        return false;
    }
    QFile file(*p);
    if (!file.open(QIODevice::ReadOnly)) {
        if (err)
            *err += file.errorString().toStdString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    out->assign(bytes.begin(), bytes.end());
    return true;
}

bool write_file(std::string *err, const std::string &, const std::vector<unsigned char> &, void *)
{
    if (err)
        *err += "models are read-only";
    return false;
}

// Pictures given by URI are decoded here as tinygltf hands them over.
// Pictures inside a bufferView are left for later: tinygltf passes their
// bytes without checking the view against its buffer, so they are decoded
// only after that check.
struct ImageSink
{
    // Indexed like the model's pictures; an entry stays null until its picture is decoded.
    std::vector<QImage> images;
};

bool load_image(tinygltf::Image *image, const int index, std::string *err, std::string *, int, int,
                const unsigned char *bytes, int size, void *user)
{
    // True without a picture lets the parse go on; convert_textures() decodes this one.
    if (image->bufferView >= 0)
        return true;
    const QImage picture = QImage::fromData(QByteArrayView(bytes, size));
    if (picture.isNull()) {
        if (err)
            *err += "picture " + std::to_string(index) + " could not be decoded";
        return false;
    }
    // These fields only describe the picture to tinygltf; the pixels themselves go into the sink.
    image->width = picture.width();
    image->height = picture.height();
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    auto *sink = static_cast<ImageSink *>(user);
    // Pictures in bufferViews are skipped above, so indexes can jump: if picture 2 comes first,
    // the list grows to 3 with two null entries.
    if (sink->images.size() <= size_t(index))
        sink->images.resize(size_t(index) + 1);
    sink->images[size_t(index)] = picture;
    return true;
}

// ---- Accessors ---------------------------------------------------------------

int component_count(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
        return 4;
    case TINYGLTF_TYPE_MAT2:
        return 4;
    case TINYGLTF_TYPE_MAT3:
        return 9;
    case TINYGLTF_TYPE_MAT4:
        return 16;
    default:
        return 0;
    }
}

// 0 marks a type that component_value() cannot read, and callers must refuse it: as a size, 0
// would shrink a range to nothing and let it fit.
int component_size(int component_type)
{
    switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

// Copies the bytes because accessor data may start at any address, and reading through a cast
// pointer to a misaligned T would be undefined.
template <typename T>
T load_raw(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// double holds each of these types exactly, 32-bit indices included, so the one function serves
// vertices, keyframes and index lists.
double component_value(const unsigned char *p, int component_type, bool normalized)
{
    switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const double v = load_raw<qint8>(p);
        // Signed types have one more negative value: -128 / 127 is about -1.008 and is cut to -1.
        return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
        const double v = load_raw<quint8>(p);
        return normalized ? v / 255.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        const double v = load_raw<qint16>(p);
        return normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        const double v = load_raw<quint16>(p);
        return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        return load_raw<quint32>(p);
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return load_raw<float>(p);
    default:
        return 0.0;
    }
}

// The bytes [offset, offset + length) of a bufferView, checked against the
// view and its buffer; nullptr (and `error`) when they do not fit.
const unsigned char *view_bytes(const tinygltf::Model &m, int view_index, size_t offset,
                                size_t length, QString &error)
{
    if (view_index < 0 || size_t(view_index) >= m.bufferViews.size()) {
        error = u"bufferView %1 does not exist"_s.arg(view_index);
        return nullptr;
    }
    const tinygltf::BufferView &view = m.bufferViews[size_t(view_index)];
    if (view.buffer < 0 || size_t(view.buffer) >= m.buffers.size()) {
        error = u"bufferView %1 names buffer %2, which does not exist"_s.arg(view_index)
                    .arg(view.buffer);
        return nullptr;
    }
    const std::vector<unsigned char> &data = m.buffers[size_t(view.buffer)].data;
    // Written as subtractions because offset + length could wrap round. Each runs only after its
    // first comparison holds: with 100 bytes, offset 90 and length 20, 20 <= 10 fails.
    const bool view_fits =
        view.byteOffset <= data.size() && view.byteLength <= data.size() - view.byteOffset;
    const bool range_fits = offset <= view.byteLength && length <= view.byteLength - offset;
    if (!view_fits || !range_fits) {
        error = u"bufferView %1 reaches past the end of its data"_s.arg(view_index);
        return nullptr;
    }
    return data.data() + view.byteOffset + offset;
}

// Reads an accessor as `components` numbers per element into `out`
// (converted to T), including sparse substitutions.
template <typename T>
bool read_accessor(const tinygltf::Model &m, int index, int components, std::vector<T> &out,
                   QString &error)
{
    if (index < 0 || size_t(index) >= m.accessors.size()) {
        error = u"accessor %1 does not exist"_s.arg(index);
        return false;
    }
    const tinygltf::Accessor &a = m.accessors[size_t(index)];
    const int comps = component_count(a.type);
    const int csize = component_size(a.componentType);
    // The shape must match exactly: a VEC4 is not cut down to three numbers. This also turns away
    // the 0 of an unknown type or size.
    if (comps != components || csize == 0) {
        error = u"accessor %1 has type %2/%3 where %4 numbers per element are expected"_s.arg(index)
                    .arg(a.type)
                    .arg(a.componentType)
                    .arg(components);
        return false;
    }
    // The limit of 16,777,216 elements is tested before the allocation, since count comes straight
    // from the file.
    if (a.count > max_accessor_elements) {
        error = u"accessor %1 claims %2 elements"_s.arg(index).arg(qulonglong(a.count));
        return false;
    }
    const size_t element_size = size_t(comps) * size_t(csize);
    // Zeros stand where no data follows: an accessor without a bufferView is all zeros except for
    // its sparse elements.
    out.assign(a.count * size_t(comps), T());

    // Shared by the plain and the sparse pass; target_of says which element of out the e-th source
    // element fills. Ranges must be checked before the call.
    const auto read_elements = [&](const unsigned char *base, size_t stride, size_t count,
                                   auto &&target_of) {
        for (size_t e = 0; e < count; ++e) {
            const unsigned char *p = base + e * stride;
            const size_t target = target_of(e);
            for (int c = 0; c < comps; ++c)
                out[target * size_t(comps) + size_t(c)] = static_cast<T>(
                    component_value(p + size_t(c) * size_t(csize), a.componentType, a.normalized));
        }
    };

    // The count test also protects count - 1 below, which would wrap at 0.
    if (a.bufferView >= 0 && a.count > 0) {
        const size_t view_stride = size_t(a.bufferView) < m.bufferViews.size()
            ? m.bufferViews[size_t(a.bufferView)].byteStride
            : 0;
        const size_t stride = view_stride ? view_stride : element_size;
        if (stride < element_size) {
            error = u"accessor %1 has a stride smaller than its elements"_s.arg(index);
            return false;
        }
        // The last element needs its own size only, not a full stride: three float VEC3 at stride
        // 16 span 16 * 2 + 12 = 44 bytes, not 48.
        const size_t span = stride * (a.count - 1) + element_size;
        const unsigned char *base = view_bytes(m, a.bufferView, a.byteOffset, span, error);
        if (!base) {
            error = u"accessor %1: %2"_s.arg(index).arg(error);
            return false;
        }
        read_elements(base, stride, a.count, [](size_t e) { return e; });
    }

    if (a.sparse.isSparse && a.sparse.count > 0) {
        const size_t count = size_t(a.sparse.count);
        const int isize = component_size(a.sparse.indices.componentType);
        // Leaves unsigned bytes, shorts and ints as index types. The offsets are tested before the
        // cast to size_t, which would turn a negative one into a huge number.
        if (count > a.count || isize == 0
            || a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_BYTE
            || a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_SHORT
            || a.sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT
            || a.sparse.indices.byteOffset < 0 || a.sparse.values.byteOffset < 0) {
            error = u"accessor %1 has malformed sparse data"_s.arg(index);
            return false;
        }
        const unsigned char *indices =
            view_bytes(m, a.sparse.indices.bufferView, size_t(a.sparse.indices.byteOffset),
                       count * size_t(isize), error);
        const unsigned char *values = indices
            ? view_bytes(m, a.sparse.values.bufferView, size_t(a.sparse.values.byteOffset),
                         count * element_size, error)
            : nullptr;
        if (!values) {
            error = u"accessor %1 sparse data: %2"_s.arg(index).arg(error);
            return false;
        }
        // The targets are all checked before the first write, so read_elements() can store without
        // testing.
        std::vector<size_t> targets(count);
        for (size_t i = 0; i < count; ++i) {
            targets[i] = size_t(component_value(indices + i * size_t(isize),
                                                a.sparse.indices.componentType, false));
            if (targets[i] >= a.count) {
                error = u"accessor %1 has a sparse index out of range"_s.arg(index);
                return false;
            }
        }
        // Sparse values are packed without gaps, so the stride is the element's own size.
        read_elements(values, element_size, count, [&](size_t e) { return targets[e]; });
    }
    return true;
}

// ---- Conversion --------------------------------------------------------------

bool convert_nodes(const tinygltf::Model &m, QList<GltfModel::Node> &nodes, QList<int> &roots,
                   QString &error)
{
    // Runs in passes: copy each node, then link parents, rule out cycles and pick the roots.
    // Linking waits for the copy because a child may come later in the list than its parent.
    const int count = int(m.nodes.size());
    nodes.resize(count);
    for (int i = 0; i < count; ++i) {
        const tinygltf::Node &src = m.nodes[size_t(i)];
        GltfModel::Node &node = nodes[i];
        node.name = text(src.name);
        node.mesh = src.mesh >= 0 && size_t(src.mesh) < m.meshes.size() ? src.mesh : -1;
        if (src.mesh >= 0 && node.mesh < 0) {
            error = u"node %1 names mesh %2, which does not exist"_s.arg(i).arg(src.mesh);
            return false;
        }
        // A full matrix wins over separate parts. glTF stores it by columns, so the translation
        // sits in elements 12 to 14, read here as c = 3.
        if (src.matrix.size() == 16) {
            QMatrix4x4 matrix;
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    matrix(r, c) = float(src.matrix[size_t(c * 4 + r)]);
            node.local = NodePose::from_matrix(matrix);
        } else {
            if (src.translation.size() == 3)
                node.local.translation =
                    QVector3D(float(src.translation[0]), float(src.translation[1]),
                              float(src.translation[2]));
            // glTF writes x, y, z, w, but QQuaternion takes the scalar first, hence index 3 in
            // front.
            if (src.rotation.size() == 4)
                node.local.rotation = QQuaternion(float(src.rotation[3]), float(src.rotation[0]),
                                                  float(src.rotation[1]), float(src.rotation[2]))
                                          .normalized();
            if (src.scale.size() == 3)
                node.local.scale =
                    QVector3D(float(src.scale[0]), float(src.scale[1]), float(src.scale[2]));
        }
    }
    for (int i = 0; i < count; ++i) {
        for (const int child : m.nodes[size_t(i)].children) {
            if (child < 0 || child >= count || child == i) {
                error = u"node %1 has an invalid child %2"_s.arg(i).arg(child);
                return false;
            }
            // Also catches a child listed twice by the same parent.
            if (nodes[child].parent >= 0) {
                error = u"node %1 has two parents"_s.arg(child);
                return false;
            }
            nodes[child].parent = i;
            nodes[i].children.append(child);
        }
    }
    // With one parent each, a cycle shows as a parent chain longer than the
    // node count; world_transform() relies on there being none.
    for (int i = 0; i < count; ++i) {
        // Two nodes that name each other as child give parents 1, 0, 1 from node 0; the third step
        // exceeds the count of 2.
        int steps = 0;
        for (int p = nodes[i].parent; p >= 0; p = nodes[p].parent) {
            if (++steps > count) {
                error = u"the node tree has a cycle through node %1"_s.arg(i);
                return false;
            }
        }
    }

    // The file's default scene, else the first, else none. With none, or a default out of range,
    // the nodes without a parent become the roots.
    const int scene = m.defaultScene >= 0 ? m.defaultScene : (m.scenes.empty() ? -1 : 0);
    if (scene >= 0 && size_t(scene) < m.scenes.size()) {
        // Scene entries that are out of range, have a parent or are repeated are passed over
        // without an error.
        for (const int n : m.scenes[size_t(scene)].nodes) {
            if (n >= 0 && n < count && nodes[n].parent < 0 && !roots.contains(n))
                roots.append(n);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            if (nodes[i].parent < 0)
                roots.append(i);
        }
    }
    return true;
}

// first replaces the box instead of merging: if lo and hi still held zeros, points from 2 to 3
// would give a box from 0 to 3.
void grow_bounds(QVector3D &lo, QVector3D &hi, const QVector3D &p_lo, const QVector3D &p_hi,
                 bool first)
{
    if (first) {
        lo = p_lo;
        hi = p_hi;
        return;
    }
    lo = QVector3D(std::min(lo.x(), p_lo.x()), std::min(lo.y(), p_lo.y()),
                   std::min(lo.z(), p_lo.z()));
    hi = QVector3D(std::max(hi.x(), p_hi.x()), std::max(hi.y(), p_hi.y()),
                   std::max(hi.z(), p_hi.z()));
}

// POSITION is read first because it sets the vertex count that normals, texture coordinates and
// indices are then held to. On failure out may be partly filled, and the caller drops it.
bool convert_primitive(const tinygltf::Model &m, const tinygltf::Primitive &src,
                       GltfModel::Primitive &out, QString &error)
{
    out.mode = src.mode >= 0 ? src.mode : TINYGLTF_MODE_TRIANGLES;
    if (src.material >= 0 && size_t(src.material) >= m.materials.size()) {
        error = u"material %1 does not exist"_s.arg(src.material);
        return false;
    }
    out.material = src.material;

    // -1 stands for a missing attribute, which is an error for POSITION but leaves the list empty
    // for the others.
    const auto attribute = [&](const char *name) {
        const auto it = src.attributes.find(name);
        return it == src.attributes.end() ? -1 : it->second;
    };
    const int position = attribute("POSITION");
    if (position < 0) {
        error = u"a primitive has no POSITION attribute"_s;
        return false;
    }
    std::vector<float> values;
    if (!read_accessor(m, position, 3, values, error))
        return false;
    const size_t vertex_count = values.size() / 3;
    out.positions.reserve(qsizetype(vertex_count));
    for (size_t v = 0; v < vertex_count; ++v)
        out.positions.append(QVector3D(values[v * 3], values[v * 3 + 1], values[v * 3 + 2]));

    if (const int normal = attribute("NORMAL"); normal >= 0) {
        if (!read_accessor(m, normal, 3, values, error))
            return false;
        if (values.size() != vertex_count * 3) {
            error = u"NORMAL and POSITION counts differ"_s;
            return false;
        }
        out.normals.reserve(qsizetype(vertex_count));
        for (size_t v = 0; v < vertex_count; ++v)
            out.normals.append(QVector3D(values[v * 3], values[v * 3 + 1], values[v * 3 + 2]));
    }
    if (const int uv = attribute("TEXCOORD_0"); uv >= 0) {
        if (!read_accessor(m, uv, 2, values, error))
            return false;
        if (values.size() != vertex_count * 2) {
            error = u"TEXCOORD_0 and POSITION counts differ"_s;
            return false;
        }
        out.texcoords.reserve(qsizetype(vertex_count));
        for (size_t v = 0; v < vertex_count; ++v)
            out.texcoords.append(QVector2D(values[v * 2], values[v * 2 + 1]));
    }

    if (src.indices >= 0) {
        // read_accessor() would convert signed or float indices without complaint, so their type
        // is tested here. An accessor number that does not exist is left for it to report.
        if (size_t(src.indices) < m.accessors.size()) {
            const int type = m.accessors[size_t(src.indices)].componentType;
            if (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE
                && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
                && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
                error = u"indices must be unsigned integers"_s;
                return false;
            }
        }
        std::vector<quint32> indices;
        if (!read_accessor(m, src.indices, 1, indices, error))
            return false;
        // With 4 vertices the highest valid index is 3; a 4 stops the load here, before anything
        // looks up a vertex by it.
        for (const quint32 i : indices) {
            if (i >= vertex_count) {
                error = u"an index (%1) points past the %2 vertices"_s.arg(i).arg(
                    qulonglong(vertex_count));
                return false;
            }
        }
        out.indices = QList<quint32>(indices.begin(), indices.end());
    } else {
        // Without an index list the vertices count up 0, 1, 2 and so on, so a converted primitive
        // has an index list in either case.
        out.indices.resize(qsizetype(vertex_count));
        for (size_t v = 0; v < vertex_count; ++v)
            out.indices[qsizetype(v)] = quint32(v);
    }

    // The bounds come from the positions themselves, not from the min and max the file declares.
    // With no vertices they keep their defaults.
    for (qsizetype v = 0; v < out.positions.size(); ++v)
        grow_bounds(out.bounds_min, out.bounds_max, out.positions[v], out.positions[v], v == 0);
    return true;
}

// Meshes keep their order, since Node::mesh is the position in this list.
bool convert_meshes(const tinygltf::Model &m, QList<GltfModel::Mesh> &meshes, QString &error)
{
    for (size_t i = 0; i < m.meshes.size(); ++i) {
        const tinygltf::Mesh &src = m.meshes[i];
        GltfModel::Mesh mesh;
        mesh.name = text(src.name);
        for (size_t p = 0; p < src.primitives.size(); ++p) {
            GltfModel::Primitive primitive;
            if (!convert_primitive(m, src.primitives[p], primitive, error)) {
                error = u"mesh %1 primitive %2: %3"_s.arg(i).arg(p).arg(error);
                return false;
            }
            // A primitive without vertices has no real bounds and is left out. The first primitive
            // that has vertices starts the box, so the test must run before this one is appended
            // below.
            if (!primitive.positions.isEmpty())
                grow_bounds(mesh.bounds_min, mesh.bounds_max, primitive.bounds_min,
                            primitive.bounds_max,
                            std::none_of(mesh.primitives.cbegin(), mesh.primitives.cend(),
                                         [](const GltfModel::Primitive &q) {
                                             return !q.positions.isEmpty();
                                         }));
            mesh.primitives.append(primitive);
        }
        meshes.append(mesh);
    }
    return true;
}

bool convert_materials(const tinygltf::Model &m, QList<GltfModel::Material> &materials,
                       QString &error)
{
    for (size_t i = 0; i < m.materials.size(); ++i) {
        const tinygltf::Material &src = m.materials[i];
        const tinygltf::PbrMetallicRoughness &pbr = src.pbrMetallicRoughness;
        GltfModel::Material material;
        material.name = text(src.name);
        // A list of another length leaves the material's default in place, as for emissiveFactor
        // below.
        if (pbr.baseColorFactor.size() == 4)
            material.base_color_factor =
                QVector4D(float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]),
                          float(pbr.baseColorFactor[2]), float(pbr.baseColorFactor[3]));
        const int texture = pbr.baseColorTexture.index;
        if (texture >= 0 && size_t(texture) >= m.textures.size()) {
            error = u"material %1 names texture %2, which does not exist"_s.arg(i).arg(texture);
            return false;
        }
        material.base_color_texture = texture;
        material.base_color_texcoord = pbr.baseColorTexture.texCoord;
        material.metallic_factor = float(pbr.metallicFactor);
        material.roughness_factor = float(pbr.roughnessFactor);
        if (src.emissiveFactor.size() == 3)
            material.emissive_factor =
                QVector3D(float(src.emissiveFactor[0]), float(src.emissiveFactor[1]),
                          float(src.emissiveFactor[2]));
        if (src.alphaMode == "MASK")
            material.alpha_mode = GltfModel::AlphaMode::Mask;
        else if (src.alphaMode == "BLEND")
            material.alpha_mode = GltfModel::AlphaMode::Blend;
        material.alpha_cutoff = float(src.alphaCutoff);
        material.double_sided = src.doubleSided;
        materials.append(material);
    }
    return true;
}

// Decodes the pictures that load_image() passed over, then builds the textures. It must run after
// the parse, when bufferViews and buffers are filled.
bool convert_textures(const tinygltf::Model &m, ImageSink &sink,
                      QList<GltfModel::Texture> &textures, QString &error)
{
    // Pictures stored in bufferViews, now that the views can be checked.
    sink.images.resize(std::max(sink.images.size(), m.images.size()));
    for (size_t i = 0; i < m.images.size(); ++i) {
        const tinygltf::Image &image = m.images[i];
        if (image.bufferView < 0)
            continue;
        const size_t view_length = size_t(image.bufferView) < m.bufferViews.size()
            ? m.bufferViews[size_t(image.bufferView)].byteLength
            : 0;
        const unsigned char *bytes = view_bytes(m, image.bufferView, 0, view_length, error);
        if (!bytes || view_length > size_t(std::numeric_limits<qsizetype>::max())) {
            error = u"picture %1: %2"_s.arg(i).arg(error);
            return false;
        }
        sink.images[i] = QImage::fromData(QByteArrayView(bytes, qsizetype(view_length)));
        if (sink.images[i].isNull()) {
            error = u"picture %1 could not be decoded"_s.arg(i);
            return false;
        }
    }

    for (size_t i = 0; i < m.textures.size(); ++i) {
        const tinygltf::Texture &src = m.textures[i];
        GltfModel::Texture texture;
        texture.name = text(src.name);
        // A texture with no source is kept with a null image, so the ones after it keep their
        // numbers.
        if (src.source >= 0) {
            if (size_t(src.source) >= m.images.size()) {
                error =
                    u"texture %1 names picture %2, which does not exist"_s.arg(i).arg(src.source);
                return false;
            }
            // QImage shares its pixels on copy, so textures on the same picture do not multiply
            // the memory.
            texture.image = sink.images[size_t(src.source)];
        }
        // With no sampler, or one out of range, filters and wraps keep their defaults.
        if (src.sampler >= 0 && size_t(src.sampler) < m.samplers.size()) {
            const tinygltf::Sampler &sampler = m.samplers[size_t(src.sampler)];
            texture.mag_filter = sampler.magFilter;
            texture.min_filter = sampler.minFilter;
            texture.wrap_s = sampler.wrapS;
            texture.wrap_t = sampler.wrapT;
        }
        textures.append(texture);
    }
    return true;
}

// Checks sampler and target, then reads times and values as a pair whose sizes must agree. out
// counts only when the result is true.
bool convert_channel(const tinygltf::Model &m, const tinygltf::Animation &anim,
                     const tinygltf::AnimationChannel &src, AnimationClip::Channel &out,
                     QString &error)
{
    if (src.sampler < 0 || size_t(src.sampler) >= anim.samplers.size()) {
        error = u"sampler %1 does not exist"_s.arg(src.sampler);
        return false;
    }
    if (src.target_node < 0 || size_t(src.target_node) >= m.nodes.size()) {
        error = u"target node %1 does not exist"_s.arg(src.target_node);
        return false;
    }
    out.node = src.target_node;
    int components = 3;
    if (src.target_path == "translation") {
        out.path = AnimationClip::Path::Translation;
    } else if (src.target_path == "rotation") {
        out.path = AnimationClip::Path::Rotation;
        components = 4;
    } else if (src.target_path == "scale") {
        out.path = AnimationClip::Path::Scale;
    } else {
        error = u"unsupported target path \"%1\""_s.arg(text(src.target_path));
        return false;
    }

    const tinygltf::AnimationSampler &sampler = anim.samplers[size_t(src.sampler)];
    int keys_per_time = 1;
    if (sampler.interpolation == "STEP") {
        out.interpolation = AnimationClip::Interpolation::Step;
    } else if (sampler.interpolation == "CUBICSPLINE") {
        out.interpolation = AnimationClip::Interpolation::CubicSpline;
        // Each cubic key holds three entries: in-tangent, value and out-tangent.
        keys_per_time = 3;
    } else if (sampler.interpolation.empty() || sampler.interpolation == "LINEAR") {
        out.interpolation = AnimationClip::Interpolation::Linear;
    } else {
        error = u"unknown interpolation \"%1\""_s.arg(text(sampler.interpolation));
        return false;
    }

    std::vector<float> times;
    std::vector<float> values;
    if (!read_accessor(m, sampler.input, 1, times, error)
        || !read_accessor(m, sampler.output, components, values, error))
        return false;
    if (times.empty()) {
        error = u"a sampler has no keyframes"_s;
        return false;
    }
    // Equal neighbours pass, so a jump can be written as two keys at one time; 0 is allowed too.
    for (size_t k = 0; k < times.size(); ++k) {
        if (!std::isfinite(times[k]) || times[k] < 0.0f || (k > 0 && times[k] < times[k - 1])) {
            error = u"keyframe times must be finite, positive and ascending"_s;
            return false;
        }
    }
    // Five cubic rotation keys need 5 * 3 * 4 = 60 numbers; with STEP or LINEAR they need 20.
    if (values.size() != times.size() * size_t(keys_per_time) * size_t(components)) {
        error = u"a sampler has %1 times but %2 values"_s.arg(qulonglong(times.size()))
                    .arg(qulonglong(values.size() / size_t(components)));
        return false;
    }
    out.times = QList<float>(times.begin(), times.end());
    out.values.reserve(qsizetype(values.size() / size_t(components)));
    // One QVector4D per entry, so those 60 numbers become 15. Rotations stay in the file's x, y,
    // z, w order, unlike the node's QQuaternion, and three-number paths get w = 0.
    for (size_t v = 0; v < values.size(); v += size_t(components)) {
        out.values.append(QVector4D(values[v], values[v + 1], values[v + 2],
                                    components == 4 ? values[v + 3] : 0.0f));
    }
    return true;
}

// An animation with only weight channels still gives a clip, with its name but no channels.
bool convert_animations(const tinygltf::Model &m, QList<AnimationClip> &animations, QString &error)
{
    for (size_t i = 0; i < m.animations.size(); ++i) {
        const tinygltf::Animation &src = m.animations[i];
        QList<AnimationClip::Channel> channels;
        for (size_t c = 0; c < src.channels.size(); ++c) {
            // Morph weights drive no node transform; nothing here uses them.
            if (src.channels[c].target_path == "weights")
                continue;
            AnimationClip::Channel channel;
            if (!convert_channel(m, src, src.channels[c], channel, error)) {
                error = u"animation \"%1\" channel %2: %3"_s.arg(text(src.name)).arg(c).arg(error);
                return false;
            }
            channels.append(channel);
        }
        animations.append(AnimationClip(text(src.name), channels));
    }
    return true;
}

} // namespace

// The model's folder is passed on as the one place its buffers and pictures may come from. An
// empty file passes here and is refused by from_bytes().
GltfModel::LoadResult GltfModel::load(const QString &path)
{
    const QFileInfo info(path);
    QString reason;
    QByteArray bytes;
    if (!info.exists()) {
        reason = u"the file does not exist"_s;
    } else if (!info.isFile()) {
        reason = u"the path is not a file"_s;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            reason = file.errorString();
        else
            bytes = file.readAll();
    }
    if (!reason.isEmpty()) {
        LoadResult result;
        result.error = u"Cannot load model %1: %2"_s.arg(LogText::escaped(path), reason);
        qCWarning(lc_gltf).noquote() << result.error;
        return result;
    }
    return from_bytes(bytes, path, info.path());
}

// name is for messages and the ".glb" test and is not opened. An empty folder makes the model
// stand alone: a file it asks for is then refused.
GltfModel::LoadResult GltfModel::from_bytes(const QByteArray &bytes, const QString &name, const QString &folder)
{
    const QString &path = name;
    LoadResult result;
    // The failures below leave through here, so each is logged once and result.model keeps its
    // default state, not a half-converted one.
    const auto fail = [&](const QString &reason) {
        result.ok = false;
        // The reason may quote the file's own text (a URI, a name).
        result.error = LogText::escaped(u"Cannot load model %1: %2"_s.arg(path, reason));
        qCWarning(lc_gltf).noquote() << result.error;
        return result;
    };

    if (bytes.isEmpty())
        return fail(u"the file is empty"_s);
    // The length is cast to unsigned int for tinygltf below, and a larger one would be cut off
    // without notice.
    if (quint64(bytes.size()) > std::numeric_limits<unsigned int>::max())
        return fail(u"the file is too large"_s);

    // tinygltf holds only pointers to access and sink, so both are declared before the loader and
    // live until it is gone.
    FileAccess access{folder, {}, {}};
    // A folder starting with ":" lies in Qt's resources, where no link can lead out, so it gets no
    // canonical form.
    if (!folder.isEmpty() && !folder.startsWith(u':'))
        access.canonical_base = QFileInfo(folder).canonicalFilePath();
    if (!folder.isEmpty() && !folder.startsWith(u':') && access.canonical_base.isEmpty())
        access.base_dir.clear(); // a folder that cannot be resolved gives no files
    ImageSink sink;

    tinygltf::TinyGLTF loader;
    // Must come before the parse: from here on the loader opens files only through allowed_path().
    loader.SetFsCallbacks(
        tinygltf::FsCallbacks{&file_exists, &expand_path, &read_file, &write_file, &access});
    loader.SetImageLoader(&load_image, &sink);

    tinygltf::Model m;
    std::string err;
    std::string warn;
    // Taken after base_dir may have been cleared; tinygltf joins this to each URI, and
    // allowed_path() expects the same prefix.
    const std::string base_dir = access.base_dir.toStdString();
    // Content decides first: bytes that start with "glTF" are binary under any name. The suffix
    // then sends a damaged ".glb" to the binary reader, whose error fits it better.
    const bool binary = bytes.startsWith("glTF") || path.endsWith(u".glb"_s, Qt::CaseInsensitive);
    const bool parsed = binary
        ? loader.LoadBinaryFromMemory(&m, &err, &warn,
                                      reinterpret_cast<const unsigned char *>(bytes.constData()),
                                      static_cast<unsigned int>(bytes.size()), base_dir)
        : loader.LoadASCIIFromString(&m, &err, &warn, bytes.constData(),
                                     static_cast<unsigned int>(bytes.size()), base_dir);
    result.warnings = text(warn);
    if (!result.warnings.isEmpty())
        qCDebug(lc_gltf).noquote() << LogText::escaped(path) << LogText::escaped(result.warnings);
    // Tested before parsed, so the load fails with the refused name whether or not tinygltf took
    // the missing file as an error.
    if (!access.refused.isEmpty())
        return fail(u"a buffer or picture lies outside the model's folder: "_s + access.refused);
    if (!parsed) {
        const QString reason = text(err);
        return fail(reason.isEmpty() ? u"the file is not a valid glTF model"_s : reason);
    }

    GltfModel model;
    QString error;
    if (!convert_nodes(m, model._nodes, model._roots, error)
        || !convert_meshes(m, model._meshes, error)
        || !convert_materials(m, model._materials, error)
        || !convert_textures(m, sink, model._textures, error)
        || !convert_animations(m, model._animations, error))
        return fail(error);

    model._source = path;
    // One sampler per clip, made last because AnimationSampler is built from the model with its
    // nodes in place.
    model._samplers.reserve(model._animations.size());
    for (const AnimationClip &clip : model._animations)
        model._samplers.append(AnimationSampler(model, clip));
    result.ok = true;
    result.model = std::move(model);
    return result;
}

QString GltfModel::resolve(const QString &resource_base)
{
    // ".glb" is tried first, so it wins where both exist. An empty result means neither is there.
    for (const QString &suffix : {u".glb"_s, u".gltf"_s}) {
        const QString candidate = resource_base + suffix;
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

// Exact match; where names repeat, the lowest number wins. -1 means none.
int GltfModel::find_node(const QString &name) const
{
    for (qsizetype i = 0; i < _nodes.size(); ++i) {
        if (_nodes[i].name == name)
            return int(i);
    }
    return -1;
}

// Entry i belongs to node i; sample() hands this list to the clip.
QList<NodePose> GltfModel::rest_poses() const
{
    QList<NodePose> poses;
    poses.reserve(_nodes.size());
    for (const Node &n : _nodes)
        poses.append(n.local);
    return poses;
}

QMatrix4x4 GltfModel::world_transform(int node) const
{
    return world_transform(node, {});
}

// poses may hold just some nodes; the others use their local rest pose. A node number out of range
// gives the identity matrix.
QMatrix4x4 GltfModel::world_transform(int node, const QHash<int, NodePose> &poses) const
{
    QMatrix4x4 world;
    // The load refused cycles, so walking up always ends.
    for (int n = node; n >= 0 && n < _nodes.size(); n = _nodes[n].parent) {
        const auto it = poses.constFind(n);
        // Each parent goes on the left, so for a node under A under the root the result is root *
        // A * node.
        world = (it != poses.cend() ? it->to_matrix() : _nodes[n].local.to_matrix()) * world;
    }
    return world;
}

bool GltfModel::has_animation(const QString &name) const
{
    return find_animation(name) != nullptr;
}

QStringList GltfModel::animation_names() const
{
    QStringList names;
    for (const AnimationClip &a : _animations)
        names.append(a.name());
    return names;
}

// The pointer leads into the model's own list, so it is good only while the model lives unchanged.
// Of equal names the first wins.
const AnimationClip *GltfModel::find_animation(const QString &name) const
{
    for (const AnimationClip &a : _animations) {
        if (a.name() == name)
            return &a;
    }
    return nullptr;
}

const AnimationSampler *GltfModel::sampler(const QString &name) const
{
    for (const AnimationSampler &s : _samplers) {
        if (s.name() == name)
            return &s;
    }
    return nullptr;
}

// An unknown name gives an empty hash, and world_transform() with that yields the rest pose. The
// list of rest poses is built anew on each call.
QHash<int, NodePose> GltfModel::sample(const QString &animation, float time) const
{
    const AnimationClip *clip = find_animation(animation);
    return clip ? clip->sample(time, rest_poses()) : QHash<int, NodePose>();
}

// Samples the whole clip to get one node. An unknown animation or node gives nothing, not a rest
// pose.
std::optional<NodePose> GltfModel::node_pose_at(const QString &animation, const QString &node,
                                                float time) const
{
    const AnimationClip *clip = find_animation(animation);
    const int index = find_node(node);
    const AnimationSampler *s = sampler(animation);
    if (!clip || !s || index < 0)
        return std::nullopt;
    std::vector<NodePose> poses;
    s->sample_into(time, poses);
    // The index is a node number, so this relies on sample_into() giving one pose per node.
    return poses[size_t(index)];
}
