/*
 * Checks that the packaged table, palette icons, pictures and models refer to one another without
 * gaps. The table is parsed once and shared: data functions walk its maps or the palette folders
 * to make one row per entry, and the matching test follows that entry to its files or to the other
 * maps. initTestCase runs first and stops the run if the table, one of its maps or a palette
 * folder is empty, since the later tests would then have no rows to fail. The last two tests cover
 * the shared pictures and music, and compare the two backgrounds pixel by pixel.
 */
#include "play/gltf_model.h"
#include "prefs/ui_prefs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The packaged item set must hang together: the editor palette, the item
// table and the 3D models play mode builds levels from.
class TestItemSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void table_shape();
    void icon_of_code_data();
    void icon_of_code();
    void code_of_icon_data();
    void code_of_icon();
    void palette_file_data();
    void palette_file();
    void record_data();
    void record();
    void shared_file_data();
    void shared_file();
    void backgrounds_differ();
};

namespace {

const QString table_path = u":/assets/table.json"_s;

// Ties the two spellings of one kind together. Rows that look in the table carry the prefix, and
// paths use the name: "Floor" + "2DToIcon" names a map, and "floor" names its icon folder.
struct Kind
{
    QString name; // folder name of the palette icons
    QString prefix; // member names start with it
};

const QList<Kind> kinds = {{u"floor"_s, u"Floor"_s}, {u"obstacle"_s, u"Obstacle"_s}};

// Parses on the first call and returns the same object afterwards, so references to it stay valid.
// A missing file or bad JSON gives an empty object instead of an error, and initTestCase turns
// that into a failure.
const QJsonObject &table()
{
    static const QJsonObject parsed = [] {
        QFile f(table_path);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                           : QJsonObject();
    }();
    return parsed;
}

// A missing member, or one that is not an object, comes back as an empty object, so callers can
// loop over the result without a check.
QJsonObject member(const Kind &kind, const QString &suffix)
{
    return table().value(kind.prefix + suffix).toObject();
}

// "00020100" -> "00/02/01/00" (all four pairs) or "00/02/01" (three).
QString code_path(const QString &code, int pairs)
{
    // Expects a code of at least pairs * 2 characters. A shorter one gives empty parts and a path
    // with stray slashes, which is why record checks for eight digits before it calls this.
    QStringList parts;
    for (int i = 0; i < pairs; ++i)
        parts.append(code.mid(i * 2, 2));
    return parts.join(u'/');
}

// Decodes the picture, so a file that exists but is damaged or in an unsupported format fails as
// well.
bool picture_loads(const QString &path)
{
    return !QImage(path).isNull();
}

} // namespace

// QtTest runs this once before the other tests and skips them if it fails.
void TestItemSet::initTestCase()
{
    // Every row list below comes from the table and the palette folders; with
    // either missing there would be nothing to check.
    QVERIFY2(!table().isEmpty(), "the packaged table is missing or unreadable");
    for (const Kind &kind : kinds) {
        for (const QString &suffix : {u"2DToIcon"_s, u"IconTo2D"_s, u"2DTo3D"_s})
            QVERIFY2(!member(kind, suffix).isEmpty(),
                     qPrintable(kind.prefix + suffix + u" is missing or empty"_s));
        const QString folder = u":/assets/icon/editor/"_s + kind.name;
        QVERIFY2(!QDir(folder).entryList(QDir::Files).isEmpty(),
                 qPrintable(folder + u" is empty"_s));
    }
}

// Reads the file again rather than use table(), which drops the parse error. Here the error text
// is shown when the document is not an object.
void TestItemSet::table_shape()
{
    QFile f(table_path);
    QVERIFY2(f.open(QIODevice::ReadOnly), "the packaged table is missing");
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    QVERIFY2(doc.isObject(), qPrintable(error.errorString()));
    const QJsonObject o = doc.object();
    // Must stay in sorted order, because keys() returns names sorted: "Floor2DTo3D" comes before
    // "Floor2DToIcon" as '3' sorts before 'I'. Comparing whole lists also rejects an extra member.
    const QStringList expected = {u"Floor2DTo3D"_s,      u"Floor2DToIcon"_s,
                                  u"FloorIconTo2D"_s,    u"Obstacle2DTo3D"_s,
                                  u"Obstacle2DToIcon"_s, u"ObstacleIconTo2D"_s};
    QCOMPARE(o.keys(), expected);
    for (const QString &name : expected)
        QVERIFY2(o.value(name).isObject() && !o.value(name).toObject().isEmpty(), qPrintable(name));

    // The codes the editor falls back on.
    QVERIFY(o.value(u"Floor2DToIcon"_s).toObject().contains(u"00000000"_s));
    QVERIFY(o.value(u"Obstacle2DToIcon"_s).toObject().contains(u"01000000"_s));
    QVERIFY(o.value(u"Floor2DTo3D"_s).toObject().contains(u"00000000"_s));
}

