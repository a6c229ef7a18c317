#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QVariantMap>

Q_DECLARE_LOGGING_CATEGORY(lc_table)

/// Installs the packaged item table into the user data folder and loads it.
/// The table maps cell codes to editor pictures and 3D piece records.
class ItemTable
{
public:
    ItemTable() = delete;

    static const QString PACKAGED_TABLE;

    /// Copies `packaged_path` to `<data_dir>/table/table.json` when the copy
    /// differs (through SafeSave) and returns the parsed packaged text, or an
    /// empty map on any failure. Each failure is logged, and `error`, when
    /// given, receives the same text ("" on success).
    static QVariantMap create_table(const QString &data_dir, const QString &packaged_path = PACKAGED_TABLE,
                                    QString *error = nullptr);

    /// A member of the table as a map; a missing member is an empty map.
    static QVariantMap member(const QVariantMap &table, const QString &name);
};
