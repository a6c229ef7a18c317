// Binary glTF writer. Small and explicit rather than going through a generic
// library, so the byte layout (and so the files in the repository) only
// changes when the content does.
#include "model.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace ag {
namespace {

// Serialises a Model into one self-contained binary glTF file. writeGlb walks the mesh, materials,
// textures and animations, and a Writer gathers their raw bytes into a single buffer while handing
// back the indices that the JSON uses to refer to them. Only when all data has been added are the
// buffer length and the view and accessor lists put into the JSON. The header, the JSON chunk and
// the optional binary chunk are then assembled in memory and written in one go.
constexpr int kFloat = 5126;
constexpr int kUShort = 5123;
constexpr int kUInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

// bin, bufferViews and accessors only ever grow, and the returned integers are positions in those
// lists. Removing or reordering an entry would break references already stored in the JSON. The
// order of calls also decides the byte layout of the file.
class Writer {
public:
    QByteArray bin;
    QJsonArray bufferViews, accessors;

    int view(const void *data, size_t bytes, int target)
    {
        // Pads before the offset is recorded, so every view starts on a 4-byte boundary as float
        // and 32-bit index data require. With 10 bytes in the buffer, two zeros are added and the
        // view starts at 12; byteLength does not count this padding.
        while (bin.size() % 4)
            bin.append('\0');
        QJsonObject v;
        v[QStringLiteral("buffer")] = 0;
        v[QStringLiteral("byteOffset")] = qint64(bin.size());
        v[QStringLiteral("byteLength")] = qint64(bytes);
        // A target of 0 means the data is neither vertices nor indices, as with images and
        // animation keys, and the property is left out.
        if (target)
            v[QStringLiteral("target")] = target;
        bin.append(static_cast<const char *>(data), qsizetype(bytes));
        bufferViews.append(v);
        return int(bufferViews.size()) - 1;
    }

