#pragma once

#include <QList>
#include <QMatrix4x4>
#include <QQuick3DInstancing>
#include <QVector4D>
#include <QtQml/qqml.h>

/// A table of placements of one model part: a chunk of rows of the track,
/// the pieces moving this frame, or the ghosts fading out. The table is
/// uploaded whole when it changes, so the track keeps them small.
class PieceInstancing : public QQuick3DInstancing
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the track")
    Q_PROPERTY(int count READ count NOTIFY count_changed)
public:
    explicit PieceInstancing(QQuick3DObject *parent = nullptr);

    int count() const { return int(_entries.size()); }

    /// Starts a new content; nothing shows until commit().
    void clear_entries() { _entries.clear(); }
    /// One placement: a model-space to scene transform (rotation, scale and
    /// translation; no projection) and a colour multiplied into the part's.
    void add(const QMatrix4x4 &transform, const QVector4D &color = QVector4D(1, 1, 1, 1));
    /// Uploads the new content (when it differs from what is shown).
    void commit();
    /// The placements shown (the last commit), for checking what is drawn.
    QList<QMatrix4x4> shown_transforms() const;

signals:
    void count_changed();

protected:
    QByteArray getInstanceBuffer(int *instanceCount) override;

private:
    QList<InstanceTableEntry> _entries;
    QByteArray _buffer;
    int _shown = 0;
};
