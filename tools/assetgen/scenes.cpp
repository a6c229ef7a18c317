/*
 * Paints the two backdrops, the app icon and two HUD icons as QImages. Each backdrop function sets
 * up one Renderer, clears it with a procedural sky function and uses that same function as haze
 * colour. It then collects tiles, obstacles, a ball and drifting islands as mesh pointers with
 * transforms, and draws them in one call. Layout comes from row formulas plus a fixed-seed random
 * generator, so both the order and the number of random draws shape the picture. The HUD icons use
 * QPainter alone, while the app icon is rendered first and then clipped to a rounded square.
 */
#include "scenes.h"

#include "items.h"
#include "raster.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ag {
namespace {

// Mixes two lattice coordinates into 32 pseudo-random bits. Negative inputs are fine, since the
// conversion to uint32_t and the multiplications wrap. The star field and the value noise both
// depend on it, so changing a constant alters both skies.
uint32_t hash2(int a, int b)
{
    uint32_t h = uint32_t(a) * 0x27d4eb2du ^ (uint32_t(b) + 0x9e3779b9u) * 0x85ebca6bu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

// Where the dusk sky paints its sun, almost on the horizon. The lamp that shades the meshes has
// its own, much higher direction in renderDusk, so moving one does not move the other.
const Vec3 kSunDir = normalize(Vec3{0.30f, 0.02f, -1.0f});

// Dusk sky as a function of view direction: deep indigo overhead, violet in
// the middle, a narrow rose glow along the horizon where the sun has just
// set, and a darker blue-violet haze below it where the track hangs over
// nothing.
Vec3 sky(const Vec3 &d)
{
    const float e = d.y;
    // The horizon is warm towards the set sun and cools to lavender away from it.
    const Vec3 flat = normalize(Vec3{d.x, 0, d.z}), sunFlat = normalize(Vec3{kSunDir.x, 0, kSunDir.z});
    // 1 when looking towards the sun's compass bearing, falling to 0 at a right angle and staying
    // there behind the viewer. Height is left out, so the warm tint depends on bearing alone.
    const float toward = std::pow(std::max(0.0f, dot(flat, sunFlat)), 3.0f);
    const Vec3 horizon = lerp(hexColor(0x70639E), hexColor(0xBF88A2), toward);
    const Vec3 zenith = hexColor(0x0D0B2B), upper = hexColor(0x211B55), mid = hexColor(0x3E3174),
               below = hexColor(0x4A3B7E), deep = hexColor(0x141238);
    Vec3 c;
    if (e >= 0) {
        // The horizon colour reaches up to e = 0.1 away from the sun and 0.16 facing it. The
        // ranges of the three blends overlap so that no flat band shows between them.
        c = lerp(horizon, mid, smoothstep(0.0f, 0.1f + 0.06f * toward, e));
        c = lerp(c, upper, smoothstep(0.1f, 0.38f, e));
        c = lerp(c, zenith, smoothstep(0.35f, 0.85f, e));
    } else {
        // Starts from the plain horizon colour at e = 0, as the upper branch does, so the two
        // halves meet without a seam.
        c = lerp(horizon, below, smoothstep(0.0f, 0.05f, -e));
        c = lerp(c, deep, smoothstep(0.04f, 0.5f, -e));
    }
    // Afterglow of the sun, just below the horizon beyond the track's end.
    const float s = std::max(0.0f, dot(d, kSunDir));
    const float nearHorizon = std::exp(-std::abs(e) * 9.0f);
    // The power of 16 gives a tight core and the power of 4 a wide halo. Both are even, so without
    // the clamp of s at 0 a second glow would appear opposite the sun.
    c += hexColor(0xFFB08A) * (0.38f * std::pow(s, 16.0f) * nearHorizon + 0.08f * std::pow(s, 4.0f) * nearHorizon);
    // A few thin cloud streaks, broken up along their length, lit from the glow side.
    const float az = std::atan2(d.x, -d.z);
    float streak = 0;
    const float cs[3] = {0.04f, 0.085f, 0.14f}, ws[3] = {0.008f, 0.012f, 0.016f};
    for (int k = 0; k < 3; ++k) {
        // Distance from the streak's wavy centre line, measured in streak widths. The Gaussian
        // below turns it into brightness, so a streak has no hard edge.
        const float g = (e - cs[k] - 0.01f * std::sin(az * 3.0f + float(k))) / ws[k];
        const float breakup = smoothstep(0.1f, 0.9f, 0.5f + 0.35f * std::sin(az * (4.0f + 2.3f * float(k)) + 1.3f * float(k)) +
                                                        0.25f * std::sin(az * 11.0f + float(k) * 2.1f));
        streak += std::exp(-g * g) * breakup * (0.35f - 0.08f * float(k));
    }
    c = lerp(c, c * 1.2f + lerp(hexColor(0x6A5A9A), hexColor(0xE0A0A8), toward) * 0.1f, clamp01(streak));
    // Sparse faint stars high up.
    if (e > 0.28f) {
        const float cell = 0.0045f;
        // floor rather than a plain cast, because truncation would merge the cells on either side
        // of bearing 0 into one of double width.
        const int ia = int(std::floor(az / cell)), ie = int(std::floor(e / cell));
        const uint32_t h = hash2(ia, ie);
        // Lets 3 cells in 1024 hold a star. The brightness below is taken from bits 10 to 17,
        // which this test does not look at, so it is not tied to the choice.
        if ((h & 1023u) < 3u) {
            const float ca = (float(ia) + 0.5f) * cell, ce = (float(ie) + 0.5f) * cell;
            const float dd = std::hypot((az - ca) / cell, (e - ce) / cell);
            const float twinkle = 0.4f + 0.6f * float((h >> 10) & 255u) / 255.0f;
            // The first smoothstep has its edges in falling order: full brightness within 0.1 of a
            // cell from the centre, nothing from 0.5 on. The star therefore ends before the cell
            // border, where the neighbour's hash takes over. The second one brings stars in
            // gradually above e = 0.28.
            c += Vec3{0.9f, 0.88f, 1.0f} * (twinkle * smoothstep(0.5f, 0.1f, dd) * smoothstep(0.28f, 0.5f, e) * 0.6f);
        }
    }
    return c;
}

// One mesh instance in the world. The mesh is borrowed, so it has to outlive the draw call; here
// the pointers refer to locals of the render function.
struct Placed {
    const Mesh *mesh;
    Mat4 m;
};

} // namespace

namespace {

// Builds and renders the dusk scene. Positions are in world units with tiles 2 apart; row i lies
// at z = -2i, so larger i is farther from the camera.
QImage renderDusk(int width, int height)
{
    const int ss = width >= 1600 ? 2 : 3;
    Renderer r(width, height, ss);
    Camera &cam = r.camera;
    cam.eye = {-1.5f, 5.0f, 10.0f};
    cam.target = {1.5f, 1.2f, -30.0f};
    cam.fovy = 0.6f;
    cam.aspect = float(width) / float(height);
    cam.znear = 0.3f;
    cam.zfar = 600.0f;
    // Both sizes show the same framing: fit on the 16:9 frame height.
    r.light.sunDir = normalize(Vec3{0.35f, 0.8f, -0.5f});
    r.light.sun = hexColor(0xFFD2B0) * 1.15f;
    r.light.skyAmbient = hexColor(0x6F5FA8) * 0.75f;
    r.light.groundAmbient = hexColor(0x2A1E46) * 0.8f;
    r.light.fillDir = normalize(Vec3{-0.5f, 0.3f, 1.0f});
    r.light.fill = hexColor(0x9C8CD8) * 0.45f;
    r.haze.enabled = true;
    r.haze.start = 14.0f;
    r.haze.density = 0.014f;
    // Haze takes the sky colour for the given direction, so distant tiles fade into the same
    // colours that clearSky paints behind them. Changing only one of the two would make the far
    // track stand out.
    r.haze.colour = [](const Vec3 &d) { return sky(d); };
    r.clearSky(cam, sky);

    const Mesh stone = tileMesh(0xA7B4D3, 0x7A88AA, 0x485274);
    const Mesh violet = tileMesh(0x9A7CF0, 0x6D50C4, 0x3A2A75);
    const Mesh ice = tileMesh(0xAEF3FA, 0x66CFE2, 0x2B7B9C);
    const Mesh sand = tileMesh(0xF3D27F, 0xD3A553, 0x88602F);
    // The models and tile meshes stay in named locals because the placed list keeps pointers to
    // them until the draw at the end.
    const Model jump = buildModel("00020000");
    const Model crateM = buildModel("01010000");
    const Model spike = buildModel("01040000");
    const Model fallM = buildModel("00030000");
    const Mesh ball = ballMesh();

    std::vector<Placed> placed;
    std::vector<Mesh> shadows;
    shadows.reserve(64);
    const float trackX = 5.0f;
    // Lane 3 is the middle and sits at trackX; lanes 0 and 6 are at x = -1 and x = 11.
    auto laneX = [&](int lane) { return trackX + float(lane - 3) * 2.0f; };
    // A fixed seed repeats the same scene on each run. One extra or missing draw in the track loop
    // shifts the later obstacles and the islands too.
    Rng rng(2024);
    // The track: a winding band of three to five lanes with a few gaps and
    // jump boards, receding into the haze.
    const int rows = 70;
    for (int i = -1; i < rows; ++i) {
        const float z = -2.0f * float(i);
        // Centre and half width are in lanes, not world units. For row 0 the centre is about 3.50
        // and the half width about 2.23, so lanes 2 to 5 pass the test below and four tiles are
        // laid.
        const float centre = 3.0f + 1.6f * std::sin(float(i) * 0.11f) + 0.6f * std::sin(float(i) * 0.31f + 1.0f);
        const float halfW = 1.5f + 0.8f * std::sin(float(i) * 0.07f + 2.0f);
        // Row 12 of each 19 carries the boards and the next two rows are empty, for example 12,
        // then 13 and 14. Row -1 gives a remainder of -1 and matches neither.
        const bool gap = (i % 19 == 13) || (i % 19 == 14);
        const bool board = (i % 19 == 12);
        for (int lane = 0; lane < 7; ++lane) {
            if (std::abs(float(lane) - centre) > halfW)
                continue;
            if (gap)
                continue;
            const Vec3 pos{laneX(lane), 0, z};
            const Mat4 at = Mat4::translate(pos);
            if (board) {
                // This camera looks toward -z, so the boards turn round to
                // point the way the track recedes.
                placed.push_back({&jump.mesh, at * Mat4::rotate(Quat::axisAngle({0, 1, 0}, kPi))});
                continue;
            }
            // Later tests override earlier ones. Row 8 lies in a violet band, but its even lanes
            // turn to sand while its odd lanes stay violet.
            const Mesh *tile = &stone;
            if ((i / 6) % 3 == 1)
                tile = &violet;
            if (i % 9 == 4)
                tile = &ice;
            if (i % 23 == 8 && lane % 2 == 0)
                tile = &sand;
            // Replaces the tile, hence the continue. The row test comes first, so rows up to 6
            // draw no random number here.
            if (i > 6 && (rng.next() % 37) == 0) {
                placed.push_back({&fallM.mesh, at});
                continue;
            }
            placed.push_back({tile, at});
            // An obstacle is added on top of the tile just placed, with the same transform. Rows
            // up to 4 get none, which keeps the ball's own tile clear: the ball at z = -8 is on
            // row 4.
            if (i > 4 && (rng.next() % 23) == 0) {
                const bool isSpike = (rng.next() % 3) == 0;
                placed.push_back({isSpike ? &spike.mesh : &crateM.mesh, at});
            }
        }
    }
    // The ball, rolling on the near part of the track, with its contact shadow.
    const Vec3 ballPos{laneX(3), 0.5f, -8.0f};
    placed.push_back({&ball, Mat4::translate(ballPos) * Mat4::rotate(Quat::axisAngle({1, 0.2f, 0}, -0.9f))});
    {
        MeshBuilder b;
        Material m;
        m.name = "Shadow";
        m.baseColor = {0.02f, 0.0f, 0.06f, 0.6f};
        m.shadowBlob = true;
        const int id = b.material(m);
        const float s = 0.75f;
        // A square 1.5 units wide, centred under the ball. It is lifted by 0.004 because a quad
        // exactly in the tiles' plane would compete with it in depth.
        b.polygonUv(id,
                    {{ballPos.x - s, 0.004f, ballPos.z - s}, {ballPos.x + s, 0.004f, ballPos.z - s},
                     {ballPos.x + s, 0.004f, ballPos.z + s}, {ballPos.x - s, 0.004f, ballPos.z + s}},
                    {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 0});
        shadows.push_back(b.build());
    }
    // Small islands of loose tiles drifting in the distance, kept out of the
    // calm left third where the menus go.
    const Mesh *drift[4] = {&stone, &violet, &ice, &violet};
    int made = 0;
    // Random positions are tried until 12 fit. The limit of 400 ends the loop even when the tests
    // reject nearly everything, so fewer islands may result.
    for (int tries = 0; tries < 400 && made < 12; ++tries) {
        const Vec3 p{rng.range(-20.0f, 70.0f), rng.range(-20.0f, 8.0f), rng.range(-150.0f, -35.0f)};
        float px, py;
        if (!cam.project(p, width, height, px, py))
            continue;
        // Position as a fraction of the frame, so the limits below hold at any image size. px and
        // py are read only after project has succeeded.
        const float u = px / float(width), v = py / float(height);
        if (u < 0.45f || u > 0.98f || v < 0.12f || v > 0.7f)
            continue;
        // Rejects points near the track's x unless they are at y = -9 or lower, so an island may
        // still float deep beneath the track.
        if (std::abs(p.x - trackX) < 10.0f && p.y > -9.0f)
            continue;  // not on top of the track itself
        // Turns the island about the vertical by any angle first, then tilts it by 0.05 to 0.3
        // radians about a horizontal axis.
        const Quat q = Quat::axisAngle({rng.range(-1, 1), 0, rng.range(-1, 1)}, rng.range(0.05f, 0.3f)) *
                       Quat::axisAngle({0, 1, 0}, rng.range(0.0f, 6.28f));
        const Mat4 island = Mat4::translate(p) * Mat4::rotate(q);
        const int shape = int(rng.next() % 3);
        // Tile offsets for three shapes: a two by two block, a row of three and an L. Shapes with
        // three tiles repeat their last cell to fill the fourth place.
        static const int cells[3][4][2] = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 0}, {2, 0}, {2, 0}},
                                           {{0, 0}, {1, 0}, {1, 1}, {1, 1}}};
        const Mesh *tile = drift[made % 4];
        for (int k = 0; k < 4; ++k) {
            // Skips the repeated filler cell, which would otherwise put a second tile into the
            // same place at a slightly different height.
            if (k > 0 && cells[shape][k][0] == cells[shape][k - 1][0] && cells[shape][k][1] == cells[shape][k - 1][1])
                continue;
            const Vec3 off{float(cells[shape][k][0]) * 2.0f, rng.range(-0.15f, 0.15f), float(cells[shape][k][1]) * 2.0f};
            placed.push_back({tile, island * Mat4::translate(off)});
        }
        ++made;
    }

    // The items point into the shadows vector and at the meshes, so the list is built only after
    // the last push_back; a later one could move the shadow meshes and leave the pointers
    // dangling.
    std::vector<DrawItem> items;
    for (const Mesh &s : shadows)
        items.push_back({&s, Mat4{}, 1.0f, {1, 1, 1}});
    for (const Placed &p : placed)
        items.push_back({p.mesh, p.m, 1.0f, {1, 1, 1}});
    r.draw(items);
    return r.resolve(false);
}