void TestItemSet::icon_of_code_data()
{
    QTest::addColumn<QString>("icon");
    for (const Kind &kind : kinds) {
        // Starts from the code side, so an icon shared by several codes is checked once for each.
        // A floor icon value of "0001" would give ":/assets/icon/editor/floor/0001.jpg".
        const QJsonObject map = member(kind, u"2DToIcon"_s);
        for (auto it = map.begin(); it != map.end(); ++it)
            QTest::addRow("%s %s", qPrintable(kind.name), qPrintable(it.key()))
                << u":/assets/icon/editor/%1/%2.jpg"_s.arg(kind.name, it.value().toString());
    }
}

void TestItemSet::icon_of_code()
{
    QFETCH(QString, icon);
    QVERIFY2(QFile::exists(icon), qPrintable(icon));
    QVERIFY2(picture_loads(icon), qPrintable(icon));
}

void TestItemSet::code_of_icon_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("code");
    for (const Kind &kind : kinds) {
        // The "kind" column gets the prefix, not the folder name, because the test builds member
        // names from it.
        const QJsonObject map = member(kind, u"IconTo2D"_s);
        for (auto it = map.begin(); it != map.end(); ++it)
            QTest::addRow("%s %s", qPrintable(kind.name), qPrintable(it.key()))
                << kind.prefix << it.key() << it.value().toString();
    }
}

// Goes from icon to code and back, and must arrive at the same icon. The code must also have a 3D
// record, so that what the palette offers can be built in play mode. The other direction is not
// asked for: two codes may share one icon, though only one of them is the icon's own.
void TestItemSet::code_of_icon()
{
    QFETCH(QString, kind);
    QFETCH(QString, icon);
    QFETCH(QString, code);
    const QJsonObject to_icon = table().value(kind + u"2DToIcon"_s).toObject();
    QVERIFY2(to_icon.contains(code), qPrintable(code));
    QCOMPARE(to_icon.value(code).toString(), icon);
    QVERIFY2(table().value(kind + u"2DTo3D"_s).toObject().contains(code), qPrintable(code));
}

void TestItemSet::palette_file_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");
    // Takes just names of exactly four digits before the first dot: "0012.jpg" gives the key
    // "0012", while "00120.jpg" gives no row. Other files may lie in the folder without a table
    // entry.
    static const QRegularExpression palette_name(u"^(\\d{4})\\."_s);
    for (const Kind &kind : kinds) {
        const QString folder = u":/assets/icon/editor/"_s + kind.name;
        const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (const QString &file : files) {
            const QRegularExpressionMatch m = palette_name.match(file);
            if (m.hasMatch())
                QTest::addRow("%s %s", qPrintable(kind.name), qPrintable(file))
                    << kind.prefix << m.captured(1);
        }
    }
}

// Catches an icon added to the folder but not to the table. The opposite case, a table entry
// without its picture, is left to icon_of_code.
void TestItemSet::palette_file()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QVERIFY2(table().value(kind + u"IconTo2D"_s).toObject().contains(key), qPrintable(key));
}

void TestItemSet::record_data()
{
    QTest::addColumn<bool>("floor");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QJsonObject>("record");
    for (const Kind &kind : kinds) {
        const QJsonObject map = member(kind, u"2DTo3D"_s);
        for (auto it = map.begin(); it != map.end(); ++it)
            QTest::addRow("%s %s", qPrintable(kind.name), qPrintable(it.key()))
                << (kind.name == u"floor"_s) << it.key() << it.value().toObject();
    }
}

