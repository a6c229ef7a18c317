#include "editor_history.h"

bool EditorHistory::push(qsizetype cell, Field field, quint32 before, quint32 after)
{
    if (before == after)
        return false;
    if (!_undo.isEmpty() && _undo.constLast().cell == cell && _undo.constLast().field == field) {
        _undo.last().a = after;
    } else {
        _undo.append({cell, field, before, after});
        if (_undo.size() > MAX_UNDO)
            _undo.removeFirst();
    }
    _redo.clear();
    return true;
}

std::optional<EditorHistory::Entry> EditorHistory::undo()
{
    if (_undo.isEmpty())
        return std::nullopt;
    const Entry entry = _undo.takeLast();
    _redo.append(entry);
    return entry;
}

std::optional<EditorHistory::Entry> EditorHistory::redo()
{
    if (_redo.isEmpty())
        return std::nullopt;
    const Entry entry = _redo.takeLast();
    _undo.append(entry);
    return entry;
}

void EditorHistory::clear()
{
    _undo.clear();
    _redo.clear();
}

void EditorHistory::forget_cells_from(qsizetype count)
{
    for (QList<Entry> *list : {&_undo, &_redo}) {
        for (Entry &e : *list) {
            if (e.cell >= count)
                e.cell = -1;
        }
    }
}
