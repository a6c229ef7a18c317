#pragma once

#include "editor/kept_rows.h"
#include "format/level_event.h"
#include "format/level_map.h"

#include <QList>

#include <optional>
#include <utility>

/// The undo and redo lists of the editor, one step per user action: a
/// stroke from press to release, a row operation, and whatever else the
/// editor groups between begin_step and end_step. A step holds its changes
/// in the order they were made, any number of cell halves and rows.
///
/// Consecutive changes to the same half of the same cell are one change,
/// and a step that is nothing but such a change joins the step before it
/// when that one is the same kind of change to the same cell half: tapping
/// one cell three times undoes in one go, as a drag back and forth does.
///
/// The lists are bounded by the memory their steps take, not by a count:
/// the oldest steps go once the budget is spent, so many small steps are
/// kept and a few huge ones do not pin hundreds of megabytes.
class EditorHistory
{
public:
    /// What the lists may take together. At 16 bytes a cell half, that is
    /// 200 steps of 20,000 cell halves each, and thousands of small strokes.
    static constexpr qsizetype BYTE_BUDGET = qsizetype(64) * 1024 * 1024;

    enum class Field : char { g = 'g', o = 'o' };

    /// One half of one cell before and after.
    struct CellChange
    {
        qint32 cell = 0; ///< running cell number (maps hold at most LevelMap::MAX_CELLS)
        quint32 b = 0;   ///< the code before
        quint32 a = 0;   ///< the code after
        Field field = Field::g;
        friend bool operator==(const CellChange &x, const CellChange &y)
        {
            return x.cell == y.cell && x.field == y.field && x.b == y.b && x.a == y.a;
        }
    };

    /// Rows replaced at row `at`: `removed` went and `inserted` came in
    /// their place (many rows kept packed, see KeptRows). When the events follow their rows, those on removed
    /// rows went with them (kept with their place in the list) and those
    /// on later rows moved by the difference in length; the lists before
    /// and after are kept too (shared with the level's own while nothing
    /// else changes them), so undo gives back every record as it was.
    struct RowChange
    {
        qsizetype at = 0;
        KeptRows removed;
        KeptRows inserted;
        bool events_follow = false;
        QList<std::pair<qsizetype, LevelEvent>> events_taken;
        QList<LevelEvent> events_before;
        QList<LevelEvent> events_after;
    };

    /// The level's speed and its event list replaced together, as a fit of
    /// the speeds to the music's beats does.
    struct SpeedChange
    {
        double speed_before = 0.0;
        double speed_after = 0.0;
        QList<LevelEvent> events_before;
        QList<LevelEvent> events_after;
    };

    /// A run of cell changes, one row change or one speed change, applied
    /// in order.
    struct Part
    {
        std::optional<RowChange> rows;
        QList<CellChange> cells;
        qsizetype row_bytes = 0; ///< what `rows` or `speeds` takes, counted once when recorded
        std::optional<SpeedChange> speeds;
        bool holds_cells() const { return !rows && !speeds; }
    };

    struct Step
    {
        /// What a row or speed change takes in memory, as the budget counts it.
        static qsizetype row_bytes(const RowChange &change);
        static qsizetype speed_bytes(const SpeedChange &change);
        QList<Part> parts;
        /// What the step takes in memory, as the budget counts it.
        qsizetype bytes() const;
        /// The step is one cell change and nothing else.
        const CellChange *single_cell() const;
    };

    explicit EditorHistory(qsizetype byte_budget = BYTE_BUDGET) : _budget(byte_budget) {}

    /// Changes recorded from here to end_step form one step (a stroke, a
    /// paste). Outside such a group every change is a step of its own.
    void begin_step();
    void end_step();
    bool in_step() const { return _grouping; }

    /// Records a cell change about to be made. False (nothing recorded)
    /// when `before` equals `after`. The first change of a step empties the
    /// redo list.
    bool push(qsizetype cell, Field field, quint32 before, quint32 after);
    /// Records a row change already made; it empties the redo list.
    void push_rows(RowChange change);
    /// Records a speed change already made; it empties the redo list.
    void push_speeds(SpeedChange change);

    /// Moves the newest undo step to the redo list and returns it there;
    /// nullptr when there is none. An open step is closed first.
    const Step *undo();
    /// Moves the newest redo step back to the undo list.
    const Step *redo();
    void clear();

    bool can_undo() const { return !_undo.isEmpty(); }
    bool can_redo() const { return !_redo.isEmpty(); }
    const QList<Step> &undo_list() const { return _undo; }
    const QList<Step> &redo_list() const { return _redo; }

    qsizetype byte_budget() const { return _budget; }
    void set_byte_budget(qsizetype bytes);
    /// What all kept steps take together.
    qsizetype byte_size() const { return _bytes; }

private:
    /// The step changes go into: the open one, or a new one.
    Step &_current();
    /// No more changes go into the newest step; it merges with the one
    /// before it when both are the same single cell change.
    void _seal();
    void _drop_oldest_over_budget();
    /// Recounts the newest undo step after it changed.
    void _recount_newest(qsizetype bytes_before);

    QList<Step> _undo; ///< oldest first
    QList<Step> _redo; ///< newest last
    qsizetype _budget;
    qsizetype _bytes = 0;
    bool _grouping = false; ///< between begin_step and end_step
    bool _open = false;     ///< the newest undo step takes further changes
};
