/*
 * Turns an icon id into a file path, loads that file and multiplies it by the beat tint; an id
 * that fails the pattern yields a null image.
 */
#include "tint_image_provider.h"

#include "editor/cell_model.h"

#include <QPainter>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

TintImageProvider::TintImageProvider() : QQuickImageProvider(QQmlImageProviderBase::Image) {}

QString TintImageProvider::icon_file(const QString &id)
{
    // floor/0003.jpg passes; floor/3.jpg fails, as four digits are required.
    static const QRegularExpression rule(u"^(floor|obstacle)/\\d{4}\\.[A-Za-z]{3,4}$"_s);
    if (!rule.match(id).hasMatch())
        return {};
    return CellModel::ICON_DIR + id;
}

QImage TintImageProvider::tinted(const QImage &source, const QColor &tint)
{
    QImage out = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    // White takes the tint's own colour and black stays black.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(out.rect(), tint);
    painter.end();
    return out;
}

QImage TintImageProvider::requestImage(const QString &id, QSize *size, const QSize &requested_size)
{
    const QString file = icon_file(id);
    QImage image = file.isEmpty() ? QImage() : tinted(QImage(file), CellModel::BEAT_TINT);
    // Fitted inside the request: 100 by 50 asked for as 40 by 40 becomes 40 by 20.
    if (!image.isNull() && requested_size.isValid())
        image = image.scaled(requested_size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}
