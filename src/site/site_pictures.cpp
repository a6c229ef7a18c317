/*
 * Serves a level's PNG from memory while the package's size and time match the kept entry, and
 * otherwise reads, draws and keeps it anew. Two requests may draw one level at once; the later
 * result then replaces the earlier.
 */
#include "site_pictures.h"

#include "format/level_picture.h"
#include "format/level_reader.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

PieceTable SitePictures::packaged_pieces()
{
    return PieceTable::from_table_file(u":/assets/table.json"_s);
}

QByteArray SitePictures::picture(qint64 level_id, const QString &package_path)
{
    const QFileInfo file(package_path);
    if (!file.isFile())
        return {};
    // Taken before the package is read: if the file changes meanwhile, the entry holds the old
    // values and the next request draws it again.
    const qint64 size = file.size();
    const qint64 changed_ms = file.lastModified().toMSecsSinceEpoch();
    {
        std::lock_guard lock(_mutex);
        const auto it = _kept.constFind(level_id);
        if (it != _kept.cend() && it->size == size && it->changed_ms == changed_ms)
            return it->png;
    }
    // Read and drawn outside the lock: the bounded reader takes a package
    // of any size the site accepts, and other levels need not wait.
    const std::optional<LevelReader::Content> content = LevelReader::read(package_path);
    if (!content)
        return {};
    const QByteArray png = LevelPicture::png_of(content->map, _pieces);
    std::lock_guard lock(_mutex);
    if (_kept_bytes + png.size() > MAX_KEPT_BYTES) {
        _kept.clear();
        _kept_bytes = 0;
    }
    // The replaced entry's bytes leave the count first, so _kept_bytes stays the sum of the kept
    // PNGs' sizes.
    const auto it = _kept.find(level_id);
    if (it != _kept.end())
        _kept_bytes -= it->png.size();
    _kept.insert(level_id, Kept{png, size, changed_ms});
    _kept_bytes += png.size();
    return png;
}
