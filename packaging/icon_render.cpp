// Scales the application icon to the sizes of the desktop's icon theme:
//   nimbrel_icon_render SOURCE OUT_DIR FILE_NAME SIZE...
// writes OUT_DIR/<size>/FILE_NAME for each size. Smaller sizes are made from
// the source in one smooth step each, never from one another, so no size
// carries the blur of an earlier one.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fputs("usage: nimbrel_icon_render SOURCE OUT_DIR FILE_NAME SIZE...\n", stderr);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString out_dir = QString::fromLocal8Bit(argv[2]);
    const QString file_name = QString::fromLocal8Bit(argv[3]);
    QImage image(source);
    if (image.isNull()) {
        std::fprintf(stderr, "nimbrel_icon_render: cannot read %s\n", argv[1]);
        return 1;
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size <= 0 || size > image.width() || size > image.height()) {
            // A larger icon than the source would only be a blurred copy.
            std::fprintf(stderr, "nimbrel_icon_render: bad size %s for a %dx%d source\n", argv[i], image.width(),
                         image.height());
            return 1;
        }
        const QString dir = out_dir + QLatin1Char('/') + QString::number(size);
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "nimbrel_icon_render: cannot make %s\n", qPrintable(dir));
            return 1;
        }
        const QImage scaled = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString target = dir + QLatin1Char('/') + file_name;
        if (!scaled.save(target, "PNG")) {
            std::fprintf(stderr, "nimbrel_icon_render: cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