// Follows one record from its code to the picture, the model and the clips its flags call for.
// Steps that use an index come after the check that the index is valid, since a failed check
// leaves the function at once.
void TestItemSet::record()
{
    QFETCH(bool, floor);
    QFETCH(QString, code);
    QFETCH(QJsonObject, record);
    static const QRegularExpression eight_digits(u"^\\d{8}$"_s);

    QVERIFY2(eight_digits.match(code).hasMatch(), qPrintable(code));
    // The flat picture uses three pairs of the code and the model folder uses four pairs of the
    // asset, so codes that differ just in the last pair share a picture.
    const QString picture = u":/assets/item/2D/%1.jpg"_s.arg(code_path(code, 3));
    QVERIFY2(picture_loads(picture), qPrintable(picture));

    const QString asset = record.value(u"asset"_s).toString();
    QVERIFY2(eight_digits.match(asset).hasMatch(), qPrintable(u"asset \"%1\""_s.arg(asset)));
    const QString base = u":/assets/item/3D/"_s + code_path(asset, 4);
    // Turns the base path, which has no extension, into the path of an actual model file. An empty
    // result means that none was found.
    const QString path = GltfModel::resolve(base);
    QVERIFY2(!path.isEmpty(), qPrintable(u"no model at "_s + base));
    const GltfModel::LoadResult loaded = GltfModel::load(path);
    QVERIFY2(loaded.ok, qPrintable(loaded.error));
    // Refers into the load result, which therefore has to live until the end of the test.
    const GltfModel &model = loaded.model;
    QVERIFY2(!model.roots().isEmpty(), "the model has no root node");

    // Play mode finds the visible part, and moves it, by the name "Mesh".
    const int mesh_node = model.find_node(u"Mesh"_s);
    // A model without meshes may do without the Mesh node. Where there is a mesh, the node must
    // hold one itself and hang directly below a root, so a Mesh node two levels down fails.
    if (!model.meshes().isEmpty()) {
        QVERIFY2(mesh_node >= 0, "the model has a mesh but no node named Mesh");
        QVERIFY2(model.nodes()[mesh_node].mesh >= 0, "the Mesh node holds no mesh");
        QVERIFY2(model.roots().contains(model.nodes()[mesh_node].parent),
                 "the Mesh node is not a root's child");
    }
    // Only the clip named RESET may have no length. Targets must be the Mesh node, and if the
    // model has no such node, a clip that moves some other node still fails here.
    for (const AnimationClip &clip : model.animations()) {
        QVERIFY2(clip.length() > 0.0f || clip.name() == u"RESET"_s,
                 qPrintable(u"clip \"%1\" has no duration"_s.arg(clip.name())));
        for (const int target : clip.targets())
            QVERIFY2(
                target == mesh_node,
                qPrintable(u"clip \"%1\" moves node %2, not Mesh"_s.arg(clip.name()).arg(target)));
    }

    // A flag that is absent or not a JSON boolean reads as false, so records list just the flags
    // they need. A number such as 1 does not switch one on.
    const auto flag = [&](const char *key) {
        return record.value(QLatin1StringView(key)).toBool();
    };
    const auto needs = [&](const QString &clip) {
        return u"the record needs clip \"%1\"; the model has: %2"_s.arg(
            clip, model.animation_names().join(u", "_s));
    };
    if (flag("animation"))
        QVERIFY2(model.has_animation(u"RESET"_s), qPrintable(needs(u"RESET"_s)));
    if (flag("fall_on_hide_player"))
        QVERIFY2(model.has_animation(u"fall"_s), qPrintable(needs(u"fall"_s)));
    if (flag("has_in_animation"))
        QVERIFY2(model.has_animation(u"in"_s), qPrintable(needs(u"in"_s)));
    if (flag("has_loop_animation")) {
        QVERIFY2(model.has_animation(u"loop"_s), qPrintable(needs(u"loop"_s)));
        // toInt gives 0 for a missing, fractional or non-numeric value, so this also fails when
        // the count was left out.
        QVERIFY2(record.value(u"loop_animation_grid_count"_s).toInt() > 0,
                 "loop_animation_grid_count must be positive");
    }
    // The flag is looked at for floor records alone. An obstacle with "jump" set is not held to
    // these rules.
    if (floor && flag("jump")) {
        QVERIFY2(model.has_animation(u"jump"_s), qPrintable(needs(u"jump"_s)));
        // The board face is swapped for its lit picture when the ball jumps.
        QVERIFY(mesh_node >= 0 && model.nodes()[mesh_node].mesh >= 0);
        // Walks from the node to its mesh, the first primitive, the material and the base colour
        // texture. Only the first primitive is looked at, so the board face has to be that one.
        const GltfModel::Mesh &mesh = model.meshes()[model.nodes()[mesh_node].mesh];
        QVERIFY2(!mesh.primitives.isEmpty(), "the jump board has no primitive");
        const int material = mesh.primitives.first().material;
        QVERIFY2(material >= 0, "the jump board's first primitive has no material");
        const int texture = model.materials()[material].base_color_texture;
        QVERIFY2(texture >= 0, "the jump board's first material has no base colour texture");
        QVERIFY(!model.textures()[texture].image.isNull());
        // The lit picture lies in a folder made of all four pairs: code 00020100 gives
        // "00/02/01/00/1.png", whereas its plain picture is "00/02/01.jpg".
        const QString lit = u":/assets/item/2D/%1/1.png"_s.arg(code_path(code, 4));
        QVERIFY2(picture_loads(lit), qPrintable(lit));
    }
    // The partner is looked up among the obstacles whichever kind the record is, so a floor record
    // naming a floor code here fails unless that code is also an obstacle's.
    if (record.contains(u"mirror"_s)) {
        const QString mirror = record.value(u"mirror"_s).toString();
        QVERIFY2(table().value(u"Obstacle2DTo3D"_s).toObject().contains(mirror),
                 qPrintable(mirror));
    }
}

