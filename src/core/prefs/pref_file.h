#pragma once

#include <QFileDevice>
#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "format/safe_save.h"

Q_DECLARE_LOGGING_CATEGORY(lc_prefs)

class QSettings;

/// How the preference files of the data folder are read and written: INI
/// files with one section each, rewritten whole through SafeSave. Shared by
/// the interface preferences, the account and the download record.
class PrefFile
{
public:
    PrefFile() = delete;

    static inline const QString UI = QStringLiteral("ui.cfg");
    static inline const QString ACCOUNT = QStringLiteral("account.cfg");
    static inline const QString DOWNLOADS = QStringLiteral("downloads.cfg");

    /// A preference file counts only when it exists and parses; otherwise
    /// the values in memory stay as they are.
    static bool readable(const QString &path, const QSettings &s);
    /// A stored boolean ("true"/"1", "false"/"0"), or `fallback`.
    static bool to_bool(const QVariant &v, bool fallback);
    static int to_int(const QVariant &v, int fallback);

    /// Rewrites the file at `path` with exactly the given keys in `section`.
    /// A failure is logged too (the file and the reason, never a value).
    static SaveResult write(const QString &path, const QString &section,
                            const QList<QPair<QString, QVariant>> &values, QFileDevice::Permissions permissions);

    /// Removes what interrupted saves left beside `files` in `data_dir`,
    /// and the scratch folders saves render in.
    static void remove_leftovers(const QString &data_dir, const QStringList &files);
};
