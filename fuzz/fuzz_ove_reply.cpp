// The site client's reply decoding: whatever bytes a site (or whatever
// answers in its place) sends with whatever status, the record the caller
// gets says `ok` only for a success status, and a failure always says why.
// The first byte picks the input: a reply (status from the next two bytes,
// the rest its body), or the form an upload sends around a stranger's
// package and cover, which must split back into exactly the parts given.

#include "fuzz_support.h"

#include "format/json_scan.h"
#include "format/text_rules.h"
#include "format/upload_rules.h"
#include "net/multipart_body.h"
#include "net/ove_api.h"
#include "net/ove_call.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace fuzz_support;
using namespace Qt::StringLiterals;

namespace {

bool is_2xx(int status)
{
    return status >= 200 && status <= 299;
}

std::optional<QJsonObject> object_of(const QByteArray &body)
{
    JsonScan::Limits limits;
    limits.max_bytes = OveCall::MAX_REPLY_BYTES;
    if (!JsonScan::root(body, limits))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

/// ok false, and an error the user can be shown.
void check_failure_says_why(const QVariantMap &result, const char *what)
{
    check(result.contains(u"ok"_s) && !result.value(u"ok"_s).toBool(), what);
    const QVariant error = result.value(u"error"_s);
    check(error.typeId() == QMetaType::QString && !error.toString().trimmed().isEmpty(), what);
}

void fuzz_reply(const uint8_t *data, size_t size)
{
    if (size < 2)
        return;
    // 0 to 599 covers every status a reply can carry, and some that none can.
    const int status = int((data[0] << 8 | data[1]) % 600);
    const QByteArray body(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));
    const QVariantMap raw = OveCall::reply_record(status, body);
    check(raw.value(u"ok"_s).toBool() == is_2xx(status), "raw record's ok differs from the status");
    check(raw.value(u"bytes"_s).toByteArray() == body, "raw record lost body bytes");

    const std::optional<QJsonObject> obj = object_of(body);
    const QVariantMap dict = OveApi::as_dict(raw);
    if (!is_2xx(status)) {
        // A failing status is never a success, whatever the body claims.
        check_failure_says_why(dict, "failure status decoded without ok false and a reason");
    } else if (!obj) {
        check_failure_says_why(dict, "unreadable success reply decoded without ok false and error");
    } else {
        check(dict == obj->toVariantMap(), "success reply is not the site's object");
        // A site's published limits only ever tighten the client's own.
        const UploadLimits own;
        const UploadLimits kept = own.stricter(*obj);
        check(kept.title_max <= own.title_max && kept.title_max >= 1 && kept.price_max <= own.price_max
                  && kept.price_max >= 1 && kept.description_max <= own.description_max
                  && kept.max_package_bytes <= own.max_package_bytes && kept.max_package_bytes >= 1
                  && kept.max_cover_bytes <= own.max_cover_bytes && kept.max_cover_bytes >= 1,
              "published limits loosened the client's");
        check(kept.title_min >= own.title_min && kept.title_min <= kept.title_max, "title limits out of order");
    }
    // A text the site sent, cleaned by the name rule, passes the name rule.
    const QString text = QString::fromUtf8(body);
    check(TextRules::is_clean(TextRules::without_unsafe(text)), "cleaned text is not clean");
    // The same bytes as text only (a record made before bytes were kept).
    QVariantMap text_only = raw;
    text_only.remove(u"bytes"_s);
    if (QString::fromUtf8(body).toUtf8() == body)
        check(OveApi::as_dict(text_only) == dict, "text and bytes decode differently");

    const QVariantMap upload = OveApi::upload_result(raw);
    const bool upload_ok = upload.value(u"ok"_s).toBool();
    check(!upload_ok || is_2xx(status), "upload reported done for a failing status");
    check(!upload_ok || (obj && obj->value(u"ok"_s).toBool()), "upload reported done without the site's ok");
    check(upload.value(u"code"_s).toInt() == status, "upload result lost the status");
    check(upload.value(u"text"_s).toString() == QString::fromUtf8(body), "upload result lost the text");
    check(!upload.contains(u"error"_s), "upload result invents a transport error");

    // A transport failure with the same status: no body, only the reason.
    const QVariantMap broken_transfer = OveCall::transport_failure(status, int(body.size() % 400));
    check_failure_says_why(OveApi::as_dict(broken_transfer), "transport failure decoded as success");
    const QVariantMap broken_upload = OveApi::upload_result(broken_transfer);
    check_failure_says_why(broken_upload, "failed upload transfer without ok false and error");
}

/// Cuts `size` bytes into up to `n` pieces at the 0xff bytes, the last one
/// taking the rest.
QList<QByteArray> pieces(const char *data, size_t size, int n)
{
    QList<QByteArray> out;
    const QByteArray all(data, qsizetype(size));
    qsizetype pos = 0;
    while (out.size() < n - 1) {
        const qsizetype cut = all.indexOf('\xff', pos);
        if (cut < 0)
            break;
        out.append(all.mid(pos, cut - pos));
        pos = cut + 1;
    }
    out.append(all.mid(pos));
    while (out.size() < n)
        out.append(QByteArray());
    return out;
}

void fuzz_form(const char *data, size_t size)
{
    // Package, cover, a title and a description, each a stranger's bytes;
    // the boundary is a fixed one, so a clash with it is the fuzzer's to find.
    const QList<QByteArray> p = pieces(data, size, 5);
    const QString base = u"----OVEBoundary1700000000."_s + QString::fromLatin1(p.at(4).left(3).toHex());
    const MultipartBody::Fields fields{{u"title"_s, QString::fromUtf8(p.at(2))},
                                       {u"description"_s, QString::fromUtf8(p.at(3))}};
    QList<QByteArray> contents{p.at(0), p.at(1)};
    for (const auto &[name, value] : fields)
        contents.append(MultipartBody::value_text(value));
    const QString boundary = MultipartBody::safe_boundary(base, contents);
    const QByteArray body = MultipartBody::build(boundary, fields, p.at(0), QString::fromUtf8(p.at(2)),
                                                 QString::fromUtf8(p.at(3)), p.at(1), true);

    // Split the way a form reader does: at CRLF "--" boundary, the last one
    // followed by "--". Each part is its head lines, an empty line, the
    // content.
    const QByteArray delimiter = "\r\n--" + boundary.toUtf8();
    check(body.startsWith("--" + boundary.toUtf8() + "\r\n"), "form does not open with its boundary");
    QList<QByteArray> parts;
    qsizetype pos = boundary.toUtf8().size() + 4;
    for (;;) {
        const qsizetype next = body.indexOf(delimiter, pos);
        check(next >= 0, "form part not closed");
        parts.append(body.mid(pos, next - pos));
        pos = next + delimiter.size();
        if (body.mid(pos, 2) == "--") {
            check(body.mid(pos) == "--\r\n", "bytes after the closing boundary");
            break;
        }
        check(body.mid(pos, 2) == "\r\n", "boundary line not ended");
        pos += 2;
        check(parts.size() <= 4, "more parts than were given");
    }
    check(parts.size() == 4, "a part went missing");
    const QList<QByteArray> expected{contents.at(2), contents.at(3), p.at(0), p.at(1)};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray &part = parts.at(i);
        const qsizetype head_end = part.indexOf("\r\n\r\n");
        check(head_end >= 0, "part without a head");
        const QByteArray head = part.left(head_end);
        for (const QByteArray &line : head.split('\n')) {
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            check(l.startsWith("Content-Disposition: form-data; name=\"") || l.startsWith("Content-Type: "),
                  "a name made a head line of its own");
            check(!l.contains('\r'), "a lone CR in a head line");
            // name="..." and filename="...": the quotes open and close only there.
            if (l.startsWith("Content-Disposition"))
                check(l.count('"') == 2 || l.count('"') == 4, "a name ended its quotes early");
        }
        check(part.mid(head_end + 4) == expected.at(i), "part content changed");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    scratch(); // quiet log
    if (size < 1)
        return 0;
    if (data[0] % 4 != 3)
        fuzz_reply(data + 1, size - 1);
    else
        fuzz_form(reinterpret_cast<const char *>(data) + 1, size - 1);
    return 0;
}
