#pragma once

#include "format/safe_save.h"
#include "media/music_analysis.h"

#include <QByteArray>
#include <QString>

#include <optional>

/// Analyses kept on disk so a level's music is analysed once: one file per
/// track in the cache folder, named by a hash of the MP3's bytes, so a
/// track changed under the same name is analysed again and one shared by
/// levels is analysed once. Written through SafeSave; read back through a
/// bounded reader that takes nothing it did not write.
class MusicCache
{
public:
    MusicCache() = delete;

    static constexpr char MAGIC[4] = {'N', 'B', 'M', 'A'};
    static constexpr quint32 VERSION = 1;
    /// The largest file the reader takes: the largest analysis it writes.
    static qint64 max_file_size();

    /// SHA-256 of the file's bytes, as hex; empty when it cannot be read.
    static QString content_key(const QString &path);
    static QString file_for(const QString &folder, const QString &key);

    static QByteArray encode(const MusicAnalysis &analysis);
    /// Nothing unless `bytes` are exactly what encode writes for an analysis
    /// within MusicAnalysis's limits (finite, ordered times).
    static std::optional<MusicAnalysis> decode(const QByteArray &bytes);

    static SaveResult save(const QString &folder, const QString &key, const MusicAnalysis &analysis);
    static std::optional<MusicAnalysis> load(const QString &folder, const QString &key);

    /// The analysis of `mp3_path`: from the cache when it holds one for the
    /// file's bytes, else made and (when it worked) kept. Call off the
    /// interface thread.
    static MusicAnalysis analyse(const QString &mp3_path, const QString &folder, const std::atomic_bool *stop = nullptr);
};
