/*
 * Exercises GltfModel against one small fixture, loaded as a .gltf with data URIs, as a .gltf with
 * files beside it and as a .glb. Helpers read the fixture as JSON, change one member or repack its
 * data, and write the result to a temporary folder. The tests then load it and compare nodes,
 * geometry, clips and poses with fixed numbers, or look for the expected reason in the error. Qt
 * Test runs a _data function before init() and the rows it feeds, so a helper that fails while
 * rows are built returns something empty for the test to catch.
 */
#include "play/gltf_model.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

// The fixture: Root (at x = 1, scale 2) > Mesh (a 2x2 quad at y = 0.5, one
// textured material) > Marker (given as a matrix: 90 degrees about y, z = 3),
// with the clips RESET (one key), fall (linear translation and rotation over
// 2 s) and jump (STEP scale, CUBICSPLINE translation over 1 s).
class TestGltfModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void loads_content_data();
    void loads_content();
    void samples_clip_data();
    void samples_clip();
    void poses_by_name();
    void resolves_extension_data();
    void resolves_extension();
    void rejects_bad_input_data();
    void rejects_bad_input();
    void uris_stay_in_folder_data();
    void uris_stay_in_folder();
    void bytes_read_no_files();

private:
    // One folder serves the whole run and goes away with the object. Files written by one test are
    // still there in the next, so missing.glb and gone.bin must stay unused names for the rows
    // that expect them to be absent.
    QTemporaryDir _dir;
};

