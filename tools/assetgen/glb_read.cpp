// Reads a .glb back with tinygltf. Kept independent of the writer on purpose:
// the contact sheet and the checks render what this returns, so a mistake in
// the writer shows up instead of being mirrored.
#include "model.h"

#include <tiny_gltf.h>

#include <QImage>

#include <cstring>

namespace ag {
namespace {

// Loads a binary glTF file into a Model and rejects content that the Model cannot represent.
// readGlb lets tinygltf parse the file, with decodeImage turning embedded images into RGBA pixels
// through Qt, then copies the mesh node's rest pose, textures, materials, primitives and
// animations in that order. readFloats and readIndices translate accessors into flat arrays, and
// readGlb checks that their counts agree before building vertices and keyframes. The first problem
// found ends the load with a message.
bool decodeImage(tinygltf::Image *image, const int, std::string *err, std::string *, int, int,
                 const unsigned char *bytes, int size, void *)
{
    QImage img = QImage::fromData(bytes, size);
    if (img.isNull()) {
        if (err)
            *err += "undecodable image";
        return false;
    }
    // One fixed format with bytes in R, G, B, A order lets readGlb copy the rows later without
    // looking at the source format.
    img = img.convertToFormat(QImage::Format_RGBA8888);
    image->width = img.width();
    image->height = img.height();
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image.resize(size_t(img.width()) * size_t(img.height()) * 4);
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(image->image.data() + size_t(y) * size_t(img.width()) * 4, img.constScanLine(y),
                    size_t(img.width()) * 4);
    return true;
}

// Returns the accessor's elements as floats (normalised integers are scaled).
bool readFloats(const tinygltf::Model &m, int accessorIndex, int comps, std::vector<float> &out)
{
    // A negative index is how readGlb's attr lookup reports a missing attribute, so a primitive
    // without POSITION or NORMAL fails here.
    if (accessorIndex < 0 || size_t(accessorIndex) >= m.accessors.size())
        return false;
    const tinygltf::Accessor &a = m.accessors[size_t(accessorIndex)];
    // Only float components with the exact element width pass; integer accessors are refused,
    // normalised or not.
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || tinygltf::GetNumComponentsInType(uint32_t(a.type)) != comps)
        return false;
    const tinygltf::BufferView &bv = m.bufferViews[size_t(a.bufferView)];
    const tinygltf::Buffer &b = m.buffers[size_t(bv.buffer)];
    // A stride of zero in the buffer view means tightly packed elements, so the element size takes
    // its place.
    const size_t stride = bv.byteStride ? bv.byteStride : size_t(comps) * 4;
    const size_t base = bv.byteOffset + a.byteOffset;
    // The last element needs only its own bytes, not a full stride. Three vec3 values at stride 16
    // take 2 * 16 + 12 = 44 bytes, so interleaved data that ends right after its last element is
    // still accepted.
    if (base + (a.count ? (a.count - 1) * stride + size_t(comps) * 4 : 0) > b.data.size())
        return false;
    out.resize(a.count * size_t(comps));
    // Copying one element at a time squeezes out interleaving gaps, leaving comps consecutive
    // floats for each element.
    for (size_t i = 0; i < a.count; ++i)
        std::memcpy(&out[i * size_t(comps)], b.data.data() + base + i * stride, size_t(comps) * 4);
    return true;
}

bool readIndices(const tinygltf::Model &m, int accessorIndex, std::vector<uint32_t> &out)
{
    const tinygltf::Accessor &a = m.accessors[size_t(accessorIndex)];
    const tinygltf::BufferView &bv = m.bufferViews[size_t(a.bufferView)];
    const tinygltf::Buffer &b = m.buffers[size_t(bv.buffer)];
    // Size in bytes of one index; 0 marks a component type that cannot hold indices and makes the
    // read fail.
    const size_t cs = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT     ? 4
                      : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                      : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE  ? 1
                                                                                   : 0;
    if (!cs)
        return false;
    const size_t stride = bv.byteStride ? bv.byteStride : cs;
    const unsigned char *p = b.data.data() + bv.byteOffset + a.byteOffset;
    if (bv.byteOffset + a.byteOffset + (a.count ? (a.count - 1) * stride + cs : 0) > b.data.size())
        return false;
    out.resize(a.count);
    for (size_t i = 0; i < a.count; ++i) {
        // Indices of every accepted width are widened to 32 bits, so later code handles a single
        // type. The multi-byte cases use memcpy because the data pointer has no guaranteed
        // alignment.
        const unsigned char *e = p + i * stride;
        uint32_t v = 0;
        if (cs == 4)
            std::memcpy(&v, e, 4);
        else if (cs == 2) {
            uint16_t s;
            std::memcpy(&s, e, 2);
            v = s;
        } else
            v = *e;
        out[i] = v;
    }
    return true;
}

// Converts an optional glTF number array. Fewer than three entries keep the whole default, three
// replace x, y and z but keep the default w, and four or more replace everything.
Vec4 vec4Of(const std::vector<double> &v, Vec4 def)
{
    if (v.size() >= 3)
        def = {float(v[0]), float(v[1]), float(v[2]), v.size() >= 4 ? float(v[3]) : def.w};
    return def;
}

} // namespace

