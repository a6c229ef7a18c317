#pragma once

#include <QString>

/// The user data folder of one run (`--data-dir` or the system's own) and
/// the paths inside it. A value: chosen once in main and handed to whatever
/// reads or writes user data.
class DataFolder
{
public:
    /// The system's application data folder for this program.
    static DataFolder system_default();
    /// `dir` made absolute; empty means the system's folder.
    explicit DataFolder(const QString &dir);

    QString path() const { return _path; }
    QString user_path(const QString &relative) const;
    QString projects_dir() const;
    /// Makes the folder when it is missing.
    bool make() const;

    /// Removes what interrupted saves left in the folder: preference temps
    /// and scratch folders, and level folders' temps. Only the holder of
    /// the folder's lock may call it (start-up does).
    void remove_leftovers() const;

    friend bool operator==(const DataFolder &, const DataFolder &) = default;

private:
    QString _path;
};
