#pragma once

#include "format/site_messages.h"
#include "format/upload_rules.h"

#include <QByteArray>
#include <QString>

class LevelMap;
class LevelSettings;

/// Judges what a stranger uploads before anything of it is stored: the
/// package is read with the client's own bounded package reader (so a zip
/// bomb or an endless map is refused, not unpacked), the cover by its
/// content rather than its name or declared type.
class UploadCheck
{
public:
    UploadCheck() = delete;

    /// The shared limits (UploadRules), as the site applies them by default.
    static constexpr qint64 MAX_PACKAGE_BYTES = UploadRules::Limits{}.max_package_bytes;
    static constexpr qint64 MAX_COVER_BYTES = UploadRules::Limits{}.max_cover_bytes;

    /// Held while one package is checked and stored: reading a package may
    /// cost three times its largest entry, so packages are read one at a
    /// time, however many uploads arrive together.
    class ReadSlot
    {
    public:
        ReadSlot();
        ~ReadSlot();
        ReadSlot(const ReadSlot &) = delete;
        ReadSlot &operator=(const ReadSlot &) = delete;
    };

    struct PackageResult
    {
        bool ok = false;
        int status = 400;  ///< the HTTP status of a refusal
        QString error;     ///< the refusal, for the uploader
        SiteMessage message; ///< the same by its code
        double difficulty = 0.0;
        void refuse(int refusal_status, SiteMessages::Id id, const QVariantList &values = {})
        {
            status = refusal_status;
            message = {id, values};
            error = message.text();
        }
    };

    /// Reads the package from a private temporary file in `temp_folder`.
    static PackageResult check_package(const QByteArray &bytes, const QString &temp_folder);
    /// Reads the package in the file at `path`, `size` bytes long (as
    /// received), with the bounded reader: the file is never read whole.
    static PackageResult check_package_file(const QString &path, qint64 size);

    /// "image/jpeg", "image/png" or "image/webp" by the file's signature;
    /// empty for anything else (UploadRules::cover_type).
    static QString cover_type(const QByteArray &bytes) { return UploadRules::cover_type(bytes); }

    /// 0.0 for a map with no floor to roll on; otherwise 0.1 to 10.0 in
    /// steps of 0.1, from how narrow the safe path is, how often it moves,
    /// how many obstacles stand on it, its length and the rolling speed.
    static double estimate_difficulty(const LevelMap &map, const LevelSettings &settings);
};