// Smooth value noise on the unit lattice, 0..1.
float valueNoise(float x, float y)
{
    // floor keeps fx and fy within 0 to 1 for negative coordinates too, which the sky lookups do
    // produce.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    // Eases the weights so that the slope is zero at each lattice point, which avoids visible
    // creases along cell borders. For example, 0.25 becomes about 0.16 and 0.5 stays 0.5.
    const float ux = fx * fx * (3.0f - 2.0f * fx), uy = fy * fy * (3.0f - 2.0f * fy);
    auto at = [](int a, int b) { return float(hash2(a, b) & 0xffffu) / 65535.0f; };
    const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * ux;
    const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * ux;
    return top + (bottom - top) * uy;
}

// Sums octaves of value noise, each with half the strength of the one before, and divides by the
// total weight to stay within 0 to 1. Four octaves weigh 0.9375 together. octaves must be at least
// 1, or the result is 0 divided by 0.
float fbm(float x, float y, int octaves)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int k = 0; k < octaves; ++k) {
        sum += amp * valueNoise(x, y);
        norm += amp;
        // The factor is not exactly 2 and an offset is added, so the lattice points of successive
        // octaves do not fall on top of each other and show up as a grid.
        x = x * 2.03f + 17.1f;
        y = y * 2.03f - 5.3f;
        amp *= 0.5f;
    }
    return sum / norm;
}

