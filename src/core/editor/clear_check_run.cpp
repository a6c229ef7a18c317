/*
 * Runs a clear check on a worker thread and brings its results back to the thread that owns the
 * object. The worker shares only the cancel flag with its owner; progress and outcome travel as
 * queued calls, so the members are written on the owner's thread alone. start() sets up a run and
 * _on_done() takes the thread down.
 */
#include "clear_check_run.h"

#include <algorithm>

ClearCheckRun::ClearCheckRun(QObject *parent)
    : QObject(parent)
{
}

ClearCheckRun::~ClearCheckRun()
{
    if (_thread) {
        _cancel->store(true);
        // A QThread must not be deleted while it runs, so the flag is raised first to shorten this
        // wait.
        _thread->wait();
        delete _thread;
    }
}

bool ClearCheckRun::start(const LevelMap &map, const LevelSettings &settings, const QList<LevelEvent> &events,
                          std::shared_ptr<const PieceTable> table)
{
    if (_thread)
        return false;
    _outcome.reset();
    _progress = 0.0;
    // A new flag for each run, so an earlier cancel cannot stop this one.
    _cancel = std::make_shared<std::atomic_bool>(false);
    // The thread works on its own copy of the level, so the editor may go
    // on changing its own.
    auto check = std::make_shared<const ClearCheck>(map, settings, events, std::move(table));
    // The object outlives the thread (its destructor waits for it); a
    // report still queued when it goes is dropped with it.
    ClearCheckRun *const self = this;
    const std::shared_ptr<std::atomic_bool> cancel = _cancel;
    const int rows = map.row_count() + 1;
    _thread = QThread::create([check, cancel, self, rows] {
        auto outcome = std::make_shared<Outcome>();
        outcome->rows = rows;
        outcome->result = check->run(ClearCheck::Options(), [&](int row, int total) {
            const double share = total > 0 ? std::clamp(double(row) / total, 0.0, 1.0) : 0.0;
            QMetaObject::invokeMethod(
                self,
                [self, share] {
                    if (self->_thread) {
                        self->_progress = share;
                        emit self->progress_changed();
                    }
                },
                Qt::QueuedConnection);
            return !cancel->load();
        });
        if (outcome->result.ok)
            outcome->path = check->path(outcome->result.solution);
        QMetaObject::invokeMethod(self, [self, outcome] { self->_on_done(outcome); }, Qt::QueuedConnection);
    });
    _thread->start(QThread::LowPriority);
    emit running_changed();
    emit progress_changed();
    return true;
}

void ClearCheckRun::cancel()
{
    if (_cancel)
        _cancel->store(true);
}

void ClearCheckRun::_on_done(std::shared_ptr<Outcome> outcome)
{
    if (_thread) {
        _thread->wait();
        delete _thread;
        // Cleared before the signals, so running() is already false for their handlers and start()
        // accepts a new check.
        _thread = nullptr;
    }
    _outcome = std::move(*outcome);
    // A run without a solution keeps the share it had reached.
    _progress = _outcome->result.ok ? 1.0 : _progress;
    emit progress_changed();
    emit running_changed();
    emit finished();
}
