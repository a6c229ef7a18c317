/*
 * Starts a search for a way through the level open in the editor and turns its outcome into
 * states, sentences and grid positions for the view. check() hands the map, settings, events and
 * piece table to `_run`, whose signals are passed on as the panel's own. The getters go through
 * has_verdict(), which needs an outcome that was not cancelled, so they fall back to empty values
 * otherwise. Editing or opening a level cancels the run and drops the verdict.
 */
#include "clear_check_panel.h"

#include "editor/cell_model.h"
#include "level/level_data.h"
#include "look/i18n.h"
#include "format/piece_table.h"
#include "play/track_layout.h"
#include "screens/editor.h"

#include <cmath>

using namespace Qt::StringLiterals;

ClearCheckPanel::ClearCheckPanel(Editor &editor, const QVariantMap *table)
    : QObject(&editor)
    , _editor(editor)
    , _table(table)
{
    connect(&_run, &ClearCheckRun::running_changed, this, &ClearCheckPanel::state_changed);
    connect(&_run, &ClearCheckRun::progress_changed, this, &ClearCheckPanel::progress_changed);
    connect(&_run, &ClearCheckRun::finished, this, [this] {
        emit state_changed();
        emit texts_changed();
    });
    // A verdict speaks of the level it was made on, and so does a check
    // still running.
    connect(&editor, &Editor::history_changed, this, [this] {
        // cancel() acts only on a running search and dismiss() only on a held outcome, so calling
        // both covers either state.
        cancel();
        dismiss();
    });
    connect(&editor, &Editor::opened, this, [this] {
        cancel();
        dismiss();
    });
    // The sentences are translated when read, so a new language needs only the notices, not a new
    // check.
    _lang_listener = I18n::add_lang_listener([this](const QString &) {
        emit texts_changed();
        emit progress_changed();
    });
}

ClearCheckPanel::~ClearCheckPanel()
{
    // The listener captures `this` and would be called on a destroyed panel if it stayed
    // registered.
    I18n::remove_lang_listener(_lang_listener);
}

QString ClearCheckPanel::progress_text() const
{
    // Rounded down, so 0.999 still shows 99% and 100% appears only when the progress is full.
    return Phrase(u"正在检查… %d%"_s, {int(std::floor(progress() * 100.0))}).text();
}

QString ClearCheckPanel::cause_key(ClearCheck::Stop stop)
{
    // These are the untranslated keys; verdict_of() passes them through I18n::t().
    switch (stop) {
    case ClearCheck::Stop::Gap: return u"这里的空隙没有跳板能跳过"_s;
    case ClearCheck::Stop::Blocked: return u"障碍挡住了每一条道"_s;
    case ClearCheck::Stop::FloorGone: return u"地板在球到达之前就落下或消失了"_s;
    case ClearCheck::Stop::TooLong: return u"球在限时内到不了终点"_s;
    case ClearCheck::Stop::Unconfirmed: return u"找到的路线重放时没能通关"_s;
    case ClearCheck::Stop::Cancelled: return u"检查已取消"_s;
    case ClearCheck::Stop::None: break;
    }
    return {};
}

QString ClearCheckPanel::verdict_title() const
{
    if (!has_verdict())
        return {};
    return I18n::t(solvable() ? u"可以通关"_s : u"无法通关"_s);
}

QString ClearCheckPanel::verdict_text() const
{
    return has_verdict() ? verdict_of(_run.outcome()->result) : QString();
}

QString ClearCheckPanel::verdict_of(const ClearCheck::Result &r)
{
    if (r.ok) {
        // The first steer is not counted as a change of lane: four steers make three changes, and
        // an empty solution gives 0 instead of -1.
        const int changes = std::max(0, int(r.solution.size()) - 1);
        return Phrase(u"找到一条通关路线：%.1f 秒，换道 %d 次。"_s, {r.ticks * PlayController::TICK, changes}).text();
    }
    if (r.stop_row < 0)
        return Phrase(u"球最远到第 %d 行：%s。"_s, {r.furthest_row, I18n::t(cause_key(r.stop))}).text();
    return Phrase(u"球最远到第 %d 行，在第 %d 行停下：%s。"_s,
                  {r.furthest_row, r.stop_row, I18n::t(cause_key(r.stop))})
        .text();
}

