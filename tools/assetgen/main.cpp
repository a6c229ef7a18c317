// nimbrel_assetgen: regenerates the game's art, models, item table and menu
// music from code, so every asset can be rebuilt bit for bit.
//
//   nimbrel_assetgen --out ASSETS_DIR [--wav MUSIC.wav] [--only part,part]
//   nimbrel_assetgen --contact-sheet OUT.png [--assets ASSETS_DIR]
//   nimbrel_assetgen --verify ASSETS_DIR
#include "items.h"
#include "model.h"
#include "music.h"
#include "readback.h"
#include "scenes.h"
#include "table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

using namespace ag;

namespace {

bool ensureDirFor(const QString &file)
{
    return QDir().mkpath(QFileInfo(file).absolutePath());
}

// QImage::save does not create directories, so the parent path is made first. A quality of -1
// leaves the setting to Qt's default for the format.
bool save(const QImage &img, const QString &path, const char *format, int quality = -1)
{
    if (!ensureDirFor(path) || !img.save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("  %s\n", qPrintable(path));
    return true;
}

// Returns 2, so a bad command line can be told apart from a failed run, which exits with 1.
int usage()
{
    std::fprintf(stderr,
                 "usage: nimbrel_assetgen --out ASSETS_DIR [--wav MUSIC.wav] [--only table,icons,models,scenes,ui,music]\n"
                 "       nimbrel_assetgen --contact-sheet OUT.png [--assets ASSETS_DIR]\n"
                 "       nimbrel_assetgen --verify ASSETS_DIR\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so the variable must be
    // set before that. "offscreen" lets the tool run without a display, and a value the caller has
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();

    QString out, wav, sheet, assets = QStringLiteral("assets"), verify;
    QStringList only;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Stepping i here makes the loop skip the value: for "--out dir", i goes from 1 to 2 and
        // the next option is read at 3. With no argument left, dst stays untouched and the false
        // result leads to usage().
        auto next = [&](QString &dst) {
            if (i + 1 >= args.size())
                return false;
            dst = args[++i];
            return true;
        };
        bool ok = true;
        if (a == QStringLiteral("--out"))
            ok = next(out);
        else if (a == QStringLiteral("--wav"))
            ok = next(wav);
        else if (a == QStringLiteral("--contact-sheet"))
            ok = next(sheet);
        else if (a == QStringLiteral("--assets"))
            ok = next(assets);
        else if (a == QStringLiteral("--verify"))
            ok = next(verify);
        else if (a == QStringLiteral("--only")) {
            QString list;
            ok = next(list);
            // Empty parts are dropped, so "table,,icons" gives two entries. A list with nothing
            // but commas ends up empty, which selects every part, just like leaving the option
            // out.
            only = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else
            return usage();
        if (!ok)
            return usage();
    }

    // Modes are tried in a fixed order: --verify wins over --contact-sheet, and either one returns
    // before anything is generated, even if --out is also given.
    if (!verify.isEmpty())
        return verifyAssets(verify) == 0 ? 0 : 1;
    if (!sheet.isEmpty()) {
        QString err;
        if (!writeContactSheet(assets, sheet, &err)) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        std::printf("contact sheet: %s\n", qPrintable(sheet));
        return 0;
    }
    if (out.isEmpty())
        return usage();
    // An empty list means everything is wanted.
    auto want = [&](const char *part) { return only.isEmpty() || only.contains(QLatin1String(part)); };
    bool ok = true;

    if (want("table")) {
        const QString path = out + QStringLiteral("/table.json");
        QFile f(path);
        ok = ensureDirFor(path) && f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(itemTableJson()) > 0 && ok;
        std::printf("  %s\n", qPrintable(path));
    }

    // Built whatever --only says, because both the models and the icons blocks read from this map.
    std::map<std::string, Model> models;
    for (const std::string &code : assetCodes())
        models.emplace(code, buildModel(code));

    if (want("models")) {
        for (const auto &[code, model] : models) {
            const QString path = out + QStringLiteral("/item/3D/") + QString::fromStdString(codePath(code, 4)) +
                                 QStringLiteral(".glb");
            QString err;
            // A failed model is reported and the loop carries on, so one run shows every failure;
            // ok remembers it for the exit code.
            if (!ensureDirFor(path) || !writeGlb(model, path, &err)) {
                std::fprintf(stderr, "%s\n", qPrintable(err));
                ok = false;
            } else {
                std::printf("  %s\n", qPrintable(path));
            }
        }
        // The call stands to the left of "&& ok" so that it still runs after an earlier failure.
        // Swapping the operands would skip the remaining files.
        ok = save(boardFace(true), out + QStringLiteral("/item/2D/00/02/00/00/1.png"), "PNG") && ok;
        const QString ball = out + QStringLiteral("/item/ball/ball.glb");
        QString err;
        if (!ensureDirFor(ball) || !writeGlb(buildBallModel(), ball, &err)) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            ok = false;
        } else {
            std::printf("  %s\n", qPrintable(ball));
        }
    }

    if (want("icons")) {
        for (const auto *list : {&floorItems(), &obstacleItems()})
            for (const Item &it : *list) {
                // at() throws if the item's asset code is missing from the map, so every item's
                // asset() must be among assetCodes().
                const QImage icon = renderIcon(it, models.at(it.asset()), 128);
                const QString dir = it.floor ? QStringLiteral("/icon/editor/floor/") : QStringLiteral("/icon/editor/obstacle/");
                // The same picture is stored twice: here under the palette key, and below under a
                // path derived from the item code.
                ok = save(icon, out + dir + QString::fromStdString(it.iconKey) + QStringLiteral(".jpg"), "JPG", 92) && ok;
                ok = save(icon, out + QStringLiteral("/item/2D/") + QString::fromStdString(codePath(it.code, 3)) +
                                    QStringLiteral(".jpg"),
                          "JPG", 92) &&
                     ok;
            }
    }

    if (want("scenes")) {
        // "classic" is the dusk scene, "web" (the default) the daytime one.
        ok = save(renderBackground(Backdrop::Dusk, 1280, 720), out + QStringLiteral("/background/bg.png"), "PNG") && ok;
        ok = save(renderBackground(Backdrop::Day, 1920, 1080), out + QStringLiteral("/ui/bg_web.jpg"), "JPG", 92) && ok;
    }

    if (want("ui")) {
        ok = save(hudMenuIcon(96), out + QStringLiteral("/icon/menu.png"), "PNG") && ok;
        ok = save(hudBackIcon(96), out + QStringLiteral("/icon/back.png"), "PNG") && ok;
        ok = save(renderAppIcon(256), out + QStringLiteral("/icon/app.png"), "PNG") && ok;
    }

    // Music is written only when --wav names a file, even if --only lists it. That path is used as
    // given and is not placed under the output directory, though --out is still required to get
    // this far.
    if (want("music") && !wav.isEmpty()) {
        QString err;
        if (!ensureDirFor(wav) || !writeMenuMusic(wav, &err)) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            ok = false;
        } else {
            std::printf("  %s\n", qPrintable(wav));
        }
    }
    return ok ? 0 : 1;
}
