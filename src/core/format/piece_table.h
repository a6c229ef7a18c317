#pragma once

#include "floor_record.h"
#include "obstacle_record.h"

#include <QVariantMap>

#include <map>

/// The item table's 3D records, typed: the floor records ("Floor2DTo3D")
/// and obstacle records ("Obstacle2DTo3D") by their 8-digit code, read once
/// per table. Only 8-digit keys name a record; an obstacle entry that is no
/// object is no record at all, while a floor entry of any kind reads as a
/// record with the table's defaults (and so no floor).
class PieceTable
{
public:
    PieceTable() = default;
    /// Reads the two members of an item table (QVariantMap as loaded).
    static PieceTable from_table(const QVariantMap &table);
    /// The same from an item table file (such as the packaged
    /// ":/assets/table.json"); no records when it cannot be read.
    static PieceTable from_table_file(const QString &path);

    const FloorRecord *floor(quint32 code) const;
    const ObstacleRecord *obstacle(quint32 code) const;
    /// By code text; nullptr for text that is no 8-digit code.
    const ObstacleRecord *obstacle(QStringView code) const;
    /// The obstacle a piece becomes seen in a mirror: a record naming a
    /// "mirror" is that piece turned round, so the two are each other's
    /// mirror image; any other obstacle is its own.
    quint32 mirrored_obstacle(quint32 code) const;

    /// Every record, in code order.
    const std::map<quint32, FloorRecord> &floors() const { return _floors; }
    const std::map<quint32, ObstacleRecord> &obstacles() const { return _obstacles; }

private:
    std::map<quint32, FloorRecord> _floors;
    std::map<quint32, ObstacleRecord> _obstacles;
    std::map<quint32, quint32> _mirror_pairs; ///< both ways
};
