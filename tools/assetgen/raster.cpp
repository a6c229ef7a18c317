/*
 * Draws meshes into a supersampled linear colour buffer and turns it into a finished image. A
 * caller sets up the camera, light and haze, calls clear or clearSky, then draw, then resolve.
 * Within draw, vertices go to world and clip space, and triangles are split into an opaque list
 * and a blended list. Each passes through near-plane clipping, pixel coverage with a depth test,
 * and shade. Colour and depth persist between draw calls, so several calls build up one frame
 * until the next clear. The camera's fit values are shared by projection and rayDir, which keeps a
 * sky background aligned with the geometry.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ag {

Mat4 Camera::projection() const
{
    // The 2D fit acts in clip space before the divide: x' = s*x + fx*w.
    const Mat4 p = Mat4::perspective(fovy, aspect, znear, zfar);
    Mat4 r = p;
    // Only the x and y rows change. Depth and w stay as they were, so zooming to fit a box affects
    // neither the near clip nor the depth test.
    for (int c = 0; c < 4; ++c) {
        r.m[c][0] = fitScale * p.m[c][0] + fitX * p.m[c][3];
        r.m[c][1] = fitScale * p.m[c][1] + fitY * p.m[c][3];
    }
    return r;
}

// Eye, target, fovy and aspect must be set first, as the fit holds only for those values. All
// eight corners must lie in front of the eye, because each is divided by its w, and the projected
// box needs some width and height.
void Camera::fitBox(const Vec3 &lo, const Vec3 &hi, float margin)
{
    // The old fit is reset because projection() applies it; otherwise a second call would measure
    // an already fitted view.
    fitScale = 1.0f;
    fitX = fitY = 0.0f;
    const Mat4 vp = projection() * view();
    float minx = 1e30f, maxx = -1e30f, miny = 1e30f, maxy = -1e30f;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick the corner: i = 5 takes hi.x, lo.y and hi.z.
        const Vec3 p{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        const Vec4 c = vp * Vec4(p, 1);
        const float x = c.x / c.w, y = c.y / c.w;
        minx = std::min(minx, x);
        maxx = std::max(maxx, x);
        miny = std::min(miny, y);
        maxy = std::max(maxy, y);
    }
    // The tighter axis decides the scale. With margin 0.08, a box spanning x -0.2..0.4 and y
    // -0.1..0.1 allows 1.84 / 0.6 = 3.07 and 1.84 / 0.2 = 9.2, so 3.07 is used. The shift in x is
    // then -0.307, which brings the centre 0.1 to zero.
    const float s = std::min(2.0f * (1.0f - margin) / (maxx - minx), 2.0f * (1.0f - margin) / (maxy - miny));
    fitScale = s;
    fitX = -s * (minx + maxx) * 0.5f;
    fitY = -s * (miny + maxy) * 0.5f;
}

Vec3 Camera::rayDir(float ndcX, float ndcY) const
{
    // Undoes the fit first, then spreads the point over the view plane by the tangent of half the
    // field of view. The up vector must not be parallel to the viewing direction, or the side
    // vector has no length.
    const float x = (ndcX - fitX) / fitScale, y = (ndcY - fitY) / fitScale;
    const Vec3 f = normalize(target - eye);
    const Vec3 s = normalize(cross(f, up));
    const Vec3 u = cross(s, f);
    const float t = std::tan(fovy * 0.5f);
    return normalize(f + s * (x * t * aspect) + u * (y * t));
}

bool Camera::project(const Vec3 &p, int w, int h, float &px, float &py) const
{
    const Vec4 c = projection() * (view() * Vec4(p, 1));
    // Points at or behind the eye plane give false and leave px and py unchanged. A point in front
    // may still fall outside the image, and that returns true.
    if (c.w <= 1e-6f)
        return false;
    px = (c.x / c.w + 1.0f) * 0.5f * float(w);
    py = (1.0f - c.y / c.w) * 0.5f * float(h);
    return true;
}

// The buffers are sized from W_ and H_, which works because those members are declared before
// them. The aspect ratio comes from the output size, and supersampling does not change it.
Renderer::Renderer(int width, int height, int supersample)
    : w_(width), h_(height), ss_(supersample), W_(width * supersample), H_(height * supersample),
      color_(size_t(W_) * size_t(H_)), depth_(size_t(W_) * size_t(H_), 1e30f)
{
    camera.aspect = float(width) / float(height);
}

void Renderer::clear(const std::function<Vec4(float, float)> &fn)
{
    for (int y = 0; y < H_; ++y)
        for (int x = 0; x < W_; ++x) {
            // The callback is sampled at pixel centres of the supersampled grid. Its
            // straight-alpha result is multiplied by alpha here, since the buffer holds
            // premultiplied colour throughout.
            Vec4 c = fn((float(x) + 0.5f) / float(W_), (float(y) + 0.5f) / float(H_));
            color_[size_t(y) * size_t(W_) + size_t(x)] = {c.x * c.w, c.y * c.w, c.z * c.w, c.w};
        }
    // Depth is reset along with the colour, so a new frame must start with a clear or old geometry
    // would hide the new.
    std::fill(depth_.begin(), depth_.end(), 1e30f);
}

void Renderer::clearSky(const Camera &cam, const std::function<Vec3(const Vec3 &)> &sky)
{
    // v runs down the image while device y runs up, hence 1 - 2v: the top row looks along y = +1.
    // The rays come from the cam argument, so pass the same camera that draw will use.
    clear([&](float u, float v) { return Vec4(sky(cam.rayDir(u * 2 - 1, 1 - v * 2)), 1.0f); });
}

Vec4 Renderer::Tex::sample(Vec2 uv) const
{
    // Texel centres sit at half positions, hence the -0.5. In a texture 4 wide, uv.x = 0.5 gives
    // 1.5, an even mix of texels 1 and 2. Coordinates outside 0..1 stick to the border and do not
    // repeat. The texture must be at least one texel in each direction.
    const float fx = clamp01(uv.x) * float(w) - 0.5f, fy = clamp01(uv.y) * float(h) - 0.5f;
    const int x0 = std::clamp(int(std::floor(fx)), 0, w - 1), y0 = std::clamp(int(std::floor(fy)), 0, h - 1);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float tx = clamp01(fx - float(x0)), ty = clamp01(fy - float(y0));
    auto at = [&](int x, int y) { return texels[size_t(y) * size_t(w) + size_t(x)]; };
    return (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) + (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
}

// Returns linear colour with straight alpha; the blend step in rasterizeClipped multiplies the
// two.
Vec4 Renderer::shade(const Tri &t, const Vec3 &world, Vec3 n, Vec2 uv, bool backFace) const
{
    const Material &m = *t.mat;
    // A shadow blob skips light, texture and haze. Its opacity depends only on the distance from
    // the middle of the uv square: full up to r = 0.15 and zero from r = 1, which is reached at
    // the middle of each side.
    if (m.shadowBlob) {
        const float r = std::sqrt((uv.x - 0.5f) * (uv.x - 0.5f) + (uv.y - 0.5f) * (uv.y - 0.5f)) * 2.0f;
        const float a = m.baseColor.w * t.alpha * (1.0f - smoothstep(0.15f, 1.0f, r));
        return {m.baseColor.x, m.baseColor.y, m.baseColor.z, a};
    }
    n = normalize(n);
    // A back face is lit from the side the viewer sees, so its normal is turned round before any
    // light is computed.
    if (backFace)
        n = -n;
    Vec4 base = m.baseColor;
    if (t.tex) {
        const Vec4 s = t.tex->sample(uv);
        base = {base.x * s.x, base.y * s.y, base.z * s.z, base.w * s.w};
    }
    const Vec3 albedo = mul(base.xyz(), t.tint);
    const Vec3 v = normalize(camera.eye - world);
    const float ndl = std::max(0.0f, dot(n, light.sunDir));
    // An upward normal takes the sky colour, a downward one the ground colour, and a vertical wall
    // gets an even mix.
    const Vec3 ambient = lerp(light.groundAmbient, light.skyAmbient, n.y * 0.5f + 0.5f);
    const float ndf = std::max(0.0f, dot(n, light.fillDir));
    const Vec3 diffuse = mul(albedo, light.sun * ndl + light.fill * ndf + ambient) * (1.0f - m.metallic * 0.6f);
    const Vec3 h = normalize(light.sunDir + v);
    const float rough = std::clamp(m.roughness, 0.08f, 1.0f);
    // Converts roughness to a Blinn-Phong exponent. Roughness 0.5 gives 2 / 0.0625 - 2 = 30;
    // roughness 1 gives 0 and is raised to 1; very smooth surfaces are capped at 2048.
    const float shin = std::clamp(2.0f / (rough * rough * rough * rough) - 2.0f, 1.0f, 2048.0f);
    const Vec3 f0 = lerp(Vec3{0.04f, 0.04f, 0.04f}, albedo, m.metallic);
    // The factor (shin + 8) / 8 pi brightens a highlight as it narrows, and ndl removes it from
    // surfaces turned away from the sun.
    const float specK = std::pow(std::max(0.0f, dot(n, h)), shin) * (shin + 8.0f) / (8.0f * kPi) * ndl;
    Vec3 c = diffuse + mul(f0, light.sun) * specK + m.emissive;
    float a = base.w * t.alpha;
    if (m.blend) {
        // Glass reads as glass when it gets more opaque and brighter at grazing angles.
        const float fr = std::pow(1.0f - std::abs(dot(n, v)), 3.0f);
        // The edge term moves opacity part of the way towards 1: at a = 0.2 and fr = 1 the result
        // is 0.2 + 0.8 * 0.65 = 0.72.
        a = std::min(1.0f, a + (1.0f - a) * 0.65f * fr);
        c += Vec3{0.35f, 0.35f, 0.4f} * fr;
    }
    if (haze.enabled) {
        const Vec3 d = world - camera.eye;
        const float dist = length(d);
        // Haze is zero up to the start distance and then closes in exponentially. Ten units past
        // the start at density 0.1 gives 1 - exp(-1), about 0.63. The colour callback must be set
        // whenever haze is enabled.
        const float f = 1.0f - std::exp(-std::max(0.0f, dist - haze.start) * haze.density);
        c = lerp(c, haze.colour(d / std::max(dist, 1e-6f)), f);
    }
    return {c.x, c.y, c.z, a};
}

void Renderer::rasterize(const Tri &t, bool blendPass)
{
    // Clip against the near plane (z >= -w) so geometry behind the eye is safe.
    auto inside = [](const ShadeVert &v) { return v.clip.z >= -v.clip.w; };
    auto lerpV = [](const ShadeVert &a, const ShadeVert &b, float s) {
        ShadeVert r;
        r.clip = a.clip + (b.clip - a.clip) * s;
        r.world = lerp(a.world, b.world, s);
        r.normal = lerp(a.normal, b.normal, s);
        r.uv = {a.uv.x + (b.uv.x - a.uv.x) * s, a.uv.y + (b.uv.y - a.uv.y) * s};
        return r;
    };
    if (inside(t.v[0]) && inside(t.v[1]) && inside(t.v[2])) {
        rasterizeClipped(t, t.v, blendPass);
        return;
    }
    std::vector<ShadeVert> poly;
    for (int i = 0; i < 3; ++i) {
        // Walks the edges, keeping the inside corners and adding a point at each crossing. One
        // corner outside leaves four points and so two triangles; two outside leave three points.
        // Cutting happens before the divide by w, where positions and attributes still vary
        // linearly.
        const ShadeVert &a = t.v[i], &b = t.v[(i + 1) % 3];
        const float da = a.clip.z + a.clip.w, db = b.clip.z + b.clip.w;
        if (da >= 0)
            poly.push_back(a);
        // The signed distances give the crossing: da = 3 and db = -1 put it at 0.75 of the way
        // from a to b.
        if ((da >= 0) != (db >= 0))
            poly.push_back(lerpV(a, b, da / (da - db)));
    }
    // Splits the polygon into a fan around its first point. With all corners outside the polygon
    // is empty and nothing is drawn.
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
        ShadeVert tri[3] = {poly[0], poly[i], poly[i + 1]};
        rasterizeClipped(t, tri, blendPass);
    }
}

void Renderer::rasterizeClipped(const Tri &t, const ShadeVert *v, bool blendPass)
{
    float sx[3], sy[3], sz[3], iw[3];
    for (int i = 0; i < 3; ++i) {
        iw[i] = 1.0f / v[i].clip.w;
        sx[i] = (v[i].clip.x * iw[i] + 1.0f) * 0.5f * float(W_);
        sy[i] = (1.0f - v[i].clip.y * iw[i]) * 0.5f * float(H_);
        sz[i] = v[i].clip.z * iw[i];
    }
    // Screen y grows downwards, so a counter-clockwise (front) triangle has negative area here.
    const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    if (std::abs(area) < 1e-12f)
        return;
    const bool back = area > 0;
    // This test and the next drop back faces of single-sided materials at any alpha, so a
    // translucent ghost shows its front faces only.
    if (back && !t.mat->doubleSided && t.alpha >= 1.0f)
        return;
    if (back && t.alpha < 1.0f && !t.mat->doubleSided)
        return;
    const int x0 = std::max(0, int(std::floor(std::min({sx[0], sx[1], sx[2]}))));
    const int x1 = std::min(W_ - 1, int(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
    const int y0 = std::max(0, int(std::floor(std::min({sy[0], sy[1], sy[2]}))));
    const int y1 = std::min(H_ - 1, int(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
    if (x0 > x1 || y0 > y1)
        return;
    // Dividing by the signed area makes the weights positive inside the triangle for both
    // windings, so double-sided back faces need no separate path.
    const float inv = 1.0f / area;
    // Top-left style tie breaking so shared edges are covered exactly once.
    auto edgeBias = [&](int i, int j) {
        const float dx = sx[j] - sx[i], dy = sy[j] - sy[i];
        const bool topLeft = back ? (dy > 0 || (dy == 0 && dx < 0)) : (dy < 0 || (dy == 0 && dx > 0));
        return topLeft ? 0.0f : -1e-7f;
    };
    const float b0 = edgeBias(1, 2), b1 = edgeBias(2, 0), b2 = edgeBias(0, 1);
    for (int y = y0; y <= y1; ++y) {
        const float py = float(y) + 0.5f;
        for (int x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f;
            // Each weight is the area opposite its corner as a share of the whole. The third comes
            // from the other two, so they sum to 1.
            float w0 = ((sx[2] - sx[1]) * (py - sy[1]) - (sy[2] - sy[1]) * (px - sx[1])) * inv;
            float w1 = ((sx[0] - sx[2]) * (py - sy[2]) - (sy[0] - sy[2]) * (px - sx[2])) * inv;
            float w2 = 1.0f - w0 - w1;
            if (w0 < b0 || w1 < b1 || w2 < b2)
                continue;
            // Depth after the divide is linear across the screen, so it uses the plain weights,
            // unlike the attributes below.
            const float z = w0 * sz[0] + w1 * sz[1] + w2 * sz[2];
            if (z < -1.0f || z > 1.0f)
                continue;
            const size_t idx = size_t(y) * size_t(W_) + size_t(x);
            // Opaque pixels must be strictly nearer, so the first one drawn wins a tie. Blended
            // ones also pass at equal depth, which lets them cover an opaque surface in the same
            // plane.
            if (blendPass ? z > depth_[idx] : z >= depth_[idx])
                continue;
            // Perspective-correct weights.
            const float q0 = w0 * iw[0], q1 = w1 * iw[1], q2 = w2 * iw[2];
            const float qs = 1.0f / (q0 + q1 + q2);
            const float a0 = q0 * qs, a1 = q1 * qs, a2 = q2 * qs;
            const Vec3 world = v[0].world * a0 + v[1].world * a1 + v[2].world * a2;
            const Vec3 n = v[0].normal * a0 + v[1].normal * a1 + v[2].normal * a2;
            const Vec2 uv{v[0].uv.x * a0 + v[1].uv.x * a1 + v[2].uv.x * a2,
                          v[0].uv.y * a0 + v[1].uv.y * a1 + v[2].uv.y * a2};
            const Vec4 c = shade(t, world, n, uv, back);
            Vec4 &dst = color_[idx];
            if (!blendPass) {
                dst = {c.x, c.y, c.z, 1.0f};
                depth_[idx] = z;
            } else {
                const float a = clamp01(c.w);
                // Composites over the premultiplied buffer. Depth is not written, so glass never
                // hides other glass and the result relies on the back-to-front order made in draw.
                dst = {c.x * a + dst.x * (1 - a), c.y * a + dst.y * (1 - a), c.z * a + dst.z * (1 - a),
                       a + dst.w * (1 - a)};
            }
        }
    }
}

void Renderer::draw(const std::vector<DrawItem> &items)
{
    const Mat4 view = camera.view();
    viewProj_ = camera.projection() * view;
    // Each image is converted once per draw call, keyed by its address. Triangles hold pointers
    // into this map, which stay valid because inserting into a std::map does not move existing
    // entries.
    std::map<const QImage *, Tex> texCache;
    std::vector<Tri> opaque, blended;
    for (const DrawItem &it : items) {
        if (!it.mesh)
            continue;
        for (const Primitive &p : it.mesh->primitives) {
            // The material index is used unchecked and must be valid, while a texture index out of
            // range, or missing uvs, just leaves the surface untextured.
            const Material &m = it.mesh->materials[size_t(p.material)];
            const Tex *tex = nullptr;
            if (m.texture >= 0 && size_t(m.texture) < it.mesh->textures.size() && p.hasUv) {
                const QImage *img = &it.mesh->textures[size_t(m.texture)];
                auto f = texCache.find(img);
                if (f == texCache.end()) {
                    Tex tx;
                    // Converting first fixes the byte order as red, green, blue, alpha for any
                    // source format. Colour goes from sRGB to linear for lighting, but alpha is
                    // already linear.
                    const QImage rgba = img->convertToFormat(QImage::Format_RGBA8888);
                    tx.w = rgba.width();
                    tx.h = rgba.height();
                    tx.texels.resize(size_t(tx.w) * size_t(tx.h));
                    for (int y = 0; y < tx.h; ++y) {
                        const uchar *row = rgba.constScanLine(y);
                        for (int x = 0; x < tx.w; ++x)
                            tx.texels[size_t(y) * size_t(tx.w) + size_t(x)] = {
                                srgbToLinear(row[x * 4] / 255.0f), srgbToLinear(row[x * 4 + 1] / 255.0f),
                                srgbToLinear(row[x * 4 + 2] / 255.0f), row[x * 4 + 3] / 255.0f};
                    }
                    f = texCache.emplace(img, std::move(tx)).first;
                }
                tex = &f->second;
            }
            std::vector<ShadeVert> sv(p.vertices.size());
            for (size_t i = 0; i < p.vertices.size(); ++i) {
                const Vertex &vx = p.vertices[i];
                sv[i].world = it.model.point(vx.p);
                sv[i].normal = it.model.normal(vx.n);
                sv[i].uv = vx.uv;
                sv[i].clip = viewProj_ * Vec4(sv[i].world, 1);
            }
            // An item drawn below full alpha sends all its triangles to the blended list, even
            // those with solid materials.
            const bool isBlend = m.blend || m.shadowBlob || it.alpha < 1.0f;
            for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
                Tri t;
                t.v[0] = sv[p.indices[i]];
                t.v[1] = sv[p.indices[i + 1]];
                t.v[2] = sv[p.indices[i + 2]];
                t.mat = &m;
                t.tex = tex;
                t.alpha = it.alpha;
                t.tint = it.tint;
                // Contact shadows lie on the ground and go under all other glass.
                t.sortKey = m.shadowBlob ? 1e9f
                                         : length((t.v[0].world + t.v[1].world + t.v[2].world) / 3.0f - camera.eye);
                (isBlend ? blended : opaque).push_back(t);
            }
        }
    }
    // Opaque triangles go first in any order, because the depth buffer sorts them and the blended
    // pass needs their finished depths.
    for (const Tri &t : opaque)
        rasterize(t, false);
    // Farthest first, by the distance of each triangle's centre from the eye. Shadow blobs share
    // one huge key, and the stable sort keeps them in the order they were submitted.
    std::stable_sort(blended.begin(), blended.end(), [](const Tri &a, const Tri &b) { return a.sortKey > b.sortKey; });
    for (const Tri &t : blended)
        rasterize(t, true);
}

QImage Renderer::resolve(bool withAlpha) const
{
    QImage out(w_, h_, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const float n = float(ss_ * ss_);
    for (int y = 0; y < h_; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w_; ++x) {
            Vec4 s;
            for (int j = 0; j < ss_; ++j)
                for (int i = 0; i < ss_; ++i)
                    s = s + color_[size_t(y * ss_ + j) * size_t(W_) + size_t(x * ss_ + i)];
            // Averaging premultiplied values keeps edges clean. With one opaque white sample in
            // four the mean is 0.25 in all channels; dividing by alpha restores white, stored with
            // alpha 64. Without alpha the colour stays premultiplied, as if laid over black.
            s = s * (1.0f / n);
            Vec3 c = s.xyz();
            if (withAlpha && s.w > 1e-6f)
                c = c / s.w;
            // Hash dither of +-0.5 LSB keeps big soft gradients free of banding.
            uint32_t hsh = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u;
            hsh = (hsh ^ (hsh >> 13)) * 0x85ebca6bu;
            hsh ^= hsh >> 16;
            const float d = (float(hsh & 0xffff) / 65535.0f - 0.5f);
            // The three colour channels share one offset, so the dither does not tint greys. It
            // depends only on the pixel position, so rendering the same picture again gives the
            // same bytes.
            auto q = [&](float v) { return std::clamp(int(std::floor(linearToSrgb(v) * 255.0f + 0.5f + d)), 0, 255); };
            const int a = withAlpha ? std::clamp(int(std::floor(s.w * 255.0f + 0.5f)), 0, 255) : 255;
            row[x] = qRgba(q(c.x), q(c.y), q(c.z), a);
        }
    }
    return out;
}

} // namespace ag
