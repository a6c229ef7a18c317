// Start-up and level-list harness on the real interface (run under Xvfb):
//
//   bench_startup make DIR N ROWS   N levels of ROWS rows in DIR/projects, in
//                                   a form the scan rewrites once
//   bench_startup start DIR         one start on DIR: time to the first
//                                   frame and to the end of the scan,
//                                   packages rewritten, resident memory
//   bench_startup edit DIR          a start, then create, rename, import and
//                                   remove one level, each followed by a
//                                   return to the start menu and back; the
//                                   longest gap of a 1 ms heartbeat on the
//                                   interface thread around each
//
// Each figure is one line "name value unit", so runs can be compared.
#include "app_setup.h"
#include "screens/app_context.h"
#include "format/level_package.h"
#include "media/music_player.h"
#include "prefs/folder_tools.h"
#include "screens/main.h"
#include "screens/proj_list.h"
#include "screens/project.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void figure(const char *name, double value, const char *unit)
{
    std::printf("%s %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

double rss_mib()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return -1;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Inode and modification time of every package, to tell which were replaced.
QHash<QString, QPair<qint64, qint64>> package_stamps(const QString &data_dir)
{
    QHash<QString, QPair<qint64, qint64>> out;
    const QDir projects(data_dir + u"/projects"_s);
    for (const QString &f : projects.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        struct stat st {};
        const QByteArray path = QFile::encodeName(projects.filePath(f) + u"/data.zip"_s);
        if (::stat(path.constData(), &st) == 0)
            out.insert(f, {qint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    return out;
}

int make(const QString &dir, int count, int rows)
{
    const QString row = QStringList(7, u"00010000+01000000"_s).join(u' ');
    // Line ends after every row and a spaced settings entry: the form the
    // editor and other tools write, which the scan turns canonical once.
    const QString map = QStringList(rows, row + u' ').join(u'\n') + u'\n';
    for (int i = 0; i < count; ++i) {
        const QString name = u"level_%1"_s.arg(i, 4, 10, QChar(u'0'));
        const QString folder = dir + u"/projects/"_s + name;
        QDir().mkpath(folder);
        const QByteArray info = "{ \"info\": { \"name\": \"" + name.toUtf8() + "\", \"speed\": 14 } }";
        if (!LevelPackage::write_entries(folder + u"/data.zip"_s,
                                         {{u"info.ovei"_s, info},
                                          {u"map.ove"_s, map},
                                          {u"events.ovei"_s, QByteArray("{ \"events\": [] }")}}))
            return 1;
    }
    return 0;
}

struct Started
{
    std::unique_ptr<AppUi> ui;
    double first_frame_ms = -1;
    double scan_ms = -1;
};

/// Starts the interface on `dir` and waits for its first frame and the end
/// of the scan. A list without a "scanning" property scans while it starts.
Started start(const QString &dir)
{
    Started s;
    QElapsedTimer clock;
    clock.start();
    bool framed = false;
    bool scanned = false;
    QObject guard;
    // The window is made inside create_app_ui; its first frame comes later,
    // from the event loop, so the connection is made once it exists.
    s.ui = create_app_ui(std::make_unique<AppContext>(DataFolder(dir)));
    if (!s.ui->window)
        return s;
    QObject::connect(s.ui->window, &QQuickWindow::frameSwapped, &guard, [&] {
        if (!framed)
            s.first_frame_ms = double(clock.nsecsElapsed()) / 1e6;
        framed = true;
    });
    ProjList *list = s.ui->main->proj_list();
    // A list that scans before the first frame (no "scanning" property)
    // is done when start-up returns.
    if (!list->property("scanning").toBool()) {
        scanned = true;
        s.scan_ms = double(clock.nsecsElapsed()) / 1e6;
    }
    s.ui->window->show();
    QElapsedTimer limit;
    limit.start();
    while ((!framed || !scanned) && limit.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!scanned && !list->property("scanning").toBool()) {
            scanned = true;
            s.scan_ms = double(clock.nsecsElapsed()) / 1e6;
        }
    }
    return s;
}

/// Longest gap between the ticks of a 1 ms timer while `action` runs and
/// for `settle_ms` after it.
double longest_stall(const std::function<void()> &action, int settle_ms = 600)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    QTimer beat;
    beat.setInterval(1);
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    beat.start();
    spin(50);
    QTimer::singleShot(0, action);
    spin(settle_ms);
    beat.stop();
    return double(worst) / 1e6;
}

void round_trip(Main *main)
{
    main->return_to_start_intf();
    spin(200);
    main->proj_list()->enter_proj_list();
}

Project *card_named(ProjList *list, const QString &name)
{
    for (Project *p : list->proj_list()) {
        if (p->level_name() == name)
            return p;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList args = [&] {
        QStringList a;
        for (int i = 1; i < argc; ++i)
            a.append(QString::fromLocal8Bit(argv[i]));
        return a;
    }();
    if (args.size() >= 4 && args[0] == u"make"_s)
        return make(args[1], args[2].toInt(), args[3].toInt());
    if (args.size() < 2 || (args[0] != u"start"_s && args[0] != u"edit"_s)) {
        std::fprintf(stderr, "usage: bench_startup make DIR N ROWS | start DIR | edit DIR\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    MusicPlayer::set_backend_enabled(false);
    QLoggingCategory::setFilterRules(u"nimbrel.*.info=false\nnimbrel.*.warning=false"_s);
    const QString dir = QDir(args[1]).absolutePath();

    const auto before = package_stamps(dir);
    Started s = start(dir);
    if (!s.ui || !s.ui->window) {
        std::fprintf(stderr, "the interface did not load\n");
        return 1;
    }
    figure("first_frame", s.first_frame_ms, "ms");
    figure("scan_done", s.scan_ms, "ms");
    const auto after = package_stamps(dir);
    int rewritten = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        rewritten += after.value(it.key()) != it.value() ? 1 : 0;
    figure("packages", before.size(), "");
    figure("packages_rewritten", rewritten, "");
    ProjList *list = s.ui->main->proj_list();
    figure("cards", list->proj_list().size(), "");
    spin(1000);
    figure("rss_start_menu", rss_mib(), "MiB");

    if (args[0] == u"start"_s) {
        list->enter_proj_list();
        spin(1000);
        figure("rss_level_list", rss_mib(), "MiB");
        return 0;
    }

    Main *main = s.ui->main;
    list->enter_proj_list();
    spin(500);
    figure("stall_grid_refresh", longest_stall([list] { list->refresh_grid(); }), "ms");
    // The view makes its visible cards anew when the shown list changes:
    // a tab switch there and back costs that twice, with no file touched.
    figure("stall_tab_switch", longest_stall([list] {
               list->select_tab(u"down"_s);
               QCoreApplication::processEvents();
               list->select_tab(u"mine"_s);
           }, 1500), "ms");
    figure("stall_enter_list", longest_stall([list] { list->enter_proj_list(); }), "ms");
    double call_ms = 0;
    figure("stall_create", longest_stall([list, &call_ms] {
               QElapsedTimer t;
               t.start();
               list->_create_project(u"bench_new"_s);
               call_ms = double(t.nsecsElapsed()) / 1e6;
           }), "ms");
    figure("create_call", call_ms, "ms");
    figure("stall_back_after_create", longest_stall([main] { round_trip(main); }, 1200), "ms");
    figure("stall_rename", longest_stall([list] {
               if (Project *p = card_named(list, u"bench_new"_s))
                   list->_rename_project(p, u"bench_renamed"_s);
           }), "ms");
    figure("stall_back_after_rename", longest_stall([main] { round_trip(main); }, 1200), "ms");
    const QString download = dir + u"/bench_download.zip"_s;
    make(dir + u"/dl"_s, 1, 300);
    QFile::rename(dir + u"/dl/projects/level_0000/data.zip"_s, download);
    figure("stall_import", longest_stall([list, download] { list->_on_online_import(download, u"bench_import"_s); }), "ms");
    figure("stall_back_after_import", longest_stall([main] { round_trip(main); }, 1200), "ms");
    figure("stall_remove", longest_stall([list] {
               if (Project *p = card_named(list, u"bench_renamed"_s))
                   emit p->remove(p);
           }), "ms");
    figure("stall_back_after_remove", longest_stall([main] { round_trip(main); }, 1200), "ms");
    // Leaves the data folder as it found it, for the next run.
    for (const QString &f : {u"bench_import"_s, u"bench_renamed"_s, u"bench_new"_s})
        FolderTools::delete_folder_recursive(dir + u"/projects/"_s + f);
    FolderTools::delete_folder_recursive(dir + u"/dl"_s);
    return 0;
}
