// The editor's checks of what it opens. A map text the editor takes must
// read as the same rows through the format layer's reader (it holds only
// digits, "+", spaces and line feeds, where the two rules agree), hold only
// valid codes and stay within the reader's limits; and every all-valid map
// the reader gives must come back through the editor's rule from both
// written forms. Clipboard text is taken only when every cell is a code,
// reads as the package reader reads it, and comes back as the same rows
// through its own copy and through the packed form an undo step keeps.
// The first byte picks the input: a map text, a settings entry for the
// header rule, or clipboard text.

#include "fuzz_support.h"

#include "editor/editor_document.h"
#include "format/json_scan.h"
#include "format/level_map.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

using namespace fuzz_support;
using namespace Qt::StringLiterals;

namespace {

bool only_editor_characters(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || u == u'+' || u == u' ' || u == u'\n'))
            return false;
    }
    return true;
}

void fuzz_map(const char *data, size_t size)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(QByteArrayView(data, qsizetype(size)));
    const std::optional<LevelMap> checked = EditorDocument::check_map_text(text);
    const std::optional<LevelMap> read = LevelMap::parse_bounded(text);
    if (checked) {
        check(only_editor_characters(text), "editor takes a character outside its rule");
        check(checked->is_all_valid(), "editor takes a map with an invalid code");
        check(read.has_value(), "editor takes a map the reader refuses");
        check(*read == *checked, "editor and reader read different rows");
        check(checked->size() <= LevelMap::MAX_ROWS, "editor map past the row limit");
        for (qsizetype r = 0; r < checked->size(); ++r)
            check(checked->row_size(r) <= LevelMap::MAX_ROW_CELLS, "editor row past the cell limit");
    }
    if (!read || !read->is_all_valid())
        return;
    // The reader's rows in the editor's own save form and in the stored form.
    const std::optional<LevelMap> from_editor = EditorDocument::check_map_text(read->editor_text());
    check(from_editor.has_value(), "editor refuses its own save form");
    check(*from_editor == *read, "editor reads its own save form as other rows");
    const std::optional<LevelMap> from_stored = EditorDocument::check_map_text(read->text());
    check(from_stored.has_value(), "editor refuses the stored form");
    check(*from_stored == *read, "editor reads the stored form as other rows");
}

void fuzz_clip(const char *data, size_t size)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(QByteArrayView(data, qsizetype(size)));
    const EditorDocument::ClipCheck clip = EditorDocument::check_clip_text(text);
    const std::optional<LevelMap> read = LevelMap::parse_bounded(text);
    check(clip.too_large == !read.has_value(), "clipboard limits differ from the package reader's");
    if (!clip.rows) {
        check(clip.too_large || clip.bad_line >= 0, "clipboard text refused without a reason");
        check(clip.bad_token.size() <= 40, "refused cell shown at full length");
        return;
    }
    check(!clip.rows->is_empty() && clip.rows->is_all_valid(), "clipboard rows with a bad cell or none");
    check(*clip.rows == *read, "clipboard and package reader read different rows");
    const EditorDocument::ClipCheck again = EditorDocument::check_clip_text(EditorDocument::clip_text(*clip.rows));
    check(again.rows && *again.rows == *clip.rows, "copied rows do not paste back as the same rows");
    const std::optional<LevelMap> unpacked = LevelMap::from_packed(clip.rows->packed());
    check(unpacked && *unpacked == *clip.rows, "packed rows do not read back");
}

bool header_rule(const QJsonValue &raw)
{
    QJsonValue header = raw;
    if (header.isArray()) {
        const QJsonArray a = header.toArray();
        header = a.isEmpty() ? QJsonValue() : a.at(0);
    }
    if (header.isObject() && header.toObject().value(u"info"_s).isObject())
        header = header.toObject().value(u"info"_s);
    if (!header.isObject())
        return false;
    const QJsonObject info = header.toObject();
    return info.size() == 4 && info.value(u"speed"_s).isDouble() && info.value(u"has_tee_box"_s).isBool()
        && info.value(u"music_name"_s).isString();
}

void fuzz_header(const char *data, size_t size)
{
    const QByteArray bytes(data, qsizetype(size));
    if (!JsonScan::root(bytes, JsonScan::Limits{}))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    check(!doc.isNull(), "scanned JSON refused by the parser");
    const QJsonValue raw = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    const bool ok = EditorDocument::check_header(raw);
    // The rule written out once more, independently: four keys of the
    // right kinds, in the three shapes a settings entry is stored in.
    check(ok == header_rule(raw), "header rule differs from its statement");
    // Every value the entry can hold, taken alone.
    EditorDocument::check_header(QJsonValue());
    EditorDocument::check_header(QJsonArray());
    if (doc.isArray()) {
        for (const QJsonValue v : doc.array())
            EditorDocument::check_header(v);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    scratch(); // quiet log
    if (size < 1)
        return 0;
    const char *rest = reinterpret_cast<const char *>(data) + 1;
    if (data[0] % 3 == 0)
        fuzz_map(rest, size - 1);
    else if (data[0] % 3 == 1)
        fuzz_header(rest, size - 1);
    else
        fuzz_clip(rest, size - 1);
    return 0;
}