const Vec3 kDaySun = normalize(Vec3{0.55f, 0.42f, -1.0f});

// Midday sky high above a sea of clouds: deep azure overhead, paler toward
// the horizon, the sun high on the right, and below the horizon the sunlit
// tops of a cloud layer that stretches to the haze.
Vec3 daySky(const Vec3 &d)
{
    const float e = d.y;
    const float s = std::max(0.0f, dot(d, kDaySun));
    const Vec3 horizon = hexColor(0xA8D0F0), low = hexColor(0x6AA8E2), mid = hexColor(0x2F72C8),
               zenith = hexColor(0x123A8A);
    Vec3 c;
    if (e >= 0) {
        c = lerp(horizon, low, smoothstep(0.0f, 0.05f, e));
        c = lerp(c, mid, smoothstep(0.04f, 0.2f, e));
        c = lerp(c, zenith, smoothstep(0.18f, 0.6f, e));
        // Thin high cirrus, swept in one direction.
        const float az = std::atan2(d.x, -d.z);
        // Height is scaled far more than bearing, which draws the noise out into long, flat wisps.
        const float wisp = fbm(az * 3.0f, e * 26.0f, 4);
        c = lerp(c, hexColor(0xF2F7FF), 0.35f * smoothstep(0.58f, 0.8f, wisp) * smoothstep(0.05f, 0.2f, e) *
                                          (1.0f - smoothstep(0.45f, 0.7f, e)));
    } else {
        // Where the ray meets the cloud tops, 1 unit below the eye.
        const float t = 1.0f / std::max(-e, 1e-3f);
        const float px = d.x * t * 0.55f, pz = d.z * t * 0.55f;
        const float n = fbm(px, pz, 5);
        const float puff = smoothstep(0.42f, 0.78f, n);
        const Vec3 lit = hexColor(0xE9F1FC), shade = hexColor(0x7495C4), gap = hexColor(0x335FA3);
        // The same noise value picks both cover and brightness: low values show the blue gap,
        // middling ones shaded cloud and high ones sunlit tops.
        Vec3 cloud = lerp(gap, lerp(shade, lit, smoothstep(0.45f, 0.85f, n)), puff);
        // Tops facing the sun catch more light.
        cloud += hexColor(0xFFF2D8) * (0.18f * std::pow(s, 3.0f) * puff);
        // Far away the layer melts into the bright horizon haze.
        c = lerp(cloud, horizon, 1.0f - std::exp(-t * 0.03f));
        // Forces the pure horizon colour at e = 0, matching the upper branch. It also hides the
        // last strip, where neighbouring rays land so far apart that the noise would turn to
        // speckle.
        c = lerp(c, horizon, smoothstep(0.03f, 0.0f, -e));
    }
    // The sun: a small hot disc, a tight glow and a broad warm bloom.
    c += hexColor(0xFFFFFF) * (6.0f * smoothstep(0.99955f, 0.99975f, s));
    c += hexColor(0xFFF4DC) * (0.45f * std::pow(s, 60.0f) + 0.12f * std::pow(s, 6.0f));
    return c;
}

