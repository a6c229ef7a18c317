#pragma once

#include "draw_model.h"

#include <QQuick3DGeometry>
#include <QtQml/qqml.h>

/// One part of a prepared item model as a Quick 3D mesh. Made by the track
/// (or the ball) and shared by every table that draws that part.
class PieceGeometry : public QQuick3DGeometry
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the track")
public:
    explicit PieceGeometry(const DrawModel::Part &part, QQuick3DObject *parent = nullptr);
};
