#pragma once

#include <QString>
#include <QStringList>

/// The two folder utilities the levels and the editor share. Stateless.
class FolderTools
{
public:
    FolderTools() = delete;

    /// The names of the files in `path` that match the pattern `rule`, in
    /// name order, a ".import" suffix dropped; empty for a missing folder.
    static QStringList filter_files_in_directory(const QString &path, const QString &rule);
    /// Removes the folder and what it holds. A symbolic link (the folder
    /// itself or anything in it) is removed as an entry and never followed.
    static bool delete_folder_recursive(const QString &path);
};