namespace {

const QString fixture_path = QStringLiteral(NIMBREL_TEST_DATA "/gltf/quad.gltf");

// Gives an empty object both when the file cannot be opened and when it does not parse, because a
// null document yields an empty object. init() turns either case into a failure.
QJsonObject fixture_json()
{
    QFile f(fixture_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QByteArray json_bytes(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Drops the text up to the first comma and decodes the rest: "data:x;base64,QUJD" gives the bytes
// ABC. Without a comma indexOf() gives -1, so the + 1 makes mid() start at 0 and the whole text is
// decoded.
QByteArray data_uri_payload(const QJsonValue &uri)
{
    const QString text = uri.toString();
    return QByteArray::fromBase64(text.mid(text.indexOf(u',') + 1).toLatin1());
}

// True only when the file opened and took all the bytes; an empty array just makes an empty file.
// An existing file is cut to nothing first. The QFile closes on return, so a load that follows
// reads the complete content.
bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// JSON values are copied out, not referenced, so the changed item must go back into the array and
// the array back into the object, or the edit is lost. o comes by value, so the caller's object
// stays as it was and can serve the next row. index must name an existing element, as replace()
// requires.
QJsonObject set_member(QJsonObject o, const QString &list, int index, const QString &key,
                       const QJsonValue &value)
{
    QJsonArray items = o.value(list).toArray();
    QJsonObject item = items.at(index).toObject();
    item.insert(key, value);
    items.replace(index, item);
    o.insert(list, items);
    return o;
}

// Fills up to the next multiple of four: 13 bytes get 3 more, 16 get none. GLB chunks must end on
// a four-byte boundary, padded with spaces after JSON and with zeros after binary data.
void pad4(QByteArray &bytes, char fill)
{
    while (bytes.size() % 4)
        bytes.append(fill);
}

// GLB numbers are little-endian whatever the host, so the value is converted before its four bytes
// are copied out.
void append_u32(QByteArray &out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&le), 4);
}

// The fixture as a .glb: buffer in the BIN chunk, picture in a bufferView.
QByteArray fixture_glb()
{
    QJsonObject o = fixture_json();
    QByteArray bin =
        data_uri_payload(o.value(u"buffers"_s).toArray().at(0).toObject().value(u"uri"_s));
    const QByteArray png =
        data_uri_payload(o.value(u"images"_s).toArray().at(0).toObject().value(u"uri"_s));
    // Taken before the append, so it is the offset of the picture's first byte.
    const int png_offset = int(bin.size());
    bin.append(png);
    QJsonArray views = o.value(u"bufferViews"_s).toArray();
    views.append(QJsonObject{
        {u"buffer"_s, 0}, {u"byteOffset"_s, png_offset}, {u"byteLength"_s, png.size()}});
    o.insert(u"bufferViews"_s, views);
    // views already holds the new entry, so size() - 1 is its index. The new image entry has no
    // uri, so its type has to be given in mimeType.
    o.insert(u"images"_s,
             QJsonArray{QJsonObject{{u"bufferView"_s, views.size() - 1},
                                    {u"mimeType"_s, u"image/png"_s}}});
    pad4(bin, '\0');
    // The padding comes first, so that byteLength counts it and equals the BIN chunk's length.
    // Having no uri is what ties a .glb's first buffer to the BIN chunk.
    o.insert(u"buffers"_s, QJsonArray{QJsonObject{{u"byteLength"_s, bin.size()}}});

    QByteArray json = json_bytes(o);
    pad4(json, ' ');
    QByteArray glb("glTF");
    append_u32(glb, 2);
    // The total is 12 header bytes (magic, version and this length), then for each chunk 8 bytes
    // of length and type plus its data. With 100 bytes of JSON and 40 of binary that is 12 + 8 +
    // 100 + 8 + 40 = 168. Both arrays must be padded by now, or the lengths would be wrong.
    append_u32(glb, quint32(12 + 8 + json.size() + 8 + bin.size()));
    append_u32(glb, quint32(json.size()));
    glb.append("JSON");
    glb.append(json);
    append_u32(glb, quint32(bin.size()));
    // A chunk type is four bytes, here "BIN" and a zero. The explicit length of 4 takes the
    // literal's terminating zero along.
    glb.append("BIN", 4);
    glb.append(bin);
    return glb;
}

// The fixture as a .gltf whose buffer and picture are files beside it.
QString write_external(const QString &dir)
{
    QJsonObject o = fixture_json();
    const QByteArray bin =
        data_uri_payload(o.value(u"buffers"_s).toArray().at(0).toObject().value(u"uri"_s));
    const QByteArray png =
        data_uri_payload(o.value(u"images"_s).toArray().at(0).toObject().value(u"uri"_s));
    // The name holds a plain space here, while uris_stay_in_folder_data() writes it as
    // quad%20data.bin. Both forms have to reach the same file.
    o = set_member(o, u"buffers"_s, 0, u"uri"_s, u"quad data.bin"_s);
    o = set_member(o, u"images"_s, 0, u"uri"_s, u"quad.png"_s);
    const QString path = dir + u"/external.gltf"_s;
    // An empty path reports that one of the three writes failed; the tests check for it before
    // loading.
    if (!write_file(dir + u"/quad data.bin"_s, bin) || !write_file(dir + u"/quad.png"_s, png)
        || !write_file(path, json_bytes(o)))
        return {};
    return path;
}

bool fuzzy_equal(const QVector3D &a, const QVector3D &b)
{
    return (a - b).length() < 1e-4f;
}

// q and -q are the same rotation. Components rather than the dot product,
// which is too flat near 1 to tell slerp from a normalised lerp.
bool same_rotation(const QQuaternion &a, const QQuaternion &b)
{
    // A quarter of the way from 0 to 90 degrees, slerp gives 22.5 degrees and a normalised lerp
    // about 21.6. The two quaternions are then about 0.008 apart, far over the limit of 0.0001,
    // while their dot product is only about 0.00003 below 1.
    const QVector4D x = a.normalized().toVector4D();
    const QVector4D y = b.normalized().toVector4D();
    return std::min((x - y).length(), (x + y).length()) < 1e-4f;
}

QByteArray describe(const QVector3D &v)
{
    return QByteArray::number(v.x()) + ' ' + QByteArray::number(v.y()) + ' '
        + QByteArray::number(v.z());
}

} // namespace

void TestGltfModel::init()
{
    QVERIFY(_dir.isValid());
    QVERIFY(!fixture_json().isEmpty());
}

void TestGltfModel::loads_content_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("gltf, data URIs") << fixture_path;
    QTest::newRow("gltf, files beside it") << write_external(_dir.path());
    const QString glb = _dir.filePath(u"quad.glb"_s);
    // A failed write puts an empty path in the row, so loads_content() fails visibly instead of
    // the row going missing.
    QTest::newRow("glb, BIN chunk") << (write_file(glb, fixture_glb()) ? glb : QString());
}

