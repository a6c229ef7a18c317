// Plays a level to its end with nothing but the play layer (and the
// packaged assets) linked: no preferences, no item table loader, no screens
// and no display, as a replay of a run on the site would link it.
#include "format/level_map.h"
#include "format/level_settings.h"
#include "play/play_controller.h"
#include "play/play_hud.h"
#include "play/player.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QFile file(u":/assets/table.json"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no packaged item table\n");
        return 1;
    }
    // Twelve rows of tiles with a jump board and a loop obstacle beside the
    // ball; past the last row the run ends finished.
    QStringList rows;
    for (int r = 0; r < 12; ++r) {
        QStringList cells(7, u"00010000+01000000"_s);
        if (r == 4)
            cells[3] = u"00020000+01000000"_s;
        if (r == 9)
            cells[1] = u"00010000+01050000"_s;
        rows.append(cells.join(u' '));
    }
    PlayController play;
    play.set_table(QJsonDocument::fromJson(file.readAll()).object().toVariantMap());
    play.set_run_settings(RunSettings{false, true});
    play.open_level(LevelMap::parse(rows.join(u'\n')), LevelSettings::for_new_level(u"alone"_s), {});
    if (!play.layout() || play.layout()->cell_count() != 84 || play.layout()->follows_ball_cells().size() != 1) {
        std::fprintf(stderr, "the level was not laid out\n");
        return 1;
    }
    play.ui()->press(QPointF(640.0, 400.0));
    play.ui()->release(QPointF(640.0, 400.0));
    int ticks = 0;
    bool jumped = false;
    while (!play.player()->has_died() && !play.finished() && ticks < 2000) {
        play.tick();
        jumped = jumped || play.player()->is_jumping;
        ++ticks;
    }
    if (!play.finished() || play.player()->has_died() || play.progress() != 100 || !jumped) {
        std::fprintf(stderr, "the run did not end as it should: way %d, progress %d, jumped %d, %d ticks\n",
                     int(play.player()->die_way), play.progress(), int(jumped), ticks);
        return 1;
    }
    std::printf("played %d ticks to the end of the level\n", ticks);
    return 0;
}