// The day counterpart of renderDusk, with the same row spacing and drawing steps but a track laid
// out symmetrically around a curved centre line.
QImage renderDay(int width, int height)
{
    const int ss = width >= 1600 ? 2 : 3;
    Renderer r(width, height, ss);
    Camera &cam = r.camera;
    cam.eye = {1.0f, 7.0f, 11.0f};
    cam.target = {6.5f, 1.6f, -26.0f};
    cam.fovy = 0.62f;
    cam.aspect = float(width) / float(height);
    cam.znear = 0.3f;
    cam.zfar = 600.0f;
    // Set apart from kDaySun: the lamp stands higher than the painted sun, so the tops of the
    // tiles are well lit.
    r.light.sunDir = normalize(Vec3{0.45f, 0.9f, -0.35f});
    r.light.sun = hexColor(0xFFF3DE) * 1.35f;
    r.light.skyAmbient = hexColor(0x8FBCEB) * 0.7f;
    r.light.groundAmbient = hexColor(0xC9D8EC) * 0.45f; // light thrown up by the clouds
    r.light.fillDir = normalize(Vec3{-0.6f, 0.2f, 1.0f});
    r.light.fill = hexColor(0xBFD9FF) * 0.3f;
    r.haze.enabled = true;
    r.haze.start = 18.0f;
    r.haze.density = 0.012f;
    r.haze.colour = [](const Vec3 &d) { return daySky(d); };
    r.clearSky(cam, daySky);

    const Mesh marble = tileMesh(0xF2EFE8, 0xD4CEC2, 0x8C8577);
    const Mesh teal = tileMesh(0x6FD8CB, 0x3BAA9B, 0x1E625A);
    const Mesh coral = tileMesh(0xFF9A84, 0xE46A55, 0x8C3628);
    const Mesh gold = tileMesh(0xFFD878, 0xE2AC3F, 0x8C6522);
    const Model jump = buildModel("00020000");
    const Model crateM = buildModel("01010000");
    const Model spike = buildModel("01040000");
    const Mesh ball = ballMesh();

    std::vector<Placed> placed;
    std::vector<Mesh> shadows;
    Rng rng(7331);
    // A wide, gently swinging track of five to seven lanes that bends to the
    // right as it runs away, with two gaps bridged by jump boards.
    const int rows = 80;
    // Centre line in world units. The square term bends it right, by about 11 units at row 79. The
    // ball and the island test call it too, so they follow any change to the curve.
    auto centreX = [](int i) { return 7.0f + 0.0018f * float(i * i) + 1.2f * std::sin(float(i) * 0.09f); };
    for (int i = -2; i < rows; ++i) {
        const float z = -2.0f * float(i);
        // Rows up to 10 have seven lanes, the next eleven have five, and so on in turn. The
        // division truncates towards zero, so rows -2 and -1 join the first band.
        const int halfLanes = (i / 11) % 2 == 0 ? 3 : 2;
        // Boards are on rows 14, 36 and 58, and three empty rows follow each of them.
        const bool gap = (i % 22 == 15) || (i % 22 == 16) || (i % 22 == 17);
        const bool board = (i % 22 == 14);
        for (int lane = -halfLanes; lane <= halfLanes; ++lane) {
            if (gap)
                continue;
            const Vec3 pos{centreX(i) + float(lane) * 2.0f, 0, z};
            const Mat4 at = Mat4::translate(pos);
            // Only the three middle lanes get a board. The outer lanes of that row go on to
            // receive an ordinary tile, and the !board test below keeps obstacles off them.
            if (board && std::abs(lane) <= 1) {
                placed.push_back({&jump.mesh, at * Mat4::rotate(Quat::axisAngle({0, 1, 0}, kPi))});
                continue;
            }
            // Rows in bands of colour: marble with teal stripes, a coral
            // stretch, gold edges.
            const Mesh *tile = &marble;
            // The order sets the priority: coral covers teal, and gold covers both on the outer
            // lanes of every fourth row.
            if (i % 8 == 3)
                tile = &teal;
            if ((i / 11) % 3 == 2)
                tile = &coral;
            if (std::abs(lane) == halfLanes && i % 4 == 0)
                tile = &gold;
            placed.push_back({tile, at});
            if (i > 5 && !board && (rng.next() % 29) == 0)
                placed.push_back({(rng.next() % 2) == 0 ? &spike.mesh : &crateM.mesh, at});
        }
    }
    // The ball just ahead of the camera, with its contact shadow.
    const Vec3 ballPos{centreX(3) - 2.0f, 0.5f, -6.0f};
    // The rotation acts about the ball's own centre before the move. The ball sits on row 3, one
    // lane left of the centre line, where no obstacles are placed.
    placed.push_back({&ball, Mat4::translate(ballPos) * Mat4::rotate(Quat::axisAngle({1, -0.3f, 0}, -1.3f))});
    {
        MeshBuilder b;
        Material m;
        m.name = "Shadow";
        m.baseColor = {0.05f, 0.08f, 0.16f, 0.5f};
        m.shadowBlob = true;
        const int id = b.material(m);
        const float sh = 0.75f;
        b.polygonUv(id,
                    {{ballPos.x - sh, 0.004f, ballPos.z - sh}, {ballPos.x + sh, 0.004f, ballPos.z - sh},
                     {ballPos.x + sh, 0.004f, ballPos.z + sh}, {ballPos.x - sh, 0.004f, ballPos.z + sh}},
                    {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 0});
        shadows.push_back(b.build());
    }
    // Loose pairs of tiles floating above the clouds on the right, away from
    // the calm left third where the menus sit.
    const Mesh *drift[3] = {&marble, &teal, &coral};
    int made = 0;
    for (int tries = 0; tries < 400 && made < 9; ++tries) {
        const Vec3 p{rng.range(10.0f, 80.0f), rng.range(-6.0f, 10.0f), rng.range(-140.0f, -30.0f)};
        float px, py;
        if (!cam.project(p, width, height, px, py))
            continue;
        const float u = px / float(width), v = py / float(height);
        if (u < 0.55f || u > 0.98f || v < 0.1f || v > 0.6f)
            continue;
        // Undoes z = -2i to find the row beside the point, then measures from the curved centre
        // line there. At z = -100 this is row 50, with its centre near x = 10.3. Height plays no
        // part in this test.
        if (std::abs(p.x - centreX(int(-p.z / 2.0f))) < 12.0f)
            continue; // not on top of the track itself
        const Quat q = Quat::axisAngle({rng.range(-1, 1), 0, rng.range(-1, 1)}, rng.range(0.05f, 0.35f)) *
                       Quat::axisAngle({0, 1, 0}, rng.range(0.0f, 6.28f));
        const Mat4 island = Mat4::translate(p) * Mat4::rotate(q);
        const Mesh *tile = drift[made % 3];
        placed.push_back({tile, island});
        // The offset is applied inside the island's own frame, so both tiles share one tilt and
        // read as a single piece.
        placed.push_back({tile, island * Mat4::translate({2.0f, rng.range(-0.2f, 0.2f), 0})});
        ++made;
    }

    std::vector<DrawItem> items;
    for (const Mesh &m : shadows)
        items.push_back({&m, Mat4{}, 1.0f, {1, 1, 1}});
    for (const Placed &p : placed)
        items.push_back({p.mesh, p.m, 1.0f, {1, 1, 1}});
    r.draw(items);
    return r.resolve(false);
}

} // namespace