void TestItemSet::shared_file_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("picture");
    QTest::newRow("background") << u":/assets/background/bg.png"_s << true;
    QTest::newRow("web background") << u":/assets/ui/bg_web.jpg"_s << true;
    QTest::newRow("menu icon") << u":/assets/icon/menu.png"_s << true;
    QTest::newRow("back icon") << u":/assets/icon/back.png"_s << true;
    QTest::newRow("menu music") << u":/assets/audio/menu.mp3"_s << false;
}

void TestItemSet::shared_file()
{
    QFETCH(QString, path);
    QFETCH(bool, picture);
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    // The music is not decoded, so for it this size check is all that tells a real file from an
    // empty one.
    QVERIFY2(f.size() > 0, qPrintable(path));
    if (picture)
        QVERIFY2(picture_loads(path), qPrintable(path));
}

void TestItemSet::backgrounds_differ()
{
    // "网站背景" and "经典背景" must be two scenes a user tells apart at a
    // glance, not two crops of one picture: compare them as the menus load
    // them, at one small size, channel by channel.
    QTemporaryDir scratch;
    UiPrefs prefs{DataFolder(scratch.path())};
    prefs.set_bg(u"web"_s);
    // Kept as an image of its own before the setting changes, so the second set_bg does not alter
    // it.
    const QImage web = prefs.bg_texture();
    prefs.set_bg(u"classic"_s);
    const QImage classic = prefs.bg_texture();
    QVERIFY2(!web.isNull(), "the web background does not load");
    QVERIFY2(!classic.isNull(), "the classic background does not load");

    const QSize size(320, 180);
    // Ignoring the aspect ratio makes both images exactly 320 by 180, so one pair of coordinates
    // is valid in both. The common format has no alpha, which leaves three channels to compare.
    const QImage a = web.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage b = classic.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Divides by 3 * 320 * 180 = 172800 channel values, then by 255, to get a share from 0 to 1.
    // All black against all white adds 765 per pixel and gives 1.0, and the limit of 0.12 is a
    // mean gap of about 31 levels out of 255.
    const double mean = sum / (3.0 * size.width() * size.height()) / 255.0;
    // Two renders of one scene differ by well under 1 %; two scenes by tens.
    QVERIFY2(mean > 0.12, qPrintable(u"mean pixel difference %1 of full scale"_s.arg(mean, 0, 'f', 4)));
}

QTEST_MAIN(TestItemSet)
#include "tst_item_set.moc"
