// The events entry: the bounded reader, which decodes one record at a time,
// must agree with decoding the whole text as a tree, and its scan must
// accept only what Qt's parser accepts.

#include "fuzz_support.h"

#include "format/json_scan.h"
#include "format/level_event.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QList<LevelEvent>> events = LevelEvent::list_from_entry_text(bytes);

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const bool qt_reads = error.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray());
    const bool scanned = JsonScan::root(bytes, JsonScan::Limits{}).has_value();
    if (scanned)
        check(qt_reads, "scan accepts what the parser refuses");
    // Past the limits a refusal is expected; within them the two agree.
    JsonScan::Limits wide;
    wide.max_depth = 1000;
    if (qt_reads && !JsonScan::root(bytes, wide))
        check(false, "parser accepts what the scan refuses");
    if (!events)
        return 0;
    check(scanned, "events read from text the scan refuses");
    const QJsonValue tree = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    const QList<LevelEvent> whole = LevelEvent::list_from_entry(tree);
    check(*events == whole, "record-by-record reading differs from the tree");
    check(LevelEvent::to_json_array(*events) == LevelEvent::to_json_array(whole), "records written differently");
    const QList<LevelEvent> playable = LevelEvent::read_events(*events);
    for (qsizetype i = 1; i < playable.size(); ++i)
        check(playable.at(i - 1).row() <= playable.at(i).row(), "events not in row order");
    return 0;
}
