// The item table: installing a table text and reading its records the way
// the editor and play mode do.

#include "fuzz_support.h"

#include "format/floor_record.h"
#include "format/json_scan.h"
#include "format/obstacle_record.h"
#include "table/item_table.h"

#include <QJsonObject>
#include <QJsonValue>

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Qt's JSON parser is not built for coverage, so on its own the fuzzer
    // would see every text as the same; our scan of the same text gives it
    // the grammar to grow a corpus of real JSON from. Its verdict does not
    // decide anything here.
    JsonScan::Limits wide;
    wide.max_depth = 1000;
    JsonScan::root(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), wide);
    const QString packaged = put(QStringLiteral("packaged/table.json"), reinterpret_cast<const char *>(data), size);
    QString error;
    const QVariantMap table = ItemTable::create_table(scratch() + QStringLiteral("/data"), packaged, &error);
    check(table.isEmpty() || error.isEmpty(), "a table and an error at once");
    for (const QString &name : {QStringLiteral("Floor2DTo3D"), QStringLiteral("Obstacle2DTo3D")}) {
        const QVariantMap member = ItemTable::member(table, name);
        for (auto it = member.begin(); it != member.end(); ++it) {
            const QJsonValue record = QJsonValue::fromVariant(it.value());
            if (name.startsWith(u'F'))
                FloorRecord::from_json(record);
            else
                ObstacleRecord::from_json(record);
        }
    }
    for (const QString &name : {QStringLiteral("Floor2DToIcon"), QStringLiteral("FloorIconTo2D")})
        ItemTable::member(table, name).value(QStringLiteral("0000")).toString();
    return 0;
}
