#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

/// Writes an indexed-colour PNG from palette indices, byte for byte the same
/// for the same pixels in every process: one filter for every line and a
/// fixed compression level, so a picture made by the program and one made
/// by the site can be compared as bytes.
class PngWriter
{
public:
    PngWriter() = delete;

    /// `indices` holds width × height palette indices, top line first;
    /// `palette` up to 256 colours as 0xRRGGBB. Empty for sizes that do not
    /// fit or an index past the palette.
    static QByteArray indexed(int width, int height, QByteArrayView indices, const QList<quint32> &palette);
};
