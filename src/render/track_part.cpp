#include "track_part.h"

TrackPart::TrackPart(const DrawModel::Part &part, const QImage &texture, const QColor &ghost_color,
                     int slot_count, QObject *parent)
    : QObject(parent),
      _geometry(new PieceGeometry(part)),
      _transparent(part.transparent),
      _opacity(part.opacity),
      _ghost_color(ghost_color),
      _moving(new PieceInstancing),
      _ghosts(new PieceInstancing)
{
    if (!texture.isNull())
        _texture = new PieceTexture(texture);
    for (int i = 0; i < slot_count; ++i) {
        auto *t = new PieceInstancing;
        t->setHasTransparency(_transparent);
        t->setDepthSortingEnabled(_transparent);
        _slots.append(t);
    }
    _moving->setHasTransparency(_transparent);
    _moving->setDepthSortingEnabled(_transparent);
    _ghosts->setHasTransparency(true);
    _ghosts->setDepthSortingEnabled(true);
}

TrackPart::~TrackPart()
{
    // The scene objects have no QObject parent (Quick 3D keeps its own
    // tree); the models that use them go before the part does.
    qDeleteAll(_slots);
    delete _moving;
    delete _ghosts;
    delete _texture;
    delete _geometry;
}

QList<QObject *> TrackPart::tables() const
{
    QList<QObject *> out;
    for (PieceInstancing *t : _slots)
        out.append(t);
    return out;
}
