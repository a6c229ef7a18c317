// Scrolls the real editor grid over a short level and a long one, in turns,
// and times its frames: the grid is a virtualised view, so a 20,000-row
// level should scroll as a 300-row one does. Run it under a display, e.g.
//   xvfb-run -a -s "-screen 0 1280x720x24" env QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1
//     build/bench/bench_editor_scroll --frames 300 --rounds 3
// Frames are driven one at a time on the GUI thread (basic render loop, no
// swap interval), so a frame's time is the work it costs.
// The long level again with its music analysed (waveform strip and beat
// lines drawn) against the same level without music: the music's ratio.
// Last, on the long level with row 0 in view: undo and redo of a step of
// 10,000 cells, each with the frame that shows it, against the same for a
// step of one cell.
#include "app_setup.h"
#include "click_track.h"
#include "screens/app_context.h"
#include "frame_timing.h"
#include "format/level_package.h"
#include "look/blur_baker.h"
#include "media/music_player.h"
#include "screens/editor.h"
#include "screens/editor_music.h"
#include "screens/main.h"
#include "screens/proj_list.h"
#include "screens/project.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace frame_timing;

namespace {

// Each row gets one path cell whose column moves on every three rows, so the grid shows a winding
// path instead of a straight column. The result is false when the folder cannot be made or the
// package is not written.
bool make_level(const QString &data_dir, const QString &name, int rows)
{
    const QString folder = data_dir + u"/projects/"_s + name;
    if (!QDir().mkpath(folder))
        return false;
    QStringList lines;
    lines.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList cells(7, CellCode::EMPTY_TEXT);
        cells[(r / 3) % 7] = u"00010000+01000000"_s;
        // For multiples of 7 the column (r + 2) % 7 is 2, so these cells all stand in one column.
        // Where the path is there too the second code replaces it: in row 7 the path is at (7 / 3)
        // % 7 = 2.
        if (r % 7 == 0)
            cells[(r + 2) % 7] = u"00020000+01010000"_s;
        lines.append(cells.join(u' '));
    }
    const QJsonObject info{{u"name"_s, name}, {u"speed"_s, 14.0}, {u"has_tee_box"_s, false},
                           {u"music_name"_s, u""_s}};
    return LevelPackage::rewrite(folder, info, lines.join(u'\n'), QJsonArray()).ok();
}

/// A copy of the long level with a minute of 128 BPM clicks as its music.
bool add_music(const QString &data_dir, const QString &from, const QString &name)
{
    const QString folder = data_dir + u"/projects/"_s + name;
    // mkpath makes the level's own folder along with music/, so the copied data.zip has a place to
    // go. QFile::copy does not overwrite, so the target must not exist yet.
    if (!QDir().mkpath(folder + u"/music"_s)
        || !QFile::copy(data_dir + u"/projects/"_s + from + u"/data.zip"_s, folder + u"/data.zip"_s))
        return false;
    const std::vector<double> clicks = click_track::clicks({{0.3, 128.0, 59.0}});
    if (!click_track::encode(click_track::render(clicks, 60.0), folder + u"/music/music.mp3"_s))
        return false;
    const QJsonObject info{{u"name"_s, name}, {u"speed"_s, 14.0}, {u"has_tee_box"_s, false},
                           {u"music_name"_s, u"clicks"_s}};
    // The copied package's own map text is written back with settings that name the music. The
    // cells stay those of the source level, so a difference in frame time comes from the music and
    // not from the map. A missing map entry becomes an empty string and makes the function return
    // false.
    const QString map = LevelPackage::read_text(folder + u"/data.zip"_s, LevelPackage::map_entry).value_or(QString());
    return !map.isEmpty() && LevelPackage::rewrite(folder, info, map, QJsonArray()).ok();
}