// The same expectations hold for all three containers, so each must give an equal model. The
// references taken here point into result, which has to outlive them. A failed check returns from
// the test at once, so later lookups can rely on the checks above them.
void TestGltfModel::loads_content()
{
    QFETCH(QString, path);
    QVERIFY(!path.isEmpty());
    const GltfModel::LoadResult result = GltfModel::load(path);
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    const GltfModel &model = result.model;

    // Node tree
    QCOMPARE(model.nodes().size(), 3);
    const int root = model.find_node(u"Root"_s);
    const int mesh = model.find_node(u"Mesh"_s);
    const int marker = model.find_node(u"Marker"_s);
    // -1 stands for "none": here for a name that is not found, below for a node without a mesh.
    QCOMPARE(model.find_node(u"Nothing"_s), -1);
    QCOMPARE(model.roots(), QList<int>{root});
    QCOMPARE(model.nodes()[mesh].parent, root);
    QCOMPARE(model.nodes()[root].children, QList<int>{mesh});
    QCOMPARE(model.nodes()[marker].parent, mesh);
    QCOMPARE(model.nodes()[mesh].mesh, 0);
    QCOMPARE(model.nodes()[root].mesh, -1);

    // World transforms, including the matrix-given node
    QVERIFY(fuzzy_equal(model.world_transform(mesh).map(QVector3D()), QVector3D(1, 1, 0)));
    // Root scales by 2 and then moves by x = 1, so Mesh at y = 0.5 lands on (1, 1, 0) and Marker
    // at z = 3 on (1, 1, 6). For the next check the quarter turn about y takes (1, 0, 0) to (0, 0,
    // -1), so z becomes (3 - 1) * 2 = 4.
    QVERIFY(fuzzy_equal(model.world_transform(marker).map(QVector3D()), QVector3D(1, 1, 6)));
    QVERIFY(fuzzy_equal(model.world_transform(marker).map(QVector3D(1, 0, 0)), QVector3D(1, 1, 4)));
    // The fixture gives this node as one matrix, so the loader has to split it into the separate
    // parts that a NodePose holds.
    const NodePose marker_pose = model.nodes()[marker].local;
    QVERIFY(fuzzy_equal(marker_pose.translation, QVector3D(0, 0, 3)));
    QVERIFY(fuzzy_equal(marker_pose.scale, QVector3D(1, 1, 1)));
    QVERIFY(same_rotation(marker_pose.rotation, QQuaternion::fromAxisAndAngle(0, 1, 0, 90)));

    // Geometry
    QCOMPARE(model.meshes().size(), 1);
    const GltfModel::Mesh &quad = model.meshes().first();
    QCOMPARE(quad.name, u"Quad"_s);
    QCOMPARE(quad.primitives.size(), 1);
    const GltfModel::Primitive &p = quad.primitives.first();
    QCOMPARE(p.mode, 4);
    QCOMPARE(p.positions, (QList<QVector3D>{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}));
    QCOMPARE(p.normals, QList<QVector3D>(4, QVector3D(0, 1, 0)));
    QCOMPARE(p.texcoords, (QList<QVector2D>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // Two triangles cover the quad and share corners 0 and 2, so four vertices serve six indices.
    QCOMPARE(p.indices, (QList<quint32>{0, 1, 2, 0, 2, 3}));
    QCOMPARE(p.bounds_min, QVector3D(-1, 0, -1));
    QCOMPARE(p.bounds_max, QVector3D(1, 0, 1));
    QCOMPARE(quad.bounds_min, p.bounds_min);
    QCOMPARE(quad.bounds_max, p.bounds_max);

    // Material and its decoded texture
    QCOMPARE(p.material, 0);
    QCOMPARE(model.materials().size(), 1);
    const GltfModel::Material &m = model.materials().first();
    QCOMPARE(m.name, u"Tile"_s);
    QCOMPARE(m.base_color_factor, QVector4D(0.8f, 0.6f, 0.4f, 1.0f));
    QCOMPARE(m.alpha_mode, GltfModel::AlphaMode::Mask);
    QCOMPARE(m.alpha_cutoff, 0.25f);
    QVERIFY(m.double_sided);
    QCOMPARE(m.roughness_factor, 0.7f);
    QCOMPARE(m.metallic_factor, 0.0f);
    QCOMPARE(m.base_color_texture, 0);
    QCOMPARE(model.textures().size(), 1);
    const GltfModel::Texture &t = model.textures().first();
    QCOMPARE(t.image.size(), QSize(2, 2));
    // The three pixels checked have different colours, so a picture that was flipped or had its
    // rows and columns swapped would fail.
    QCOMPARE(t.image.pixelColor(0, 0), QColor(255, 0, 0));
    QCOMPARE(t.image.pixelColor(1, 0), QColor(0, 255, 0));
    QCOMPARE(t.image.pixelColor(0, 1), QColor(0, 0, 255));
    QCOMPARE(t.mag_filter, 9728);
    QCOMPARE(t.wrap_s, 33071);

    // Clips
    QCOMPARE(model.animation_names(), (QStringList{u"RESET"_s, u"fall"_s, u"jump"_s}));
    QVERIFY(model.has_animation(u"fall"_s));
    QVERIFY(!model.has_animation(u"loop"_s));
    // A clip with a single key may have length 0. Sampling it at a later time still has to work,
    // as the RESET row at 0.3 s shows.
    QCOMPARE(model.find_animation(u"RESET"_s)->length(), 0.0f);
    QCOMPARE(model.find_animation(u"fall"_s)->length(), 2.0f);
    QCOMPARE(model.find_animation(u"jump"_s)->length(), 1.0f);
    QCOMPARE(model.find_animation(u"fall"_s)->targets(), QList<int>{mesh});
}

void TestGltfModel::samples_clip_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<float>("time");
    QTest::addColumn<QVector3D>("translation");
    QTest::addColumn<QQuaternion>("rotation");
    QTest::addColumn<QVector3D>("scale");

    const QVector3D one(1, 1, 1);
    const auto about_x = [](float degrees) {
        return QQuaternion::fromAxisAndAngle(1, 0, 0, degrees);
    };
    QTest::newRow("RESET single key")
        << u"RESET"_s << 0.3f << QVector3D(0, 0.5f, 0) << QQuaternion() << one;
    QTest::newRow("fall start") << u"fall"_s << 0.0f << QVector3D(0, 0.5f, 0) << about_x(0) << one;
    // Times outside the clip are held at its ends: -1 s gives the first key and, further down, 7 s
    // gives the last one.
    QTest::newRow("fall before start")
        << u"fall"_s << -1.0f << QVector3D(0, 0.5f, 0) << about_x(0) << one;
    // From 0 s to 1 s y goes from 0.5 to -1.5, so at 0.25 s it is 0.5 - 0.25 * 2 = 0. This is the
    // row that tells slerp from a normalised lerp; halfway between two keys, as in the next row,
    // both give 45 degrees.
    QTest::newRow("fall first quarter")
        << u"fall"_s << 0.25f << QVector3D(0, 0, 0) << about_x(22.5f) << one;
    QTest::newRow("fall first half")
        << u"fall"_s << 0.5f << QVector3D(0, -0.5f, 0) << about_x(45) << one;
    QTest::newRow("fall middle key")
        << u"fall"_s << 1.0f << QVector3D(0, -1.5f, 0) << about_x(90) << one;
    // The second stretch falls twice as fast, from -1.5 to -5.5, so its middle is -3.5.
    // Interpolating from the first key straight to the last would give -4 here.
    QTest::newRow("fall second half")
        << u"fall"_s << 1.5f << QVector3D(0, -3.5f, 0) << about_x(135) << one;
    QTest::newRow("fall end") << u"fall"_s << 2.0f << QVector3D(0, -5.5f, 0) << about_x(180) << one;
    QTest::newRow("fall beyond end")
        << u"fall"_s << 7.0f << QVector3D(0, -5.5f, 0) << about_x(180) << one;
    // The expected heights follow y = 3t(1 - t): 0.7497 at 0.49 s, 0.75 at 0.5 s and 0.5625 at
    // 0.25 s. The scale holds at 1 up to 0.49 s and is 2 at 0.5 s, so a key's value counts from
    // its own time on.
    QTest::newRow("jump step holds")
        << u"jump"_s << 0.49f << QVector3D(0, 0.7497f, 0) << QQuaternion() << one;
    QTest::newRow("jump step switches")
        << u"jump"_s << 0.5f << QVector3D(0, 0.75f, 0) << QQuaternion() << QVector3D(2, 2, 2);
    QTest::newRow("jump spline rises")
        << u"jump"_s << 0.25f << QVector3D(0, 0.5625f, 0) << QQuaternion() << one;
    QTest::newRow("jump end") << u"jump"_s << 1.0f << QVector3D() << QQuaternion()
                              << QVector3D(3, 3, 3);
}

void TestGltfModel::samples_clip()
{
    QFETCH(QString, clip);
    QFETCH(float, time);
    QFETCH(QVector3D, translation);
    QFETCH(QQuaternion, rotation);
    QFETCH(QVector3D, scale);

    const GltfModel::LoadResult result = GltfModel::load(fixture_path);
    QVERIFY2(result.ok, qPrintable(result.error));
    const int mesh = result.model.find_node(u"Mesh"_s);
    const QHash<int, NodePose> poses = result.model.sample(clip, time);
    // The hash has entries only for nodes the clip moves, which here is Mesh alone.
    QCOMPARE(poses.keys(), QList<int>{mesh});
    const NodePose pose = poses.value(mesh);
    QVERIFY2(fuzzy_equal(pose.translation, translation), describe(pose.translation).constData());
    QVERIFY2(same_rotation(pose.rotation, rotation),
             describe(pose.rotation.vector())
                 .append(' ')
                 .append(QByteArray::number(pose.rotation.scalar())));
    // same_rotation() normalises both sides and so hides a wrong length. The sampled quaternion
    // has to be of unit length by itself.
    QVERIFY(std::abs(pose.rotation.length() - 1.0f) < 1e-5f);
    QVERIFY2(fuzzy_equal(pose.scale, scale), describe(pose.scale).constData());

    // The sampler made at load gives the same poses into a reused array,
    // the rest pose for every node the clip leaves alone, and the same
    // model-space transforms.
    const AnimationSampler *sampler = result.model.sampler(clip);
    QVERIFY(sampler);
    // Unlike the hash, this array has one slot for each node and is indexed by node number.
    std::vector<NodePose> into(size_t(result.model.nodes().size()));
    sampler->sample_into(time, into);
    QVERIFY(fuzzy_equal(into[size_t(mesh)].translation, translation));
    QVERIFY(same_rotation(into[size_t(mesh)].rotation, rotation));
    QVERIFY(fuzzy_equal(into[size_t(mesh)].scale, scale));
    const int marker = result.model.find_node(u"Marker"_s);
    QVERIFY(fuzzy_equal(into[size_t(marker)].translation, result.model.nodes()[marker].local.translation));
    // The sampler works from the full array and the model from the sparse hash, and both have to
    // arrive at the same matrix.
    QVERIFY(qFuzzyCompare(sampler->world_transform(marker, into), result.model.world_transform(marker, poses)));
}

// Poses can also be asked for by clip and node name. An unknown clip or node gives no value, and
// sample() an empty hash.
void TestGltfModel::poses_by_name()
{
    const GltfModel::LoadResult result = GltfModel::load(fixture_path);
    QVERIFY2(result.ok, qPrintable(result.error));
    const GltfModel &model = result.model;

    const std::optional<NodePose> fallen = model.node_pose_at(u"fall"_s, u"Mesh"_s, 2.0f);
    QVERIFY(fallen.has_value());
    QVERIFY(fuzzy_equal(fallen->translation, QVector3D(0, -5.5f, 0)));
    // A node the clip leaves alone keeps its rest pose.
    const std::optional<NodePose> marker = model.node_pose_at(u"fall"_s, u"Marker"_s, 1.0f);
    QVERIFY(marker.has_value());
    QVERIFY(fuzzy_equal(marker->translation, QVector3D(0, 0, 3)));
    QVERIFY(!model.node_pose_at(u"loop"_s, u"Mesh"_s, 0.0f).has_value());
    QVERIFY(!model.node_pose_at(u"fall"_s, u"Nothing"_s, 0.0f).has_value());
    QVERIFY(model.sample(u"loop"_s, 0.0f).isEmpty());

    // Sampled poses feed the world transform; the child follows its parent.
    const QHash<int, NodePose> end = model.sample(u"fall"_s, 2.0f);
    const int mesh = model.find_node(u"Mesh"_s);
    // Root's scale doubles the fall, -5.5 * 2 = -11, and its own x = 1 is added. The hash has no
    // entry for Root or Marker, so their rest poses are used.
    QVERIFY(fuzzy_equal(model.world_transform(mesh, end).map(QVector3D()), QVector3D(1, -11, 0)));
    // Rotated half a turn about x, the marker's z = 3 now points down -z.
    QVERIFY(fuzzy_equal(model.world_transform(model.find_node(u"Marker"_s), end).map(QVector3D()),
                        QVector3D(1, -11, -6)));
}

void TestGltfModel::resolves_extension_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");
    QTest::newRow("glb") << QStringList{u"glb"_s} << u"glb"_s;
    QTest::newRow("gltf") << QStringList{u"gltf"_s} << u"gltf"_s;
    // The .gltf is created first, so the answer cannot come from the order of creation.
    QTest::newRow("both prefers glb") << QStringList{u"gltf"_s, u"glb"_s} << u"glb"_s;
    QTest::newRow("neither") << QStringList{u"png"_s} << QString();
}

