// Small vector / quaternion / matrix kit shared by the mesh builders, the
// software rasterizer and the glTF writer and reader.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ag {

// Supplies the float maths that the rest of the asset tool builds on: vectors, colours, rotations,
// transforms and repeatable random numbers. Points and colours are plain value types. A rotation
// lives in a Quat, is turned into matrix columns by Mat4::rotate, and is combined with translation
// and scale by Mat4::trs. Matrices multiply column vectors, so the rightmost factor of a product
// acts first. Apart from Rng, whose state advances on each draw, nothing here keeps state between
// calls.
constexpr float kPi = 3.14159265358979323846f;

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float a, float b, float c) : x(a), y(b), z(c) {}
    Vec3 operator+(const Vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 &operator+=(const Vec3 &o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3 &operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    // Indices are not checked: anything other than 0 or 1 reads z, and the writable overload below
    // follows the same rule.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

inline Vec3 mul(const Vec3 &a, const Vec3 &b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vec3 &a) { return std::sqrt(dot(a, a)); }
// A vector too short to divide by gives +Y instead of NaN, so callers get a unit vector even from
// degenerate input such as a zero-area face.
inline Vec3 normalize(const Vec3 &a)
{
    const float l = length(a);
    return l > 1e-12f ? a / l : Vec3{0, 1, 0};
}
// t is not clamped, so values outside 0..1 extrapolate beyond a or b.
inline Vec3 lerp(const Vec3 &a, const Vec3 &b, float t) { return a + (b - a) * t; }
inline Vec3 vmin(const Vec3 &a, const Vec3 &b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
inline Vec3 vmax(const Vec3 &a, const Vec3 &b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float a, float b, float c, float d) : x(a), y(b), z(c), w(d) {}
    Vec4(const Vec3 &v, float d) : x(v.x), y(v.y), z(v.z), w(d) {}
    Vec3 xyz() const { return {x, y, z}; }
    Vec4 operator+(const Vec4 &o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    Vec4 operator-(const Vec4 &o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
};

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Eases from 0 to 1 with zero slope at both ends. e0 and e1 must differ, since their difference is
// the divisor. With edges 0 and 1, x = 0.25 gives 0.0625 * 2.5 = 0.15625.
inline float smoothstep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
inline float mix(float a, float b, float t) { return a + (b - a) * t; }

// sRGB transfer: colours are authored as sRGB hex values but lit, blended and
// stored in glTF (baseColorFactor is linear) in linear space.
inline float srgbToLinear(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
inline float linearToSrgb(float c)
{
    // Clamping first keeps over-bright lighting results within 0..1 and keeps negative values away
    // from the power function.
    c = clamp01(c);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}
// Takes 0xRRGGBB and returns linear components; bits above the low 24 are ignored. For example
// 0xFF8000 becomes about (1, 0.216, 0), because 128/255 = 0.502 in sRGB is much darker in linear
// terms.
inline Vec3 hexColor(uint32_t rgb)
{
    return {srgbToLinear(float((rgb >> 16) & 0xff) / 255.0f), srgbToLinear(float((rgb >> 8) & 0xff) / 255.0f),
            srgbToLinear(float(rgb & 0xff) / 255.0f)};
}

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    // The quaternion stores the sine and cosine of half the angle: 90 degrees about Y gives about
    // (0, 0.707, 0, 0.707). The axis need not be unit length, and a zero axis falls back to +Y
    // through normalize.
    static Quat axisAngle(const Vec3 &axis, float radians)
    {
        const Vec3 a = normalize(axis);
        const float s = std::sin(radians * 0.5f);
        return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5f)};
    }
    // Hamilton product, so order matters: (a * b) rotates by b first and then by a, the same
    // convention as Mat4.
    Quat operator*(const Quat &o) const
    {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    // Expands q * v * conjugate(q) into two cross products. This holds only for a unit quaternion;
    // other lengths distort the result. A quarter turn about Y takes (1, 0, 0) to (0, 0, -1).
    Vec3 rotate(const Vec3 &v) const
    {
        const Vec3 u{x, y, z};
        const Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
};

inline Quat slerp(Quat a, Quat b, float t)
{
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so flipping one of them when the dot product is negative
    // makes the blend take the shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa, wb;
    // For nearly equal rotations sin(th) approaches zero and the division below would lose
    // precision, so plain linear weights are used; the final normalisation restores unit length.
    if (d > 0.9995f) {
        wa = 1 - t;
        wb = t;
    } else {
        const float th = std::acos(d);
        const float s = std::sin(th);
        wa = std::sin((1 - t) * th) / s;
        wb = std::sin(t * th) / s;
    }
    Quat r{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
    const float l = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return {r.x / l, r.y / l, r.z / l, r.w / l};
}

// Column-major 4x4, m[col][row], matching glTF and OpenGL conventions.
struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Mat4 identity() { return {}; }
    static Mat4 translate(const Vec3 &t)
    {
        Mat4 r;
        r.m[3][0] = t.x;
        r.m[3][1] = t.y;
        r.m[3][2] = t.z;
        return r;
    }
    static Mat4 scale(const Vec3 &s)
    {
        Mat4 r;
        r.m[0][0] = s.x;
        r.m[1][1] = s.y;
        r.m[2][2] = s.z;
        return r;
    }
    // Each matrix column is the image of one basis axis, which is why three rotated unit vectors
    // fill the upper 3x3.
    static Mat4 rotate(const Quat &q)
    {
        Mat4 r;
        const Vec3 c0 = q.rotate({1, 0, 0}), c1 = q.rotate({0, 1, 0}), c2 = q.rotate({0, 0, 1});
        r.m[0][0] = c0.x; r.m[0][1] = c0.y; r.m[0][2] = c0.z;
        r.m[1][0] = c1.x; r.m[1][1] = c1.y; r.m[1][2] = c1.z;
        r.m[2][0] = c2.x; r.m[2][1] = c2.y; r.m[2][2] = c2.z;
        return r;
    }
    // Scale is applied first, then rotation, then translation, matching the way glTF composes a
    // node's transform.
    static Mat4 trs(const Vec3 &t, const Quat &q, const Vec3 &s) { return translate(t) * rotate(q) * scale(s); }
    static Mat4 perspective(float fovyRadians, float aspect, float znear, float zfar)
    {
        Mat4 r;
        const float f = 1.0f / std::tan(fovyRadians * 0.5f);
        r.m[0][0] = f / aspect;
        r.m[1][1] = f;
        r.m[2][2] = (zfar + znear) / (znear - zfar);
        // Copies -z into w, so the later divide by w shrinks distant points. The camera looks down
        // -Z, and after that divide depth runs from -1 at znear to +1 at zfar.
        r.m[2][3] = -1;
        r.m[3][2] = 2 * zfar * znear / (znear - zfar);
        r.m[3][3] = 0;
        return r;
    }
    static Mat4 lookAt(const Vec3 &eye, const Vec3 &target, const Vec3 &up)
    {
        const Vec3 f = normalize(target - eye);
        // up must not be parallel to the view direction; the cross product would vanish and
        // normalize would substitute +Y for the side axis.
        const Vec3 s = normalize(cross(f, up));
        const Vec3 u = cross(s, f);
        Mat4 r;
        r.m[0][0] = s.x; r.m[1][0] = s.y; r.m[2][0] = s.z;
        r.m[0][1] = u.x; r.m[1][1] = u.y; r.m[2][1] = u.z;
        r.m[0][2] = -f.x; r.m[1][2] = -f.y; r.m[2][2] = -f.z;
        // The axes are stored as rows, which inverts the rotation, and these dot products move eye
        // to the origin.
        r.m[3][0] = -dot(s, eye);
        r.m[3][1] = -dot(u, eye);
        r.m[3][2] = dot(f, eye);
        return r;
    }

    Mat4 operator*(const Mat4 &o) const
    {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 4; ++rr) {
                float s = 0;
                for (int k = 0; k < 4; ++k)
                    s += m[k][rr] * o.m[c][k];
                r.m[c][rr] = s;
            }
        return r;
    }
    Vec4 operator*(const Vec4 &v) const
    {
        return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z + m[3][0] * v.w,
                m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z + m[3][1] * v.w,
                m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z + m[3][2] * v.w,
                m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z + m[3][3] * v.w};
    }
    // w is dropped without a divide, so this suits affine transforms; projected points need the
    // Vec4 operator and their own divide.
    Vec3 point(const Vec3 &p) const { return (*this * Vec4(p, 1)).xyz(); }
    Vec3 vector(const Vec3 &v) const { return (*this * Vec4(v, 0)).xyz(); }
    // Normals of a transform that may scale non-uniformly: inverse transpose of
    // the upper 3x3, computed via the cofactor matrix (scale factor drops out
    // after normalisation).
    Vec3 normal(const Vec3 &n) const
    {
        const Vec3 c0{m[0][0], m[0][1], m[0][2]}, c1{m[1][0], m[1][1], m[1][2]}, c2{m[2][0], m[2][1], m[2][2]};
        const Vec3 r0 = cross(c1, c2), r1 = cross(c2, c0), r2 = cross(c0, c1);
        // A mirroring transform has a negative determinant, which turns the cofactor result inside
        // out, hence the sign flip. For scale (2, 1, 1), normal (1, 1, 0) becomes (1, 2, 0) before
        // normalising.
        const float det = dot(c0, r0);
        const Vec3 out = r0 * n.x + r1 * n.y + r2 * n.z;
        return normalize(det < 0 ? -out : out);
    }
};

// Deterministic generator; std distributions are implementation-defined, so
// every random choice in the asset set goes through this.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint32_t next()
    {
        // The shifts advance the stored state, while the multiplication only scrambles the
        // returned copy. Changing a shift or their order changes every asset that draws from the
        // sequence.
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return uint32_t((s * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // Keeps 24 bits, which a float holds exactly, so the largest result is 16777215/16777216 and
    // 1.0 is never returned.
    float uniform() { return float(next() >> 8) / 16777216.0f; }
    float range(float a, float b) { return a + (b - a) * uniform(); }
};

} // namespace ag
