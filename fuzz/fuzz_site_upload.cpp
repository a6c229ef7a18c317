// The site's judgement of an upload: a stranger's package bytes and cover
// bytes. Beyond no crash and bounded work, a package taken must read as a
// level with rows and get a difficulty in range, and the cover's type must
// come from its signature alone. The first byte picks the input: a package
// (with "PK\3\4" put in front when it lacks one, so the fuzzer does not
// spend its time on the first refusal) or a cover.

#include "fuzz_support.h"

#include "format/level_reader.h"
#include "upload_check.h"

#include <QDir>
#include <QTemporaryFile>

#include <cmath>

using namespace fuzz_support;
using namespace Qt::StringLiterals;

namespace {

void fuzz_package(const char *data, size_t size, bool add_signature)
{
    QByteArray bytes(data, qsizetype(size));
    if (add_signature && !bytes.startsWith("PK\x03\x04"))
        bytes.prepend("PK\x03\x04");
    const QString temp = scratch() + u"/upload"_s;
    QDir().mkpath(temp);
    const UploadCheck::PackageResult r = UploadCheck::check_package(bytes, temp);
    check(QDir(temp).isEmpty(), "the upload check left a file behind");
    if (!r.ok) {
        check(!r.error.isEmpty(), "refusal without a reason");
        check(r.status >= 400 && r.status <= 599, "refusal with a success status");
        return;
    }
    check(r.status == 200, "package taken with another status");
    check(std::isfinite(r.difficulty) && r.difficulty >= 0.0 && r.difficulty <= 10.0, "difficulty out of range");
    check(r.difficulty == 0.0 || r.difficulty >= 0.1, "difficulty below its smallest step");
    check(std::abs(r.difficulty * 10.0 - std::round(r.difficulty * 10.0)) < 1e-9, "difficulty off its steps");
    // The same bytes through the client's reader: taken means readable.
    const QString again = put(u"again/data.zip"_s, bytes.constData(), size_t(bytes.size()));
    const std::optional<LevelReader::Content> content = LevelReader::read(again);
    check(content.has_value(), "package taken that the reader refuses");
    check(!content->map.is_empty(), "package taken with an empty map");
    check(UploadCheck::estimate_difficulty(content->map, content->settings) == r.difficulty,
          "difficulty differs for the same level");
}

void fuzz_cover(const char *data, size_t size)
{
    const QByteArray bytes(data, qsizetype(size));
    const QString type = UploadCheck::cover_type(bytes);
    if (type.isEmpty())
        return;
    check(type == u"image/jpeg"_s || type == u"image/png"_s || type == u"image/webp"_s, "unknown cover type");
    // The type holds for any bytes after the signature.
    const qsizetype signature = type == u"image/jpeg"_s ? 3 : type == u"image/png"_s ? 8 : 12;
    check(bytes.size() >= signature, "cover type from fewer bytes than its signature");
    check(UploadCheck::cover_type(bytes.left(signature) + "\0\0\0\0"_ba) == type, "cover type reads past its signature");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    scratch(); // quiet log
    if (size < 1)
        return 0;
    const char *rest = reinterpret_cast<const char *>(data) + 1;
    switch (data[0] % 3) {
    case 0:
        fuzz_package(rest, size - 1, true);
        break;
    case 1:
        fuzz_package(rest, size - 1, false);
        break;
    default:
        fuzz_cover(rest, size - 1);
        break;
    }
    return 0;
}
