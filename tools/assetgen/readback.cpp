/*
 * Reads a finished asset directory back from disk, to show it as one picture and to test it
 * against a set of rules. Both entry points start from table.json and follow its codes to icons,
 * pictures and models. writeContactSheet loads each distinct model once, works out the sheet size
 * from the number of poses, then paints icons and rendered poses, stopping at the first table,
 * palette icon or model it cannot read. verifyAssets instead carries on after a failed check where
 * it can, prints every failure and returns how many there were.
 */
#include "readback.h"

#include "items.h"
#include "model.h"
#include "raster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>

#include <cstdio>
#include <set>

namespace ag {
namespace {

// The sheet and the checks both find table models through this helper, so a change in the
// directory layout has to be made here and in whatever writes the files.
QString glbPath(const QString &dir, const QString &asset)
{
    return dir + QStringLiteral("/item/3D/") + QString::fromStdString(codePath(asset.toStdString(), 4)) +
           QStringLiteral(".glb");
}

// Asks codePath for 3 where glbPath asks for 4. The fired board picture in verifyAssets also uses
// 4, so the two kinds of item picture are found differently.
QString picturePath(const QString &dir, const QString &code)
{
    return dir + QStringLiteral("/item/2D/") + QString::fromStdString(codePath(code.toStdString(), 3)) +
           QStringLiteral(".jpg");
}

// On failure the table is left as it was and a reason goes to error, which must not be null. A
// valid JSON document whose top level is not an object is refused as well.
bool loadTable(const QString &dir, QJsonObject &table, QString *error)
{
    QFile f(dir + QStringLiteral("/table.json"));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no table.json");
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (!doc.isObject()) {
        *error = QStringLiteral("table.json: ") + pe.errorString();
        return false;
    }
    table = doc.object();
    return true;
}

// Widens the given box and does not reset it, so calls can be chained to cover several poses. The
// caller must start with lo above hi. Each vertex is transformed, because turning only the corners
// of the untransformed box would give a looser fit for rotated meshes.
void meshBoundsUnder(const Mesh &mesh, const Mat4 &m, Vec3 &lo, Vec3 &hi)
{
    for (const Primitive &p : mesh.primitives)
        for (const Vertex &v : p.vertices) {
            const Vec3 w = m.point(v.p);
            lo = vmin(lo, w);
            hi = vmax(hi, w);
        }
}

// One contact-sheet cell: the model read from disk in one pose, with the rest
// pose as a faint ghost when they differ, framed so both are in view.
QImage poseCell(const Model &model, const Pose &pose, int size)
{
    // Three samples per axis: a 150-pixel cell is rendered at 450 x 450 and averaged down.
    Renderer r(size, size, 3);
    r.clear(iconBackground);
    // A model without a mesh yields just the background, so empty assets still fill their place in
    // the row.
    if (!model.hasMesh)
        return r.resolve(false);
    const Mat4 rest = model.meshRest.matrix(), posed = pose.matrix();
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    meshBoundsUnder(model.mesh, rest, lo, hi);
    meshBoundsUnder(model.mesh, posed, lo, hi);
    // The framed box covers at least a 2 x 2 footprint from y -0.4 to 0. Without this a tiny model
    // would be zoomed up to fill its cell and look as large as a full tile.
    lo = vmin(lo, {-1, -0.4f, -1});
    hi = vmax(hi, {1, 0.0f, 1});
    const Vec3 c = (lo + hi) * 0.5f;
    const float az = 0.52f, el = 0.62f;
    r.camera.target = c;
    // The angles, about 30 degrees round and 36 degrees up, form a unit vector that puts the eye
    // 30 units away. From that distance perspective is slight and cells stay comparable.
    r.camera.eye = c + Vec3{std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el)} * 30.0f;
    r.camera.fovy = 0.3f;
    r.camera.zfar = 200;
    // The fit comes last because it is computed from the camera fields set above. The aspect ratio
    // is already 1, set by the square renderer.
    r.camera.fitBox(lo, hi, 0.08f);
    std::vector<DrawItem> items;
    items.push_back({&model.mesh, posed, 1.0f, {1, 1, 1}});
    // Matrices are compared instead of poses, since a quaternion and its negative describe the
    // same rotation but would differ number by number.
    bool same = true;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            same = same && std::abs(rest.m[i][j] - posed.m[i][j]) < 1e-4f;
    // The ghost's alpha below 1 sends it to the blended pass, so it is drawn after the solid model
    // and is hidden where the model stands in front.
    if (!same)
        items.push_back({&model.mesh, rest, 0.22f, {1, 1, 1}});
    r.draw(items);
    return r.resolve(false);
}

QString poseText(const Pose &p)
{
    // The rotation angle is twice the arc cosine of w. The absolute value treats a quaternion and
    // its negative alike, so the result lies in 0..180: w = 0.7071 reads as 90 and a full turn as
    // 0. The clamp keeps rounding from pushing acos outside its domain.
    const float ang = 2.0f * std::acos(std::clamp(std::abs(p.r.w), 0.0f, 1.0f)) * 180.0f / kPi;
    return QStringLiteral("y %1 rot %2\u00b0 sy %3")
        .arg(double(p.t.y), 0, 'f', 2)
        .arg(double(ang), 0, 'f', 0)
        .arg(double(p.s.y), 0, 'f', 2);
}

} // namespace

