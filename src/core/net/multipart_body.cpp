/*
 * Builds a multipart/form-data body as one byte array. The caller takes a base from make_boundary,
 * passes it through safe_boundary with the contents to be sent, and gives the result to build. The
 * same boundary must also stand in the request's Content-Type header, or the receiver cannot split
 * the parts.
 */
#include "multipart_body.h"

#include "format/upload_rules.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMetaType>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

const QByteArray CRLF = "\r\n";

// Leaves the part's header block open: the caller may add a Content-Type line and must then write
// an empty line before the content.
void part_head(QByteArray &out, const QByteArray &boundary, const QByteArray &disposition)
{
    out += "--" + boundary + CRLF;
    out += "Content-Disposition: form-data; " + disposition + CRLF;
}

QByteArray quoted(const QString &name)
{
    return '"' + MultipartBody::quoted_name_safe(name).toUtf8() + '"';
}

} // namespace

QString MultipartBody::make_boundary()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // The milliseconds are padded to three digits, so 1700000000005 ms ends in "1700000000.005".
    return u"----OVEBoundary"_s + QString::number(ms / 1000) + u'.'
           + QString::number(ms % 1000).rightJustified(3, u'0');
}

QString MultipartBody::safe_boundary(const QString &base, const QList<QByteArray> &contents)
{
    // A package is a stranger's bytes as far as the form goes: should it
    // hold the delimiter line, the part would end early. More digits make a
    // longer delimiter that the content does not hold.
    QString boundary = base;
    if (!boundary.contains(u'.'))
        boundary += u'.';
    for (int round = 0; round < 64; ++round) {
        const QByteArray delimiter = "--" + boundary.toLatin1();
        bool clash = false;
        for (const QByteArray &c : contents) {
            if (c.contains(delimiter)) {
                clash = true;
                break;
            }
        }
        if (!clash)
            return round == 0 ? base : boundary;
        // Zero padding makes each round add exactly eight digits (42 adds "00000042"), and the
        // next round searches the contents again with the longer delimiter.
        boundary += QString::number(QRandomGenerator::global()->bounded(100000000u)).rightJustified(8, u'0');
    }
    return boundary;
}

QString MultipartBody::quoted_name_safe(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        if (c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'_';
    }
    return out;
}

QByteArray MultipartBody::cover_type(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"jpg"_s || ext == u"jpeg"_s)
        return "image/jpeg";
    if (ext == u"webp"_s)
        return "image/webp";
    return "image/png";
}

QByteArray MultipartBody::value_text(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QByteArray::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // A double without a fraction is written as a whole number, 3.0 as "3"; others get 17
        // significant digits, enough to read back the same double.
        if (d == double(qint64(d)))
            return QByteArray::number(qint64(d));
        return QByteArray::number(d, 'g', 17);
    }
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        return value.toString().toUtf8();
    }
}

QByteArray MultipartBody::build(const QString &boundary, const Fields &fields, const QByteArray &zip_bytes,
                                const QString &file_name, const QString &cover_name,
                                const QByteArray &cover_bytes, bool with_cover)
{
    const QByteArray b = boundary.toUtf8();
    QByteArray out;
    out.reserve(zip_bytes.size() + cover_bytes.size() + 1024);
    for (const auto &[name, value] : fields) {
        part_head(out, b, "name=" + quoted(name));
        out += CRLF;
        out += value_text(value) + CRLF;
    }
    part_head(out, b, "name=" + quoted(UploadRules::FIELD_FILE) + "; filename=" + quoted(file_name));
    out += "Content-Type: application/zip" + CRLF;
    out += CRLF;
    // The line break after the content belongs to the next delimiter, so the receiver gets the
    // package bytes unchanged.
    out += zip_bytes + CRLF;
    if (with_cover) {
        part_head(out, b, "name=" + quoted(UploadRules::FIELD_COVER) + "; filename=" + quoted(cover_name));
        out += "Content-Type: " + cover_type(cover_name) + CRLF;
        out += CRLF;
        out += cover_bytes + CRLF;
    }
    // The two extra dashes mark the end of the form; without them the receiver would wait for
    // another part.
    out += "--" + b + "--" + CRLF;
    return out;
}