int ClearCheckPanel::stop_row() const
{
    return has_verdict() && !_run.outcome()->result.ok ? _run.outcome()->result.stop_row : -1;
}

int ClearCheckPanel::stop_position() const
{
    const int row = stop_row();
    if (row < 0 || row >= _editor.edited_map().size())
        return -1;
    return int(_editor.cells()->position_of(_editor.edited_map().row_start(row)));
}

std::vector<PlayController::AutoSteer> ClearCheckPanel::solution_steers() const
{
    std::vector<PlayController::AutoSteer> steers;
    if (solvable()) {
        for (const ClearCheck::Steer &s : _run.outcome()->result.solution)
            steers.push_back({s.tick, s.lane});
    }
    return steers;
}

bool ClearCheckPanel::check()
{
    const LevelData *level = _editor.edited_level();
    if (_run.running() || !level || _editor.edited_map().is_empty())
        return false;
    // Reset before the start, or has_verdict() would go on hiding the outcome of the new search.
    _cancelled = false;
    auto table = std::make_shared<const PieceTable>(_table ? PieceTable::from_table(*_table) : PieceTable());
    if (!_run.start(_editor.edited_map(), level->settings, level->events, std::move(table)))
        return false;
    emit state_changed();
    emit texts_changed();
    return true;
}

void ClearCheckPanel::cancel()
{
    if (!_run.running())
        return;
    // The cancelled search's outcome is no verdict on the level.
    _cancelled = true;
    // The flag is already set here, so a slot that runs during this call finds no verdict.
    _run.cancel();
    emit state_changed();
}

void ClearCheckPanel::dismiss()
{
    // Asks for the outcome itself and not has_verdict(), so what a cancelled search left is
    // cleared too.
    if (!_run.outcome())
        return;
    _run.clear();
    emit state_changed();
    emit texts_changed();
}

void ClearCheckPanel::play_solution()
{
    if (!solvable())
        return;
    // Raised before the editor leaves for play mode, so the receiver can fetch solution_steers()
    // in time.
    emit play_requested();
    // Play mode from the first row, as the solution was found.
    _editor.play_from_here(-1);
}

const std::vector<ClearCheck::PathPoint> &ClearCheckPanel::path() const
{
    // A reference is returned, so the empty case needs a vector that outlives the call.
    static const std::vector<ClearCheck::PathPoint> none;
    return solvable() ? _run.outcome()->path : none;
}

int ClearCheckPanel::row_at(int position) const
{
    const qsizetype number = _editor.cells()->number_at(position);
    return number < 0 ? -1 : int(_editor.cells()->row_of(number));
}

QVariantList ClearCheckPanel::path_between(int first_row, int last_row) const
{
    QVariantList out;
    if (!solvable())
        return out;
    const std::vector<ClearCheck::PathPoint> &path = _run.outcome()->path;
    const LevelMap &map = _editor.edited_map();
    // The asked range is cut to the rows that both path and map have: -3 to 50 with 40 path points
    // and 60 map rows becomes 0 to 39.
    const int first = std::max(0, first_row);
    const int last = std::min({last_row, int(path.size()) - 1, int(map.size()) - 1});
    for (int row = first; row <= last; ++row) {
        const ClearCheck::PathPoint &p = path[size_t(row)];
        // The nearest lane gives the cell and the remainder gives `dx`. A ball at lane 1.3 is over
        // lane 1, index 2 from the left, with dx -0.3, which is to the left because lanes grow
        // that way.
        const int lane = std::clamp(int(std::lround(p.lane)), -TrackLayout::LANES / 2, TrackLayout::LANES / 2);
        // Lanes run from +3 on the left; a row's first cell is its leftmost.
        const qsizetype index = TrackLayout::LANES / 2 - lane;
        // A row may hold fewer cells than there are lanes; without a cell under the ball it gets
        // no point.
        if (index >= map.row_size(row))
            continue;
        out.append(QVariantMap{{u"position"_s, int(_editor.cells()->position_of(map.row_start(row) + index))},
                               {u"dx"_s, double(lane - p.lane)},
                               {u"air"_s, p.air}});
    }
    return out;
}
