/*
 * Loads the item table into maps keyed by numeric code and answers lookups from them. from_table
 * reads floors and obstacles first and derives the mirror pairs last, since a record may name a
 * piece that comes later in the table. Lookups do not change the table.
 */
#include "piece_table.h"

#include "cell_code.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

using namespace Qt::StringLiterals;

PieceTable PieceTable::from_table(const QVariantMap &table)
{
    PieceTable out;
    const QVariantMap floors = table.value(u"Floor2DTo3D"_s).toMap();
    for (auto it = floors.cbegin(); it != floors.cend(); ++it) {
        const qint64 code = CellCode::code_value(it.key());
        // The sign is tested before the cast, because a negative result would turn into a large
        // valid-looking quint32.
        if (code >= 0)
            out._floors.emplace(quint32(code), FloorRecord::from_json(QJsonValue::fromVariant(it.value())));
    }
    const QVariantMap obstacles = table.value(u"Obstacle2DTo3D"_s).toMap();
    for (auto it = obstacles.cbegin(); it != obstacles.cend(); ++it) {
        const qint64 code = CellCode::code_value(it.key());
        if (code >= 0 && it.value().typeId() == QMetaType::QVariantMap)
            out._obstacles.emplace(quint32(code), ObstacleRecord::from_json(QJsonValue::fromVariant(it.value())));
    }
    for (const auto &[code, record] : out._obstacles) {
        const qint64 other = CellCode::code_value(record.mirror);
        // A record naming itself, or a piece missing from the table, pairs
        // with nothing: play shows such a cell as it is.
        if (other < 0 || quint32(other) == code || !out._obstacles.count(quint32(other)))
            continue;
        // A record's own choice overwrites, while the way back is only added when free. If 5 and 6
        // both name 8, and 8 names nothing, 8 pairs with 5, the lower code.
        out._mirror_pairs[code] = quint32(other);
        out._mirror_pairs.emplace(quint32(other), code);
    }
    return out;
}

PieceTable PieceTable::from_table_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Content that does not parse yields an empty object, and so a table without records.
    return from_table(QJsonDocument::fromJson(file.readAll()).object().toVariantMap());
}

quint32 PieceTable::mirrored_obstacle(quint32 code) const
{
    const auto it = _mirror_pairs.find(code);
    return it == _mirror_pairs.end() ? code : it->second;
}

const FloorRecord *PieceTable::floor(quint32 code) const
{
    // The pointer leads into the map, so it must not outlive this table or an assignment to it.
    const auto it = _floors.find(code);
    return it == _floors.end() ? nullptr : &it->second;
}

const ObstacleRecord *PieceTable::obstacle(quint32 code) const
{
    const auto it = _obstacles.find(code);
    return it == _obstacles.end() ? nullptr : &it->second;
}

const ObstacleRecord *PieceTable::obstacle(QStringView code) const
{
    const qint64 value = CellCode::code_value(code);
    return value < 0 ? nullptr : obstacle(quint32(value));
}