// resolve() takes a path without its extension and gives the full path, or an empty string when
// there is neither kind of file. The files hold just "x", so the choice goes by name and not by
// content. Each row needs its own folder because the base name is the same in all of them.
void TestGltfModel::resolves_extension()
{
    QFETCH(QStringList, present);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString base = dir.filePath(u"00"_s);
    for (const QString &ext : present)
        QVERIFY(write_file(base + u'.' + ext, "x"));
    QCOMPARE(GltfModel::resolve(base), expected.isEmpty() ? QString() : base + u'.' + expected);
}

// reason is a part of the expected error, so a row passes only when the load fails for the
// intended cause. Null bytes mean that no file is written, whereas QByteArray("") is empty but not
// null, so empty.glb is created with no content.
void TestGltfModel::rejects_bad_input_data()
{
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QJsonObject o = fixture_json();
    const QByteArray glb = fixture_glb();
    const QByteArray gltf = json_bytes(o);
    QTest::newRow("missing file") << u"missing.glb"_s << QByteArray() << u"does not exist"_s;
    QTest::newRow("folder") << u"."_s << QByteArray() << u"not a file"_s;
    QTest::newRow("empty file") << u"empty.glb"_s << QByteArray("") << u"empty"_s;
    // 64 bytes are more than the 12-byte header, so the refusal has to come from the magic and not
    // from a short file.
    QTest::newRow("garbage glb") << u"garbage.glb"_s << QByteArray(64, '\x5a') << u"magic"_s;
    QTest::newRow("garbage gltf") << u"garbage.gltf"_s << QByteArray("{ not json [") << u"json"_s;
    QTest::newRow("truncated glb") << u"truncated.glb"_s << glb.left(glb.size() / 2) << u"binary"_s;
    QTest::newRow("truncated gltf")
        << u"truncated.gltf"_s << gltf.left(gltf.size() / 2) << u"json"_s;
    QTest::newRow("missing buffer file")
        << u"lost.gltf"_s << json_bytes(set_member(o, u"buffers"_s, 0, u"uri"_s, u"gone.bin"_s))
        << u"gone.bin"_s;
    QTest::newRow("accessor past its data")
        << u"long.gltf"_s << json_bytes(set_member(o, u"accessors"_s, 0, u"count"_s, 40))
        << u"past the end"_s;
    // Making node 0 a child of node 2 closes a loop, on which a walk down the children would never
    // end.
    QTest::newRow("node cycle") << u"cycle.gltf"_s
                                << json_bytes(
                                       set_member(o, u"nodes"_s, 2, u"children"_s, QJsonArray{0}))
                                << u"cycle"_s;
    // The payload is well-formed base64, so the failure has to come from reading the picture
    // itself.
    QTest::newRow("undecodable picture")
        << u"picture.gltf"_s
        << json_bytes(set_member(o, u"images"_s, 0, u"uri"_s, u"data:image/png;base64,AAAAAAAA"_s))
        << u"decoded"_s;
    QTest::newRow("keys without values")
        << u"keys.gltf"_s << json_bytes(set_member(o, u"accessors"_s, 7, u"count"_s, 2))
        << u"3 times but 2 values"_s;
}