bool readGlb(const QString &path, Model &out, QString *error)
{
    // Returns false so that each check can report and leave in one statement; error may be null
    // when the caller wants no message.
    auto fail = [&](const QString &msg) {
        if (error)
            *error = path + QStringLiteral(": ") + msg;
        return false;
    };
    tinygltf::TinyGLTF loader;
    // Has to be installed before loading, because images are decoded while the file is being
    // parsed.
    loader.SetImageLoader(&decodeImage, nullptr);
    tinygltf::Model m;
    std::string err, warn;
    if (!loader.LoadBinaryFromFile(&m, &err, &warn, path.toStdString()))
        return fail(QString::fromStdString(err));
    // tinygltf reports -1 when the file names no default scene, so max picks scene 0 in that case.
    if (m.scenes.empty() || m.scenes[size_t(std::max(0, m.defaultScene))].nodes.size() != 1)
        return fail(QStringLiteral("expected one scene with one root node"));
    const int rootIdx = m.scenes[size_t(std::max(0, m.defaultScene))].nodes[0];
    const tinygltf::Node &root = m.nodes[size_t(rootIdx)];
    // Earlier failures leave the caller's model untouched. From here on it is overwritten, and a
    // later failure leaves it partly filled, so its content counts only when the function returns
    // true.
    out = Model{};
    out.rootName = root.name;
    int meshNodeIdx = -1;
    // The mesh node is found by name among the root's direct children; if several share the name,
    // the last one is used.
    for (int c : root.children)
        if (m.nodes[size_t(c)].name == "Mesh")
            meshNodeIdx = c;
    if (meshNodeIdx < 0) {
        // A lone root with neither mesh nor children is a valid empty model and is returned with
        // hasMesh left unset. Anything else without the named node is an error.
        if (root.mesh >= 0 || !root.children.empty())
            return fail(QStringLiteral("mesh data without a \"Mesh\" node"));
        return true;
    }
    const tinygltf::Node &mn = m.nodes[size_t(meshNodeIdx)];
    if (mn.mesh < 0)
        return fail(QStringLiteral("\"Mesh\" node has no mesh"));
    out.hasMesh = true;
    // Transform parts that are absent from the file arrive as empty arrays, and the Model's
    // default rest pose stays in place for them.
    if (mn.translation.size() == 3)
        out.meshRest.t = {float(mn.translation[0]), float(mn.translation[1]), float(mn.translation[2])};
    if (mn.rotation.size() == 4)
        out.meshRest.r = {float(mn.rotation[0]), float(mn.rotation[1]), float(mn.rotation[2]), float(mn.rotation[3])};
    if (mn.scale.size() == 3)
        out.meshRest.s = {float(mn.scale[0]), float(mn.scale[1]), float(mn.scale[2])};

    // Every image is kept, in file order, so an image index from the file is also an index into
    // mesh.textures. The copy relies on decodeImage having produced four bytes per pixel.
    for (const tinygltf::Image &img : m.images) {
        QImage q(img.width, img.height, QImage::Format_RGBA8888);
        for (int y = 0; y < img.height; ++y)
            std::memcpy(q.scanLine(y), img.image.data() + size_t(y) * size_t(img.width) * 4, size_t(img.width) * 4);
        out.mesh.textures.push_back(q);
    }
    for (const tinygltf::Material &gm : m.materials) {
        Material mat;
        mat.name = gm.name;
        mat.baseColor = vec4Of(gm.pbrMetallicRoughness.baseColorFactor, {1, 1, 1, 1});
        mat.metallic = float(gm.pbrMetallicRoughness.metallicFactor);
        mat.roughness = float(gm.pbrMetallicRoughness.roughnessFactor);
        // The emissive factor has three numbers; the fourth component is only filler that xyz()
        // drops.
        const Vec4 e = vec4Of(gm.emissiveFactor, {0, 0, 0, 0});
        mat.emissive = e.xyz();
        mat.blend = gm.alphaMode == "BLEND";
        mat.doubleSided = gm.doubleSided;
        // glTF materials refer to a texture, which in turn refers to an image. The Model stores
        // the image index directly, so that step is resolved here.
        const int ti = gm.pbrMetallicRoughness.baseColorTexture.index;
        if (ti >= 0 && size_t(ti) < m.textures.size())
            mat.texture = m.textures[size_t(ti)].source;
        out.mesh.materials.push_back(mat);
    }
    // Guarantees that material 0 exists, since primitives without a material are mapped to it
    // below.
    if (out.mesh.materials.empty())
        out.mesh.materials.push_back(Material{});
    for (const tinygltf::Primitive &gp : m.meshes[size_t(mn.mesh)].primitives) {
        if (gp.mode != TINYGLTF_MODE_TRIANGLES)
            return fail(QStringLiteral("non-triangle primitive"));
        Primitive p;
        p.material = std::max(0, gp.material);
        std::vector<float> pos, nrm, uv;
        auto attr = [&](const char *name) {
            auto it = gp.attributes.find(name);
            return it == gp.attributes.end() ? -1 : it->second;
        };
        // Both arrays hold three floats per vertex, so equal sizes mean one normal for each
        // position.
        if (!readFloats(m, attr("POSITION"), 3, pos) || !readFloats(m, attr("NORMAL"), 3, nrm) ||
            nrm.size() != pos.size())
            return fail(QStringLiteral("bad POSITION/NORMAL"));
        // Texture coordinates are optional, but when present they must match the vertex count: 24
        // floats are 12 pairs and need 36 position floats.
        if (attr("TEXCOORD_0") >= 0) {
            if (!readFloats(m, attr("TEXCOORD_0"), 2, uv) || uv.size() / 2 != pos.size() / 3)
                return fail(QStringLiteral("bad TEXCOORD_0"));
            p.hasUv = true;
        }
        for (size_t i = 0; i < pos.size() / 3; ++i)
            p.vertices.push_back({{pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]},
                                  {nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]},
                                  p.hasUv ? Vec2{uv[i * 2], uv[i * 2 + 1]} : Vec2{}});
        if (gp.indices < 0 || !readIndices(m, gp.indices, p.indices))
            return fail(QStringLiteral("bad indices"));
        // Checking every index now lets users of the Model index vertices directly.
        for (uint32_t i : p.indices)
            if (i >= p.vertices.size())
                return fail(QStringLiteral("index out of range"));
        out.mesh.primitives.push_back(std::move(p));
    }
    for (const tinygltf::Animation &ga : m.animations) {
        Animation a;
        a.name = ga.name;
        for (const tinygltf::AnimationChannel &gc : ga.channels) {
            // The Model has a single animated node and its channels carry no node reference, so a
            // channel aimed elsewhere could not be represented.
            if (gc.target_node != meshNodeIdx)
                return fail(QStringLiteral("animation \"%1\" targets another node").arg(QString::fromStdString(ga.name)));
            const tinygltf::AnimationSampler &s = ga.samplers[size_t(gc.sampler)];
            if (s.interpolation != "LINEAR")
                return fail(QStringLiteral("non-linear interpolation"));
            Channel c;
            int comps = 3;
            if (gc.target_path == "translation")
                c.path = Path::Translation;
            else if (gc.target_path == "scale")
                c.path = Path::Scale;
            else if (gc.target_path == "rotation") {
                c.path = Path::Rotation;
                comps = 4;
            } else
                return fail(QStringLiteral("unsupported animation path"));
            std::vector<float> vals;
            // Linear interpolation has one value per key, so four rotation keys need exactly 16
            // output floats.
            if (!readFloats(m, s.input, 1, c.times) || !readFloats(m, s.output, comps, vals) ||
                vals.size() != c.times.size() * size_t(comps))
                return fail(QStringLiteral("bad animation sampler"));
            // Translation and scale leave w at 0; only rotation fills all four components.
            for (size_t i = 0; i < c.times.size(); ++i)
                c.values.push_back({vals[i * size_t(comps)], vals[i * size_t(comps) + 1], vals[i * size_t(comps) + 2],
                                    comps == 4 ? vals[i * 4 + 3] : 0.0f});
            a.channels.push_back(std::move(c));
        }
        out.animations.push_back(std::move(a));
    }
    return true;
}

} // namespace ag
