/*
 * Keeps the downloaded levels in a map in memory and mirrors it to a settings file. Loading and
 * saving both end in _announce, which raises changed() only when the map differs from the one last
 * announced.
 */
#include "download_record.h"

#include "prefs/pref_file.h"

#include <QSettings>

using namespace Qt::StringLiterals;

DownloadRecord::DownloadRecord(const DataFolder &folder, QObject *parent) : QObject(parent), _folder(folder) {}

bool DownloadRecord::contains(qint64 level_id) const
{
    return _items.contains(QString::number(level_id));
}

SaveResult DownloadRecord::mark(qint64 level_id, const QString &local_path)
{
    // A level marked again gets the new path in place of the old.
    _items.insert(QString::number(level_id), local_path);
    return save();
}

void DownloadRecord::load()
{
    const QString path = _folder.user_path(PrefFile::DOWNLOADS);
    QSettings s(path, QSettings::IniFormat);
    if (!PrefFile::readable(path, s))
        return;
    const QVariant items = s.value(u"dl/items"_s, QVariantMap());
    // A missing key yields an empty map and empties the record, while a value of another type
    // leaves it alone.
    if (items.typeId() == QMetaType::QVariantMap)
        _items = items.toMap();
    _announce();
}

SaveResult DownloadRecord::save()
{
    const SaveResult result = PrefFile::write(_folder.user_path(PrefFile::DOWNLOADS), u"dl"_s,
                                              {{u"items"_s, _items}}, SafeSave::DEFAULT_PERMISSIONS);
    // Runs even when the write failed, because the map in memory has changed regardless.
    _announce();
    return result;
}

void DownloadRecord::_announce()
{
    if (_items == _announced)
        return;
    // Stored before anything is raised: a receiver may save again.
    _announced = _items;
    emit changed();
}
