// Frame-rate harness for play mode (run under Xvfb at 1280 x 720 on the
// software renderer: QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1):
//
//   bench_play_frames [SECONDS]   frame rates
//   bench_play_frames open        opening levels in the program
//
// Frame rates: a level of every kind of piece at 300 and at 20,000 rows,
// the map rolling under the camera at the level's speed, drawn the way play
// mode draws it (instanced chunks of the rows in view, under its sky, fog
// and the ball's shadow; the look against the flat fill it replaced, turn
// about in the same process, is its cost alone); then the 300-row
// level again as one Model per piece, the scene the chunks replace. The two
// track scenes run twice, interleaved, and each figure is the mean of its
// runs, so a passing load on the machine weighs on both alike.
// Opening: the real program on a data folder holding the shipped levels
// and a 20,000- and a 100,000-row one; from the card's play button to the
// first frame of play mode and to the level being open, the longest stall
// of the interface thread until 0.4 s after that (a 1 ms timer's longest
// gap), and the peak memory above the idle program's.
//
// Each figure is one line "name value unit".
#include "app_setup.h"
#include "format/level_package.h"
#include "format/level_settings.h"
#include "level/example_levels.h"
#include "render/track_view.h"
#include "screens/app_context.h"
#include "screens/main.h"
#include "screens/play_scene.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "table/item_table.h"
#include "types/qml_types.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuick3D>
#include <QQuickItem>
#include <QQuickView>
#include <QSurfaceFormat>
#include <QTimer>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

void figure(const char *name, double value, const char *unit)
{
    std::printf("%s %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

/// The example level with every kind of piece, repeated to `rows` rows.
LevelMap every_piece_level(int rows)
{
    const QList<ExampleLevels::Example> examples = ExampleLevels::make(u"en"_s);
    const LevelMap &source = examples.value(1).map;
    LevelMap out;
    for (int r = 0; r < rows; ++r)
        out.append_row(source.row(r % source.size()));
    return out;
}

const QByteArray SCENE_QML = R"(
import QtQuick
import QtQuick3D
import Nimbrel.Render
import "qrc:/Nimbrel/App/play"

Item {
    id: root
    width: 1280
    height: 720
    property TrackView track
    property var pieces: []
    property real map_z: 0
    property bool look: true
    Rectangle { anchors.fill: parent; color: "#1b2a41"; visible: !root.look }
    // The sky, the fog band and the ball's shadow as play mode draws them.
    Rectangle {
        visible: root.look
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#131e2f" }
            GradientStop { position: 0.15; color: "#6a7587" }
            GradientStop { position: 1.0; color: "#1b2a41" }
        }
    }
    View3D {
        anchors.fill: parent
        renderMode: View3D.Inline
        environment: SceneEnvironment {
            backgroundMode: SceneEnvironment.Transparent
        }
        PlayCamera { }
        PlayLights { }
        TrackModels { track: root.track; map_z: root.map_z; visible: root.track !== null }
        BallShadow {
            visible: root.look
            position: Qt.vector3d(0, 0.03, 0)
            size: 1.2
            strength: 0.5
        }
        Node {
            z: root.map_z
            Repeater3D {
                model: root.pieces
                delegate: Model {
                    required property var modelData
                    geometry: modelData.part.geometry
                    position: modelData.position
                    rotation: modelData.rotation
                    scale: modelData.scale
                    materials: PartMaterial { part: modelData.part }
                }
            }
        }
    }
    Rectangle {
        visible: root.look
        y: 100
        width: parent.width
        height: 200
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#6a7587" }
            GradientStop { position: 0.27; color: "#6a7587" }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }
}
)";

struct Run
{
    double fps = 0;
    int frames = 0;
};

