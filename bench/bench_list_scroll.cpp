// Scrolls the real level list over many levels and times its frames three
// ways: the panels showing their pieces of one shared frosted background,
// each panel blurring a capture of its own, and no blur. Run it under a
// display, e.g.
//   xvfb-run -a -s "-screen 0 1280x720x24" env QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1
//     build/bench/bench_list_scroll --levels 2000 --frames 300
// Frames are driven one at a time on the GUI thread (basic render loop, no
// swap interval), so a frame's time is all the work it costs, not a wait for
// a vertical blank.
//
// With --pauses it times instead how long the interface thread is held by
// what a user does with the list (entering it, creating, renaming,
// importing and removing a level, switching tabs): the call itself and the
// longest turn of the event loop until things settle, frames included. It
// also gives when the first card showed after the list opened, the longest
// turn while the scan filled the list, and the memory held with the list
// shown (run once with --levels 0 for the empty folder's figure).
#include "app_setup.h"
#include "screens/app_context.h"
#include "frame_timing.h"
#include "format/level_package.h"
#include "format/level_settings.h"
#include "look/blur_baker.h"
#include "media/music_player.h"
#include "screens/main.h"
#include "screens/proj_list.h"
#include "screens/project.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTimer>

#include <QFile>
#include <QJsonArray>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;
using namespace frame_timing;