// Returns false with a message on the first fatal problem, so error must point to a string.
// Nothing is saved unless the whole sheet has been painted.
bool writeContactSheet(const QString &dir, const QString &outPng, QString *error)
{
    QJsonObject table;
    if (!loadTable(dir, table, error))
        return false;
    const int icon = 128, cell = 150, labelW = 200, pad = 14;
    const QColor ink(0xE6, 0xE8, 0xF5), dim(0x9A, 0x9F, 0xC4);

    // Gather everything first so the sheet can be sized.
    struct Row {
        QString asset;
        Model model;
        QStringList used;
        std::vector<std::pair<QString, Pose>> cells;
    };
    std::vector<Row> rows;
    // Several codes may name the same asset. The model is read when its asset first turns up, and
    // each code is then added to that row's list, which the sheet prints as its users.
    std::set<QString> seen;
    for (const char *key : {"Floor2DTo3D", "Obstacle2DTo3D"}) {
        const QJsonObject recs = table.value(QString::fromLatin1(key)).toObject();
        for (auto it = recs.begin(); it != recs.end(); ++it) {
            const QString asset = it.value().toObject().value(QStringLiteral("asset")).toString();
            if (seen.insert(asset).second) {
                Row r;
                r.asset = asset;
                if (!readGlb(glbPath(dir, asset), r.model, error))
                    return false;
                rows.push_back(std::move(r));
            }
            // Runs after the new row is added, so the code that introduced an asset is listed too.
            for (Row &r : rows)
                if (r.asset == asset)
                    r.used << it.key();
        }
    }
    // Starts at 1 so the layout has a valid width even when the table names no models.
    size_t maxCells = 1;
    for (Row &r : rows) {
        r.cells.push_back({QStringLiteral("rest"), r.model.meshRest});
        for (const Animation &a : r.model.animations) {
            const float d = a.duration();
            const QString n = QString::fromStdString(a.name);
            // An animation without length has a single pose and gets one cell. Others are sampled
            // at the middle and the end: one of 2 s gives cells at 1.00 s and 2.00 s.
            if (d <= 0) {
                r.cells.push_back({n, samplePose(a, 0, r.model.meshRest)});
            } else {
                r.cells.push_back({n + QStringLiteral(" @%1s").arg(double(d * 0.5f), 0, 'f', 2),
                                   samplePose(a, d * 0.5f, r.model.meshRest)});
                r.cells.push_back(
                    {n + QStringLiteral(" @%1s").arg(double(d), 0, 'f', 2), samplePose(a, d, r.model.meshRest)});
            }
        }
        // The longest row sets the width for all of them, which keeps the two columns aligned.
        maxCells = std::max(maxCells, r.cells.size());
    }
    const int rowW = labelW + int(maxCells) * (cell + 6);
    const int cols = 2;
    const int rowH = cell + 34;
    // Rounds up, so seven rows in two columns give four per column and the second column ends one
    // short.
    const int rowsPerCol = int((rows.size() + cols - 1) / cols);
    const int iconRowH = icon + 44;
    // The sheet is wide enough for two columns of models or for ten icons side by side, whichever
    // needs more.
    const int W = std::max(pad * 2 + cols * rowW + (cols - 1) * 30, pad * 2 + 10 * (icon + 12));
    // Room for the title, three icon rows of 172 pixels and a gap, 586 in all. The painting below
    // advances y by the same row height, so another icon row would need a larger factor here.
    const int headerH = 40 + 3 * iconRowH + 30;
    const int H = headerH + rowsPerCol * rowH + pad * 2;

    QImage sheet(W, H, QImage::Format_RGB32);
    sheet.fill(QColor(0x0B, 0x0C, 0x18));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    p.setFont(font);
    QFont title = font;
    title.setPixelSize(16);
    title.setBold(true);

    p.setFont(title);
    p.setPen(ink);
    p.drawText(pad, 26, QStringLiteral("Nimbrel asset contact sheet: palette icons (JPEG) and models read back from .glb"));
    p.setFont(font);

    int y = 40;
    for (const char *key : {"FloorIconTo2D", "ObstacleIconTo2D"}) {
        // The two palette tables are handled alike; this flag picks the directory and the reverse
        // table.
        const bool fl = QLatin1String(key) == QLatin1String("FloorIconTo2D");
        const QJsonObject m = table.value(QString::fromLatin1(key)).toObject();
        int x = pad;
        for (auto it = m.begin(); it != m.end(); ++it) {
            // The file name is not taken from the icon key directly. The key leads to a code, and
            // the code leads back to an icon through the reverse table, so the sheet shows what a
            // lookup by code would find.
            const QString path = dir + (fl ? QStringLiteral("/icon/editor/floor/") : QStringLiteral("/icon/editor/obstacle/")) +
                                 table.value(fl ? QStringLiteral("Floor2DToIcon") : QStringLiteral("Obstacle2DToIcon"))
                                     .toObject()
                                     .value(it.value().toString())
                                     .toString() +
                                 QStringLiteral(".jpg");
            const QImage img(path);
            // A palette icon that cannot be loaded ends the whole sheet, whereas put() below just
            // leaves out a picture it cannot load.
            if (img.isNull()) {
                *error = QStringLiteral("missing icon ") + path;
                return false;
            }
            p.drawImage(QRect(x, y, icon, icon), img);
            p.setPen(ink);
            p.drawText(QRect(x, y + icon + 2, icon, 16), Qt::AlignCenter, it.key());
            p.setPen(dim);
            p.drawText(QRect(x, y + icon + 18, icon, 16), Qt::AlignCenter, it.value().toString());
            x += icon + 12;
        }
        y += iconRowH;
    }
    // UI row: app icon, HUD glyphs, and the fired board picture.
    {
        int x = pad;
        // Moves x on only after drawing, so a skipped picture leaves no gap. The checker flag
        // fills the square with one flat colour, which makes glyphs with transparent parts visible
        // on the dark sheet.
        auto put = [&](const QString &rel, const QString &label, bool checker) {
            QImage img(dir + rel);
            if (img.isNull())
                return;
            const QRect r(x, y, icon, icon);
            if (checker)
                p.fillRect(r, QColor(0x3A, 0x3F, 0x66));
            // The picture is stretched to a square whatever its shape, so the wide backgrounds
            // appear squeezed.
            p.drawImage(r, img);
            p.setPen(dim);
            p.drawText(QRect(x - 6, y + icon + 2, icon + 12, 16), Qt::AlignCenter, label);
            x += icon + 12;
        };
        put(QStringLiteral("/icon/app.png"), QStringLiteral("app.png"), false);
        put(QStringLiteral("/icon/menu.png"), QStringLiteral("menu.png"), true);
        put(QStringLiteral("/icon/back.png"), QStringLiteral("back.png"), true);
        put(QStringLiteral("/item/2D/00/02/00/00/1.png"), QStringLiteral("board fired 1.png"), false);
        // Shows the texture stored inside the model file next to the separate fired picture, so
        // the two can be compared by eye. It appears only if that asset is in the table and
        // carries a texture.
        for (Row &r : rows)
            if (r.asset == QStringLiteral("00020000") && !r.model.mesh.textures.empty()) {
                const QRect rr(x, y, icon, icon);
                p.drawImage(rr, r.model.mesh.textures.front());
                p.setPen(dim);
                p.drawText(QRect(x - 6, y + icon + 2, icon + 12, 16), Qt::AlignCenter, QStringLiteral("board tex (glb)"));
                x += icon + 12;
            }
        put(QStringLiteral("/background/bg.png"), QStringLiteral("bg.png"), false);
        put(QStringLiteral("/ui/bg_web.jpg"), QStringLiteral("bg_web.jpg"), false);
        y += iconRowH;
    }

    y += 10;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        // Rows fill the first column from top to bottom before starting the second: with four per
        // column, i = 5 lands in column 1, row 1. With no rows the loop does not run, so the
        // division by zero is never reached.
        const int col = int(i) / rowsPerCol, rr = int(i) % rowsPerCol;
        const int x0 = pad + col * (rowW + 30), y0 = y + rr * rowH;
        p.setPen(ink);
        QFont b = font;
        b.setBold(true);
        p.setFont(b);
        p.drawText(x0, y0 + 16, QStringLiteral("root \"%1\"").arg(QString::fromStdString(r.model.rootName)));
        p.setFont(font);
        p.setPen(dim);
        int ly = y0 + 34;
        // Writes one line of the label block and moves down 16 pixels, so the order of the calls
        // is the order on the sheet.
        auto line = [&](const QString &s) {
            p.drawText(QRect(x0, ly - 12, labelW - 8, 16), Qt::AlignLeft, s);
            ly += 16;
        };
        line(QStringLiteral("used by ") + r.used.join(QStringLiteral(", ")));
        if (r.model.hasMesh) {
            Vec3 lo, hi;
            // These are the bounds of the mesh as stored, before the rest pose is applied, so they
            // can differ from where the model stands in the rest cell.
            r.model.mesh.bounds(lo, hi);
            line(QStringLiteral("\"Mesh\": %1 prims, %2 tris").arg(r.model.mesh.primitives.size()).arg(r.model.mesh.triangleCount()));
            line(QStringLiteral("x %1..%2").arg(double(lo.x), 0, 'f', 2).arg(double(hi.x), 0, 'f', 2));
            line(QStringLiteral("y %1..%2").arg(double(lo.y), 0, 'f', 2).arg(double(hi.y), 0, 'f', 2));
            line(QStringLiteral("z %1..%2").arg(double(lo.z), 0, 'f', 2).arg(double(hi.z), 0, 'f', 2));
            int tex = 0;
            for (const Material &m : r.model.mesh.materials)
                tex += m.texture >= 0;
            line(QStringLiteral("%1 materials, %2 textured").arg(r.model.mesh.materials.size()).arg(tex));
        } else {
            line(QStringLiteral("empty scene (root only)"));
        }
        for (size_t k = 0; k < r.cells.size(); ++k) {
            const int cx = x0 + labelW + int(k) * (cell + 6);
            // Each cell builds its own renderer and finds its own framing, so the same model can
            // appear at different sizes across a row when an animation moves it far.
            p.drawImage(cx, y0, poseCell(r.model, r.cells[k].second, cell));
            p.setPen(ink);
            p.drawText(QRect(cx, y0 + cell + 1, cell, 15), Qt::AlignCenter, r.cells[k].first);
            p.setPen(dim);
            // An empty model has no visible pose, so the numbers are left out.
            if (r.model.hasMesh)
                p.drawText(QRect(cx, y0 + cell + 15, cell, 15), Qt::AlignCenter, poseText(r.cells[k].second));
        }
    }
    // Painting must be finished before the image is saved.
    p.end();
    if (!sheet.save(outPng, "PNG")) {
        *error = QStringLiteral("cannot write ") + outPng;
        return false;
    }
    return true;
}

