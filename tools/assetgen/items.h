// The item set: every floor and obstacle the editor offers, the record the
// item table stores for it, and the model (mesh + animations) behind it.
#pragma once

#include "model.h"

#include <QImage>

#include <string>
#include <variant>
#include <vector>

namespace ag {

using JsonScalar = std::variant<bool, int, std::string>;
using Record = std::vector<std::pair<std::string, JsonScalar>>;  // ordered

struct Item {
    std::string code;     // 8 digits
    std::string iconKey;  // 4 digits, palette position
    bool floor = true;
    Record record;
    std::string asset() const;
    bool flag(const std::string &key) const;
    std::string text(const std::string &key) const;
};

const std::vector<Item> &floorItems();
const std::vector<Item> &obstacleItems();

// Every distinct model, keyed by asset code.
std::vector<std::string> assetCodes();
Model buildModel(const std::string &assetCode);
// The player's ball: root "Ball", a "Mesh" child one unit high (so its
// collision box, and the radius play mode rests it at, is 0.5), and the
// animations "roll" (one turn per pi seconds: at a speed scale equal to the
// rolling speed it turns as fast as it travels) and "crash".
Model buildBallModel();

// Board face texture of the jump board; `fired` is the lit variant.
QImage boardFace(bool fired);

// Path pieces: "00010200" -> "00/01/02/00".
std::string codePath(const std::string &code, int pairs);

// Shared look of the icons.
Vec4 iconBackground(float u, float v);
QImage renderIcon(const Item &item, const Model &model, int size);

// Materials of the product's visual language (sRGB hex in, linear out).
Material solid(const char *name, uint32_t hex, float roughness = 0.75f, float metallic = 0.0f);
Material glow(const char *name, uint32_t hex, uint32_t emissiveHex, float strength);
Material glass(const char *name, uint32_t hex, float alpha);

// Mesh pieces reused by the background scenes.
Mesh tileMesh(uint32_t top, uint32_t rim, uint32_t side);
Mesh ballMesh();

} // namespace ag
