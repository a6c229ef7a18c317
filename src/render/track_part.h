#pragma once

#include "piece_geometry.h"
#include "piece_instancing.h"
#include "piece_texture.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqml.h>

/// One drawable part of one item model with the tables that place it: one
/// per chunk slot of the track (map space), one for the pieces that move
/// this frame and one for the fading ghosts (both in scene space). QML makes
/// a Model per table with the part's look.
class TrackPart : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the track")
    Q_PROPERTY(PieceGeometry *geometry READ geometry CONSTANT)
    Q_PROPERTY(PieceTexture *texture READ texture CONSTANT)
    Q_PROPERTY(bool transparent READ transparent CONSTANT)
    Q_PROPERTY(double opacity READ opacity CONSTANT)
    Q_PROPERTY(QColor ghost_color READ ghost_color CONSTANT)
    Q_PROPERTY(QList<QObject *> tables READ tables CONSTANT)
    Q_PROPERTY(PieceInstancing *moving READ moving CONSTANT)
    Q_PROPERTY(PieceInstancing *ghosts READ ghosts CONSTANT)
public:
    TrackPart(const DrawModel::Part &part, const QImage &texture, const QColor &ghost_color, int slot_count,
              QObject *parent = nullptr);
    ~TrackPart() override;

    PieceGeometry *geometry() const { return _geometry; }
    PieceTexture *texture() const { return _texture; }
    bool transparent() const { return _transparent; }
    double opacity() const { return _opacity; }
    QColor ghost_color() const { return _ghost_color; }
    QList<QObject *> tables() const;
    PieceInstancing *slot_table(int slot) const { return _slots.value(slot); }
    PieceInstancing *moving() const { return _moving; }
    PieceInstancing *ghosts() const { return _ghosts; }

private:
    PieceGeometry *_geometry;
    PieceTexture *_texture = nullptr;
    bool _transparent;
    double _opacity;
    QColor _ghost_color;
    QList<PieceInstancing *> _slots;
    PieceInstancing *_moving;
    PieceInstancing *_ghosts;
};