/// Rolls the map for `seconds` and counts the frames shown.
Run roll(QQuickView &view, QQuickItem *root, TrackView *track, double seconds, double speed)
{
    Run run;
    QElapsedTimer clock;
    double distance = 0;
    qint64 last = 0;
    bool counting = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, root, [&] {
        if (!counting)
            return;
        ++run.frames;
    });
    QObject::connect(&view, &QQuickWindow::beforeSynchronizing, root, [&] {
        const qint64 now = clock.nsecsElapsed();
        distance += speed * double(now - last) / 1e9;
        last = now;
        root->setProperty("map_z", -distance);
        if (track)
            track->set_view_row(distance / 2.0);
    }, Qt::DirectConnection);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &view, [&] { view.update(); });
    ticker.start(0);
    clock.start();
    // A second to settle (shaders compiled, first chunks filled), then count.
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, [&] {
        counting = true;
        run.frames = 0;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    });
    QElapsedTimer measured;
    QTimer::singleShot(2000, &loop, [&] { measured.start(); });
    loop.exec();
    run.fps = run.frames / (double(measured.nsecsElapsed()) / 1e9);
    // NIMBREL_BENCH_SHOTS=DIR keeps the last frame of each run, to see that
    // every scene drew what it should.
    static int shot = 0;
    const QString shots = qEnvironmentVariable("NIMBREL_BENCH_SHOTS");
    if (!shots.isEmpty())
        view.grabWindow().save(shots + u"/run%1.png"_s.arg(++shot));
    QObject::disconnect(&view, nullptr, root, nullptr);
    return run;
}

QVariantList per_piece_list(const TrackView &track)
{
    QVariantList out;
    const QList<QObject *> parts = track.parts();
    for (int cell = 0; cell < track.cell_count(); ++cell) {
        for (const bool obstacle : {false, true}) {
            if (!track.has_piece(cell, obstacle))
                continue;
            const NodePose pose = NodePose::from_matrix(track.static_matrix(cell, obstacle));
            for (QObject *p : track.part_objects_of(cell, obstacle)) {
                QVariantMap entry;
                entry.insert(u"part"_s, QVariant::fromValue(p));
                entry.insert(u"position"_s, pose.translation);
                entry.insert(u"rotation"_s, pose.rotation);
                entry.insert(u"scale"_s, pose.scale);
                out.append(entry);
            }
        }
    }
    return out;
}

