// Triangle meshes in the shape glTF stores them: a list of primitives, each
// with one material, flat arrays of vertices and triangle indices.
#pragma once

#include "geom.h"

#include <QImage>

#include <string>
#include <vector>

namespace ag {

struct Material {
    std::string name;
    Vec4 baseColor{1, 1, 1, 1};    // linear RGBA
    Vec3 emissive{0, 0, 0};        // linear RGB
    float metallic = 0.0f;
    float roughness = 0.7f;
    bool blend = false;            // alphaMode BLEND
    bool doubleSided = false;
    int texture = -1;              // index into Mesh::textures, sampled as sRGB
    // Soft round blob (alpha falls off with distance from the UV centre);
    // used for contact shadows in pictures, never written to a model.
    bool shadowBlob = false;
};

struct Vertex {
    Vec3 p;
    Vec3 n;
    Vec2 uv;
};

struct Primitive {
    int material = 0;
    bool hasUv = false;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
};

struct Mesh {
    std::vector<Material> materials;
    std::vector<Primitive> primitives;
    std::vector<QImage> textures;

    bool empty() const { return primitives.empty(); }
    void bounds(Vec3 &lo, Vec3 &hi) const;
    size_t triangleCount() const;
};

// Builds a Mesh one polygon at a time. Polygons are flat-shaded (low-poly
// look): each gets its own vertices with the face normal.
class MeshBuilder {
public:
    int material(const Material &m);
    int texture(const QImage &img);

    // Adds a planar convex polygon. The winding is fixed up so the front face
    // (counter-clockwise seen from outside) points along `outward`.
    void polygon(int mat, std::vector<Vec3> pts, const Vec3 &outward);
    // Same, with explicit UVs per point (marks the primitive as textured).
    void polygonUv(int mat, std::vector<Vec3> pts, std::vector<Vec2> uvs, const Vec3 &outward);
    void triangleSmooth(int mat, const Vertex &a, const Vertex &b, const Vertex &c);

    // Box with chamfered edges and corners. `topMat` gets the +y face only.
    void bevelBox(int topMat, int sideMat, const Vec3 &lo, const Vec3 &hi, float bevel);
    // Box with chamfered edges; bevel faces on the top rim get `rimMat`.
    void bevelBox3(int topMat, int rimMat, int sideMat, const Vec3 &lo, const Vec3 &hi, float bevel);
    // Upright n-gon prism (axis +y) between y0 and y1, optional chamfer on both rims.
    void prism(int capMat, int sideMat, const Vec3 &base, float radius, float y0, float y1, int sides,
               float bevel = 0.0f, float phase = 0.0f);
    // Frustum from radius r0 at y0 to r1 at y1 (r1 may be 0 for a cone).
    void frustum(int capMat, int sideMat, const Vec3 &base, float r0, float r1, float y0, float y1, int sides,
                 float phase = 0.0f);
    // Smooth UV sphere.
    void sphere(int mat, const Vec3 &c, float r, int rings, int segments);
    // Extrudes a convex polygon given in the XZ plane from y0 to y1.
    void extrudeXZ(int topMat, int sideMat, const std::vector<Vec2> &poly, float y0, float y1, bool bottom);

    // Transforms everything added after `mark()` (positions and normals).
    using Mark = std::vector<size_t>;
    Mark mark() const;
    void transformSince(const Mark &mark, const Mat4 &m);

    Mesh build() const;

private:
    Primitive &prim(int mat);
    std::vector<Material> mats_;
    std::vector<QImage> textures_;
    std::vector<Primitive> prims_;  // one per material, in material order
};

Vec3 newellNormal(const std::vector<Vec3> &pts);

} // namespace ag
