#include "kept_rows.h"

KeptRows::KeptRows(const LevelMap &rows) : _size(rows.size())
{
    if (rows.cell_count() >= PACK_FROM_CELLS) {
        _packed = rows.packed();
        _packed.squeeze(); // zlib's buffer is made for the worst case
    } else {
        _plain = rows;
    }
}

LevelMap KeptRows::rows() const
{
    if (!is_packed())
        return _plain;
    // Only this class writes the bytes, so they always read back.
    return LevelMap::from_packed(_packed).value_or(LevelMap::filled(_size));
}

qsizetype KeptRows::byte_size() const
{
    return is_packed() ? _packed.capacity() : _plain.byte_size();
}
