/*
 * Collects placements in a list and publishes them as one byte buffer on commit, which is what
 * Quick 3D and shown_transforms read. Entries added since the last commit therefore stay out of
 * the picture.
 */
#include "piece_instancing.h"

#include <cstring>

PieceInstancing::PieceInstancing(QQuick3DObject *parent) : QQuick3DInstancing(parent) {}

void PieceInstancing::add(const QMatrix4x4 &t, const QVector4D &color)
{
    InstanceTableEntry e;
    // The fourth row is not stored; shown_transforms puts back 0, 0, 0, 1, which holds for
    // transforms without projection.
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
    // An unchanged table is not marked dirty, which spares the upload.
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

QList<QMatrix4x4> PieceInstancing::shown_transforms() const
{
    QList<QMatrix4x4> out;
    const qsizetype n = _buffer.size() / qsizetype(sizeof(InstanceTableEntry));
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        InstanceTableEntry e;
        // Copied out because a byte buffer promises no alignment for the entry type.
        std::memcpy(&e, _buffer.constData() + i * qsizetype(sizeof(InstanceTableEntry)), sizeof e);
        QMatrix4x4 m;
        m.setRow(0, e.row0);
        m.setRow(1, e.row1);
        m.setRow(2, e.row2);
        m.setRow(3, QVector4D(0, 0, 0, 1));
        out.append(m);
    }
    return out;
}