// Day is the one value tested for; any other Backdrop gives the dusk scene.
QImage renderBackground(Backdrop which, int width, int height)
{
    return which == Backdrop::Day ? renderDay(width, height) : renderDusk(width, height);
}

// Renders a tile and ball in a square frame, then copies the result through a rounded clip onto a
// transparent image, because the rendered background fills the whole square.
QImage renderAppIcon(int size)
{
    Renderer r(size, size, 4);
    r.clear([](float u, float v) {
        const Vec3 top = hexColor(0x2A2362), midc = hexColor(0x5A3F8E), low = hexColor(0xE08F8A);
        Vec3 c = lerp(top, midc, smoothstep(0.0f, 0.6f, v));
        c = lerp(c, low, smoothstep(0.55f, 1.0f, v));
        const float dx = u - 0.7f, dy = v - 0.25f;
        // A soft glow around (0.7, 0.25) that falls to about 37 percent at 0.35 of the frame's
        // width from its centre.
        c += hexColor(0x7A5AB0) * (0.25f * std::exp(-(dx * dx + dy * dy) * 8.0f));
        return Vec4(c, 1.0f);
    });
    const Mesh tile = tileMesh(0xA7B4D3, 0x7A88AA, 0x485274);
    const Mesh ball = ballMesh();
    MeshBuilder sb;
    Material sm;
    sm.name = "Shadow";
    sm.baseColor = {0.02f, 0.0f, 0.06f, 0.65f};
    sm.shadowBlob = true;
    const int sid = sb.material(sm);
    const float s = 0.62f;
    // Moved by 0.1 in z to stay under the ball, which is drawn with the same shift below.
    sb.polygonUv(sid, {{-s, 0.004f, -s + 0.1f}, {s, 0.004f, -s + 0.1f}, {s, 0.004f, s + 0.1f}, {-s, 0.004f, s + 0.1f}},
                 {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 0});
    const Mesh shadow = sb.build();

    Camera &cam = r.camera;
    const float az = 0.6f, el = 0.55f;
    cam.target = {0, 0.2f, 0};
    // Puts the eye 12 units from the target, about 34 degrees round and 32 degrees up. It is
    // measured from the target, so the target has to be set first.
    cam.eye = cam.target + Vec3{std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el)} * 12.0f;
    cam.fovy = 0.4f;
    cam.fitBox({-1.0f, -0.45f, -1.0f}, {1.0f, 1.05f, 1.0f}, 0.16f);
    r.light.sunDir = normalize(Vec3{-0.5f, 1.0f, 0.55f});
    r.draw({{&shadow, Mat4{}, 1.0f, {1, 1, 1}},
            {&tile, Mat4{}, 1.0f, {1, 1, 1}},
            {&ball, Mat4::translate({0, 0.5f, 0.1f}) * Mat4::rotate(Quat::axisAngle({1, 0.3f, 0.2f}, -0.7f)), 1.0f,
             {1, 1, 1}}});
    QImage scene = r.resolve(false);

    QImage out(size, size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Margin and corner radius grow with the icon: at 256 pixels they are about 7.7 and 51.
    const double m = size * 0.03, rad = size * 0.2;
    clip.addRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), rad, rad);
    p.setClipPath(clip);
    p.drawImage(0, 0, scene);
    // The outline is centred on the clip path, so with clipping still on its outer half would be
    // cut away.
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 255, 255, 40), size / 128.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
    p.end();
    return out;
}

// Draws three bars on a 96 unit grid scaled by k, at heights 31, 48 and 65. The round caps add
// 4.25 units at each end. size must be positive, since a null QImage cannot be painted on.
QImage hudMenuIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double k = size / 96.0;
    p.setPen(QPen(Qt::white, 8.5 * k, Qt::SolidLine, Qt::RoundCap));
    for (int i = -1; i <= 1; ++i)
        p.drawLine(QPointF(24 * k, (48 + i * 17) * k), QPointF(72 * k, (48 + i * 17) * k));
    p.end();
    return img;
}

QImage hudBackIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double k = size / 96.0;
    p.setPen(QPen(Qt::white, 9 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A single path rather than two lines, so that the round join applies at the tip (32, 48). The
    // arms run 26 units across and 26 up or down, which makes them 45 degree strokes.
    QPainterPath path;
    path.moveTo(58 * k, 22 * k);
    path.lineTo(32 * k, 48 * k);
    path.lineTo(58 * k, 74 * k);
    p.drawPath(path);
    p.end();
    return img;
}

} // namespace ag
