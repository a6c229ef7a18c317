#pragma once

#include <QString>

#include <optional>

/// Removed levels kept for a while so a delete can be taken back: a level's
/// folder goes from projects/ into `<trash>/<stamp>-<n>/<folder>` in one
/// rename(2) and comes back the same way, so whatever the moment of a crash,
/// the level is in exactly one of the two places, byte for byte as it was.
/// Entries are emptied at the next start and once they are a day old.
class LevelTrash
{
public:
    /// How long a removed level is kept while the program runs.
    static constexpr qint64 KEEP_MS = qint64(24) * 60 * 60 * 1000;

    /// A level in the trash: where it is now and where it came from.
    struct Entry
    {
        QString trash_path;    ///< `<trash>/<stamp>-<n>/<folder>`
        QString original_path; ///< the folder it was in
    };

    /// `dir` is the trash folder (`trash/` of the user data folder); it is
    /// made when the first level goes in.
    explicit LevelTrash(QString dir);

    QString dir() const { return _dir; }

    /// Moves the folder `folder` into the trash. Nothing (and the folder left
    /// where it is; logged "无法移入回收站: " with the errno) when it cannot
    /// be moved in one step. `now_ms` stamps the entry, for its age.
    std::optional<Entry> put(const QString &folder, qint64 now_ms) const;
    /// Moves the entry's folder back to where it was. False (and the entry
    /// left in the trash) when that name is taken meanwhile or the rename
    /// fails; logged "无法从回收站恢复: ".
    bool restore(const Entry &entry) const;
    /// Deletes the entries stamped before `now_ms - keep_ms` (keep_ms 0: all
    /// of them, as at start). Leftovers of a crash (an entry folder that
    /// never received its level, a stamp that is no number) go too. Returns
    /// how many entries were removed.
    int empty(qint64 now_ms, qint64 keep_ms = 0) const;

private:
    QString _dir;
};
