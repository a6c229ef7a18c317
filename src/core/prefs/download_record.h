#pragma once

#include <QObject>
#include <QVariantMap>

#include "format/safe_save.h"
#include "prefs/data_folder.h"

/// The levels downloaded from the site into one data folder
/// (`downloads.cfg`, section "dl", key "items"): level id as decimal text
/// -> local path of its ZIP.
class DownloadRecord : public QObject
{
    Q_OBJECT
public:
    explicit DownloadRecord(const DataFolder &folder, QObject *parent = nullptr);

    const QVariantMap &items() const { return _items; }
    bool contains(qint64 level_id) const;
    /// Records the download and saves the file.
    SaveResult mark(qint64 level_id, const QString &local_path);

    /// Reads the file; a missing or unreadable one leaves the record as it is.
    void load();
    SaveResult save();

signals:
    void changed();

private:
    void _announce();

    DataFolder _folder;
    QVariantMap _items;
    QVariantMap _announced;
};