void TestGltfModel::rejects_bad_input()
{
    QFETCH(QString, file_name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    const QString path = _dir.filePath(file_name);
    if (!bytes.isNull())
        QVERIFY(write_file(path, bytes));
    // The failure is also logged, once.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(u"^Cannot load model "_s + QRegularExpression::escape(path)));
    // The warning has to be announced before this call, and Qt Test fails the test if it does not
    // come. The path is escaped above because a dot would match any character in a pattern.
    const GltfModel::LoadResult result = GltfModel::load(path);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(path), qPrintable(result.error));
    QVERIFY2(result.error.contains(reason, Qt::CaseInsensitive), qPrintable(result.error));
    // A failed load must not hand out a half-built model.
    QVERIFY(result.model.nodes().isEmpty());
}

void TestGltfModel::uris_stay_in_folder_data()
{
    QTest::addColumn<QString>("list"); // buffers or images
    QTest::addColumn<QString>("uri");  // "@" stands for the test folder
    QTest::addColumn<bool>("loads");
    QTest::newRow("beside") << u"buffers"_s << u"quad%20data.bin"_s << true;
    // This decodes to inner/../quad data.bin, which leaves inner but not the model's folder. A
    // ".." in the path is thus no reason to refuse by itself.
    QTest::newRow("down and up, inside") << u"buffers"_s << u"inner/..%2Fquad%20data.bin"_s << true;
    QTest::newRow("parent") << u"buffers"_s << u"../secret.bin"_s << false;
    QTest::newRow("encoded parent") << u"buffers"_s << u"..%2Fsecret.bin"_s << false;
    QTest::newRow("encoded dots") << u"buffers"_s << u"%2E%2E/secret.bin"_s << false;
    QTest::newRow("deeper parent") << u"buffers"_s << u"inner/../../secret.bin"_s << false;
    QTest::newRow("absolute") << u"buffers"_s << u"@/secret.bin"_s << false;
    // The leading slash appears only after decoding, so the check has to work on the decoded path.
    QTest::newRow("encoded absolute") << u"buffers"_s << u"%2F@/secret.bin"_s << false;
    QTest::newRow("file scheme") << u"buffers"_s << u"file://@/secret.bin"_s << false;
    // The link lies inside the folder and points to secret.bin outside it, so the link's target
    // decides, not its name.
    QTest::newRow("link out") << u"buffers"_s << u"link.bin"_s << false;
    // A NUL would cut the name short in the system call: "quad data.bin".
    QTest::newRow("encoded nul") << u"buffers"_s << u"quad%20data.bin%00.png"_s << false;
    QTest::newRow("picture parent") << u"images"_s << u"../secret.png"_s << false;
    QTest::newRow("picture encoded parent") << u"images"_s << u"..%2Fsecret.png"_s << false;
    QTest::newRow("picture beside") << u"images"_s << u"quad.png"_s << true;
}

