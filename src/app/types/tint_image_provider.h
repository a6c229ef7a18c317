#pragma once

#include <QQuickImageProvider>

/// Serves the packaged editor icons multiplied by the beat-row colour:
/// "image://editor_tint/floor/0003.jpg". Only names of the two icon
/// folders are served; anything else gives an empty picture.
class TintImageProvider : public QQuickImageProvider
{
public:
    TintImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requested_size) override;

    /// The icon file of an id, or "" when the id names none.
    static QString icon_file(const QString &id);
    /// The picture with every pixel's colour multiplied by `tint`.
    static QImage tinted(const QImage &source, const QColor &tint);
};
