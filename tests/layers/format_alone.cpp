// Writes a level package and reads it back with nothing but the format
// layer linked: no QtGui, no multimedia, no private Qt headers.
#include "format/level_package.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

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
    if (LevelPackage::read_entry(zip, LevelPackage::info_entry).toJsonObject().value(u"info"_s)
            .toObject().value(u"name"_s).toString() != u"alone"_s) {
        std::fputs("settings did not read back\n", stderr);
        return 1;
    }
    return 0;
}