void TestGltfModel::uris_stay_in_folder()
{
    QFETCH(QString, list);
    QFETCH(QString, uri);
    QFETCH(bool, loads);
    // The model lives in model/; secret.bin and secret.png beside that
    // folder hold exactly what the model wants, so only the refusal can
    // make the load fail.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString outer = scratch.path();
    const QString folder = outer + u"/model"_s;
    QVERIFY(QDir().mkpath(folder + u"/inner"_s));
    const QString model = write_external(folder);
    QVERIFY(!model.isEmpty());
    QVERIFY(QFile::copy(folder + u"/quad data.bin"_s, outer + u"/secret.bin"_s));
    QVERIFY(QFile::copy(folder + u"/quad.png"_s, outer + u"/secret.png"_s));
    QVERIFY(QFile::link(outer + u"/secret.bin"_s, folder + u"/link.bin"_s));

    QFile f(model);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    // The rows are built before the scratch folder exists, so its path can only be filled in here.
    QString target = uri;
    target.replace(u'@', outer);
    o = set_member(o, list, 0, u"uri"_s, target);
    QVERIFY(write_file(model, json_bytes(o)));

    if (!loads)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Cannot load model "_s));
    const GltfModel::LoadResult result = GltfModel::load(model);
    QVERIFY2(result.ok == loads, qPrintable(result.error));
    if (loads) {
        QCOMPARE(result.model.meshes().size(), 1);
        // value(0) gives an empty texture when there is none, so a missing texture fails the check
        // instead of reading past the list.
        if (list == u"images"_s)
            QVERIFY(!result.model.textures().value(0).image.isNull());
    } else {
        // Another error, such as a file not found, would mean that the load failed without the URI
        // being refused.
        QVERIFY2(result.error.contains(u"outside the model's folder"_s), qPrintable(result.error));
    }
}

void TestGltfModel::bytes_read_no_files()
{
    // A model from bytes has no folder, so it reaches no file at all, not
    // even one in the working folder.
    const QString model = write_external(_dir.path());
    QVERIFY(!model.isEmpty());
    QFile f(model);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Loading from the path first proves that the bytes and the files beside them are good, so the
    // failure below can only come from the missing folder.
    QVERIFY(GltfModel::load(model).ok);
    const QString cwd = QDir::currentPath();
    // The buffer and the picture now lie in the working folder, where their relative names would
    // find them if from_bytes() opened files.
    QVERIFY(QDir::setCurrent(_dir.path()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Cannot load model bytes"_s));
    const GltfModel::LoadResult result = GltfModel::from_bytes(bytes, u"bytes"_s);
    // Restored before the next check, because a failed QVERIFY returns at once and would leave
    // later tests in the temporary folder.
    QDir::setCurrent(cwd);
    QVERIFY(!result.ok);

    // A model whose data is inside it loads from bytes as from its file.
    QFile fixture(fixture_path);
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QVERIFY(GltfModel::from_bytes(fixture.readAll(), u"fixture"_s).ok);
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestGltfModel)
#include "tst_gltf_model.moc"
