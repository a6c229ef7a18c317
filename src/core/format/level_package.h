#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class LevelEvent;
class LevelMap;
class LevelSettings;
class QIODevice;

Q_DECLARE_LOGGING_CATEGORY(lc_level)

/// The ZIP package of one level (map, settings, events, cover) and the small
/// files beside it, read with bounds because packages come from strangers.
class LevelPackage
{
public:
    LevelPackage() = delete;

    /// The largest uncompressed entry we agree to unpack. A map of 100,000
    /// rows of seven codes is about 12.6 MB, so 64 MiB leaves ample room for
    /// real levels while a zip bomb is refused before it can fill memory.
    static constexpr qint64 max_entry_size = qint64(64) * 1024 * 1024;

    static const QString map_entry;     ///< "map.ove"
    static const QString info_entry;    ///< "info.ovei"
    static const QString events_entry;  ///< "events.ovei"
    static const QString preview_entry; ///< "preview.jpg"
    static const QString package_name;  ///< "data.zip"
    static const QString temp_suffix;   ///< ".tmp"
    static const QString origin_name;   ///< "origin.txt"
    static const QString site_id_name;  ///< "site_id.txt"
    static const QString bad_suffix;    ///< ".bad": a package kept as it was

    /// Entry name -> value, written in list order. A value is a QJsonObject,
    /// QJsonArray, QJsonValue (object/array), QJsonDocument, QVariantMap or
    /// QVariantList (stored as JSON text), a QString (stored as UTF-8) or a
    /// QByteArray (stored as it is).
    using EntryList = QList<QPair<QString, QVariant>>;

    /// The bytes of one entry, or nothing when the archive or entry cannot be
    /// read, is larger than `max_size` (at most max_entry_size), is
    /// encrypted, is packed by another method than stored or deflate (the two
    /// every ZIP tool writes; other decoders are not fed strangers' data) or
    /// yields other bytes than its header declares.
    static std::optional<QByteArray> read_bytes(const QString &zip_path, const QString &entry,
                                                qint64 max_size = max_entry_size);

    /// Every entry of a package held in memory, read in one pass over one
    /// opening of the archive, each by the rules of read_bytes with the cap
    /// `limits` gives for its name (entries it names no cap for are listed
    /// with empty bytes, unread). Nothing when the archive or any capped
    /// entry cannot be read.
    struct Entries
    {
        QStringList names;                         ///< every entry, in archive order
        QList<QPair<QString, QByteArray>> read;    ///< the capped entries read
        std::optional<QByteArray> bytes(const QString &name) const;
    };
    static std::optional<Entries> read_entries(const QByteArray &zip, const QList<QPair<QString, qint64>> &limits);

    /// One entry decoded by its kind: ".ovei" -> QJsonObject or QJsonArray
    /// (within JsonScan's limits),
    /// ".jpg"/".jpeg"/".png" -> QImage, anything else -> QString (strict
    /// UTF-8). An invalid QVariant when it cannot be read.
    static QVariant read_entry(const QString &zip_path, const QString &entry);
    /// A ".ovei" entry when it decodes to a JSON object or array.
    static std::optional<QJsonValue> read_json(const QString &zip_path, const QString &entry);
    /// A text entry when it is valid UTF-8.
    static std::optional<QString> read_text(const QString &zip_path, const QString &entry);

    /// The entry names; empty when the archive cannot be read (`ok` tells
    /// an unreadable archive from an empty one).
    static QStringList list_entries(const QString &zip_path, bool *ok = nullptr);

    /// Makes a new archive at `zip_path` holding exactly `entries`. On any
    /// failure nothing is left at the path, so its absence means failure.
    static bool write_entries(const QString &zip_path, const EntryList &entries);
    /// The same into an open, empty device, which stays open.
    static bool write_entries(QIODevice &device, const EntryList &entries);

    enum class RewriteStatus { ok, write_failed, replace_failed };
    struct RewriteResult
    {
        RewriteStatus status = RewriteStatus::write_failed;
        int error_code = 0; ///< errno of the failed replace
        QString error;      ///< what failed, for the caller's message
        bool ok() const { return status == RewriteStatus::ok; }
    };

    /// Writes the three entries of a level into `<folder>/data.zip.tmp`, then
    /// puts it over `<folder>/data.zip` in one rename, so a crash leaves
    /// either the old or the new package, never none. On either failure the old
    /// package is untouched; after replace_failed the temp holds the new content.
    /// The temp is locked while it is written (a second writer waits), and a
    /// temp that is a symbolic link or another name of some file is removed,
    /// never written through (SafeSave::open_locked_temp).
    static RewriteResult rewrite(const QString &folder, const QJsonObject &info, const QString &map,
                                 const QJsonArray &events);
    /// The same for a level's typed data: the settings entry, the map in its
    /// canonical text and the events as they were read.
    static RewriteResult rewrite(const QString &folder, const LevelSettings &settings, const LevelMap &map,
                                 const QList<LevelEvent> &events);

    /// The three entries of a level, name and bytes, exactly as rewrite
    /// writes them and in its order.
    static QList<QPair<QString, QByteArray>> level_entries(const QJsonObject &info, const QString &map,
                                                           const QJsonArray &events);
    /// True when the package holds exactly these entries (in any order),
    /// each byte for byte: a rewrite would change nothing a reader sees.
    static bool holds_exactly(const QString &zip_path, const QList<QPair<QString, QByteArray>> &entries);

    /// Copies the package at `zip_path` as it is to `<zip_path>.bad`
    /// (replacing an older copy, crash-safe), before a rewrite drops what it
    /// could not read. Logs what it did.
    static bool keep_bad_copy(const QString &zip_path);

    /// "down" when `<folder>/origin.txt` holds exactly that (after trimming),
    /// "mine" otherwise, also when it is missing or unreadable.
    static QString read_origin(const QString &folder);
    static bool write_origin(const QString &folder, const QString &text);
    /// The site's number of a downloaded level, kept in `<folder>/site_id.txt`
    /// beside the origin mark; 0 when the file is missing, unreadable or
    /// holds anything but a positive decimal number (levels imported before
    /// the number was kept have none).
    static qint64 read_site_id(const QString &folder);
    static bool write_site_id(const QString &folder, qint64 site_id);
    /// Removes the site's number: the level is no longer the one the site
    /// has. True when there is none left.
    static bool forget_site_id(const QString &folder);
};
