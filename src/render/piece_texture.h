#pragma once

#include <QImage>
#include <QQuick3DTextureData>
#include <QtQml/qqml.h>

/// A decoded picture as Quick 3D texture data (a model's texture, or the
/// picture a jump board shows once it has fired).
class PieceTexture : public QQuick3DTextureData
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the track")
public:
    explicit PieceTexture(const QImage &image, QQuick3DObject *parent = nullptr);
};
