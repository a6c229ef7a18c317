#pragma once

#include "editor/clear_check_run.h"
#include "play/play_controller.h"
#include "screens/phrase.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

class Editor;

/// The editor's "检查关卡": checks the level as it stands in the editor
/// (saved or not) off the interface thread, with its progress and a
/// cancel, and holds the verdict: a solution, which the grid draws as the
/// ball's way and play mode can replay, or the furthest row reached and
/// the row that stops the ball, with the cause. A change to the level puts
/// the verdict away: it spoke of the level as it was.
class ClearCheckPanel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY state_changed)
    Q_PROPERTY(double progress READ progress NOTIFY progress_changed)
    Q_PROPERTY(QString progress_text READ progress_text NOTIFY progress_changed)
    Q_PROPERTY(bool has_verdict READ has_verdict NOTIFY state_changed)
    Q_PROPERTY(bool solvable READ solvable NOTIFY state_changed)
    Q_PROPERTY(QString verdict_title READ verdict_title NOTIFY texts_changed)
    Q_PROPERTY(QString verdict_text READ verdict_text NOTIFY texts_changed)
    /// The row that stops the ball; -1 with a solution or no verdict.
    Q_PROPERTY(int stop_row READ stop_row NOTIFY state_changed)
    /// The grid position of the stop row's leftmost cell; -1 without one.
    Q_PROPERTY(int stop_position READ stop_position NOTIFY state_changed)
    Q_PROPERTY(int furthest_row READ furthest_row NOTIFY state_changed)
public:
    /// Checks `editor`'s level with the item table `table` (not owned).
    ClearCheckPanel(Editor &editor, const QVariantMap *table);
    ~ClearCheckPanel() override;

    bool busy() const { return _run.running(); }
    double progress() const { return _run.progress(); }
    QString progress_text() const;
    bool has_verdict() const { return _run.outcome().has_value() && !_cancelled; }
    bool solvable() const { return has_verdict() && _run.outcome()->result.ok; }
    QString verdict_title() const;
    QString verdict_text() const;
    int stop_row() const;
    int stop_position() const;
    int furthest_row() const { return has_verdict() ? _run.outcome()->result.furthest_row : 0; }
    /// The solution found as play mode's autopilot takes it; empty without one.
    std::vector<PlayController::AutoSteer> solution_steers() const;

    /// Starts the check; false while one runs or with nothing to check.
    Q_INVOKABLE bool check();
    Q_INVOKABLE void cancel();
    /// Puts the verdict and the drawn way away.
    Q_INVOKABLE void dismiss();
    /// "播放通关路线": play mode plays the solution from row 0.
    Q_INVOKABLE void play_solution();
    /// The ball's way over rows [first_row, last_row], one point a row:
    /// `position` (the grid position of the cell under the ball), `dx` (how
    /// far off that cell's centre, in cells), `air` (in a jump).
    Q_INVOKABLE QVariantList path_between(int first_row, int last_row) const;
    /// The ball's way, one point a row from row 0; empty without a solution.
    const std::vector<ClearCheck::PathPoint> &path() const;
    /// The row of the grid cell at `position`; -1 outside the grid.
    Q_INVOKABLE int row_at(int position) const;

    /// The verdict's words for what stopped the ball.
    static QString cause_key(ClearCheck::Stop stop);
    /// A check's outcome in a sentence, in the language in force.
    static QString verdict_of(const ClearCheck::Result &result);

signals:
    void state_changed();
    void progress_changed();
    void texts_changed();
    /// Play mode, about to open the level from row 0, should steer by
    /// solution_steers().
    void play_requested();

private:
    Editor &_editor;
    const QVariantMap *_table;
    ClearCheckRun _run;
    bool _cancelled = false;
    int _lang_listener = 0;
};
