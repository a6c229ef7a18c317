// Writes a level package and reads it back with nothing but the format
// layer linked: no QtGui, no multimedia, no private Qt headers.
#include "format/floor_record.h"
#include "format/level_event.h"
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/level_settings.h"
#include "format/obstacle_record.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

// The exit code is the result: 0 when everything read back, 1 when a check failed, with a line on
// stderr, and 2 when no temporary folder could be made and nothing was tested.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QJsonObject info{{u"name"_s, u"alone"_s}, {u"speed"_s, 14.0}};
    const QString map = u"00000000+01000000"_s;
    if (!LevelPackage::rewrite(dir.path(), info, map, QJsonArray()).ok()) {
        std::fputs("rewrite failed\n", stderr);
        return 1;
    }
    const QString zip = dir.filePath(LevelPackage::package_name);
    if (LevelPackage::read_entry(zip, LevelPackage::map_entry).toString() != map) {
        std::fputs("map did not read back\n", stderr);
        return 1;
    }
    // The settings sit one level down, under "info" inside the entry of the package, hence the two
    // nested lookups.
    if (LevelPackage::read_entry(zip, LevelPackage::info_entry).toJsonObject().value(u"info"_s)
            .toObject().value(u"name"_s).toString() != u"alone"_s) {
        std::fputs("settings did not read back\n", stderr);
        return 1;
    }
    // The level's value types belong to this layer too.
    const LevelMap typed = LevelMap::parse(LevelPackage::read_text(zip, LevelPackage::map_entry).value_or(QString()));
    const LevelSettings settings =
        LevelSettings::normalize_info(LevelPackage::read_json(zip, LevelPackage::info_entry).value_or(QJsonValue()));
    // The checks run left to right and stop at the first failure. They cover that the map gives
    // its text back unchanged, that the typed values can be written again, that a link of 1.9 is
    // cut to 1 and not rounded to 2, and that an obstacle without data gets a grid count of -1.
    if (typed.text() != map || !LevelPackage::rewrite(dir.path(), settings, typed, LevelEvent::read_events(QJsonArray())).ok()
        || FloorRecord::from_json(QJsonObject{{u"link"_s, 1.9}}).link != 1
        || ObstacleRecord::from_json(QJsonObject{}).loop_animation_grid_count != -1) {
        std::fputs("value types did not work\n", stderr);
        return 1;
    }
    return 0;
}