// The result is the number of failed checks, so zero means that every check made has passed. A
// failure does not end the run, apart from an unreadable table, and one run lists as many problems
// as it can.
int verifyAssets(const QString &dir)
{
    int passed = 0, failed = 0;
    // Counts the outcome and passes it on, so a check can also guard the steps that depend on it.
    auto check = [&](bool ok, const QString &what) {
        if (ok)
            ++passed;
        else {
            ++failed;
            std::fprintf(stderr, "FAIL: %s\n", qPrintable(what));
        }
        return ok;
    };
    // Gets the size without decoding the whole picture. A missing or unreadable file gives an
    // invalid size, which matches none of the expected ones and so fails the same check.
    auto imageSize = [](const QString &path) { return QImageReader(path).size(); };
    const QRegularExpression eight(QStringLiteral("^[0-9]{8}$")), four(QStringLiteral("^[0-9]{4}$"));

    QJsonObject table;
    QString err;
    // The message is taken by reference, so check prints the text that loadTable has just written.
    // Without a table there is nothing to follow, and the function returns with one failure.
    if (!check(loadTable(dir, table, &err), err)) {
        std::printf("assetgen verify: %d passed, %d failed\n", passed, failed);
        return failed;
    }
    const QStringList members = {QStringLiteral("Floor2DToIcon"), QStringLiteral("Obstacle2DToIcon"),
                                 QStringLiteral("FloorIconTo2D"), QStringLiteral("ObstacleIconTo2D"),
                                 QStringLiteral("Floor2DTo3D"), QStringLiteral("Obstacle2DTo3D")};
    // A count of six, together with the six names tested next, rules out both missing and extra
    // members.
    check(table.size() == 6, QStringLiteral("table.json has exactly six members"));
    for (const QString &m : members)
        check(table.value(m).isObject(), QStringLiteral("table member %1 is an object").arg(m));

    const QJsonObject obstacles3d = table.value(QStringLiteral("Obstacle2DTo3D")).toObject();
    for (int kind = 0; kind < 2; ++kind) {
        const bool fl = kind == 0;
        const QString pre = fl ? QStringLiteral("Floor") : QStringLiteral("Obstacle");
        const QJsonObject toIcon = table.value(pre + QStringLiteral("2DToIcon")).toObject();
        const QJsonObject toCode = table.value(pre + QStringLiteral("IconTo2D")).toObject();
        const QJsonObject to3d = table.value(pre + QStringLiteral("2DTo3D")).toObject();
        // A JSON object returns its keys sorted, so comparing the two lists compares the sets of
        // codes.
        check(toIcon.keys() == to3d.keys(), pre + QStringLiteral(": same codes in 2DToIcon and 2DTo3D"));
        // Equal sizes alone do not prove a one-to-one map. The loop below adds the rest: each
        // icon's code must lead back to that icon, and as a code has only one icon, two icons
        // sharing a code would fail.
        check(toCode.size() == toIcon.size(), pre + QStringLiteral(": icon map is a bijection"));
        for (auto it = toCode.begin(); it != toCode.end(); ++it) {
            check(four.match(it.key()).hasMatch(), QStringLiteral("icon key %1 has four digits").arg(it.key()));
            check(toIcon.value(it.value().toString()).toString() == it.key(),
                  QStringLiteral("%1 icon %2 maps back to itself").arg(pre, it.key()));
        }
        for (auto it = to3d.begin(); it != to3d.end(); ++it) {
            const QString code = it.key();
            const QJsonObject rec = it.value().toObject();
            // The pattern is anchored at both ends, so extra characters around the eight digits
            // fail as well.
            check(eight.match(code).hasMatch(), QStringLiteral("code %1 has eight digits").arg(code));
            const QString iconFile = dir + QStringLiteral("/icon/editor/") +
                                     (fl ? QStringLiteral("floor/") : QStringLiteral("obstacle/")) +
                                     toIcon.value(code).toString() + QStringLiteral(".jpg");
            // A code with no icon entry gives a path with an empty file name, so it shows up here
            // as a picture of the wrong size.
            check(imageSize(iconFile) == QSize(128, 128), QStringLiteral("icon %1 is a 128x128 picture").arg(iconFile));
            check(imageSize(picturePath(dir, code)) == QSize(128, 128),
                  QStringLiteral("item picture for %1 (%2)").arg(code, picturePath(dir, code)));
            const QString asset = rec.value(QStringLiteral("asset")).toString();
            const bool collision = rec.value(QStringLiteral("collision")).toBool();
            // toBool() turns a missing or mistyped value into false, so the type is checked
            // separately. Otherwise a faulty entry would pass as an item without collision.
            check(rec.value(QStringLiteral("collision")).isBool(), code + QStringLiteral(": collision is a boolean"));
            if (collision)
                check(rec.value(QStringLiteral("collision_shape")).isDouble(),
                      code + QStringLiteral(": collision_shape is a number"));
            // The mirror entry is optional. For floors and obstacles alike it must name a code
            // from the obstacle table.
            if (rec.contains(QStringLiteral("mirror")))
                check(obstacles3d.contains(rec.value(QStringLiteral("mirror")).toString()),
                      code + QStringLiteral(": mirror refers to an obstacle code"));
            Model model;
            // If the model cannot be read, the rest of this code's checks are skipped, since they
            // would all examine an empty model.
            if (!check(readGlb(glbPath(dir, asset), model, &err), code + QStringLiteral(": model loads: ") + err))
                continue;
            check(model.rootName == asset.toStdString(), code + QStringLiteral(": root node named after its asset"));
            // Works in both directions: an item that collides needs a mesh with at least one
            // triangle, and one that does not collide must have no mesh at all.
            check(model.hasMesh == collision && (!model.hasMesh || model.mesh.triangleCount() > 0),
                  code + QStringLiteral(": a mesh exactly when the item collides"));
            std::set<std::string> anims;
            for (const Animation &a : model.animations) {
                anims.insert(a.name);
                static const std::set<std::string> known = {"RESET", "in", "loop", "jump", "fall"};
                check(known.count(a.name) == 1, code + QStringLiteral(": animation name %1").arg(QString::fromStdString(a.name)));
                check(!a.channels.empty(), code + QStringLiteral(": animation %1 has channels").arg(QString::fromStdString(a.name)));
            }
            // Tests one direction only: a flag in the table demands an animation, but a model may
            // carry a known animation that no flag asks for.
            auto needs = [&](const char *name, bool cond) {
                if (cond)
                    check(anims.count(name) == 1, code + QStringLiteral(" needs animation \"%1\"").arg(QLatin1String(name)));
            };
            // A flag that is absent counts as false, so records need to list only the features
            // they have.
            const auto flag = [&](const char *k) { return rec.value(QLatin1String(k)).toBool(); };
            needs("RESET", flag("animation"));
            needs("jump", flag("jump") || flag("fall_on_hide_player"));
            // Applies to floor tiles that are animated but do not jump. Obstacles are never asked
            // for it.
            needs("fall", fl && flag("animation") && !flag("jump"));
            needs("in", flag("has_in_animation"));
            needs("loop", flag("has_loop_animation"));
            // Looked at only when present; whether it has to exist was settled by the animation
            // flag above.
            if (const Animation *r = model.animation("RESET"))
                check(r->duration() == 0.0f, code + QStringLiteral(": RESET is a single rest pose"));
            // Everything below reads bounds or materials, which an item without a mesh does not
            // have.
            if (!model.hasMesh)
                continue;
            Vec3 lo, hi;
            model.mesh.bounds(lo, hi);
            // The height limits allow 0.001 for rounding, while x and z must stay within -1..1
            // exactly. Obstacles are not held to a cell.
            if (fl)
                check(lo.x >= -1 && hi.x <= 1 && lo.z >= -1 && hi.z <= 1 && lo.y >= -0.401f && hi.y <= 0.001f,
                      code + QStringLiteral(": tile stays in its 2 x 2 cell below y 0"));
            // The rest pose must put the origin at y -1.6 or lower, so that the item starts out of
            // sight before its entrance plays.
            if (flag("has_in_animation"))
                if (const Animation *r = model.animation("RESET"))
                    check(samplePose(*r, 0, model.meshRest).t.y <= -1.6f, code + QStringLiteral(": hidden below at RESET"));
            // For a rotation, w is the cosine of half the angle. Half way through one turn the
            // angle is 180 degrees and w is 0; at the end it is 360 and w is -1 or 1. The middle
            // sample is essential, since no rotation at all and two full turns would both pass the
            // test at the end.
            if (const Animation *l = model.animation("loop")) {
                const Pose e = samplePose(*l, l->duration(), model.meshRest);
                const Pose m = samplePose(*l, l->duration() * 0.5f, model.meshRest);
                check(std::abs(std::abs(e.r.w) - 1) < 1e-4f && std::abs(m.r.w) < 1e-3f,
                      code + QStringLiteral(": loop is one whole turn"));
            }
            if (flag("jump")) {
                const Material &first = model.mesh.materials[size_t(model.mesh.primitives.front().material)];
                // The texture is read only if this check passes, because a material without one
                // has index -1. Only the first primitive's material is examined.
                if (check(first.texture >= 0 && model.mesh.primitives.front().hasUv,
                          code + QStringLiteral(": board material carries a base colour texture"))) {
                    const QSize tex = model.mesh.textures[size_t(first.texture)].size();
                    const QString fired = dir + QStringLiteral("/item/2D/") +
                                          QString::fromStdString(codePath(code.toStdString(), 4)) + QStringLiteral("/1.png");
                    // The fired picture has to match the model's texture in width and height
                    // exactly. Its content is not compared.
                    check(imageSize(fired) == tex, code + QStringLiteral(": fired board picture matches the texture size"));
                }
            }
        }
    }
    {
        // The ball: one unit high around its centre (radius 0.5), turning
        // one whole turn about +x in its roll, gone at the end of its crash.
        Model ball;
        // The ball is not in the table, so its path is fixed here and its rules are checked once,
        // outside the loop over codes.
        if (check(readGlb(dir + QStringLiteral("/item/ball/ball.glb"), ball, &err), QStringLiteral("ball model loads: ") + err)) {
            check(ball.rootName == "Ball" && ball.hasMesh && ball.mesh.triangleCount() > 0, QStringLiteral("ball has its mesh"));
            Vec3 lo, hi;
            ball.mesh.bounds(lo, hi);
            // The difference of the limits gives the height and their sum shows how far the centre
            // is off: 0.5 and -0.5 give 1 and 0. Both may be out by 0.02, as a faceted sphere need
            // not touch its exact poles.
            check(std::abs(hi.y - lo.y - 1.0f) < 0.02f && std::abs(hi.y + lo.y) < 0.02f,
                  QStringLiteral("ball is one unit high around its centre"));
            const Animation *roll = ball.animation("roll");
            const Animation *crash = ball.animation("crash");
            if (check(roll != nullptr, QStringLiteral("ball has \"roll\""))) {
                const Pose half = samplePose(*roll, roll->duration() * 0.5f, ball.meshRest);
                const Pose end = samplePose(*roll, roll->duration(), ball.meshRest);
                // The same middle and end test as for the loop animation, with the axis added: at
                // half a turn x holds nearly the whole quaternion. Either sign passes, since a
                // quaternion and its negative are the same rotation.
                check(std::abs(half.r.w) < 1e-3f && std::abs(half.r.x) > 0.999f && std::abs(std::abs(end.r.w) - 1) < 1e-4f,
                      QStringLiteral("roll is one whole turn about x"));
                // A ball of radius 0.5 covers pi units in one turn, so this duration matches
                // rolling at one unit per second.
                check(std::abs(roll->duration() - kPi) < 1e-3f, QStringLiteral("roll lasts pi seconds"));
            }
            // The ball disappears by shrinking, so the x scale at the last moment must be almost
            // zero.
            if (check(crash != nullptr, QStringLiteral("ball has \"crash\"")))
                check(samplePose(*crash, crash->duration(), ball.meshRest).s.x < 1e-3f, QStringLiteral("crash ends with the ball gone"));
        }
    }
    check(imageSize(dir + QStringLiteral("/background/bg.png")) == QSize(1280, 720), QStringLiteral("background/bg.png 1280x720"));
    check(imageSize(dir + QStringLiteral("/ui/bg_web.jpg")) == QSize(1920, 1080), QStringLiteral("ui/bg_web.jpg 1920x1080"));
    for (const char *n : {"menu", "back"}) {
        // These two are loaded in full, because the check needs to know about the alpha channel as
        // well as the size.
        const QImage img(dir + QStringLiteral("/icon/%1.png").arg(QLatin1String(n)));
        check(img.size() == QSize(96, 96) && img.hasAlphaChannel(), QStringLiteral("icon/%1.png 96x96 with alpha").arg(QLatin1String(n)));
    }
    check(imageSize(dir + QStringLiteral("/icon/app.png")) == QSize(256, 256), QStringLiteral("icon/app.png 256x256"));
    const QFileInfo mp3(dir + QStringLiteral("/audio/menu.mp3"));
    // Only the size is checked, not the sound. The lower limit catches an empty or cut-off file,
    // and the upper one is 614,400 bytes.
    check(mp3.exists() && mp3.size() > 100000 && mp3.size() < 600 * 1024, QStringLiteral("audio/menu.mp3 present and under 600 KB"));
    std::printf("assetgen verify: %d passed, %d failed\n", passed, failed);
    return failed;
}

} // namespace ag
