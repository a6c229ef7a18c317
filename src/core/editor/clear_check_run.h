#pragma once

#include "play/clear_check.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

/// One clear check run on a thread of its own, so the interface stays
/// responsive however long the level: started with a copy of the level,
/// it reports its progress now and then and its outcome once, both on the
/// thread that owns it. A cancel stops the search at its next report; the
/// object waits for the thread when it goes.
class ClearCheckRun : public QObject
{
    Q_OBJECT
public:
    /// What the check found, with what the interface shows of it.
    struct Outcome
    {
        ClearCheck::Result result;
        /// The ball's way along the rows, when there is a solution.
        std::vector<ClearCheck::PathPoint> path;
        int rows = 0; ///< the rows of the level checked
    };

    explicit ClearCheckRun(QObject *parent = nullptr);
    ~ClearCheckRun() override;

    /// Starts checking the level; false (nothing started) while a check is
    /// still running.
    bool start(const LevelMap &map, const LevelSettings &settings, const QList<LevelEvent> &events,
               std::shared_ptr<const PieceTable> table);
    /// Asks the running check to stop; `finished` follows with a
    /// Stop::Cancelled result.
    void cancel();
    bool running() const { return _thread != nullptr; }
    /// The furthest row the search has reached out of the level's rows,
    /// 0 to 1.
    double progress() const { return _progress; }
    /// The last check's outcome, once `finished` was raised.
    const std::optional<Outcome> &outcome() const { return _outcome; }
    /// Forgets the last outcome.
    void clear() { _outcome.reset(); }

signals:
    void progress_changed();
    void running_changed();
    void finished();

private:
    void _on_done(std::shared_ptr<Outcome> outcome);

    QThread *_thread = nullptr;
    std::shared_ptr<std::atomic_bool> _cancel;
    double _progress = 0.0;
    std::optional<Outcome> _outcome;
};