/// Frame times of scrolling the grid upwards from row 0 by `step` px a frame.
QList<double> scroll(QQuickWindow *window, QQuickItem *grid, int frames, double step)
{
    // contentY runs from originY, which a view may move away from 0, to the last position that
    // still fills the viewport. With an origin of 0, a content height of 6,000 and a grid 600
    // high, bottom is 5,400.
    const double top = grid->property("originY").toDouble();
    const double bottom = top + grid->property("contentHeight").toDouble() - grid->height();
    double y = bottom;
    grid->setProperty("contentY", y);
    QList<double> times;
    QElapsedTimer clock;
    // The 20 passes with a negative i scroll and draw like the rest but are not recorded, so the
    // cost of starting to scroll stays out of the figures. The list ends with exactly `frames`
    // times.
    for (int i = -20; i < frames; ++i) {
        y -= step;
        // Past the top the scroll jumps back to the bottom, so a short level can supply as many
        // frames as a long one. The frame of the jump is timed like the others.
        if (y < top)
            y = bottom;
        // Restarted before contentY is set, because the view may create and recycle cells inside
        // that call. The time covers this work and the frame that follows.
        clock.restart();
        grid->setProperty("contentY", y);
        // An empty list is the failure signal. It cannot be mistaken for a result, as main asks
        // for at least 10 frames.
        if (!next_frame(window))
            return {};
        if (i >= 0)
            times.append(clock.nsecsElapsed() / 1e6);
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the window is made, since the render loop and swap interval are settled
    // by then.
    frame_timing::unthrottle_frames();
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"nimbrel.*.info=false\nnimbrel.*.debug=false"_s);
    MusicPlayer::set_backend_enabled(false);

    QCommandLineParser cli;
    cli.setApplicationDescription(u"Times scrolling the editor grid over a short and a long level."_s);
    cli.addHelpOption();
    cli.addOption({u"short"_s, u"Rows of the short level (default 300)."_s, u"n"_s, u"300"_s});
    cli.addOption({u"long"_s, u"Rows of the long level (default 20000)."_s, u"n"_s, u"20000"_s});
    cli.addOption({u"frames"_s, u"Measured frames per round (default 300)."_s, u"n"_s, u"300"_s});
    cli.addOption({u"rounds"_s, u"Rounds of short and long, in turn (default 3)."_s, u"n"_s, u"3"_s});
    cli.addOption({u"step"_s, u"Pixels scrolled per frame (default 20)."_s, u"px"_s, u"20"_s});
    cli.process(app);
    // Text that is not a number reads as 0 and is raised to the lower bound, not to the option's
    // default: "--frames abc" measures 10 frames, not 300.
    const int short_rows = std::max(20, cli.value(u"short"_s).toInt());
    const int long_rows = std::max(20, cli.value(u"long"_s).toInt());
    const int frames = std::max(10, cli.value(u"frames"_s).toInt());
    const int rounds = std::max(1, cli.value(u"rounds"_s).toInt());
    const double step = std::max(1.0, cli.value(u"step"_s).toDouble());

    QTemporaryDir scratch;
    // The cache, config and data homes point into the scratch folder before the interface is
    // created, so a run neither reads nor changes the user's own files and starts without earlier
    // caches. The folder goes away with `scratch`.
    for (const char *home : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString dir = scratch.filePath(QString::fromLatin1(home).toLower());
        QDir().mkpath(dir);
        qputenv(home, QFile::encodeName(dir));
    }
    BlurBaker::set_cache_dir(scratch.filePath(u"shader-cache"_s));
    const QString data_dir = scratch.filePath(u"data"_s);
    // The order matters: add_music copies the package of the long level, so that one must be
    // written first.
    if (!make_level(data_dir, u"short"_s, short_rows) || !make_level(data_dir, u"long"_s, long_rows)
        || !add_music(data_dir, u"long"_s, u"music"_s)) {
        std::fprintf(stderr, "could not write the levels\n");
        return 1;
    }

    auto ui = create_app_ui(std::make_unique<AppContext>(DataFolder(data_dir)));
    if (!ui || !ui->window) {
        std::fprintf(stderr, "the interface did not load\n");
        return 1;
    }
    QQuickWindow *window = ui->window;
    window->show();
    // An unexposed window is not rendered, so exposure is awaited first and one frame is then
    // drawn as proof that frames arrive.
    if (!wait_until([&] { return window->isExposed(); }, 10000) || !next_frame(window)) {
        std::fprintf(stderr, "the window never showed\n");
        return 1;
    }
    ProjList *list = ui->main->proj_list();
    list->enter_proj_list();
    // Both conditions are needed: three cards present, and no scan still running that could take
    // time from the measured frames.
    if (!wait_until([&] { return list->proj_list().size() == 3 && !list->scanning(); }, 60000)) {
        std::fprintf(stderr, "the level list did not show the three levels\n");
        return 1;
    }
    const auto card = [list](const QString &name) -> Project * {
        for (Project *p : list->proj_list()) {
            if (p->level_name() == name)
                return p;
        }
        return nullptr;
    };
    Editor *editor = ui->main->editor();
    QQuickItem *grid = nullptr;
    // Opens a level through its card, as a press on edit does, and points `grid` at the view that
    // scroll and the undo part use next. Any level still open is closed first. `open_ms` may be
    // null when the opening time is not wanted.
    const auto open = [&](const QString &name, int rows, double *open_ms) -> bool {
        if (editor->visible())
            editor->_on_exit_pressed();
        Project *p = card(name);
        if (!p)
            return false;
        QElapsedTimer t;
        t.start();
        p->edit_pressed();
        // Checked straight after the signal, with no event loop in between, so the opening has to
        // finish within edit_pressed. The time taken below therefore covers the whole of it.
        if (!editor->visible() || editor->row_total() != rows)
            return false;
        if (open_ms)
            *open_ms = t.nsecsElapsed() / 1e6;
        // Five untimed frames let the new level settle before anything is measured.
        for (int i = 0; i < 5; ++i)
            next_frame(window);
        QQuickItem *screen = window->findChild<QQuickItem *>(u"Editor"_s);
        grid = screen ? screen->findChild<QQuickItem *>(u"Grid"_s) : nullptr;
        // The grid has one item per cell, not per row: 300 rows must give 2,100 items.
        return grid && grid->property("count").toInt() == rows * 7;
    };

    QList<double> short_times, long_times, music_times;
    double short_open = 0.0, long_open = 0.0;
    for (int r = 0; r < rounds; ++r) {
        // The three levels take turns within each round, so a slow spell of the machine falls on
        // all of them and distorts the ratios less.
        for (int which = 0; which < 3; ++which) {
            if (which == 2) {
                // With the music, its analysis done (from the cache after
                // the first round), so every frame draws the strip.
                if (!open(u"music"_s, long_rows, nullptr) || !editor->music()->wait_for_analysis(60000)
                    || !editor->music()->has_beats()) {
                    std::fprintf(stderr, "the music level did not open with its beats\n");
                    return 1;
                }
                const QList<double> t = scroll(window, grid, frames, step);
                if (t.isEmpty())
                    return 1;
                music_times.append(t);
                continue;
            }
            const bool is_long = which == 1;
            double ms = 0.0;
            if (!open(is_long ? u"long"_s : u"short"_s, is_long ? long_rows : short_rows, &ms)) {
                std::fprintf(stderr, "the editor did not open the %s level\n", is_long ? "long" : "short");
                return 1;
            }
            (is_long ? long_open : short_open) = std::max(is_long ? long_open : short_open, ms);
            const QList<double> t = scroll(window, grid, frames, step);
            if (t.isEmpty()) {
                std::fprintf(stderr, "a frame never came\n");
                return 1;
            }
            (is_long ? long_times : short_times).append(t);
        }
    }
    // Each round ends on the music level, so the long one is opened again, and only then is its
    // document taken.
    if (!open(u"long"_s, long_rows, nullptr)) {
        std::fprintf(stderr, "the editor did not open the long level\n");
        return 1;
    }
    EditorDocument *doc = editor->document();
    // Row 0 lies at the lower end of the content. The steps below start at row 0, so their changed
    // cells are on screen and the frame has to show them.
    grid->setProperty("contentY", grid->property("originY").toDouble() + grid->property("contentHeight").toDouble()
                                      - grid->height());
    const auto undo_redo = [&](qsizetype cells, double *undo_ms, double *redo_ms) -> bool {
        doc->begin_step();
        // Cell 7 maps to 14, the start of row 2, and cell 9,999 to 1,428 * 14 + 3 = 19,995, in row
        // 2,856. The large step thus needs a long level of at least 2,857 rows.
        for (qsizetype i = 0; i < cells; ++i) // whole rows, every other one, from row 0
            doc->place((i / 7) * 14 + i % 7, EditorHistory::Field::o, 1010000);
        doc->end_step();
        // The frame that shows the painting is drawn here, so its cost does not fall into the
        // first undo time.
        if (!next_frame(window))
            return false;
        QList<double> undo_times, redo_times;
        QElapsedTimer clock;
        for (int i = 0; i < 20; ++i) {
            clock.restart();
            doc->undo();
            if (!next_frame(window))
                return false;
            undo_times.append(clock.nsecsElapsed() / 1e6);
            clock.restart();
            doc->redo();
            if (!next_frame(window))
                return false;
            redo_times.append(clock.nsecsElapsed() / 1e6);
        }
        // The last redo left the step applied. Undoing it gives the next call the same cells to
        // start from.
        doc->undo();
        *undo_ms = figures_of(undo_times).median_ms;
        *redo_ms = figures_of(redo_times).median_ms;
        return true;
    };
    double one_undo = 0, one_redo = 0, many_undo = 0, many_redo = 0;
    if (!undo_redo(1, &one_undo, &one_redo) || !undo_redo(10'000, &many_undo, &many_redo)) {
        std::fprintf(stderr, "a frame never came\n");
        return 1;
    }

    std::printf("window %dx%d, %d rounds of %d frames, %.0f px a frame\n", window->width(), window->height(),
                rounds, frames, step);
    std::printf("  opening from the card (incl. the card's read): %d rows %.1f ms, %d rows %.1f ms (slowest)\n",
                short_rows, short_open, long_rows, long_open);
    std::printf("  %6d rows: median %6.2f ms, p90 %6.2f ms\n", short_rows, figures_of(short_times).median_ms, figures_of(short_times).p90_ms);
    std::printf("  %6d rows: median %6.2f ms, p90 %6.2f ms\n", long_rows, figures_of(long_times).median_ms, figures_of(long_times).p90_ms);
    // A median of 4.4 ms against 4.0 ms prints as 1.100; a value near 1 means the level's length
    // does not affect the frame time.
    std::printf("  ratio long/short: median %.3f, p90 %.3f\n", figures_of(long_times).median_ms / figures_of(short_times).median_ms,
                figures_of(long_times).p90_ms / figures_of(short_times).p90_ms);
    std::printf("  %6d rows with music (waveform, beat lines): median %6.2f ms, p90 %6.2f ms\n", long_rows,
                figures_of(music_times).median_ms, figures_of(music_times).p90_ms);
    std::printf("  ratio music/without: median %.3f, p90 %.3f\n", figures_of(music_times).median_ms / figures_of(long_times).median_ms,
                figures_of(music_times).p90_ms / figures_of(long_times).p90_ms);
    std::printf("  undo / redo with its frame, %d rows: step of 1 cell %.2f / %.2f ms, of 10,000 cells %.2f / %.2f ms\n",
                long_rows, one_undo, one_redo, many_undo, many_redo);
    std::printf("  ratio 10,000 cells / 1 cell: undo %.3f, redo %.3f\n", many_undo / one_undo, many_redo / one_redo);
    // The exit code tells only whether the run could be carried out. Slow figures do not change
    // it.
    return 0;
}
