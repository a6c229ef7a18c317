/*
 * Hands Quick 3D its own copy of a picture's pixels.
 */
#include "piece_texture.h"

PieceTexture::PieceTexture(const QImage &image, QQuick3DObject *parent) : QQuick3DTextureData(parent)
{
    // Four bytes a pixel need no padding between rows.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    setSize(rgba.size());
    setFormat(QQuick3DTextureData::RGBA8);
    setHasTransparency(rgba.hasAlphaChannel());
    setTextureData(QByteArray(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes()));
}
