// The level package reader and the normalisers behind it. The first byte
// picks what the rest is: a whole package, a map text or a settings entry.
// Beyond "no crash, no leak, no undefined behaviour", the normalised forms
// must be fixed points: what a rewrite stores reads back as the same level.

#include "fuzz_support.h"

#include "format/json_scan.h"
#include "format/level_event.h"
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/level_reader.h"
#include "format/level_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

using namespace fuzz_support;

namespace {

void fuzz_zip(const char *data, size_t size)
{
    const QString zip = put(QStringLiteral("level/data.zip"), data, size);
    bool listed = false;
    const QStringList names = LevelPackage::list_entries(zip, &listed);
    for (qsizetype i = 0; i < std::min<qsizetype>(names.size(), 8); ++i)
        LevelPackage::read_entry(zip, names.at(i));
    const std::optional<LevelReader::Content> level = LevelReader::read(zip);
    if (!level)
        return;
    // The scan's rewrite, then the read a second start does.
    const QString folder = scratch() + QStringLiteral("/rewritten");
    QDir().mkpath(folder);
    check(LevelPackage::rewrite(folder, level->settings, level->map, level->events).ok(), "rewrite failed");
    const std::optional<LevelReader::Content> again = LevelReader::read(folder + QStringLiteral("/data.zip"));
    check(again.has_value(), "rewritten package unreadable");
    check(again->settings == level->settings, "settings changed by a rewrite");
    check(again->map == level->map, "map changed by a rewrite");
    check(again->events == level->events, "events changed by a rewrite");
}

void fuzz_map(const char *data, size_t size)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(QByteArrayView(data, qsizetype(size)));
    const std::optional<LevelMap> map = LevelMap::parse_bounded(text);
    if (!map)
        return;
    const QString canonical = map->text();
    check(LevelMap::normalize_map(canonical) == canonical, "map normalising is not idempotent");
    check(LevelMap::parse(canonical) == *map, "canonical map reads as another map");
    check(LevelMap::parse(map->editor_text()) == *map, "editor map text reads as another map");
    map->row_count();
    map->is_all_valid();
}

void fuzz_info(const char *data, size_t size)
{
    const QByteArray bytes(data, qsizetype(size));
    if (!JsonScan::root(bytes, JsonScan::Limits{}))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    check(!doc.isNull(), "scanned JSON refused by the parser");
    const LevelSettings settings =
        LevelSettings::normalize_info(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    const double speed = settings.playable_speed();
    check(speed > 0 && speed <= LevelSettings::MAX_PLAYABLE_SPEED, "unplayable speed");
    const QJsonDocument stored = QJsonDocument::fromJson(settings.entry_text());
    check(stored.isObject(), "settings entry is no JSON object");
    check(LevelSettings::normalize_info(stored.object()) == settings, "settings changed by a save");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const char *rest = reinterpret_cast<const char *>(data) + 1;
    switch (data[0] % 3) {
    case 0:
        fuzz_zip(rest, size - 1);
        break;
    case 1:
        fuzz_map(rest, size - 1);
        break;
    default:
        fuzz_info(rest, size - 1);
        break;
    }
    return 0;
}
