/*
 * Builds a JSON text by hand from the floor and obstacle item lists. Each list yields three maps,
 * which are rendered to strings first and then nested as members of one top-level object. Values
 * therefore travel upwards as finished JSON text, and only keys and string scalars get quoted.
 */
#include "table.h"

#include "items.h"

#include <string>

namespace ag {
namespace {

// Hand-rolled so member order is the order written here and indentation is
// two spaces (QJsonDocument sorts keys and indents by four).
std::string quote(const std::string &s)
{
    // Puts a backslash before each quote or backslash, so a"b comes out as "a\"b".
    std::string o = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            o += '\\';
        o += c;
    }
    return o + "\"";
}

std::string scalar(const JsonScalar &v)
{
    if (std::holds_alternative<bool>(v))
        return std::get<bool>(v) ? "true" : "false";
    if (std::holds_alternative<int>(v))
        return std::to_string(std::get<int>(v));
    return quote(std::get<std::string>(v));
}

// Appends to out. Member values must already be valid JSON, as they are copied verbatim. indent is
// the depth of the closing brace: with 1, members start at four spaces and the brace at two.
void object(std::string &out, const std::vector<std::pair<std::string, std::string>> &members, int indent)
{
    const std::string pad(size_t(indent) * 2, ' '), inner(size_t(indent + 1) * 2, ' ');
    if (members.empty()) {
        out += "{}";
        return;
    }
    out += "{\n";
    for (size_t i = 0; i < members.size(); ++i) {
        out += inner + quote(members[i].first) + ": " + members[i].second;
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    out += pad + "}";
}

std::string recordJson(const Record &r, int indent)
{
    std::vector<std::pair<std::string, std::string>> m;
    for (const auto &kv : r)
        m.push_back({kv.first, scalar(kv.second)});
    std::string s;
    object(s, m, indent);
    return s;
}

} // namespace

QByteArray itemTableJson()
{
    std::vector<std::pair<std::string, std::string>> top;
    for (const auto *list : {&floorItems(), &obstacleItems()}) {
        const bool fl = list == &floorItems();
        std::vector<std::pair<std::string, std::string>> toIcon, toCode, to3d;
        for (const Item &it : *list) {
            toIcon.push_back({it.code, quote(it.iconKey)});
            toCode.push_back({it.iconKey, quote(it.code)});
            // Depth 2 matches the members of a depth 1 map, so the record's closing brace lines up
            // with its key.
            to3d.push_back({it.code, recordJson(it.record, 2)});
        }
        std::string a, b, c;
        object(a, toIcon, 1);
        object(b, toCode, 1);
        object(c, to3d, 1);
        // Push order matters: floor maps land at 0 to 2 and obstacle maps at 3 to 5, and the
        // reordering below picks them by index.
        top.push_back({fl ? "Floor2DToIcon" : "Obstacle2DToIcon", a});
        top.push_back({fl ? "FloorIconTo2D" : "ObstacleIconTo2D", b});
        top.push_back({fl ? "Floor2DTo3D" : "Obstacle2DTo3D", c});
    }
    // Member order: both code->icon maps, both icon->code maps, both code->record maps.
    const std::vector<std::pair<std::string, std::string>> ordered = {top[0], top[3], top[1], top[4], top[2], top[5]};
    std::string out;
    object(out, ordered, 0);
    out += "\n";
    return QByteArray::fromStdString(out);
}

} // namespace ag