    int floats(const std::vector<float> &data, int comps, int target, bool minmax)
    {
        // Indexed by component count, so comps must be 1 to 4; the empty entry only fills slot 0.
        static const char *types[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
        const int bv = view(data.data(), data.size() * sizeof(float), target);
        QJsonObject a;
        a[QStringLiteral("bufferView")] = bv;
        a[QStringLiteral("componentType")] = kFloat;
        a[QStringLiteral("count")] = qint64(data.size() / size_t(comps));
        a[QStringLiteral("type")] = QString::fromLatin1(types[comps]);
        if (minmax) {
            // glTF requires bounds for positions and animation times, which are the calls that
            // pass minmax. Each component is scanned separately: points (1, 5, 0) and (3, 2, 0)
            // give min (1, 2, 0) and max (3, 5, 0).
            QJsonArray mn, mx;
            for (int c = 0; c < comps; ++c) {
                float lo = 1e30f, hi = -1e30f;
                for (size_t i = size_t(c); i < data.size(); i += size_t(comps)) {
                    lo = std::min(lo, data[i]);
                    hi = std::max(hi, data[i]);
                }
                // Widening a float to double is exact, so the bounds in the JSON describe the same
                // values that are stored in the buffer.
                mn.append(double(lo));
                mx.append(double(hi));
            }
            a[QStringLiteral("min")] = mn;
            a[QStringLiteral("max")] = mx;
        }
        accessors.append(a);
        return int(accessors.size()) - 1;
    }

    int indices(const std::vector<uint32_t> &idx, size_t vertexCount)
    {
        QJsonObject a;
        // With 65535 vertices the highest index is 65534, which fits 16 bits and avoids 65535, the
        // value glTF reserves. One more vertex switches to 32-bit indices.
        if (vertexCount <= 65535) {
            // Narrowing keeps the values intact only if each index is below vertexCount, which the
            // caller must ensure.
            std::vector<uint16_t> s(idx.begin(), idx.end());
            a[QStringLiteral("bufferView")] = view(s.data(), s.size() * 2, kElementArrayBuffer);
            a[QStringLiteral("componentType")] = kUShort;
        } else {
            a[QStringLiteral("bufferView")] = view(idx.data(), idx.size() * 4, kElementArrayBuffer);
            a[QStringLiteral("componentType")] = kUInt;
        }
        a[QStringLiteral("count")] = qint64(idx.size());
        a[QStringLiteral("type")] = QStringLiteral("SCALAR");
        accessors.append(a);
        return int(accessors.size()) - 1;
    }
};

QJsonArray arr(std::initializer_list<float> v)
{
    QJsonArray a;
    for (float f : v)
        a.append(double(f));
    return a;
}

} // namespace

bool writeGlb(const Model &model, const QString &path, QString *error)
{
    Writer w;
    QJsonObject root;
    root[QStringLiteral("asset")] =
        QJsonObject{{QStringLiteral("version"), QStringLiteral("2.0")},
                    {QStringLiteral("generator"), QStringLiteral("nimbrel_assetgen")}};
    root[QStringLiteral("scene")] = 0;
    // The scene refers to node 0, so the root node must be the first one appended in both branches
    // below.
    root[QStringLiteral("scenes")] = QJsonArray{QJsonObject{{QStringLiteral("nodes"), QJsonArray{0}}}};

    QJsonObject rootNode{{QStringLiteral("name"), QString::fromStdString(model.rootName)}};
    QJsonArray nodes;
    if (model.hasMesh) {
        // The mesh node is fixed at position 1, and the animation channels below rely on the same
        // number.
        rootNode[QStringLiteral("children")] = QJsonArray{1};
        nodes.append(rootNode);
        QJsonObject meshNode{{QStringLiteral("name"), QStringLiteral("Mesh")}, {QStringLiteral("mesh"), 0}};
        const Pose &r = model.meshRest;
        // Identity parts of the rest pose are omitted because they equal the glTF defaults.
        // readGlb leaves its own default in place when a property is absent.
        if (r.t.x != 0 || r.t.y != 0 || r.t.z != 0)
            meshNode[QStringLiteral("translation")] = arr({r.t.x, r.t.y, r.t.z});
        if (r.r.x != 0 || r.r.y != 0 || r.r.z != 0 || r.r.w != 1)
            meshNode[QStringLiteral("rotation")] = arr({r.r.x, r.r.y, r.r.z, r.r.w});
        if (r.s.x != 1 || r.s.y != 1 || r.s.z != 1)
            meshNode[QStringLiteral("scale")] = arr({r.s.x, r.s.y, r.s.z});
        nodes.append(meshNode);

        const Mesh &mesh = model.mesh;
        QJsonArray prims;
        for (const Primitive &p : mesh.primitives) {
            // Vertices are split into separate tightly packed streams, so each attribute gets its
            // own buffer view instead of an interleaved one.
            std::vector<float> pos, nrm, uv;
            for (const Vertex &v : p.vertices) {
                pos.insert(pos.end(), {v.p.x, v.p.y, v.p.z});
                nrm.insert(nrm.end(), {v.n.x, v.n.y, v.n.z});
                uv.insert(uv.end(), {v.uv.x, v.uv.y});
            }
            QJsonObject attrs;
            attrs[QStringLiteral("POSITION")] = w.floats(pos, 3, kArrayBuffer, true);
            attrs[QStringLiteral("NORMAL")] = w.floats(nrm, 3, kArrayBuffer, false);
            // The uv array is filled for every primitive but stored only when hasUv is set; the
            // missing attribute is what tells readGlb that there are no coordinates.
            if (p.hasUv)
                attrs[QStringLiteral("TEXCOORD_0")] = w.floats(uv, 2, kArrayBuffer, false);
            QJsonObject prim;
            prim[QStringLiteral("attributes")] = attrs;
            // The vertex count, not the index count, selects the index width.
            prim[QStringLiteral("indices")] = w.indices(p.indices, p.vertices.size());
            prim[QStringLiteral("material")] = p.material;
            prim[QStringLiteral("mode")] = 4;
            prims.append(prim);
        }
        root[QStringLiteral("meshes")] = QJsonArray{QJsonObject{
            {QStringLiteral("name"), QString::fromStdString(model.rootName)}, {QStringLiteral("primitives"), prims}}};

        QJsonArray mats;
        for (const Material &m : mesh.materials) {
            QJsonObject pbr;
            pbr[QStringLiteral("baseColorFactor")] = arr({m.baseColor.x, m.baseColor.y, m.baseColor.z, m.baseColor.w});
            pbr[QStringLiteral("metallicFactor")] = double(m.metallic);
            pbr[QStringLiteral("roughnessFactor")] = double(m.roughness);
            // A negative index means no texture. The number can be used unchanged because the
            // textures below are written one per image in the same order.
            if (m.texture >= 0)
                pbr[QStringLiteral("baseColorTexture")] = QJsonObject{{QStringLiteral("index"), m.texture}};
            QJsonObject mo;
            mo[QStringLiteral("name")] = QString::fromStdString(m.name);
            mo[QStringLiteral("pbrMetallicRoughness")] = pbr;
            // Black emission is the glTF default and is left out. The format limits each component
            // to 1, so a stronger value such as 2.5 is stored as 1 and reads back as 1.
            if (m.emissive.x > 0 || m.emissive.y > 0 || m.emissive.z > 0)
                mo[QStringLiteral("emissiveFactor")] =
                    arr({std::min(m.emissive.x, 1.0f), std::min(m.emissive.y, 1.0f), std::min(m.emissive.z, 1.0f)});
            if (m.blend)
                mo[QStringLiteral("alphaMode")] = QStringLiteral("BLEND");
            if (m.doubleSided)
                mo[QStringLiteral("doubleSided")] = true;
            mats.append(mo);
        }
        root[QStringLiteral("materials")] = mats;

        if (!mesh.textures.empty()) {
            QJsonArray images, textures;
            // Images are embedded as PNG data in the shared buffer, so the file needs no
            // companions. Each gets a texture entry with the same index, and all of them share
            // sampler 0.
            for (size_t i = 0; i < mesh.textures.size(); ++i) {
                QByteArray png;
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                mesh.textures[i].save(&buf, "PNG");
                images.append(QJsonObject{{QStringLiteral("bufferView"), w.view(png.constData(), size_t(png.size()), 0)},
                                          {QStringLiteral("mimeType"), QStringLiteral("image/png")}});
                textures.append(QJsonObject{{QStringLiteral("sampler"), 0}, {QStringLiteral("source"), int(i)}});
            }
            root[QStringLiteral("images")] = images;
            root[QStringLiteral("textures")] = textures;
            root[QStringLiteral("samplers")] = QJsonArray{
                QJsonObject{{QStringLiteral("magFilter"), 9729}, {QStringLiteral("minFilter"), 9987},
                            {QStringLiteral("wrapS"), 33071}, {QStringLiteral("wrapT"), 33071}}};
        }

        if (!model.animations.empty()) {
            QJsonArray anims;
            for (const Animation &a : model.animations) {
                QJsonArray samplers, channels;
                for (const Channel &c : a.channels) {
                    // Must agree with the component count that readGlb expects for each path:
                    // quaternions use all four values, while translation and scale drop w.
                    const int comps = c.path == Path::Rotation ? 4 : 3;
                    std::vector<float> out;
                    for (const Vec4 &v : c.values) {
                        out.insert(out.end(), {v.x, v.y, v.z});
                        if (comps == 4)
                            out.push_back(v.w);
                    }
                    // Keys go in as one scalar per time. readGlb requires the same number of
                    // output values, so times and values in a channel must have equal length.
                    const int in = w.floats(c.times, 1, 0, true);
                    const int ou = w.floats(out, comps, 0, false);
                    samplers.append(QJsonObject{{QStringLiteral("input"), in},
                                                {QStringLiteral("output"), ou},
                                                {QStringLiteral("interpolation"), QStringLiteral("LINEAR")}});
                    const char *pathName =
                        c.path == Path::Translation ? "translation" : (c.path == Path::Rotation ? "rotation" : "scale");
                    // The sampler was appended just above, so the last position is the one
                    // belonging to this channel. Both indices count within the current animation,
                    // not across the file.
                    channels.append(QJsonObject{
                        {QStringLiteral("sampler"), int(samplers.size()) - 1},
                        {QStringLiteral("target"), QJsonObject{{QStringLiteral("node"), 1},
                                                               {QStringLiteral("path"), QString::fromLatin1(pathName)}}}});
                }
                anims.append(QJsonObject{{QStringLiteral("name"), QString::fromStdString(a.name)},
                                         {QStringLiteral("samplers"), samplers},
                                         {QStringLiteral("channels"), channels}});
            }
            root[QStringLiteral("animations")] = anims;
        }
    } else {
        // Without a mesh only the root node is written; materials, textures and animations in the
        // model are ignored. readGlb accepts such a file as an empty model.
        nodes.append(rootNode);
    }
    root[QStringLiteral("nodes")] = nodes;

    // GLB chunks must have lengths that are multiples of 4. Padding before byteLength is recorded
    // keeps the declared buffer size equal to the chunk length.
    while (w.bin.size() % 4)
        w.bin.append('\0');
    // A model without binary data gets no buffer entries at all, matching the omitted binary chunk
    // further down.
    if (!w.bin.isEmpty()) {
        root[QStringLiteral("buffers")] = QJsonArray{QJsonObject{{QStringLiteral("byteLength"), qint64(w.bin.size())}}};
        root[QStringLiteral("bufferViews")] = w.bufferViews;
        root[QStringLiteral("accessors")] = w.accessors;
    }

    // QJsonObject keeps its keys sorted, so the text does not depend on the order in which
    // properties were set above.
    QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // The JSON chunk is padded with spaces because they are legal whitespace after the document,
    // whereas zero bytes would not be. 401 bytes of text become 404.
    while (json.size() % 4)
        json.append(' ');

    QByteArray out;
    auto u32 = [&](uint32_t v) {
        char b[4];
        std::memcpy(b, &v, 4);  // GLB is little-endian, as is every target we build for
        out.append(b, 4);
    };
    // Counts the 12-byte file header, an 8-byte header per chunk and the padded contents. With 400
    // bytes of JSON and 1000 of binary data that is 12 + 8 + 400 + 8 + 1000 = 1428. Both padding
    // loops must run before this point.
    const uint32_t total = 12 + 8 + uint32_t(json.size()) + (w.bin.isEmpty() ? 0 : 8 + uint32_t(w.bin.size()));
    u32(0x46546C67);  // "glTF"
    u32(2);
    u32(total);
    u32(uint32_t(json.size()));
    u32(0x4E4F534A);  // "JSON"
    out.append(json);
    if (!w.bin.isEmpty()) {
        u32(uint32_t(w.bin.size()));
        u32(0x004E4942);  // "BIN\0"
        out.append(w.bin);
    }
    QFile f(path);
    // A short write counts as failure, just like a file that cannot be opened. Truncate discards
    // the previous content on opening, so a failed write does not leave the old file in place.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size()) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace ag