double status_mib(const char *key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return -1;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Spins the event loop until `done` holds or `ms` pass.
template <typename Pred> void frame_wait_until(Pred done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

/// The longest gap between two beats of a 1 ms timer on the interface
/// thread while `during` runs and the event loop turns after it.
class Heartbeat
{
public:
    Heartbeat()
    {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
    }
    void start()
    {
        _longest = 0;
        _clock.start();
        _last = 0;
        _timer.start();
    }
    /// The longest gap so far, the one running now included.
    double longest_ms() const { return double(std::max(_longest, _clock.nsecsElapsed() - _last)) / 1e6; }
    void stop() { _timer.stop(); }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

/// Writes a level named `name` with `map` under `projects`, in the form
/// a save gives it.
bool write_level(const QString &projects, const QString &name, const LevelMap &map, double speed)
{
    const QString folder = projects + u'/' + name;
    QDir().mkpath(folder);
    LevelSettings settings = LevelSettings::for_new_level(name);
    settings.speed = speed;
    return LevelPackage::rewrite(folder, settings, map, {}).ok();
}

Project *find_card(AppUi &ui, const QString &name)
{
    for (int i = 0; i < 200; ++i) {
        for (Project *p : ui.main->proj_list()->proj_list())
            if (p->level_name() == name)
                return p;
        spin(50);
    }
    return nullptr;
}

struct Opened
{
    double call_ms = -1; ///< until the press returned
    double first_frame_ms = -1; ///< until the first frame of play mode
    double ready_ms = -1; ///< until the level is open (in play)
    double longest_stall_ms = -1;
    /// The longest gap while the open level just stands there, for the
    /// same time: what drawing frames alone holds the thread on this machine.
    double steady_gap_ms = -1;
};

/// Presses the card's play button and waits for the level to be open and
/// drawn; then leaves play mode again.
Opened open_card(AppUi &ui, Project *project)
{
    Opened out;
    PlayScene *play = ui.main->play();
    QElapsedTimer clock;
    const auto c = QObject::connect(ui.window, &QQuickWindow::frameSwapped, ui.window, [&] {
        if (out.first_frame_ms < 0 && play->visible())
            out.first_frame_ms = double(clock.nsecsElapsed()) / 1e6;
    });
    Heartbeat beat;
    beat.start();
    clock.start();
    project->play_pressed();
    out.call_ms = double(clock.nsecsElapsed()) / 1e6;
    frame_wait_until([&] { return play->controller()->in_play(); }, 10000);
    if (play->controller()->in_play())
        out.ready_ms = double(clock.nsecsElapsed()) / 1e6;
    // The first frames of the open level: the track's chunks fill then.
    spin(400);
    out.longest_stall_ms = beat.longest_ms();
    beat.start();
    spin(400);
    out.steady_gap_ms = beat.longest_ms();
    beat.stop();
    QObject::disconnect(c);
    play->controller()->_on_exit_play();
    for (int i = 0; i < 100 && play->visible(); ++i)
        spin(10);
    spin(300);
    return out;
}

int open_level()
{
    QTemporaryDir dir;
    const QString projects = dir.path() + u"/projects"_s;
    // The shipped levels and two long ones.
    QStringList names;
    for (const ExampleLevels::Example &e : ExampleLevels::make(u"en"_s)) {
        const QString name = u"shipped_%1"_s.arg(names.size() + 1);
        if (!write_level(projects, name, e.map, e.speed))
            return 1;
        names.append(name);
    }
    if (!write_level(projects, u"big"_s, every_piece_level(20000), 14)
        || !write_level(projects, u"huge"_s, every_piece_level(100000), 14)) {
        std::fprintf(stderr, "cannot write the levels\n");
        return 1;
    }
    std::unique_ptr<AppUi> ui = create_app_ui(std::make_unique<AppContext>(DataFolder(dir.path())));
    if (!ui->window)
        return 1;
    ui->main->proj_list()->show();
    Project *big = find_card(*ui, u"big"_s);
    Project *huge = find_card(*ui, u"huge"_s);
    if (!big || !huge) {
        std::fprintf(stderr, "the levels never showed in the list\n");
        return 1;
    }
    spin(1500);
    const double idle = status_mib("VmRSS:");
    // Linux keeps the peak since the last reset of the counters.
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    // The process's first opening also pays for the 3D scene's first frame
    // (its programs compiled, its models made), whatever the level: a short
    // shipped one goes first, so the long one's figures are its own.
    Project *first_shipped = find_card(*ui, names.value(0));
    if (!first_shipped)
        return 1;
    const Opened warm = open_card(*ui, first_shipped);
    figure("open_first_of_process_longest_stall_ms", warm.longest_stall_ms, "ms");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const Opened first = open_card(*ui, big);
    figure("open_call_returned_ms", first.call_ms, "ms");
    figure("open_20000_rows_to_first_frame_ms", first.first_frame_ms, "ms");
    figure("open_20000_rows_to_ready_ms", first.ready_ms, "ms");
    figure("open_20000_rows_longest_stall_ms", first.longest_stall_ms, "ms");
    figure("idle_program_rss", idle, "MiB");
    figure("peak_rss_above_idle_20000", status_mib("VmHWM:") - idle, "MiB");

    // Opened again: the renderer's programs and the track's models exist
    // now, what remains is the level itself.
    const Opened again = open_card(*ui, big);
    figure("open_again_to_first_frame_ms", again.first_frame_ms, "ms");
    figure("open_again_longest_stall_ms", again.longest_stall_ms, "ms");
    figure("open_again_steady_gap_ms", again.steady_gap_ms, "ms");
    double shipped = 0;
    double shipped_steady = 0;
    for (const QString &name : std::as_const(names)) {
        Project *p = find_card(*ui, name);
        if (!p)
            return 1;
        const Opened o = open_card(*ui, p);
        shipped = std::max(shipped, o.longest_stall_ms);
        shipped_steady = std::max(shipped_steady, o.steady_gap_ms);
    }
    figure("open_shipped_longest_stall_ms", shipped, "ms");
    figure("open_shipped_steady_gap_ms", shipped_steady, "ms");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const double before_huge = status_mib("VmRSS:");
    const Opened h = open_card(*ui, huge);
    figure("open_100000_rows_longest_stall_ms", h.longest_stall_ms, "ms");
    figure("open_100000_rows_steady_gap_ms", h.steady_gap_ms, "ms");
    figure("peak_rss_above_idle_100000", status_mib("VmHWM:") - std::min(idle, before_huge), "MiB");
    return first.ready_ms >= 0 && again.ready_ms >= 0 && h.ready_ms >= 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The probe behind idealSurfaceFormat needs the application object;
    // windows come later. Count what the renderer can do, not the display's
    // refresh.
    QSurfaceFormat format = QQuick3D::idealSurfaceFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    register_qml_types();
    if (argc > 1 && QByteArrayView(argv[1]) == "open")
        return open_level();
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 6.0;

    const QString data_dir = QDir::tempPath() + u"/nimbrel-bench-play"_s;
    QDir().mkpath(data_dir);
    const QVariantMap table = ItemTable::create_table(data_dir);
    if (table.isEmpty()) {
        std::fprintf(stderr, "no item table\n");
        return 1;
    }
    const double speed = 14.0;
    // Each scene in a window of its own: the three never share scene objects.
    const auto measure = [&](TrackView *track, const QVariantList &pieces, bool look = true) {
        QQuickView view;
        view.engine()->addImportPath(u"qrc:/"_s);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(view.engine());
        component.setData(SCENE_QML, QUrl(u"qrc:/bench/Scene.qml"_s));
        QQuickItem *root = qobject_cast<QQuickItem *>(component.create());
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return Run();
        }
        root->setProperty("track", QVariant::fromValue(track));
        root->setProperty("pieces", pieces);
        root->setProperty("look", look);
        view.setContent(QUrl(), &component, root);
        view.resize(1280, 720);
        view.show();
        const Run run = roll(view, root, track, seconds, speed);
        std::fprintf(stderr, "  run: %zd cells, %.1f fps\n", track ? size_t(track->cell_count()) : size_t(0), run.fps);
        return run;
    };

    // Quick 3D keeps no resource that left a scene, so every window gets a
    // track of its own.
    const LevelMap map300 = every_piece_level(300);
    const LevelMap map20k = every_piece_level(20000);
    {
        TrackView probe;
        QElapsedTimer laying;
        laying.start();
        probe.set_level(map20k, table);
        figure("track_layout_20000_rows_ms", double(laying.nsecsElapsed()) / 1e6, "ms");
    }
    {
        // The process's first window pays for compiling the renderer's
        // programs; it is not counted.
        TrackView warm_up;
        warm_up.set_level(map300, table);
        measure(&warm_up, {});
    }
    double fps300 = 0, fps20k = 0;
    for (int round = 0; round < 2; ++round) {
        TrackView track300, track20k;
        track300.set_level(map300, table);
        track20k.set_level(map20k, table);
        // Each goes first once: the first window of a run pays a little more.
        if (round == 0) {
            fps300 += measure(&track300, {}).fps / 2;
            fps20k += measure(&track20k, {}).fps / 2;
        } else {
            fps20k += measure(&track20k, {}).fps / 2;
            fps300 += measure(&track300, {}).fps / 2;
        }
    }
    // The look (sky, fog, shadow) against the flat fill it replaced, in
    // the same process, turn about: its cost alone, whatever the load.
    double plain300 = 0, look300 = 0, plain20k = 0, look20k = 0;
    const auto measure_fresh = [&](const LevelMap &map, bool look) {
        TrackView track;
        track.set_level(map, table);
        return measure(&track, {}, look).fps / 2;
    };
    for (int round = 0; round < 2; ++round) {
        const bool look_first = round == 0;
        (look_first ? look300 : plain300) += measure_fresh(map300, look_first);
        (look_first ? plain300 : look300) += measure_fresh(map300, !look_first);
        (look_first ? plain20k : look20k) += measure_fresh(map20k, !look_first);
        (look_first ? look20k : plain20k) += measure_fresh(map20k, look_first);
    }
    figure("look_over_flat_300_rows", plain300 > 0 ? look300 / plain300 : 0, "x");
    figure("look_over_flat_20000_rows", plain20k > 0 ? look20k / plain20k : 0, "x");
    const Run a{fps300, 0}, b{fps20k, 0};
    figure("instanced_300_rows_fps", a.fps, "fps");
    figure("instanced_20000_rows_fps", b.fps, "fps");

    TrackView parts_only;
    parts_only.set_level(map300, table);
    const QVariantList pieces = per_piece_list(parts_only);
    figure("one_model_per_piece_models", pieces.size(), "models");
    const Run c = measure(nullptr, pieces);
    figure("one_model_per_piece_300_rows_fps", c.fps, "fps");

    // The frame's fixed cost on this renderer (clear, HUD-less compose,
    // swap): the ceiling both scenes share.
    {
        TrackView nothing;
        nothing.set_level(LevelMap(), table);
        figure("empty_scene_fps", measure(&nothing, {}).fps, "fps");
    }
    figure("ratio_20000_over_300", a.fps > 0 ? b.fps / a.fps : 0, "x");
    figure("ratio_instanced_over_per_piece", c.fps > 0 ? a.fps / c.fps : 0, "x");
    return 0;
}
