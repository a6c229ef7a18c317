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
#include "level/level_library.h"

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
    // The scan's one reading of the bytes: what it takes as canonical must
    // be the level the full reading gives, in the form a rewrite writes.
    const QByteArray bytes(data, qsizetype(size));
    LevelPackage::read_entries(bytes, {{LevelPackage::map_entry, LevelPackage::max_entry_size}});
    if (const std::optional<LevelData> quick = LevelLibrary::read_canonical(zip, bytes)) {
        check(level.has_value(), "a package the scan takes is unreadable");
        LevelSettings expected = level->settings;
        if (expected.name.isEmpty())
            expected.name = QStringLiteral("level"); // the folder's name, as for any reading
        check(quick->settings == expected, "the scan reads other settings");
        LevelData full = *quick;
        full.map = level->map;
        full.events = level->events;
        check(LevelLibrary::package_is_canonical(full), "the scan takes a package a rewrite would change");
    }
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
    // The scan's check of stored bytes agrees with reading them in full.
    if (LevelMap::is_canonical_text(QByteArrayView(data, qsizetype(size))))
        check(!decoder.hasError() && map && map->text() == text, "bytes taken as canonical are not");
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
