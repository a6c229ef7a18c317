// A small software rasterizer: z-buffered triangles, perspective-correct
// attributes, one directional light plus a sky/ground ambient, optional
// distance haze, alpha-blended glass. Renders supersampled and resolves to a
// QImage, so every picture in the asset set comes from the same meshes as the
// models.
#pragma once

#include "mesh.h"

#include <QImage>

#include <functional>
#include <vector>

namespace ag {

struct Camera {
    Vec3 eye, target, up{0, 1, 0};
    float fovy = 0.5f;  // radians
    float aspect = 1.0f;
    float znear = 0.1f, zfar = 500.0f;
    // Uniform 2D zoom and shift applied after projection (used to frame a box).
    float fitScale = 1.0f, fitX = 0.0f, fitY = 0.0f;

    Mat4 view() const { return Mat4::lookAt(eye, target, up); }
    Mat4 projection() const;
    // Frames the axis-aligned box so its projection fills the view minus `margin`
    // (fraction of the half-extent) and is centred.
    void fitBox(const Vec3 &lo, const Vec3 &hi, float margin);
    // World-space direction of the ray through normalised device coordinates.
    Vec3 rayDir(float ndcX, float ndcY) const;
    // Projects a world point to pixel coordinates in a w x h image.
    bool project(const Vec3 &p, int w, int h, float &px, float &py) const;
};

struct Lighting {
    Vec3 sunDir = normalize(Vec3{-0.45f, 1.0f, 0.6f});  // towards the light
    Vec3 sun = Vec3{1.0f, 0.96f, 0.9f} * 1.3f;
    Vec3 skyAmbient{0.25f, 0.26f, 0.42f};
    Vec3 groundAmbient{0.08f, 0.06f, 0.13f};
    // Optional second, diffuse-only light (e.g. a cool fill from the viewer's side).
    Vec3 fillDir{0, 1, 0};
    Vec3 fill{0, 0, 0};
};

struct Haze {
    bool enabled = false;
    float start = 0.0f;
    float density = 0.0f;
    std::function<Vec3(const Vec3 &dir)> colour;  // linear colour seen along a ray
};

struct DrawItem {
    const Mesh *mesh = nullptr;
    Mat4 model;
    float alpha = 1.0f;  // < 1 draws the whole mesh as a translucent ghost
    Vec3 tint{1, 1, 1};
};

class Renderer {
public:
    Renderer(int width, int height, int supersample);

    int width() const { return w_; }
    int height() const { return h_; }
    // Fills the frame; `fn` gets the output-pixel position (0..1) and returns
    // linear RGB and alpha.
    void clear(const std::function<Vec4(float u, float v)> &fn);
    void clearSky(const Camera &cam, const std::function<Vec3(const Vec3 &dir)> &sky);

    Camera camera;
    Lighting light;
    Haze haze;

    void draw(const std::vector<DrawItem> &items);
    // Downsamples to the output size; sRGB, dithered.
    QImage resolve(bool withAlpha) const;

private:
    struct ShadeVert {
        Vec4 clip;
        Vec3 world, normal;
        Vec2 uv;
    };
    struct Tex {
        int w = 0, h = 0;
        std::vector<Vec4> texels;  // linear, straight alpha
        Vec4 sample(Vec2 uv) const;
    };
    struct Tri {
        ShadeVert v[3];
        const Material *mat;
        const Tex *tex;
        float alpha;
        Vec3 tint;
        float sortKey;
    };
    void rasterize(const Tri &t, bool blendPass);
    void rasterizeClipped(const Tri &t, const ShadeVert *v, bool blendPass);
    Vec4 shade(const Tri &t, const Vec3 &world, Vec3 n, Vec2 uv, bool backFace) const;

    int w_, h_, ss_, W_, H_;
    std::vector<Vec4> color_;  // premultiplied linear RGBA at W_ x H_
    std::vector<float> depth_;
    Mat4 viewProj_;
};

} // namespace ag
