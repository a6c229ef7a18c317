/*
 * Turns simple solids into per-material lists of vertices and triangle indices. A caller first
 * registers materials, passes the returned indices to the shape methods, and finally calls build()
 * for a finished Mesh. Flat shapes all end in polygonUv(), which fixes the winding, computes the
 * face normal and splits the face into triangles, while spheres and smooth triangles write their
 * vertices directly. Shapes pile up in shared primitives, so mark() and transformSince() are used
 * as a pair to move just the newest geometry.
 */
#include "mesh.h"

#include <cassert>

namespace ag {

// A mesh without vertices leaves lo at 1e30 and hi at -1e30, an inverted box, so check for that
// before using the size.
void Mesh::bounds(Vec3 &lo, Vec3 &hi) const
{
    lo = {1e30f, 1e30f, 1e30f};
    hi = {-1e30f, -1e30f, -1e30f};
    for (const Primitive &p : primitives)
        for (const Vertex &v : p.vertices) {
            lo = vmin(lo, v.p);
            hi = vmax(hi, v.p);
        }
}

size_t Mesh::triangleCount() const
{
    size_t n = 0;
    for (const Primitive &p : primitives)
        n += p.indices.size() / 3;
    return n;
}

// Sums a term for each edge, so no single corner decides the result. The direction follows the
// winding and the length is twice the area: the unit square (0,0,0), (0,0,1), (1,0,1), (1,0,0)
// gives (0,2,0).
Vec3 newellNormal(const std::vector<Vec3> &pts)
{
    Vec3 n;
    for (size_t i = 0; i < pts.size(); ++i) {
        const Vec3 &a = pts[i];
        const Vec3 &b = pts[(i + 1) % pts.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// Each call adds one material and one primitive together, so one index is valid in both mats_ and
// prims_. Equal materials are not merged.
int MeshBuilder::material(const Material &m)
{
    mats_.push_back(m);
    prims_.push_back(Primitive{});
    prims_.back().material = int(mats_.size()) - 1;
    return int(mats_.size()) - 1;
}

int MeshBuilder::texture(const QImage &img)
{
    textures_.push_back(img);
    return int(textures_.size()) - 1;
}

// The reference points into prims_, so don't hold it across a call to material(), which may move
// the storage.
Primitive &MeshBuilder::prim(int mat)
{
    assert(mat >= 0 && size_t(mat) < prims_.size());
    return prims_[size_t(mat)];
}

void MeshBuilder::polygon(int mat, std::vector<Vec3> pts, const Vec3 &outward)
{
    polygonUv(mat, std::move(pts), {}, outward);
}

// When uvs is not empty it must hold one entry per point, in the same order.
void MeshBuilder::polygonUv(int mat, std::vector<Vec3> pts, std::vector<Vec2> uvs, const Vec3 &outward)
{
    if (pts.size() < 3)
        return;
    Vec3 n = newellNormal(pts);
    if (length(n) < 1e-9f)
        return;  // degenerate (e.g. a zero-width bevel)
    // Points and UVs are reversed together so each UV stays with its corner. Reversing the order
    // flips the normal, hence the sign change.
    if (dot(n, outward) < 0) {
        std::reverse(pts.begin(), pts.end());
        std::reverse(uvs.begin(), uvs.end());
        n = -n;
    }
    n = normalize(n);
    Primitive &p = prim(mat);
    if (!uvs.empty())
        p.hasUv = true;
    const uint32_t base = uint32_t(p.vertices.size());
    for (size_t i = 0; i < pts.size(); ++i)
        p.vertices.push_back({pts[i], n, uvs.empty() ? Vec2{} : uvs[i]});
    // Fans out from the first point: four points give (0,1,2) and (0,2,3). This covers the face
    // correctly only if the polygon is convex.
    for (uint32_t i = 1; i + 1 < pts.size(); ++i) {
        p.indices.push_back(base);
        p.indices.push_back(base + i);
        p.indices.push_back(base + i + 1);
    }
}

// Takes winding and normals exactly as given, with no outward direction to correct them, so the
// caller must pass a, b, c counter-clockwise seen from outside.
void MeshBuilder::triangleSmooth(int mat, const Vertex &a, const Vertex &b, const Vertex &c)
{
    Primitive &p = prim(mat);
    const uint32_t base = uint32_t(p.vertices.size());
    p.vertices.push_back(a);
    p.vertices.push_back(b);
    p.vertices.push_back(c);
    p.indices.push_back(base);
    p.indices.push_back(base + 1);
    p.indices.push_back(base + 2);
}

void MeshBuilder::bevelBox(int topMat, int sideMat, const Vec3 &lo, const Vec3 &hi, float bevel)
{
    bevelBox3(topMat, sideMat, sideMat, lo, hi, bevel);
}

void MeshBuilder::bevelBox3(int topMat, int rimMat, int sideMat, const Vec3 &lo, const Vec3 &hi, float bevel)
{
    const Vec3 c = (lo + hi) * 0.5f;
    const Vec3 h = (hi - lo) * 0.5f;
    // Keeps the bevel below the smallest half extent so the main faces never shrink to nothing. A
    // box of 2 x 0.2 x 2 with bevel 0.5 has h.y = 0.1 and gets 0.095.
    const float b = std::min({bevel, h.x * 0.95f, h.y * 0.95f, h.z * 0.95f});
    const Vec3 in{h.x - b, h.y - b, h.z - b};
    // Sets coordinates by axis number, so the loops below can treat x, y and z alike. The three
    // axes passed must differ.
    auto P = [&](int a0, float v0, int a1, float v1, int a2, float v2) {
        Vec3 p;
        p[a0] = v0;
        p[a1] = v1;
        p[a2] = v2;
        return c + p;
    };
    // Main faces.
    for (int a = 0; a < 3; ++a)
        for (int s = -1; s <= 1; s += 2) {
            const int a1 = (a + 1) % 3, a2 = (a + 2) % 3;
            Vec3 n;
            n[a] = float(s);
            const float fa = float(s) * h[a];
            int mat = sideMat;
            if (a == 1 && s > 0)
                mat = topMat;
            polygon(mat,
                    {P(a, fa, a1, -in[a1], a2, -in[a2]), P(a, fa, a1, in[a1], a2, -in[a2]),
                     P(a, fa, a1, in[a1], a2, in[a2]), P(a, fa, a1, -in[a1], a2, in[a2])},
                    n);
        }
    // Without a bevel the main faces already meet at the edges and there is no gap to fill.
    if (b <= 1e-6f)
        return;
    // Edge chamfers.
    for (int a = 0; a < 3; ++a)
        for (int bb = a + 1; bb < 3; ++bb) {
            // The axis the edge runs along is the one left over: 0 and 1 give 2, 0 and 2 give 1, 1
            // and 2 give 0. Three pairs with four sign combinations make the 12 edges.
            const int cc = 3 - a - bb;
            for (int sa = -1; sa <= 1; sa += 2)
                for (int sb = -1; sb <= 1; sb += 2) {
                    Vec3 n;
                    n[a] = float(sa);
                    n[bb] = float(sb);
                    const bool top = (a == 1 && sa > 0) || (bb == 1 && sb > 0);
                    polygon(top ? rimMat : sideMat,
                            {P(a, sa * h[a], bb, sb * in[bb], cc, -in[cc]), P(a, sa * h[a], bb, sb * in[bb], cc, in[cc]),
                             P(a, sa * in[a], bb, sb * h[bb], cc, in[cc]), P(a, sa * in[a], bb, sb * h[bb], cc, -in[cc])},
                            normalize(n));
                }
        }
    // Corner triangles.
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sz = -1; sz <= 1; sz += 2) {
                const Vec3 s{float(sx), float(sy), float(sz)};
                // Each point sits at the full extent on one axis and at the inset on the other
                // two, which is where the neighbouring faces and chamfers have their corners, so
                // the surface closes.
                polygon(sy > 0 ? rimMat : sideMat,
                        {c + Vec3{s.x * h.x, s.y * in.y, s.z * in.z}, c + Vec3{s.x * in.x, s.y * h.y, s.z * in.z},
                         c + Vec3{s.x * in.x, s.y * in.y, s.z * h.z}},
                        s);
            }
}

void MeshBuilder::prism(int capMat, int sideMat, const Vec3 &base, float radius, float y0, float y1, int sides,
                        float bevel, float phase)
{
    // The limits keep the rings in order: with a height of 1 the bevel is at most 0.45, which
    // leaves a wall of at least 0.1 between the chamfers.
    bevel = std::min(bevel, std::min(radius * 0.5f, (y1 - y0) * 0.45f));
    auto ring = [&](float r, float y) {
        std::vector<Vec3> pts;
        for (int k = 0; k < sides; ++k) {
            const float a = phase + 2.0f * kPi * float(k) / float(sides);
            // The minus on z makes growing angles run counter-clockwise seen from above.
            pts.push_back(base + Vec3{r * std::cos(a), y, -r * std::sin(a)});
        }
        return pts;
    };
    // Ring profile from top to bottom.
    std::vector<std::pair<float, float>> prof;
    if (bevel > 1e-6f)
        prof = {{radius - bevel, y1}, {radius, y1 - bevel}, {radius, y0 + bevel}, {radius - bevel, y0}};
    else
        prof = {{radius, y1}, {radius, y0}};
    std::vector<std::vector<Vec3>> rings;
    for (auto &pr : prof)
        rings.push_back(ring(pr.first, pr.second));
    // Only the top cap gets capMat; the underside shares the side material.
    polygon(capMat, rings.front(), {0, 1, 0});
    polygon(sideMat, rings.back(), {0, -1, 0});
    const Vec3 axis = base + Vec3{0, (y0 + y1) * 0.5f, 0};
    for (size_t r = 0; r + 1 < rings.size(); ++r)
        for (int k = 0; k < sides; ++k) {
            const int k1 = (k + 1) % sides;
            const Vec3 a = rings[r][size_t(k)], b = rings[r][size_t(k1)], c2 = rings[r + 1][size_t(k1)],
                       d = rings[r + 1][size_t(k)];
            const Vec3 mid = (a + b + c2 + d) * 0.25f;
            // This is only a hint for choosing the front side, so it need not be the exact normal.
            // Damping y lets the radial part lead.
            Vec3 out = mid - axis;
            out.y *= 0.2f;
            polygon(sideMat, {a, b, c2, d}, out);
        }
}

void MeshBuilder::frustum(int capMat, int sideMat, const Vec3 &base, float r0, float r1, float y0, float y1,
                          int sides, float phase)
{
    std::vector<Vec3> bot, top;
    for (int k = 0; k < sides; ++k) {
        const float a = phase + 2.0f * kPi * float(k) / float(sides);
        bot.push_back(base + Vec3{r0 * std::cos(a), y0, -r0 * std::sin(a)});
        top.push_back(base + Vec3{r1 * std::cos(a), y1, -r1 * std::sin(a)});
    }
    // y0 may lie above y1, for a shape that points downwards; the caps then swap directions.
    polygon(capMat, bot, {0, y0 < y1 ? -1.0f : 1.0f, 0});
    if (r1 > 1e-6f)
        polygon(capMat, top, {0, y0 < y1 ? 1.0f : -1.0f, 0});
    const Vec3 axisMid = base + Vec3{0, (y0 + y1) * 0.5f, 0};
    for (int k = 0; k < sides; ++k) {
        const int k1 = (k + 1) % sides;
        std::vector<Vec3> q;
        // At radius 0 all the top points coincide, so each side is a triangle to the tip instead
        // of a quad.
        if (r1 > 1e-6f)
            q = {bot[size_t(k)], bot[size_t(k1)], top[size_t(k1)], top[size_t(k)]};
        else
            q = {bot[size_t(k)], bot[size_t(k1)], top[0]};
        Vec3 mid;
        for (auto &p : q)
            mid += p;
        mid = mid / float(q.size());
        Vec3 out = mid - axisMid;
        out.y = 0;
        polygon(sideMat, q, out);
    }
}

void MeshBuilder::sphere(int mat, const Vec3 &c, float r, int rings, int segments)
{
    Primitive &p = prim(mat);
    const uint32_t base = uint32_t(p.vertices.size());
    for (int i = 0; i <= rings; ++i) {
        const float th = kPi * float(i) / float(rings);
        // The last column repeats the first position with u = 1, so the texture does not run
        // backwards across the seam. With 8 rings and 16 segments this makes 9 x 17 = 153
        // vertices.
        for (int j = 0; j <= segments; ++j) {
            const float ph = 2.0f * kPi * float(j) / float(segments);
            const Vec3 n{std::sin(th) * std::cos(ph), std::cos(th), -std::sin(th) * std::sin(ph)};
            p.vertices.push_back({c + n * r, n, {float(j) / float(segments), float(i) / float(rings)}});
        }
    }
    const uint32_t row = uint32_t(segments + 1);
    // Cells touching a pole have two corners in one spot, so one of their two triangles would have
    // no area and is left out.
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const uint32_t a = base + uint32_t(i) * row + uint32_t(j), b = a + 1, cc = a + row, d = cc + 1;
            // Counter-clockwise seen from outside.
            if (i != 0) {
                p.indices.push_back(a);
                p.indices.push_back(cc);
                p.indices.push_back(b);
            }
            if (i != rings - 1) {
                p.indices.push_back(b);
                p.indices.push_back(cc);
                p.indices.push_back(d);
            }
        }
}

void MeshBuilder::extrudeXZ(int topMat, int sideMat, const std::vector<Vec2> &poly, float y0, float y1, bool bottom)
{
    std::vector<Vec3> top, bot;
    Vec3 centre;
    for (const Vec2 &q : poly) {
        top.push_back({q.x, y1, q.y});
        bot.push_back({q.x, y0, q.y});
        centre += Vec3{q.x, 0, q.y};
    }
    // For a convex outline the average of the corners lies inside, so the direction from it to an
    // edge's midpoint points outwards.
    centre = centre / float(poly.size());
    polygon(topMat, top, {0, 1, 0});
    if (bottom)
        polygon(sideMat, bot, {0, -1, 0});
    for (size_t k = 0; k < poly.size(); ++k) {
        const size_t k1 = (k + 1) % poly.size();
        Vec3 mid = (top[k] + top[k1]) * 0.5f;
        Vec3 out = mid - centre;
        out.y = 0;
        polygon(sideMat, {top[k], top[k1], bot[k1], bot[k]}, out);
    }
}

MeshBuilder::Mark MeshBuilder::mark() const
{
    Mark m;
    for (const Primitive &p : prims_)
        m.push_back(p.vertices.size());
    return m;
}

void MeshBuilder::transformSince(const Mark &mark, const Mat4 &m)
{
    for (size_t i = 0; i < prims_.size(); ++i) {
        // A primitive created after the mark has no entry in it, so all its vertices are new and
        // get transformed.
        const size_t from = i < mark.size() ? mark[i] : 0;
        for (size_t v = from; v < prims_[i].vertices.size(); ++v) {
            Vertex &vx = prims_[i].vertices[v];
            vx.p = m.point(vx.p);
            vx.n = m.normal(vx.n);
        }
    }
}

Mesh MeshBuilder::build() const
{
    Mesh out;
    // Textures are copied whole, even unused ones, so the indices held by the materials stay
    // valid.
    out.textures = textures_;
    // Drop materials that ended up unused so the files carry no dead data.
    std::vector<int> remap(mats_.size(), -1);
    for (size_t i = 0; i < prims_.size(); ++i) {
        if (prims_[i].indices.empty())
            continue;
        // Indices close up over the gaps: if the second of three materials is unused, the third
        // moves from 2 to 1.
        remap[i] = int(out.materials.size());
        out.materials.push_back(mats_[i]);
        Primitive p = prims_[i];
        p.material = remap[i];
        out.primitives.push_back(std::move(p));
    }
    return out;
}

} // namespace ag
