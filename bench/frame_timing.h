#pragma once

// What the frame-time harnesses share: frames drawn as fast as they can be
// (no vsync, the basic render loop), waiting for the next frame on screen,
// and the median and 90th percentile of a run.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

#include <algorithm>

namespace frame_timing {

/// Before the application object: frames on the interface thread, not
/// held back by the display's refresh.
inline void unthrottle_frames()
{
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
}

/// Spins the event loop until `done` holds or `ms` pass.
template <typename Pred> bool wait_until(Pred done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

/// Waits for the next frame the window puts on screen; false after 5 s.
/// `render_ms`, when given, receives the time from the start of the scene
/// graph's sync to the swap: the drawing share of the frame.
inline bool next_frame(QQuickWindow *window, double *render_ms = nullptr)
{
    QEventLoop loop;
    bool swapped = false;
    QElapsedTimer sync;
    const auto s = QObject::connect(window, &QQuickWindow::beforeSynchronizing, &loop, [&] { sync.start(); },
                                    Qt::DirectConnection);
    const auto c = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        if (render_ms && sync.isValid())
            *render_ms = sync.nsecsElapsed() / 1e6;
        loop.quit();
    }, Qt::DirectConnection);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window->update();
    loop.exec();
    QObject::disconnect(s);
    QObject::disconnect(c);
    return swapped;
}

struct Figures
{
    double median_ms = 0.0;
    double p90_ms = 0.0;
};

inline Figures figures_of(QList<double> ms)
{
    Figures f;
    if (ms.isEmpty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.median_ms = ms.at(ms.size() / 2);
    f.p90_ms = ms.at(std::min<qsizetype>(ms.size() - 1, qsizetype(ms.size() * 0.9)));
    return f;
}

} // namespace frame_timing