namespace {

/// Writes `count` levels; `canonical` in the form every package has after
/// its first scan (a usual start), else in a form the scan rewrites.
bool make_levels(const QString &data_dir, int count, int rows, bool canonical)
{
    const QString row = QStringList(7, u"00010000+01000000"_s).join(u' ');
    const QStringList plain(rows, row);
    // A folder that exists, even empty, is no first start: no examples.
    if (!QDir().mkpath(data_dir + u"/projects"_s))
        return false;
    for (int i = 0; i < count; ++i) {
        // Each level its own map (an obstacle in a row of its own), so each
        // has a picture of its own as real levels do.
        QStringList lines = plain;
        QStringList cells(7, u"00010000+01000000"_s);
        cells[i % 7] = u"00010000+01010000"_s;
        lines[(i / 7) % rows] = cells.join(u' ');
        const QString map = lines.join(u'\n');
        const QString folder = data_dir + u"/projects/level_%1"_s.arg(i, 4, 10, QChar(u'0'));
        if (!QDir().mkpath(folder))
            return false;
        if (canonical) {
            LevelSettings settings = LevelSettings::for_new_level(u"Level %1"_s.arg(i));
            if (!LevelPackage::rewrite(folder, settings.to_json(), map, QJsonArray()).ok())
                return false;
            continue;
        }
        const QByteArray info = R"({"info":{"name":"Level )" + QByteArray::number(i) + R"(","speed":14.0}})";
        if (!LevelPackage::write_entries(folder + u"/data.zip"_s, {{u"info.ovei"_s, info},
                                                                  {u"map.ove"_s, map.toUtf8()},
                                                                  {u"events.ovei"_s, QByteArray(R"({"events":[]})")}}))
            return false;
    }
    return true;
}

struct Times
{
    QList<double> frame;
    QList<double> render;
};

/// Scrolls `grid` by `step` px a frame for `frames` frames (after a few
/// unmeasured ones) and returns each frame's time in ms.
Times scroll(QQuickWindow *window, QQuickItem *grid, int frames, double step)
{
    const double top = grid->property("originY").toDouble();
    const double bottom = top + grid->property("contentHeight").toDouble() - grid->height();
    double y = top;
    grid->setProperty("contentY", y);
    Times times;
    QElapsedTimer clock;
    for (int i = -20; i < frames; ++i) {
        y += step;
        if (y > bottom)
            y = top;
        clock.restart();
        grid->setProperty("contentY", y);
        double render_ms = 0.0;
        if (!next_frame(window, &render_ms))
            return {};
        if (i >= 0) {
            times.frame.append(clock.nsecsElapsed() / 1e6);
            times.render.append(render_ms);
        }
    }
    return times;
}

/// Resident memory of this process in MiB (Linux).
double resident_mib()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

/// Beats of the event loop: the gaps between them are the times the
/// interface thread was busy with something else (a call, a frame).
class Heartbeat
{
public:
    Heartbeat()
    {
        _timer.setInterval(0);
        QObject::connect(&_timer, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        _clock.start();
        _last = 0;
        _longest = 0;
        _timer.start();
    }
    /// A beat by hand, e.g. right before a timed call.
    void note()
    {
        const qint64 now = _clock.nsecsElapsed();
        _longest = std::max(_longest, now - _last);
        _last = now;
    }
    double stop()
    {
        note();
        _timer.stop();
        return _longest / 1e6;
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

struct Pause
{
    double call_ms = 0;    ///< the call itself
    double longest_ms = 0; ///< the longest turn from the call until 400 ms after it
};

Pause pause_of(QQuickWindow *window, const std::function<void()> &op)
{
    Heartbeat beat;
    beat.start();
    QCoreApplication::processEvents();
    beat.note();
    QElapsedTimer call;
    call.start();
    op();
    Pause out;
    out.call_ms = call.nsecsElapsed() / 1e6;
    window->update();
    QEventLoop settle;
    QTimer::singleShot(400, &settle, &QEventLoop::quit);
    settle.exec();
    out.longest_ms = std::max(out.call_ms, beat.stop());
    return out;
}

void report_pauses(const char *what, const QList<Pause> &pauses)
{
    QList<double> call, longest;
    for (const Pause &p : pauses) {
        call.append(p.call_ms);
        longest.append(p.longest_ms);
    }
    const Figures c = figures_of(call);
    const Figures l = figures_of(longest);
    std::printf("  %-24s call median %7.2f ms, max %7.2f ms; longest turn median %7.2f ms, max %7.2f ms\n", what,
                c.median_ms, *std::max_element(call.cbegin(), call.cend()), l.median_ms,
                *std::max_element(longest.cbegin(), longest.cend()));
}

/// The list coming back on screen (from play mode) with the cards' pictures
/// shown and without them, in turns: the call and the longest turn that
/// follows, the list's first frame included.
int time_first_frames(QQuickWindow *window, ProjList *list, QQuickItem *list_view, int rounds)
{
    QList<Pause> with, without;
    for (int r = 0; r < rounds; ++r) {
        for (const bool pictures : {true, false}) {
            list->set_is_open_proj(true);
            list_view->setProperty("show_pictures", pictures);
            next_frame(window);
            next_frame(window);
            (pictures ? with : without).append(pause_of(window, [&] { list->set_is_open_proj(false); }));
        }
    }
    list_view->setProperty("show_pictures", true);
    const auto longest = [](const QList<Pause> &pauses) {
        QList<double> out;
        for (const Pause &p : pauses)
            out.append(p.longest_ms);
        return figures_of(out);
    };
    const Figures a = longest(with);
    const Figures b = longest(without);
    std::printf("list's first frame, %d rounds: with pictures median %.2f ms (p90 %.2f), without median %.2f ms "
                "(p90 %.2f); ratio median %.3f, p90 %.3f\n",
                rounds, a.median_ms, a.p90_ms, b.median_ms, b.p90_ms, a.median_ms / b.median_ms, a.p90_ms / b.p90_ms);
    return 0;
}

/// The user's operations on a list of `levels` cards, `rounds` times each.
int time_pauses(QQuickWindow *window, ProjList *list, const QString &data_dir, int rounds)
{
    const QString row = QStringList(7, u"00010000+01000000"_s).join(u' ');
    const QString download = data_dir + u"/download.zip"_s;
    QList<Pause> idle, entry, create, rename, import, remove, tab;
    for (int r = 0; r < rounds; ++r) {
        // The baseline: a frame of the list with nothing changed, what every
        // other figure includes at least once.
        idle.append(pause_of(window, [] {}));
        // Into play mode and back, as a card's "游玩" and the way out do.
        list->set_is_open_proj(true);
        next_frame(window);
        entry.append(pause_of(window, [&] { list->set_is_open_proj(false); }));

        const QString name = u"bench_new_%1"_s.arg(r);
        create.append(pause_of(window, [&] { list->_create_project(name); }));

        Project *made = nullptr;
        for (Project *p : list->proj_list()) {
            if (p->level_name() == name)
                made = p;
        }
        if (!made) {
            std::fprintf(stderr, "the new level %s is not in the list\n", qPrintable(name));
            return 1;
        }
        rename.append(pause_of(window, [&] { list->_rename_project(made, name + u"_renamed"_s); }));

        LevelPackage::write_entries(download, {{u"info.ovei"_s, QByteArray(R"({"info":{"name":"Got","speed":14.0}})")},
                                               {u"map.ove"_s, row.toUtf8()},
                                               {u"events.ovei"_s, QByteArray(R"({"events":[]})")}});
        import.append(pause_of(window, [&] { list->_on_online_import(download, u"downloaded %1"_s.arg(r)); }));
        tab.append(pause_of(window, [&] { list->select_tab(u"mine"_s); }));
        tab.append(pause_of(window, [&] { list->select_tab(u"down"_s); }));
        list->select_tab(u"mine"_s);
        next_frame(window);

        remove.append(pause_of(window, [&] {
            emit made->remove(made);
            // Removing asks first where there is a confirmation.
            QMetaObject::invokeMethod(list, "_confirm_remove");
        }));
    }
    std::printf("interface-thread pauses with %lld cards (%d rounds):\n", qint64(list->proj_list().size()), rounds);
    report_pauses("nothing (baseline)", idle);
    report_pauses("return to the list", entry);
    report_pauses("create a level", create);
    report_pauses("rename a level", rename);
    report_pauses("import a level", import);
    report_pauses("remove a level", remove);
    report_pauses("switch tabs", tab);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    frame_timing::unthrottle_frames();
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"nimbrel.*.info=false\nnimbrel.*.debug=false"_s);
    MusicPlayer::set_backend_enabled(false);

    QCommandLineParser cli;
    cli.setApplicationDescription(u"Times scrolling the level list with the backdrop blur shared, per panel and off."_s);
    cli.addHelpOption();
    cli.addOption({u"levels"_s, u"Levels in the data folder (default 2000)."_s, u"n"_s, u"2000"_s});
    cli.addOption({u"rows"_s, u"Rows per level (default 300)."_s, u"n"_s, u"300"_s});
    cli.addOption({u"frames"_s, u"Measured frames per round (default 300)."_s, u"n"_s, u"300"_s});
    cli.addOption({u"rounds"_s, u"Rounds of shared, per panel and off, in turn (default 2)."_s, u"n"_s, u"2"_s});
    cli.addOption({u"step"_s, u"Pixels scrolled per frame (default 24)."_s, u"px"_s, u"24"_s});
    cli.addOption({u"shots"_s, u"Save the top of the list in each way to this folder."_s, u"dir"_s});
    cli.addOption({u"rewrite"_s, u"Write the levels in a form the first scan rewrites (a first start after an upgrade)."_s});
    cli.addOption({u"hide-pictures"_s, u"Open the list with the cards' pictures hidden (the memory baseline)."_s});
    cli.addOption({u"first-frames"_s, u"Time the list's first frame this many rounds, with the cards' pictures and without, instead of scrolling."_s, u"n"_s});
    cli.addOption({u"pauses"_s, u"Time the list's operations this many rounds instead of scrolling."_s, u"n"_s});
    cli.process(app);
    const int levels = std::max(0, cli.value(u"levels"_s).toInt());
    const int rows = std::max(1, cli.value(u"rows"_s).toInt());
    const int frames = std::max(10, cli.value(u"frames"_s).toInt());
    const int rounds = std::max(1, cli.value(u"rounds"_s).toInt());
    const double step = std::max(1.0, cli.value(u"step"_s).toDouble());

    // Own caches and settings: nothing of the user's is read or written.
    QTemporaryDir scratch;
    for (const char *home : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString dir = scratch.filePath(QString::fromLatin1(home).toLower());
        QDir().mkpath(dir);
        qputenv(home, QFile::encodeName(dir));
    }
    BlurBaker::set_cache_dir(scratch.filePath(u"shader-cache"_s));
    const QString data_dir = scratch.filePath(u"data"_s);

    QElapsedTimer made;
    made.start();
    if (!make_levels(data_dir, levels, rows, !cli.isSet(u"rewrite"_s))) {
        std::fprintf(stderr, "could not write the levels under %s\n", qPrintable(data_dir));
        return 1;
    }
    std::printf("levels: %d of %d rows, written in %lld ms\n", levels, rows, qint64(made.elapsed()));

    QElapsedTimer started;
    started.start();
    auto ui = create_app_ui(std::make_unique<AppContext>(DataFolder(data_dir)));
    if (!ui || !ui->window) {
        std::fprintf(stderr, "the interface did not load\n");
        return 1;
    }
    QQuickWindow *window = ui->window;
    window->show();
    if (!wait_until([&] { return window->isExposed(); }, 10000) || !next_frame(window)) {
        std::fprintf(stderr, "the window never showed\n");
        return 1;
    }
    // Opened as the start button opens it, so the start menu leaves the screen.
    QQuickItem *menu_panel = window->findChild<QQuickItem *>(u"SidePanel"_s);
    if (!ui->main->glass_menu() || !menu_panel) {
        std::fprintf(stderr, "no glass start menu\n");
        return 1;
    }
    QQuickItem *list_view = window->findChild<QQuickItem *>(u"ProjList"_s);
    QQuickItem *grid = list_view ? list_view->findChild<QQuickItem *>(u"Grid"_s) : nullptr;
    // From the press of the start button: the first card on screen, and
    // the longest turn of the interface thread while the rest come in.
    if (cli.isSet(u"hide-pictures"_s) && list_view)
        list_view->setProperty("show_pictures", false);
    Heartbeat filling;
    filling.start();
    QElapsedTimer opened;
    opened.start();
    ui->main->glass_menu()->start();
    qint64 first_card_ms = -1;
    if (grid && wait_until([&] { return grid->property("count").toInt() > 0 || levels == 0; }, 60000))
        first_card_ms = opened.elapsed();
    if (!grid || !wait_until([&] {
            return grid->isVisible() == (levels > 0) && !menu_panel->isVisible()
                   && grid->property("count").toInt() == levels && !ui->main->proj_list()->scanning();
        }, 120000)) {
        std::fprintf(stderr, "the level list did not show %d cards (grid %s, %d shown)\n", levels,
                     grid ? "found" : "missing", grid ? grid->property("count").toInt() : 0);
        return 1;
    }
    const qint64 all_cards_ms = opened.elapsed();
    next_frame(window);
    const double filling_ms = filling.stop();
    std::printf("window %dx%d, list with %d cards shown %lld ms after start\n", window->width(), window->height(),
                grid->property("count").toInt(), qint64(started.elapsed()));
    std::printf("after the list opened: first card %lld ms, all cards %lld ms; longest interface turn meanwhile "
                "%.1f ms\n", first_card_ms, all_cards_ms, filling_ms);
    // Settled: the heap the list keeps with every card in it.
    for (int i = 0; i < 10; ++i)
        next_frame(window);
    std::printf("resident memory with the list shown: %.1f MiB\n", resident_mib());
    qint64 picture_bytes = 0;
    for (const Project *p : ui->main->proj_list()->proj_list())
        picture_bytes += p->level().picture.size();
    std::printf("pictures held: %.2f MiB for %lld cards\n", double(picture_bytes) / (1024.0 * 1024.0),
                qint64(ui->main->proj_list()->proj_list().size()));
    if (cli.isSet(u"first-frames"_s))
        return time_first_frames(window, ui->main->proj_list(), list_view,
                                 std::max(1, cli.value(u"first-frames"_s).toInt()));
    if (cli.isSet(u"pauses"_s))
        return time_pauses(window, ui->main->proj_list(), data_dir, std::max(1, cli.value(u"pauses"_s).toInt()));

    // Three ways to draw the list, in turns: every panel's piece of one
    // shared frosted background, every panel blurring a capture of its own
    // (how the list drew before the shared one), and no blur at all.
    Times shared, own, off;
    const bool can_share = list_view->property("share_blur").isValid();
    if (cli.isSet(u"shots"_s)) {
        const QString dir = cli.value(u"shots"_s);
        QDir().mkpath(dir);
        grid->setProperty("contentY", grid->property("originY"));
        for (int mode = 0; mode < 3; ++mode) {
            list_view->setProperty("backdrop_blur", mode != 2);
            if (can_share)
                list_view->setProperty("share_blur", mode == 0);
            for (int i = 0; i < 5; ++i)
                next_frame(window);
            window->grabWindow().save(dir + (mode == 0 ? u"/shared.png"_s : mode == 1 ? u"/own.png"_s : u"/off.png"_s));
        }
    }
    for (int r = 0; r < rounds; ++r) {
        for (int mode = 0; mode < 3; ++mode) {
            if (mode == 0 && !can_share)
                continue;
            list_view->setProperty("backdrop_blur", mode != 2);
            if (can_share)
                list_view->setProperty("share_blur", mode == 0);
            const Times t = scroll(window, grid, frames, step);
            if (t.frame.isEmpty()) {
                std::fprintf(stderr, "a frame never came\n");
                return 1;
            }
            Times &into = mode == 0 ? shared : mode == 1 ? own : off;
            into.frame.append(t.frame);
            into.render.append(t.render);
        }
    }
    std::printf("frames per mode: %lld (%d rounds of %d, %.0f px a frame)\n", qint64(off.frame.size()), rounds,
                frames, step);
    const auto report = [](const char *what, const QList<double> &times, const QList<double> &without) {
        if (times.isEmpty())
            return;
        const Figures f = figures_of(times);
        const Figures f_off = figures_of(without);
        std::printf("  %-22s median %7.2f ms, p90 %7.2f ms; to blur off: median %.2f, p90 %.2f\n", what,
                    f.median_ms, f.p90_ms, f.median_ms / f_off.median_ms, f.p90_ms / f_off.p90_ms);
    };
    std::printf("whole frame:\n");
    report("shared backdrop", shared.frame, off.frame);
    report("own capture per panel", own.frame, off.frame);
    report("blur off", off.frame, off.frame);
    std::printf("drawing (sync to swap):\n");
    report("shared backdrop", shared.render, off.render);
    report("own capture per panel", own.render, off.render);
    report("blur off", off.render, off.render);
    return 0;
}
