#pragma once

#include "app_setup.h"
#include "media/music_player.h"
#include "screens/app_context.h"
#include "test_support.h"

#include <QObject>
#include <QQuickWindow>
#include <QTest>

#include <memory>

/// What every suite that starts the real interface holds: scratch space for
/// the run (caches, settings), a fresh data folder per test function and the
/// interface made over it. GUI suites only: it needs the application layer.
class AppSuite : public QObject
{
protected:
    /// For initTestCase: no sound device, and the run's own scratch space.
    void begin_suite()
    {
        MusicPlayer::set_backend_enabled(false);
        _run = std::make_unique<IsolatedRun>();
    }
    /// A fresh data folder; a function may plant files in it before launch().
    void new_data() { _data = std::make_unique<TempDataDir>(); }
    /// Starts the interface over the data folder (made when there is none)
    /// and waits for its window. Use through STEP.
    void launch(const SiteAddress &site = SiteAddress())
    {
        if (!_data)
            new_data();
        _ui = create_app_ui(std::make_unique<AppContext>(_data->folder(), site));
        QVERIFY(_ui->window);
        QVERIFY(QTest::qWaitForWindowExposed(w()));
    }
    /// For cleanup: the interface goes first, then its data folder.
    void end_function()
    {
        _ui.reset();
        _data.reset();
    }
    QQuickWindow *w() const { return _ui->window; }

    std::unique_ptr<IsolatedRun> _run;
    std::unique_ptr<TempDataDir> _data;
    std::unique_ptr<AppUi> _ui;
};
