/*
 * Records editor changes as steps and hands them back for undo and redo; applying a returned step
 * is left to the caller. Each recorded change goes through `_current`, which opens a step if none
 * is open, and is then recounted, sealed unless a group is running, and followed by a trim of the
 * oldest steps. `_bytes` is a running total over both lists, so code that adds, alters or drops a
 * step must adjust it. Undo and redo only move a step from one list to the other, which leaves
 * that total as it is.
 */
#include "editor_history.h"

namespace {

// An event is a short JSON record plus its decoded type and value; lists
// of them count in full, though they are often shared with the level's.
qsizetype event_bytes(const LevelEvent &e)
{
    // Text counts at four bytes a character: type "speed" with value "2.5" adds 8 * 4 = 32 to the
    // fixed part.
    return qsizetype(sizeof(LevelEvent)) + 64 + (e.type().size() + e.value().size()) * qsizetype(2 * sizeof(QChar));
}

} // namespace

qsizetype EditorHistory::Step::row_bytes(const RowChange &change)
{
    qsizetype n = change.removed.byte_size() + change.inserted.byte_size();
    for (const auto &taken : change.events_taken)
        n += qsizetype(sizeof(qsizetype)) + event_bytes(taken.second);
    for (const QList<LevelEvent> *list : {&change.events_before, &change.events_after}) {
        for (const LevelEvent &e : *list)
            n += event_bytes(e);
    }
    return n;
}

qsizetype EditorHistory::Step::speed_bytes(const SpeedChange &change)
{
    qsizetype n = 0;
    for (const QList<LevelEvent> *list : {&change.events_before, &change.events_after}) {
        for (const LevelEvent &e : *list)
            n += event_bytes(e);
    }
    return n;
}

// The cost grows with the number of parts only, because `row_bytes` was stored when the part was
// recorded.
qsizetype EditorHistory::Step::bytes() const
{
    // Called on every recorded change, so it must not walk the cells.
    qsizetype n = qsizetype(sizeof(Step));
    for (const Part &part : parts)
        n += qsizetype(sizeof(Part)) + part.cells.size() * qsizetype(sizeof(CellChange)) + part.row_bytes;
    return n;
}

const EditorHistory::CellChange *EditorHistory::Step::single_cell() const
{
    if (parts.size() != 1 || !parts.constFirst().holds_cells() || parts.constFirst().cells.size() != 1)
        return nullptr;
    return &parts.constFirst().cells.constFirst();
}

void EditorHistory::begin_step()
{
    // Groups do not nest: a second call closes the step in progress, and the first end_step ends
    // the grouping.
    _seal();
    _grouping = true;
}

void EditorHistory::end_step()
{
    // A group in which nothing was recorded leaves no step behind, as only `_current` creates one.
    _seal();
    _grouping = false;
}

EditorHistory::Step &EditorHistory::_current()
{
    if (!_open) {
        for (const Step &s : std::as_const(_redo))
            _bytes -= s.bytes();
        _redo.clear();
        _undo.append(Step());
        // The empty step is counted at once, so `_recount_newest` only has to add what it grew by.
        _bytes += _undo.constLast().bytes();
        _open = true;
    }
    return _undo.last();
}

void EditorHistory::_recount_newest(qsizetype bytes_before)
{
    _bytes += _undo.constLast().bytes() - bytes_before;
}

bool EditorHistory::push(qsizetype cell, Field field, quint32 before, quint32 after)
{
    // Tested before `_current` is called, so a change that alters nothing keeps the redo list.
    if (before == after)
        return false;
    Step &step = _current();
    const qsizetype bytes_before = step.bytes();
    const CellChange change{qint32(cell), before, after, field};
    // Cells recorded after a row or speed change need a new part, or the order within the step
    // would be lost.
    if (step.parts.isEmpty() || !step.parts.constLast().holds_cells())
        step.parts.append(Part());
    QList<CellChange> &cells = step.parts.last().cells;
    // Only the latest change is compared. Its `b` stays, so 1 to 2 followed by 2 to 3 is kept as 1
    // to 3.
    if (!cells.isEmpty() && cells.constLast().cell == change.cell && cells.constLast().field == field)
        cells.last().a = after;
    else
        cells.append(change);
    // Must come before `_seal`, which may subtract the step's full size when it merges it away.
    _recount_newest(bytes_before);
    if (!_grouping)
        _seal();
    _drop_oldest_over_budget();
    return true;
}

void EditorHistory::push_rows(RowChange change)
{
    Step &step = _current();
    const qsizetype bytes_before = step.bytes();
    const qsizetype row_bytes = Step::row_bytes(change);
    Part part;
    part.rows = std::move(change);
    part.row_bytes = row_bytes;
    step.parts.append(std::move(part));
    _recount_newest(bytes_before);
    if (!_grouping)
        _seal();
    _drop_oldest_over_budget();
}

void EditorHistory::push_speeds(SpeedChange change)
{
    Step &step = _current();
    const qsizetype bytes_before = step.bytes();
    Part part;
    // Counted before the move below empties `change`.
    part.row_bytes = Step::speed_bytes(change);
    part.speeds = std::move(change);
    step.parts.append(std::move(part));
    _recount_newest(bytes_before);
    if (!_grouping)
        _seal();
    _drop_oldest_over_budget();
}

void EditorHistory::_seal()
{
    if (!_open)
        return;
    _open = false;
    if (_undo.size() < 2)
        return;
    const CellChange *newest = _undo.constLast().single_cell();
    const CellChange *before = _undo.at(_undo.size() - 2).single_cell();
    if (!newest || !before || newest->cell != before->cell || newest->field != before->field)
        return;
    // Copied out now, since `newest` points into the step that is removed next.
    const quint32 after = newest->a;
    _bytes -= _undo.constLast().bytes();
    _undo.removeLast();
    // The older step keeps its own `b`: 5 to 7 and 7 to 9 become 5 to 9. Its size does not change,
    // so it needs no recount.
    _undo.last().parts.first().cells.first().a = after;
}

void EditorHistory::_drop_oldest_over_budget()
{
    // The newest step stays whatever it takes: it is the one being made.
    while (_bytes > _budget && _undo.size() > 1) {
        _bytes -= _undo.constFirst().bytes();
        _undo.removeFirst();
    }
}

const EditorHistory::Step *EditorHistory::undo()
{
    _seal();
    if (_undo.isEmpty())
        return nullptr;
    // The returned pointer leads into the list itself and holds only until that list next changes.
    _redo.append(_undo.takeLast());
    return &_redo.constLast();
}

const EditorHistory::Step *EditorHistory::redo()
{
    _seal();
    if (_redo.isEmpty())
        return nullptr;
    _undo.append(_redo.takeLast());
    return &_undo.constLast();
}

void EditorHistory::clear()
{
    // Also ends a running group; the budget is kept.
    _undo.clear();
    _redo.clear();
    _bytes = 0;
    _open = false;
    _grouping = false;
}

void EditorHistory::set_byte_budget(qsizetype bytes)
{
    _budget = bytes;
    _drop_oldest_over_budget();
}
