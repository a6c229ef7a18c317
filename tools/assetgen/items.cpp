/*
 * Holds the tables of floor and obstacle items and builds, in code, the meshes, animations and
 * palette icons they use. A row's asset code selects a branch of buildModel, which assembles a
 * mesh through MeshBuilder and adds keyframed animations; renderIcon then needs both the row and
 * the model built for it, because the row decides framing, mirroring and lift. Tiles and obstacles
 * share one frame: y = 0 is the rolling surface, tile bodies hang below it to -0.4, obstacles
 * stand on it, and the ball travels toward +z on a 2-unit grid. Random variation comes from
 * generators with fixed seeds, so it does not depend on the run.
 */
#include "items.h"

#include "raster.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>

namespace ag {

// ---------------------------------------------------------------------------
// Table rows

std::string Item::asset() const
{
    // The asset may differ from the item's own code: row 01020100 names 01020000 and so reuses
    // that model. An entry called "asset" that holds anything but a string makes std::get throw
    // std::bad_variant_access; only a missing entry falls back to the code.
    for (const auto &kv : record)
        if (kv.first == "asset")
            return std::get<std::string>(kv.second);
    return code;
}

std::string Item::text(const std::string &key) const
{
    // An entry of the right name but another type is passed over, so callers cannot tell a missing
    // key from a mistyped one: both give an empty string.
    for (const auto &kv : record)
        if (kv.first == key && std::holds_alternative<std::string>(kv.second))
            return std::get<std::string>(kv.second);
    return {};
}

bool Item::flag(const std::string &key) const
{
    // Only a stored bool counts. The link entry of 00040000 holds the int 1, so flag("link")
    // returns false there even though the key exists.
    for (const auto &kv : record)
        if (kv.first == key && std::holds_alternative<bool>(kv.second))
            return std::get<bool>(kv.second);
    return false;
}

namespace {

Record solidRecord(const std::string &asset, int shape, Record extra = {})
{
    Record r{{"asset", asset}, {"collision", true}, {"collision_shape", shape}};
    // Extras go after the three common entries, and the lookups above take the first match, so an
    // extra that repeats "asset" would have no effect on asset().
    r.insert(r.end(), extra.begin(), extra.end());
    return r;
}

} // namespace

const std::vector<Item> &floorItems()
{
    // Built on the first call and kept for the life of the program, so the returned reference, and
    // pointers to its rows, stay valid. String values are wrapped in std::string because a bare
    // literal can turn into the bool alternative under older std::variant conversion rules.
    static const std::vector<Item> items = {
        {"00000000", "0000", true, {{"asset", std::string("00000000")}, {"collision", false}}},
        {"00010000", "0001", true, solidRecord("00010000", 1)},
        {"00010100", "0002", true, solidRecord("00010100", 1)},
        {"00010200", "0003", true, solidRecord("00010200", 1)},
        {"00010300", "0004", true, solidRecord("00010300", 1)},
        {"00020000", "0005", true, solidRecord("00020000", 1, {{"animation", true}, {"jump", true}})},
        {"00030000", "0006", true, solidRecord("00030000", 1, {{"animation", true}})},
        {"00030100", "0007", true, solidRecord("00030100", 1, {{"animation", true}, {"fall_on_hide_player", true}})},
        {"00040000", "0008", true, solidRecord("00040000", 1, {{"animation", true}, {"link", 1}})},
        {"00050000", "0009", true, solidRecord("00050000", 1, {{"invalid_after_leave_first_row", true}})},
    };
    return items;
}

const std::vector<Item> &obstacleItems()
{
    // Rows 0002 and 0003 share the asset 01020000; the second adds "mirror", which renderIcon
    // reads to show the same mesh turned round.
    static const std::vector<Item> items = {
        {"01000000", "0000", false, {{"asset", std::string("01000000")}, {"collision", false}}},
        {"01010000", "0001", false, solidRecord("01010000", 1)},
        {"01020000", "0002", false, solidRecord("01020000", 2)},
        {"01020100", "0003", false, solidRecord("01020000", 2, {{"mirror", std::string("01020000")}})},
        {"01030000", "0004", false, solidRecord("01030000", 4, {{"in_midair", true}})},
        {"01040000", "0005", false,
         solidRecord("01040000", 1, {{"animation", true}, {"has_in_animation", true}})},
        {"01050000", "0006", false,
         solidRecord("01050000", 1,
                     {{"animation", true}, {"has_loop_animation", true}, {"loop_animation_grid_count", 8}})},
        {"01060000", "0007", false, solidRecord("01060000", 1, {{"invalid_after_leave_first_row", true}})},
    };
    return items;
}

std::vector<std::string> assetCodes()
{
    std::vector<std::string> out;
    // Floors come first, then obstacles, each in table order, and a repeated asset keeps its first
    // place. The 18 rows give 17 codes, since 01020100 points at 01020000. The linear search is
    // fine for lists this short.
    for (const auto *list : {&floorItems(), &obstacleItems()})
        for (const Item &it : *list)
            if (std::find(out.begin(), out.end(), it.asset()) == out.end())
                out.push_back(it.asset());
    return out;
}

std::string codePath(const std::string &code, int pairs)
{
    std::string s;
    for (int i = 0; i < pairs; ++i) {
        if (i)
            s += '/';
        // Takes two characters per path level: "01020000" with 2 pairs gives "01/02", with 4 pairs
        // "01/02/00/00". The code must have at least two characters per requested pair; substr
        // throws std::out_of_range once the start lies beyond the end.
        s += code.substr(size_t(i) * 2, 2);
    }
    return s;
}

// ---------------------------------------------------------------------------
// Materials

Material solid(const char *name, uint32_t hex, float roughness, float metallic)
{
    Material m;
    m.name = name;
    m.baseColor = Vec4(hexColor(hex), 1.0f);
    m.roughness = roughness;
    m.metallic = metallic;
    return m;
}

Material glow(const char *name, uint32_t hex, uint32_t emissiveHex, float strength)
{
    Material m = solid(name, hex, 0.4f);
    // The strength may exceed 1, as with the 1.6 emitter of the midair bar, so emissive values are
    // not confined to the 0 to 1 range of a colour.
    m.emissive = hexColor(emissiveHex) * strength;
    return m;
}

Material glass(const char *name, uint32_t hex, float alpha)
{
    Material m = solid(name, hex, 0.12f);
    m.baseColor.w = alpha;
    // The alpha set above goes with this flag, which marks the material for blending. Both faces
    // are kept so that the far walls of a see-through box can show through the near ones.
    m.blend = true;
    m.doubleSided = true;
    return m;
}

namespace {

// Tile footprint: a hair under the 2-unit grid so neighbours read as separate.
constexpr float kHalf = 0.96f;
constexpr float kBevel = 0.08f;
// The panel ends 0.16 inside the body's edge on each side, which leaves a strip of rim colour
// around it.
constexpr float kPanel = 0.80f;

// The default top lies 0.02 under the rolling surface, so whatever a tile lays on its body can end
// exactly at y = 0 and still stand clear of the rim.
void tileBody(MeshBuilder &b, int rim, int side, float topY = -0.02f)
{
    b.bevelBox3(rim, rim, side, {-kHalf, -0.4f, -kHalf}, {kHalf, topY, kHalf}, kBevel);
}

void plainTile(MeshBuilder &b, uint32_t top, uint32_t rim, uint32_t side)
{
    const int mTop = b.material(solid("Top", top, 0.7f));
    const int mRim = b.material(solid("Rim", rim, 0.75f));
    const int mSide = b.material(solid("Side", side, 0.85f));
    tileBody(b, mRim, mSide);
    // The panel starts at -0.06, below the body's top at -0.02, so the two overlap and no gap
    // shows under its edge.
    b.bevelBox3(mTop, mTop, mRim, {-kPanel, -0.06f, -kPanel}, {kPanel, 0.0f, kPanel}, 0.025f);
}

// Convex polygon clipped to the half plane dot(p - o, n) <= 0.
std::vector<Vec2> clipHalf(const std::vector<Vec2> &poly, Vec2 o, Vec2 n)
{
    std::vector<Vec2> out;
    auto side = [&](Vec2 p) { return (p.x - o.x) * n.x + (p.y - o.y) * n.y; };
    // Walks the edges once and keeps the winding order. Points on the line count as inside. An
    // empty polygon skips the loop and returns empty, so repeated clipping after a cell has
    // vanished does no harm.
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        const float da = side(a), db = side(b);
        if (da <= 0)
            out.push_back(a);
        // The ends lie on different sides here, so da and db cannot be equal and the division is
        // sound. With da = -1 and db = 3, t is 0.25: the cut falls a quarter of the way from a to
        // b.
        if ((da <= 0) != (db <= 0)) {
            const float t = da / (da - db);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

// A ring-shaped chain link lying in the XZ plane, centred at the origin.
void chainLink(MeshBuilder &b, int mat, float len, float wid, float thick, float bar)
{
    const int n = 16;
    auto oval = [&](float rx, float rz, int k) {
        // Stadium outline: straight long sides, round ends.
        const float a = 2.0f * kPi * float(k) / float(n);
        const float cx = std::cos(a), cz = std::sin(a);
        // Moves each round end outward so that the tip lands at len / 2: for len 0.62 and wid 0.3
        // that is 0.16 + 0.15 = 0.31. The one step on each side where the cosine changes sign
        // jumps between the two ends and so forms the straight bar. This needs len to be at least
        // wid.
        const float straight = (len - wid) * 0.5f;
        return Vec2{cx * rx + (cx >= 0 ? straight : -straight), cz * rz};
    };
    // Each step extrudes one quad between the outer outline and an inner one whose radius is
    // smaller by bar. The inner radius must stay positive, so bar has to be less than half of wid.
    for (int k = 0; k < n; ++k) {
        const Vec2 o0 = oval(wid * 0.5f, wid * 0.5f, k), o1 = oval(wid * 0.5f, wid * 0.5f, k + 1);
        const Vec2 i0 = oval(wid * 0.5f - bar, wid * 0.5f - bar, k), i1 = oval(wid * 0.5f - bar, wid * 0.5f - bar, k + 1);
        b.extrudeXZ(mat, mat, {o0, o1, i1, i0}, -thick * 0.5f, thick * 0.5f, true);
    }
}

void rivet(MeshBuilder &b, int mat, Vec3 at, float r)
{
    b.frustum(mat, mat, at, r, r * 0.55f, 0.0f, r * 0.6f, 8, kPi / 8);
}

Mesh jumpBoard()
{
    MeshBuilder b;
    Material face = solid("BoardFace", 0xffffff, 0.55f);
    face.texture = b.texture(boardFace(false));
    const int mFace = b.material(face);
    const int mRim = b.material(solid("Rim", 0xE58A2E, 0.6f));
    const int mSide = b.material(solid("Side", 0x8A4420, 0.85f));
    const int mBolt = b.material(solid("Bolt", 0xC9CED9, 0.35f, 0.8f));
    tileBody(b, mRim, mSide);
    const float p = 0.84f;
    // The ball rolls toward +z with +x on its left, so the texture's top
    // (v = 0) faces +z and its left edge (u = 0) lies at +x.
    b.polygonUv(mFace, {{-p, 0, -p}, {p, 0, -p}, {p, 0, p}, {-p, 0, p}}, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}, {0, 1, 0});
    // The printed face is a flat sheet at y = 0 above a body that ends at -0.02. These four skirts
    // drop to -0.07, inside the body, and close the slit around it.
    const Vec3 c[4] = {{-p, 0, -p}, {p, 0, -p}, {p, 0, p}, {-p, 0, p}};
    for (int i = 0; i < 4; ++i) {
        const Vec3 a = c[i], d = c[(i + 1) % 4];
        const Vec3 mid = (a + d) * 0.5f;
        // The edge's midpoint, taken from the tile's centre at the origin, points away from the
        // tile and so serves as the outward direction of this skirt.
        b.polygon(mRim, {a, d, d + Vec3{0, -0.07f, 0}, a + Vec3{0, -0.07f, 0}}, {mid.x, 0, mid.z});
    }
    // Hinge pins on the trailing edge hint at the spring mechanism.
    for (float x : {-0.55f, 0.55f}) {
        const auto m = b.mark();
        b.prism(mBolt, mBolt, {0, 0, 0}, 0.07f, -0.16f, 0.16f, 8, 0.02f, kPi / 8);
        // The prism is built along y. The rightmost rotation applies first and lays it along x;
        // the quarter turn about x then only spins it about its own length, and the translation
        // comes last.
        b.transformSince(m, Mat4::translate({x, -0.1f, -0.88f}) * Mat4::rotate(Quat::axisAngle({1, 0, 0}, kPi / 2)) *
                                Mat4::rotate(Quat::axisAngle({0, 0, 1}, kPi / 2)));
    }
    return b.build();
}

Mesh fallingTile()
{
    MeshBuilder b;
    const int mTop = b.material(solid("Top", 0xF2697F, 0.65f));
    const int mRim = b.material(solid("Rim", 0xC2405A, 0.7f));
    const int mSide = b.material(solid("Side", 0x74213A, 0.85f));
    tileBody(b, mRim, mSide);
    const float g = 0.035f, e = 0.84f;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // Index 0 picks the negative half and 1 the positive one: x runs from -0.84 to -0.035
            // or from 0.035 to 0.84. The cross-shaped groove between the four panels is therefore
            // 0.07 wide, and the body's rim colour shows at its bottom.
            const float x0 = i ? g : -e, x1 = i ? e : -g, z0 = j ? g : -e, z1 = j ? e : -g;
            b.bevelBox3(mTop, mTop, mRim, {x0, -0.07f, z0}, {x1, 0.0f, z1}, 0.03f);
        }
    return b.build();
}

Mesh crackedTile()
{
    MeshBuilder b;
    const int mTop = b.material(solid("Top", 0xEDA06A, 0.75f));
    const int mRim = b.material(solid("Rim", 0xB8683C, 0.8f));
    const int mSide = b.material(solid("Side", 0x73391F, 0.9f));
    const int mCrack = b.material(solid("Crack", 0x2A1410, 0.95f));
    // The body's top takes the dark crack material and lies at -0.05, so it is what one sees
    // between the shards. The shard walls go down to -0.09, below that surface, so their lower
    // ends stay hidden.
    b.bevelBox3(mCrack, mRim, mSide, {-kHalf, -0.4f, -kHalf}, {kHalf, -0.05f, kHalf}, kBevel);
    // Hand-placed seeds give a fracture that reads at a glance; the shards are
    // the Voronoi cells of the seeds, pulled apart by a constant crack width.
    const Vec2 seeds[] = {{-0.55f, -0.6f}, {0.1f, -0.62f}, {0.62f, -0.45f}, {-0.62f, 0.05f}, {-0.05f, -0.08f},
                          {0.58f, 0.2f},   {-0.45f, 0.62f}, {0.2f, 0.6f},   {0.72f, 0.74f}};
    const float half = 0.86f, gap = 0.045f;
    // The fixed seed gives the same tilts on each build. Two numbers are drawn per shard in seed
    // order, so adding, removing or reordering seeds changes the tilt of later shards too.
    Rng rng(7);
    for (const Vec2 &s : seeds) {
        std::vector<Vec2> poly = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (const Vec2 &t : seeds) {
            // Compares addresses, not values, so both loops must iterate by reference. Two seeds
            // at the same place would get past this test and make the length below zero.
            if (&t == &s)
                continue;
            Vec2 n{t.x - s.x, t.y - s.y};
            const float l = std::sqrt(n.x * n.x + n.y * n.y);
            n = {n.x / l, n.y / l};
            // The cutting line is the bisector moved half a gap back toward s. The neighbour does
            // the same from its side, so together they leave a crack 0.045 wide.
            const Vec2 mid{(s.x + t.x) * 0.5f - n.x * gap * 0.5f, (s.y + t.y) * 0.5f - n.y * gap * 0.5f};
            poly = clipHalf(poly, mid, n);
        }
        // A cell clipped down to nothing yields no shard, and it also draws no random numbers.
        if (poly.size() < 3)
            continue;
        // A slight random tilt per shard breaks the light up like real fragments.
        const float ax = rng.range(-0.03f, 0.03f), az = rng.range(-0.03f, 0.03f);
        // Finds the highest corner of the tilted shard. Subtracting it below puts that corner at
        // exactly y = 0 and the rest under it, so no tilt can push a shard above the rolling
        // surface. With top = 0.012, a corner whose tilt height is 0.010 ends at -0.002.
        float top = -1e9f;
        for (const Vec2 &p : poly)
            top = std::max(top, ax * (p.x - s.x) + az * (p.y - s.y));
        std::vector<Vec3> up, dn;
        for (const Vec2 &p : poly) {
            up.push_back({p.x, ax * (p.x - s.x) + az * (p.y - s.y) - top, p.y});
            dn.push_back({p.x, -0.09f, p.y});
        }
        b.polygon(mTop, up, {0, 1, 0});
        for (size_t k = 0; k < poly.size(); ++k) {
            const size_t k1 = (k + 1) % poly.size();
            // The seed lies inside its own convex cell, so the direction from it to an edge's
            // midpoint points out of the shard.
            const Vec3 out{(poly[k].x + poly[k1].x) * 0.5f - s.x, 0, (poly[k].y + poly[k1].y) * 0.5f - s.y};
            b.polygon(mRim, {up[k], up[k1], dn[k1], dn[k]}, out);
        }
    }
    return b.build();
}

Mesh linkedTile()
{
    MeshBuilder b;
    const int mTop = b.material(solid("Top", 0x4FC7B4, 0.65f));
    const int mRim = b.material(solid("Rim", 0x2C8C84, 0.7f));
    const int mSide = b.material(solid("Side", 0x1B5456, 0.85f));
    const int mBand = b.material(solid("Band", 0x6F7C92, 0.45f, 0.7f));
    const int mSteel = b.material(solid("Chain", 0xD5DCE8, 0.3f, 0.85f));
    tileBody(b, mRim, mSide);
    const float bw = 0.17f;
    // The top is split into two panels with a slot 0.40 wide between them. The strap below is 0.34
    // wide, so it fits with 0.03 to spare on each side.
    b.bevelBox3(mTop, mTop, mRim, {-kPanel, -0.06f, -kPanel}, {kPanel, 0.0f, -bw - 0.03f}, 0.025f);
    b.bevelBox3(mTop, mTop, mRim, {-kPanel, -0.06f, bw + 0.03f}, {kPanel, 0.0f, kPanel}, 0.025f);
    // The strap runs edge to edge so a row of these reads as one chained unit.
    // The strap runs edge to edge, sunk into the tile, so a row of these reads
    // as one chained unit while the rolling surface stays flat.
    b.bevelBox(mBand, mBand, {-kHalf, -0.12f, -bw}, {kHalf, -0.045f, bw}, 0.015f);
    // Links are 0.62 long but only 0.6 apart, so neighbours overlap slightly and the chain has no
    // breaks within the tile.
    for (int k = 0; k < 3; ++k) {
        const auto m = b.mark();
        const float x = -0.6f + 0.6f * float(k);
        if (k == 1) {  // the middle link stands on edge, as in a real chain
            // Turned on edge, this link's width of 0.2 becomes its height. Centred at y = -0.1 it
            // spans -0.2 to 0, so its top also ends level with the rolling surface. Changing the
            // width means changing the offset with it.
            chainLink(b, mSteel, 0.62f, 0.2f, 0.075f, 0.06f);
            b.transformSince(m, Mat4::translate({x, -0.1f, 0}) * Mat4::rotate(Quat::axisAngle({1, 0, 0}, kPi / 2)));
        } else {
            chainLink(b, mSteel, 0.62f, 0.3f, 0.08f, 0.075f);  // top face flush with the tile
            b.transformSince(m, Mat4::translate({x, -0.04f, 0}));
        }
    }
    for (float x : {-0.68f, 0.68f})
        for (float z : {-0.68f, 0.68f})
            rivet(b, mSteel, {x, -0.045f, z}, 0.075f);
    return b.build();
}

Mesh glassTile()
{
    MeshBuilder b;
    const int mFrame = b.material(glow("Frame", 0xF1E4FF, 0xC9A6FF, 0.35f));
    const int mGlass = b.material(glass("Glass", 0xD9B6FF, 0.34f));
    const int mMark = b.material(glow("Mark", 0xFFFFFF, 0xE7D2FF, 0.8f));
    // Three heights are kept apart on purpose: glass at -0.012, sparkle at -0.006, frame at 0.
    // Surfaces sharing one height would compete for the same pixels.
    b.bevelBox(mGlass, mGlass, {-kHalf, -0.4f, -kHalf}, {kHalf, -0.012f, kHalf}, kBevel);
    const float w = 0.09f, e = kHalf - 0.02f;
    // The first two bars run the full width along x; the next two start and end at their inner
    // edges. The corners are therefore covered once, without overlapping faces.
    b.bevelBox(mFrame, mFrame, {-e, -0.07f, -e}, {e, 0.0f, -e + w}, 0.02f);
    b.bevelBox(mFrame, mFrame, {-e, -0.07f, e - w}, {e, 0.0f, e}, 0.02f);
    b.bevelBox(mFrame, mFrame, {-e, -0.07f, -e + w}, {-e + w, 0.0f, e - w}, 0.02f);
    b.bevelBox(mFrame, mFrame, {e - w, -0.07f, -e + w}, {e, 0.0f, e - w}, 0.02f);
    // A small four-point sparkle in the middle: the glass is not solid ground for long.
    const float r = 0.2f, s = 0.05f;
    b.polygon(mMark, {{0, -0.006f, -r}, {s, -0.006f, -s}, {r, -0.006f, 0}, {s, -0.006f, s}, {0, -0.006f, r},
                      {-s, -0.006f, s}, {-r, -0.006f, 0}, {-s, -0.006f, -s}},
              {0, 1, 0});
    return b.build();
}

Mesh crate()
{
    MeshBuilder b;
    const int mPanel = b.material(solid("Panel", 0xD39B5F, 0.8f));
    const int mFrame = b.material(solid("Frame", 0x8C5530, 0.85f));
    const int mBrace = b.material(solid("Brace", 0xB47743, 0.8f));
    const float h = 0.8f, t = 0.2f, H = 1.6f;
    // The box is 0.06 smaller than the crate on each side, so the panels sit back behind the outer
    // faces of the beams.
    b.bevelBox(mPanel, mPanel, {-h + 0.06f, 0.06f, -h + 0.06f}, {h - 0.06f, H - 0.06f, h - 0.06f}, 0.02f);
    // Twelve edge beams.
    for (float a : {-1.0f, 1.0f})
        for (float c : {-1.0f, 1.0f}) {
            const float za = a < 0 ? -h : h - t, yc = c < 0 ? 0.0f : H - t, xc = c < 0 ? -h : h - t;
            b.bevelBox(mFrame, mFrame, {-h, yc, za}, {h, yc + t, za + t}, 0.035f);          // along x
            b.bevelBox(mFrame, mFrame, {xc, yc, -h + t}, {xc + t, yc + t, h - t}, 0.035f);    // along z
            b.bevelBox(mFrame, mFrame, {a < 0 ? -h : h - t, t, c < 0 ? -h : h - t},
                       {a < 0 ? -h + t : h, H - t, c < 0 ? -h + t : h}, 0.035f);             // upright
        }
    // One diagonal brace per side face plus the lid.
    const float len = 1.62f;
    // Each brace is built at the origin, lying along x and facing z, then moved by the given
    // matrix. At 45 degrees its corners reach (0.81 + 0.08) / 1.414 = 0.63 from the centre, just
    // past the 0.6 where the upright beams begin, so the ends tuck into the frame.
    auto brace = [&](const Mat4 &place) {
        const auto m = b.mark();
        b.bevelBox(mBrace, mBrace, {-len * 0.5f, -0.08f, -0.03f}, {len * 0.5f, 0.08f, 0.03f}, 0.02f);
        b.transformSince(m, place);
    };
    const Quat diag = Quat::axisAngle({0, 0, 1}, kPi / 4);
    for (int k = 0; k < 4; ++k) {
        const Quat face = Quat::axisAngle({0, 1, 0}, float(k) * kPi / 2);
        // Read from right to left: tilt, push out to the +z face, then turn to side k. Centred at
        // 0.75 and 0.06 thick, the brace spans 0.72 to 0.78, in front of the panel at 0.74 but
        // behind the beam faces at 0.8.
        brace(Mat4::rotate(face) * Mat4::translate({0, H * 0.5f, h - 0.05f}) * Mat4::rotate(diag));
    }
    brace(Mat4::translate({0, H - 0.05f, 0}) * Mat4::rotate(Quat::axisAngle({1, 0, 0}, -kPi / 2)) *
          Mat4::rotate(Quat::axisAngle({0, 0, 1}, -kPi / 4)));
    return b.build();
}

Mesh wall()
{
    MeshBuilder b;
    const int mBrick[3] = {b.material(solid("BrickA", 0xC2583F, 0.85f)), b.material(solid("BrickB", 0xB04C38, 0.85f)),
                           b.material(solid("BrickC", 0xD06A4C, 0.85f))};
    const int mMortar = b.material(solid("Mortar", 0x4A2A2E, 0.95f));
    const int mCap = b.material(solid("Coping", 0xD8C4AC, 0.75f));
    const float x0 = -0.9f, x1 = 2.7f, d = 0.8f, H = 1.6f;
    // The mortar core is 0.03 smaller than the bricks in depth and at the ends, so it shows only
    // as dark joints between them. The wall runs from -0.9 to 2.7, across its own cell and the
    // next; renderIcon relies on an extent beyond 1.5 to notice this.
    b.bevelBox(mMortar, mMortar, {x0 + 0.03f, 0, -d + 0.03f}, {x1 - 0.03f, H - 0.2f, d - 0.03f}, 0.02f);
    Rng rng(11);
    const int rows = 3;
    const float rowH = (H - 0.2f) / float(rows);
    const float brick = 0.9f, gap = 0.025f;
    for (int r = 0; r < rows; ++r) {
        const float off = (r % 2) ? brick * 0.5f : 0.0f;
        // Odd rows start half a brick early and are cut at both ends: four full bricks in an even
        // row, three full and two halves in an odd one. The small margin stops rounding in the
        // repeated addition from starting another brick right at the wall's end.
        for (float bx = x0 - off; bx < x1 - 1e-3f; bx += brick) {
            const float a = std::max(x0, bx) + gap, c = std::min(x1, bx + brick) - gap;
            if (c - a < 0.1f)
                continue;
            // The bottom row rests on the ground without a joint. Higher rows leave a gap below
            // and above, so horizontal joints are 0.05 wide, like the upright ones.
            const float y0 = float(r) * rowH + (r ? gap : 0.0f), y1 = float(r + 1) * rowH - gap;
            // One number is drawn per brick laid, so a change to the brick count or to the skip
            // test above also reshuffles the colours that follow.
            const int mat = mBrick[rng.next() % 3];
            b.bevelBox(mat, mat, {a, y0, -d}, {c, y1, d}, 0.045f);
        }
    }
    b.bevelBox(mCap, mCap, {x0, H - 0.2f, -d}, {x1, H, d}, 0.05f);
    return b.build();
}

Mesh midairBar()
{
    MeshBuilder b;
    const int mYellow = b.material(solid("Stripe", 0xF6C744, 0.55f));
    const int mDark = b.material(solid("Band", 0x2C2E3E, 0.6f));
    const int mPod = b.material(solid("Pod", 0x8C95AB, 0.35f, 0.8f));
    const int mGlow = b.material(glow("Emitter", 0x7FF6FF, 0x4FE8FF, 1.6f));
    const float y0 = 0.5f, y1 = 1.1f, z = 0.3f, L = 0.8f;
    const int segs = 8;
    for (int i = 0; i < segs; ++i) {
        const float a = -L + 2 * L * float(i) / float(segs), c = -L + 2 * L * float(i + 1) / float(segs);
        const int m = (i % 2) ? mDark : mYellow;
        // Only the two end segments are bevelled. Bevels on the inner ones would cut grooves
        // between the stripes, which are meant to join into one flat bar.
        b.bevelBox(m, m, {a, y0, -z}, {c, y1, z}, i == 0 || i == segs - 1 ? 0.03f : 0.0f);
    }
    // Hover pods at both ends; their glowing faces point outwards.
    for (float s : {-1.0f, 1.0f}) {
        const auto m = b.mark();
        b.prism(mPod, mPod, {0, 0, 0}, 0.38f, 0.0f, 0.16f, 8, 0.04f, kPi / 8);
        b.prism(mGlow, mPod, {0, 0, 0}, 0.22f, 0.16f, 0.18f, 8, 0.0f, kPi / 8);
        // The pod is built pointing up. For s = 1 the turn of -90 degrees about z takes up to +x,
        // for s = -1 it takes up to -x, so both faces look outward. The offset of 0.78 sinks the
        // pod 0.02 into the bar, and its tip ends at 0.96.
        b.transformSince(m, Mat4::translate({s * (L - 0.02f), (y0 + y1) * 0.5f, 0}) *
                                Mat4::rotate(Quat::axisAngle({0, 0, 1}, -s * kPi / 2)));
    }
    b.bevelBox(mGlow, mGlow, {-L + 0.1f, y0 - 0.04f, -0.08f}, {L - 0.1f, y0, 0.08f}, 0.0f);
    return b.build();
}

Mesh spikePillar()
{
    MeshBuilder b;
    const int mBase = b.material(solid("Base", 0x3E4460, 0.6f, 0.5f));
    const int mSteel = b.material(solid("Steel", 0xA9B3C9, 0.35f, 0.75f));
    const int mRed = b.material(solid("Band", 0xE3435F, 0.5f));
    const int mTip = b.material(glow("Spike", 0xFF5C73, 0xFF2E55, 0.45f));
    b.prism(mBase, mBase, {0, 0, 0}, 0.72f, 0.0f, 0.16f, 6, 0.04f);
    b.prism(mSteel, mSteel, {0, 0, 0}, 0.5f, 0.16f, 0.98f, 6, 0.04f);
    b.prism(mRed, mRed, {0, 0, 0}, 0.53f, 0.52f, 0.7f, 6, 0.02f);
    // With a top radius of 0 the frustum becomes a cone. It starts at 0.96, a little below the
    // column's top at 0.98, so no slit opens between them, and it ends at 1.6, the height of the
    // default obstacle frame.
    b.frustum(mTip, mTip, {0, 0, 0}, 0.47f, 0.0f, 0.96f, 1.6f, 6);
    return b.build();
}

Mesh spinner()
{
    MeshBuilder b;
    const int mBase = b.material(solid("Base", 0x3E4460, 0.6f, 0.5f));
    const int mSteel = b.material(solid("Steel", 0xB3BCD0, 0.3f, 0.8f));
    const int mBlade = b.material(solid("Blade", 0xFF6257, 0.5f));
    const int mEdge = b.material(glow("Edge", 0xFFF1E8, 0xFFB199, 0.25f));
    // Base plate with a ring marking the circle the blades sweep.
    b.prism(mBase, mBase, {0, 0, 0}, 0.9f, 0.0f, 0.08f, 16, 0.025f);
    // The ring is made by covering: this disc of radius 0.84 is topped at 0.1 by one of radius
    // 0.74, which leaves a coloured band 0.1 wide. The upper disc must stay the higher of the two.
    b.prism(mBlade, mBase, {0, 0, 0}, 0.84f, 0.08f, 0.095f, 16);
    b.prism(mBase, mBase, {0, 0, 0}, 0.74f, 0.08f, 0.1f, 16);
    b.prism(mSteel, mSteel, {0, 0, 0}, 0.14f, 0.1f, 1.3f, 8, 0.0f, kPi / 8);
    b.prism(mSteel, mSteel, {0, 0, 0}, 0.3f, 0.5f, 1.0f, 8, 0.06f, kPi / 8);
    b.frustum(mSteel, mSteel, {0, 0, 0}, 0.17f, 0.05f, 1.3f, 1.45f, 8, kPi / 8);
    // Three arms: no two-fold symmetry, so the turn is visible at any moment.
    for (int k = 0; k < 3; ++k) {
        const auto m = b.mark();
        // The blade starts at 0.25, inside the hub's radius of 0.3, so its inner end is buried.
        // The glowing edge continues from 0.8 to 0.92. Both are added after the mark and so turn
        // together.
        b.bevelBox(mBlade, mBlade, {0.25f, 0.52f, -0.1f}, {0.8f, 0.98f, 0.1f}, 0.04f);
        b.bevelBox(mEdge, mEdge, {0.8f, 0.5f, -0.11f}, {0.92f, 1.0f, 0.11f}, 0.035f);
        b.transformSince(m, Mat4::rotate(Quat::axisAngle({0, 1, 0}, float(k) * 2.0f * kPi / 3.0f - kPi / 9)));
    }
    return b.build();
}

Mesh crystal()
{
    MeshBuilder b;
    const int mGlass = b.material(glass("Crystal", 0xE2C4FF, 0.42f));
    const int mCore = b.material(glow("Core", 0xC59BFF, 0xA874FF, 0.9f));
    const int mFoot = b.material(solid("Foot", 0x4B3A82, 0.6f));
    b.bevelBox(mFoot, mFoot, {-0.7f, 0.0f, -0.7f}, {0.7f, 0.1f, 0.7f}, 0.03f);
    b.bevelBox(mGlass, mGlass, {-0.8f, 0.0f, -0.8f}, {0.8f, 1.6f, 0.8f}, 0.3f);
    b.frustum(mCore, mCore, {0, 0, 0}, 0.36f, 0.0f, 0.8f, 1.3f, 6);
    // Mirrors the cone above: it runs from the same wide ring at 0.8 down to a point at 0.3, which
    // makes a six-sided double point floating inside the glass.
    b.frustum(mCore, mCore, {0, 0, 0}, 0.36f, 0.0f, 0.8f, 0.3f, 6);
    return b.build();
}

// --- animations -------------------------------------------------------------

Channel translation(std::vector<float> t, std::vector<Vec3> v)
{
    Channel c;
    c.path = Path::Translation;
    c.times = std::move(t);
    // Each time needs exactly one value. Nothing here checks that the two lists match in length,
    // so callers must keep them equal. The fourth component is unused padding for vectors, while
    // rotation stores the quaternion's w there.
    for (const Vec3 &x : v)
        c.values.push_back(Vec4(x, 0));
    return c;
}

Channel scaleCh(std::vector<float> t, std::vector<Vec3> v)
{
    // Scale keys have the same layout as translation keys, so only the path has to change.
    Channel c = translation(std::move(t), std::move(v));
    c.path = Path::Scale;
    return c;
}

Channel rotation(std::vector<float> t, std::vector<Quat> q)
{
    Channel c;
    c.path = Path::Rotation;
    c.times = std::move(t);
    for (const Quat &x : q)
        c.values.push_back({x.x, x.y, x.z, x.w});
    return c;
}

Animation resetPose(const Pose &p, bool rot, bool scl)
{
    // A single key at time 0 holds the resting pose. Translation is always included; callers
    // request rotation or scale when another animation of the same model moves it, so that each
    // animated property has a value to return to.
    Animation a{"RESET", {translation({0}, {p.t})}};
    if (rot)
        a.channels.push_back(rotation({0}, {p.r}));
    if (scl)
        a.channels.push_back(scaleCh({0}, {p.s}));
    return a;
}

// Falls ~12 units under gravity-like acceleration while tumbling; a short
// shudder first tells the player it is about to go.
Animation fall(const Vec3 &axis, float turns)
{
    std::vector<float> t;
    std::vector<Vec3> pos;
    std::vector<Quat> rot;
    const float shudder = 0.12f, total = 1.0f;
    // Four keys at 0, 0.04, 0.08 and 0.12 rock the tile by 0.035 radians one way and then the
    // other. The last key is forced level and back to height 0, so the drop starts from the
    // resting pose.
    for (int i = 0; i <= 3; ++i) {
        t.push_back(shudder * float(i) / 3.0f);
        pos.push_back({0, i == 3 ? 0.0f : -0.02f * float(i % 2), 0});
        rot.push_back(Quat::axisAngle({0, 0, 1}, (i % 2 ? 1.0f : -1.0f) * (i == 0 || i == 3 ? 0.0f : 0.035f)));
    }
    const int n = 10;
    // Starts at 1 because s = 0 would repeat the key already placed at the end of the shudder.
    for (int i = 1; i <= n; ++i) {
        const float s = float(i) / float(n);
        t.push_back(shudder + (total - shudder) * s);
        // Distance grows with the square of time, as in free fall: halfway through, at 0.56, the
        // tile has dropped 3 of its 12 units.
        pos.push_back({0, -12.0f * s * s, 0});
        // The exponent lets the tumble start slowly and speed up. Ten keys keep each step small:
        // at 0.35 turns the last step is about 20 degrees, far under the half turn at which
        // interpolation would go the other way round.
        rot.push_back(Quat::axisAngle(axis, turns * 2.0f * kPi * std::pow(s, 1.6f)));
    }
    return Animation{"fall", {translation(t, pos), rotation(t, rot)}};
}

} // namespace

Mesh tileMesh(uint32_t top, uint32_t rim, uint32_t side)
{
    MeshBuilder b;
    plainTile(b, top, rim, side);
    return b.build();
}

Mesh ballMesh()
{
    MeshBuilder b;
    Material m = solid("Ball", 0xFF8A3D, 0.22f);
    const int mBall = b.material(m);
    const int mBand = b.material(solid("Band", 0xFFF3E6, 0.25f));
    b.sphere(mBall, {0, 0, 0}, 0.5f, 24, 48);
    // A pale band around the ball shows it rolling.
    const auto mk = b.mark();
    // A 48-sided prism is flat between its corners, where its radius shrinks to about 0.502. That
    // is still more than the ball's 0.5, so the band does not sink into the sphere along its
    // middle.
    b.prism(mBand, mBand, {0, 0, 0}, 0.503f, -0.06f, 0.06f, 48);
    b.transformSince(mk, Mat4::rotate(Quat::axisAngle({0, 0, 1}, kPi / 2)));
    return b.build();
}

Model buildBallModel()
{
    Model m;
    m.rootName = "Ball";
    m.hasMesh = true;
    m.mesh = ballMesh();
    // The pale band runs round the x axis in the scenes' ball; turned a
    // quarter about y it runs over the top, so the roll shows.
    const Mat4 turn = Mat4::rotate(Quat::axisAngle({0, 1, 0}, kPi / 2));
    // The turn is baked into the vertices instead of a rest pose, leaving the node's rotation free
    // for the roll animation. Normals must turn with the positions, or the shading would no longer
    // fit the surface.
    for (Primitive &p : m.mesh.primitives)
        for (Vertex &v : p.vertices) {
            v.p = turn.point(v.p);
            v.n = turn.normal(v.n);
        }
    // Rolling toward +z turns the top forward: a positive turn about +x.
    // Four quarter turns keep every step under half a turn, so the
    // interpolation between keys never takes the short way back.
    std::vector<float> t;
    std::vector<Quat> q;
    for (int i = 0; i <= 4; ++i) {
        // One full turn takes pi time units. A ball of radius 0.5 covers pi units of ground per
        // turn, so the keys match a ground speed of 1 without slipping. The last key shows the
        // same orientation as the first, so repeats join without a jump.
        t.push_back(kPi * float(i) / 4.0f);
        q.push_back(Quat::axisAngle({1, 0, 0}, float(i) * kPi / 2.0f));
    }
    m.animations.push_back(Animation{"roll", {rotation(t, q)}});
    // A hard stop: squashed against the obstacle, a swell, then gone.
    m.animations.push_back(Animation{
        "crash",
        {scaleCh({0, 0.08f, 0.2f, 0.45f},
                 {{1, 1, 1}, {1.25f, 0.7f, 0.8f}, {1.35f, 1.35f, 1.35f}, {0.0f, 0.0f, 0.0f}}),
         translation({0, 0.08f, 0.2f, 0.45f}, {{0, 0, 0}, {0, -0.15f, -0.1f}, {0, 0.1f, -0.2f}, {0, 0.3f, -0.3f}})}});
    return m;
}

// Expects an asset code, not an item code: 01020100 has no branch of its own and would end in the
// final else. That branch returns a model with a name but no mesh, just like the two empty items,
// so a mistyped code passes without an error.
Model buildModel(const std::string &code)
{
    Model m;
    m.rootName = code;
    m.hasMesh = true;
    const Pose rest;
    if (code == "00000000" || code == "01000000") {
        m.hasMesh = false;
    } else if (code == "00010000") {
        m.mesh = tileMesh(0xA7B4D3, 0x7A88AA, 0x485274);
    } else if (code == "00010100") {
        m.mesh = tileMesh(0xF3D27F, 0xD3A553, 0x88602F);
    } else if (code == "00010200") {
        m.mesh = tileMesh(0xAEF3FA, 0x66CFE2, 0x2B7B9C);
    } else if (code == "00010300") {
        m.mesh = tileMesh(0x9A7CF0, 0x6D50C4, 0x3A2A75);
    } else if (code == "00020000") {
        m.mesh = jumpBoard();
        // The jump below moves and stretches the board but never turns it, so the reset covers
        // scale and leaves rotation out.
        m.animations.push_back(resetPose(rest, false, true));
        m.animations.push_back(Animation{
            "jump",
            {translation({0, 0.07f, 0.18f, 0.27f, 0.36f},
                         {{0, 0, 0}, {0, 0.4f, 0}, {0, -0.04f, 0}, {0, 0.03f, 0}, {0, 0, 0}}),
             scaleCh({0, 0.07f, 0.18f, 0.27f, 0.36f},
                     {{1, 1, 1}, {0.97f, 1.12f, 0.97f}, {1.03f, 0.9f, 1.03f}, {1, 1.02f, 1}, {1, 1, 1}})}});
    } else if (code == "00030000") {
        m.mesh = fallingTile();
        m.animations.push_back(resetPose(rest, true, false));
        m.animations.push_back(fall({1, 0, 0.35f}, 0.3f));
    } else if (code == "00030100") {
        m.mesh = crackedTile();
        m.animations.push_back(resetPose(rest, true, false));
        m.animations.push_back(Animation{
            "jump",
            {translation({0, 0.06f, 0.16f, 0.24f}, {{0, 0, 0}, {0, 0.16f, 0}, {0, -0.03f, 0}, {0, 0, 0}}),
             rotation({0, 0.06f, 0.16f, 0.24f},
                      {Quat{}, Quat::axisAngle({1, 0, 0}, 0.05f), Quat::axisAngle({1, 0, 0}, -0.02f), Quat{}})}});
        m.animations.push_back(fall({-0.4f, 0, 1}, 0.35f));
    } else if (code == "00040000") {
        m.mesh = linkedTile();
        m.animations.push_back(resetPose(rest, true, false));
        // Chained tiles go down together and flatter, swinging rather than tumbling.
        m.animations.push_back(fall({1, 0, 0}, 0.08f));
    } else if (code == "00050000") {
        m.mesh = glassTile();
    } else if (code == "01010000") {
        m.mesh = crate();
    } else if (code == "01020000") {
        m.mesh = wall();
    } else if (code == "01030000") {
        m.mesh = midairBar();
    } else if (code == "01040000") {
        m.mesh = spikePillar();
        Pose hidden;
        // The pillar is 1.6 tall, so 2 units down puts its tip at -0.4, level with the underside
        // of a tile. The first key of "in" must hold the same height, or the pillar would jump as
        // the animation starts.
        hidden.t = {0, -2, 0};
        m.animations.push_back(resetPose(hidden, false, false));
        m.animations.push_back(Animation{
            "in", {translation({0, 0.28f, 0.34f, 0.4f}, {{0, -2, 0}, {0, 0.1f, 0}, {0, -0.03f, 0}, {0, 0, 0}})}});
    } else if (code == "01050000") {
        m.mesh = spinner();
        m.animations.push_back(resetPose(rest, true, false));
        std::vector<float> t;
        std::vector<Quat> q;
        // Nine keys, 45 degrees and 0.25 apart, make one turn in 2 time units. The ninth shows the
        // same orientation as the first, which keeps the loop seamless.
        for (int i = 0; i <= 8; ++i) {
            t.push_back(0.25f * float(i));
            q.push_back(Quat::axisAngle({0, 1, 0}, float(i) * kPi / 4));
        }
        m.animations.push_back(Animation{"loop", {rotation(t, q)}});
    } else if (code == "01060000") {
        m.mesh = crystal();
    } else {
        m.hasMesh = false;
    }
    return m;
}

// ---------------------------------------------------------------------------
// Board face

QImage boardFace(bool fired)
{
    const int S = 256;
    QImage img(S, S, QImage::Format_ARGB32);
    // QImage does not initialise its pixels, so without this the blended painting below would mix
    // with leftover memory.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, S);
    bg.setColorAt(0, fired ? QColor(0x8A, 0x42, 0x1E) : QColor(0x44, 0x30, 0x2C));
    bg.setColorAt(1, fired ? QColor(0x5A, 0x26, 0x18) : QColor(0x2C, 0x20, 0x24));
    p.fillRect(img.rect(), bg);
    // Painted before the borders, bolts and arrows so that these stay crisp on top. The outer
    // colour has alpha 0, so the halo fades out with no visible rim.
    if (fired) {
        QRadialGradient halo(S / 2.0, S * 0.45, S * 0.6);
        halo.setColorAt(0, QColor(255, 200, 90, 150));
        halo.setColorAt(1, QColor(255, 140, 40, 0));
        p.fillRect(img.rect(), halo);
    }
    p.setPen(QPen(fired ? QColor(0xFF, 0xC8, 0x6E) : QColor(0xF2, 0x9A, 0x38), 9));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(10, 10, S - 20, S - 20), 22, 22);
    p.setPen(QPen(fired ? QColor(0xC8, 0x70, 0x36) : QColor(0x7A, 0x4A, 0x2A), 3));
    p.drawRoundedRect(QRectF(26, 26, S - 52, S - 52), 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(fired ? QColor(0xF0, 0xA0, 0x5A) : QColor(0xC9, 0x76, 0x3A));
    for (int x : {38, S - 38})
        for (int y : {38, S - 38})
            p.drawEllipse(QPointF(x, y), 7, 7);

    // Takes the height of the tip; the arms end 62 pixels lower, at x = 62 and 194, symmetric
    // about the middle of the 256-pixel image. The tip points to the top of the picture, which
    // jumpBoard maps to the direction of travel.
    auto chevron = [&](double top) {
        QPainterPath path;
        path.moveTo(62, top + 62);
        path.lineTo(128, top);
        path.lineTo(194, top + 62);
        return path;
    };
    const double tops[2] = {56, 122};
    if (fired) {
        // Imitates a blur with stacked strokes: widths shrink from 100 to 44 while alpha rises
        // from 28 to 84. Each narrower stroke adds to those beneath, so the glow is strongest
        // along the arrow.
        for (int layer = 0; layer < 5; ++layer) {
            const double w = 30 + (5 - layer) * 14;
            p.setPen(QPen(QColor(255, 190, 80, 28 + layer * 14), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            for (double t : tops)
                p.drawPath(chevron(t));
        }
    }
    for (int i = 0; i < 2; ++i) {
        QColor c = fired ? (i == 0 ? QColor(0xFF, 0xFB, 0xE6) : QColor(0xFF, 0xE6, 0xA0))
                         : (i == 0 ? QColor(0xFF, 0xB3, 0x47) : QColor(0xC9, 0x78, 0x2C));
        p.setPen(QPen(c, 28, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(chevron(tops[i]));
    }
    // The painter has to release the image before it is returned, since a QImage must not be
    // handed on while a painter is still active on it.
    p.end();
    return img;
}

// ---------------------------------------------------------------------------
// Icons

Vec4 iconBackground(float u, float v)
{
    const float dx = u - 0.5f, dy = v - 0.42f;
    // Distance from a point slightly above the middle, scaled so that a lower corner, about 0.77
    // away, comes out just over 1 and gets the full outer colour.
    const float r = std::sqrt(dx * dx + dy * dy) / 0.75f;
    const Vec3 inner = hexColor(0x2B2C4C), outer = hexColor(0x131427);
    return Vec4(lerp(inner, outer, smoothstep(0.0f, 1.0f, r)), 1.0f);
}

namespace {

Mesh shadowQuad(float x0, float x1, float z0, float z1, float alpha)
{
    MeshBuilder b;
    Material m;
    m.name = "Shadow";
    m.baseColor = {0.0f, 0.0f, 0.02f, alpha};
    m.shadowBlob = true;
    const int id = b.material(m);
    // Lies 0.003 above the ground to avoid sharing its plane. The texture coordinates run from 0
    // to 1 whatever the size, so anything computed from them stretches with the quad.
    b.polygonUv(id, {{x0, 0.003f, z0}, {x1, 0.003f, z0}, {x1, 0.003f, z1}, {x0, 0.003f, z1}},
                {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 0});
    return b.build();
}

Camera iconCamera(const Vec3 &lo, const Vec3 &hi)
{
    Camera cam;
    const Vec3 c = (lo + hi) * 0.5f;
    // Seen from behind the ball, as in play mode: looking toward +z, so +x
    // (the editor's left-hand neighbour) is on the left of the picture.
    const float az = 0.52f + kPi, el = 0.68f;
    cam.target = c;
    cam.eye = c + Vec3{std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el)} * 14.0f;
    cam.fovy = 0.36f;
    cam.aspect = 1.0f;
    cam.fitBox(lo, hi, 0.1f);
    return cam;
}

void dashedOutline(QPainter &p, const QPolygonF &poly, const QColor &c, double width, double dash)
{
    QPen pen(c, width, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
    // Qt measures dash patterns in pen widths, not pixels, hence the division. A dash of 7 with a
    // pen of 2.2 becomes about 3.2 on and 2.5 off.
    pen.setDashPattern({dash / width, dash * 0.8 / width});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(poly);
}

} // namespace

QImage renderIcon(const Item &item, const Model &model, int size)
{
    const int ss = 4;
    Renderer r(size, size, ss);
    r.clear(iconBackground);
    // The camera sits on the far side of the item; turn the lights with it
    // so every icon keeps its upper-left key light.
    for (Vec3 *d : {&r.light.sunDir, &r.light.fillDir})
        *d = Vec3{-d->x, d->y, -d->z};

    // Framing: floors share one box; obstacles share the 1.6 block's box
    // unless they are bigger, so sizes compare across the palette.
    Vec3 lo{-1.0f, -0.4f, -1.0f}, hi{1.0f, 0.05f, 1.0f};
    Mat4 place;
    std::vector<Mesh> extras;
    if (!item.floor) {
        lo = {-0.8f, 0.0f, -0.8f};
        hi = {0.8f, 1.6f, 0.8f};
        // Items without a mesh skip all of this and keep the default box, because there are no
        // bounds to measure.
        if (model.hasMesh) {
            Vec3 mlo, mhi;
            model.mesh.bounds(mlo, mhi);
            float reach = 0.0f;  // +1 / -1 for items that run into the next lane
            // The wall ends at 2.7 and passes this test; the other obstacles stay within 1.
            if (mhi.x > 1.5f)
                reach = 1.0f;
            if (!item.text("mirror").empty()) {
                // A mirrored item is shown as play mode places it: turned round.
                place = Mat4::rotate(Quat::axisAngle({0, 1, 0}, kPi));
                // A half turn about y negates x and z, which also swaps the lower and upper bound.
                // The wall's -0.9 to 2.7 becomes -2.7 to 0.9. Negating without the swap would
                // leave the lower bound above the upper one.
                std::swap(mlo.x, mhi.x);
                mlo.x = -mlo.x;
                mhi.x = -mhi.x;
                std::swap(mlo.z, mhi.z);
                mlo.z = -mlo.z;
                mhi.z = -mhi.z;
                reach = -reach;
            }
            float lift = 0.0f;
            if (item.flag("in_midair")) {
                // Lifted and with a shadow underneath, so it reads as overhead.
                lift = 0.7f;
                // Multiplied on the left, so the lift comes after any turn. The bounds themselves
                // stay unlifted; the lift is added separately when the frame is widened.
                place = Mat4::translate({0, lift, 0}) * place;
            }
            const float pad = 0.2f;
            // Only ever widens the default box, so small items are not enlarged to fill the icon.
            // The floor stays at 0 even for a lifted item, which keeps its shadow in the picture.
            lo = vmin(lo, {mlo.x - pad, 0.0f, mlo.z - pad});
            hi = vmax(hi, {mhi.x + pad, mhi.y + lift, mhi.z + pad});
            // Overrides the padded bound just computed. For the plain wall, 2.7 + 0.2 = 2.9 is cut
            // back to 2, and for the mirrored one -2.9 becomes -2.
            if (reach != 0.0f) {
                // Frame this cell and half the next: the wall visibly runs on
                // past the edge in the direction it reaches.
                if (reach > 0)
                    hi.x = 2.0f;
                else
                    lo.x = -2.0f;
            }
            // Uses the bounds after mirroring, so the shadow lies under the item as shown. It is
            // fainter for a lifted item, whose contact with the ground is gone.
            extras.push_back(shadowQuad(mlo.x - pad, mhi.x + pad, mlo.z - pad, mhi.z + pad, lift > 0 ? 0.55f : 0.7f));
        }
    }
    // The camera must be set before drawing, and it is used again below to project the outline of
    // an empty slot, so both agree on where a tile would be.
    r.camera = iconCamera(lo, hi);
    // The list holds pointers to the meshes. The extras must therefore be complete by now, since
    // growing that vector later could move them, and they must live until the draw call is done.
    std::vector<DrawItem> items;
    for (const Mesh &e : extras)
        items.push_back({&e, Mat4{}, 1.0f, {1, 1, 1}});
    // The mesh's rest transform applies first, then the turn and lift chosen above.
    if (model.hasMesh)
        items.push_back({&model.mesh, place * model.meshRest.matrix(), 1.0f, {1, 1, 1}});
    r.draw(items);
    QImage img = r.resolve(false);

    if (!model.hasMesh) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Line widths and radii below are given for a 128-pixel icon and scaled by this factor, so
        // larger icons keep the same look.
        const double k = double(size) / 128.0;
        if (item.floor) {
            // The empty slot: where a tile would be, only a faint dashed outline.
            QPolygonF poly;
            // The corners match the tile footprint of 0.96, so the dashed outline falls where the
            // edge of a real tile would appear at height 0.
            for (Vec3 c : {Vec3{-0.96f, 0, -0.96f}, Vec3{0.96f, 0, -0.96f}, Vec3{0.96f, 0, 0.96f}, Vec3{-0.96f, 0, 0.96f}}) {
                float px, py;
                r.camera.project(c, size, size, px, py);
                poly << QPointF(px, py);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x0D, 0x0E, 0x1C, 200));
            p.drawPolygon(poly);
            dashedOutline(p, poly, QColor(0x8E, 0x96, 0xC8, 170), 2.2 * k, 7 * k);
        } else {
            const QRectF slot(size * 0.22, size * 0.22, size * 0.56, size * 0.56);
            p.setPen(QPen(QColor(0x6E, 0x74, 0xA6, 110), 1.6 * k, Qt::DashLine));
            p.setBrush(QColor(0x0D, 0x0E, 0x1C, 170));
            p.drawRoundedRect(slot, 10 * k, 10 * k);
            // The cross reaches 12 percent of the icon size from the centre each way, well inside
            // the slot, whose half width is 28 percent.
            const double c = size * 0.5, h = size * 0.12;
            p.setPen(QPen(QColor(0xF2, 0x6D, 0x85), 7 * k, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(c - h, c - h), QPointF(c + h, c + h));
            p.drawLine(QPointF(c + h, c - h), QPointF(c - h, c + h));
        }
        p.end();
    }
    return img;
}

} // namespace ag
