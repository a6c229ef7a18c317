#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

/// The form body of a level upload, built byte for byte in memory: the
/// fields in the caller's order, the package, then the cover when there is
/// one, each part headed by its disposition line.
class MultipartBody
{
public:
    MultipartBody() = delete;

    /// Name -> value, sent in list order; whole numbers are written in
    /// decimal, everything else as its text.
    using Fields = QList<QPair<QString, QVariant>>;

    /// "----OVEBoundary" and the Unix time in seconds with its milliseconds.
    static QString make_boundary();
    /// A boundary that no part's content contains: `base` itself, or `base`
    /// with more digits appended until none does.
    static QString safe_boundary(const QString &base, const QList<QByteArray> &contents);

    /// A name as it can stand between the double quotes of a disposition
    /// line: a quote, CR, LF or other control character becomes "_", so a
    /// level's title cannot end the quoted name or start a header of its own.
    static QString quoted_name_safe(const QString &name);

    /// "image/jpeg" for jpg and jpeg, "image/webp" for webp, "image/png"
    /// for every other extension (compared in lower case).
    static QByteArray cover_type(const QString &path);

    static QByteArray build(const QString &boundary, const Fields &fields, const QByteArray &zip_bytes,
                            const QString &file_name, const QString &cover_name = {},
                            const QByteArray &cover_bytes = {}, bool with_cover = false);

    static QByteArray value_text(const QVariant &value);
};
