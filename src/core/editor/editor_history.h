#pragma once

#include <QList>

#include <optional>

/// The undo and redo lists of the editor: each entry is one change of one
/// half of one cell. Consecutive changes to the same half of the same cell
/// are one entry, so a drag back and forth over a cell undoes in one step.
class EditorHistory
{
public:
    static constexpr int MAX_UNDO = 60;

    enum class Field : char { g = 'g', o = 'o' };

    struct Entry
    {
        qsizetype cell = -1; ///< running cell number; -1 once the cell is gone
        Field field = Field::g;
        quint32 b = 0; ///< the code before
        quint32 a = 0; ///< the code after
        friend bool operator==(const Entry &x, const Entry &y)
        {
            return x.cell == y.cell && x.field == y.field && x.b == y.b && x.a == y.a;
        }
    };

    /// Records a change about to be made. False (nothing recorded) when
    /// `before` equals `after`.
    bool push(qsizetype cell, Field field, quint32 before, quint32 after);
    /// Moves the newest undo entry to the redo list and returns it.
    std::optional<Entry> undo();
    /// Moves the newest redo entry back to the undo list and returns it.
    std::optional<Entry> redo();
    void clear();
    /// The cells from `count` on no longer exist: their entries stay in the
    /// lists but restore nothing.
    void forget_cells_from(qsizetype count);

    const QList<Entry> &undo_list() const { return _undo; }
    const QList<Entry> &redo_list() const { return _redo; }

private:
    QList<Entry> _undo; ///< oldest first
    QList<Entry> _redo; ///< newest last
};
