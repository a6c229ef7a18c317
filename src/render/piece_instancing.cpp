#include "piece_instancing.h"

#include <cstring>

PieceInstancing::PieceInstancing(QQuick3DObject *parent) : QQuick3DInstancing(parent) {}

void PieceInstancing::add(const QMatrix4x4 &t, const QVector4D &color)
{
    InstanceTableEntry e;
    e.row0 = t.row(0);
    e.row1 = t.row(1);
    e.row2 = t.row(2);
    e.color = color;
    e.instanceData = QVector4D();
    _entries.append(e);
}

void PieceInstancing::commit()
{
    const QByteArray next(reinterpret_cast<const char *>(_entries.constData()),
                          _entries.size() * qsizetype(sizeof(InstanceTableEntry)));
    if (next == _buffer)
        return;
    _buffer = next;
    markDirty();
    if (_shown != count()) {
        _shown = count();
        emit count_changed();
    }
}

QByteArray PieceInstancing::getInstanceBuffer(int *instanceCount)
{
    if (instanceCount)
        *instanceCount = int(_buffer.size() / qsizetype(sizeof(InstanceTableEntry)));
    return _buffer;
}
