/*
 * Hashes a map's text, looks the hash up under the mutex and, on a miss, draws the picture
 * unlocked and then stores it, so two threads may draw the same map at once.
 */
#include "level_pictures.h"

#include "format/level_picture.h"

#include <QCryptographicHash>

using namespace Qt::StringLiterals;

QByteArray LevelPictures::_key(QByteArrayView canonical_utf8)
{
    return QCryptographicHash::hash(canonical_utf8, QCryptographicHash::Sha1);
}

LevelPictures::Made LevelPictures::for_map_text(QByteArrayView canonical_utf8)
{
    const QByteArray key = _key(canonical_utf8);
    {
        std::lock_guard lock(_mutex);
        const auto it = _kept.constFind(key);
        // The copy is made under the lock, since another thread's insert or clear would invalidate
        // the iterator.
        if (it != _kept.cend())
            return *it;
    }
    return _made(key, LevelMap::parse(QString::fromUtf8(canonical_utf8)));
}

LevelPictures::Made LevelPictures::for_map(const LevelMap &map)
{
    // Meets pictures stored by for_map_text only while text() gives the same bytes a package
    // holds.
    const QByteArray key = _key(map.text().toUtf8());
    {
        std::lock_guard lock(_mutex);
        const auto it = _kept.constFind(key);
        if (it != _kept.cend())
            return *it;
    }
    return _made(key, map);
}

LevelPictures::Made LevelPictures::_made(const QByteArray &key, const LevelMap &map)
{
    // Drawn outside the lock: the scan thread and a save may draw at once.
    Made made{LevelPicture::png_of(map, _pieces), map.has_content() ? map.row_count() + 1 : 0};
    std::lock_guard lock(_mutex);
    if (_kept_bytes + made.png.size() > MAX_KEPT_BYTES) {
        // Callers hold their own Made, so dropping everything costs only redrawing.
        _kept.clear();
        _kept_bytes = 0;
    }
    // Another thread may have stored this key meanwhile; adding its sizes again would overstate
    // _kept_bytes.
    if (!_kept.contains(key)) {
        _kept.insert(key, made);
        _kept_bytes += made.png.size() + key.size();
    }
    return made;
}

QString LevelPictures::data_url(const QByteArray &png)
{
    if (png.isEmpty())
        return {};
    // Base64 is plain ASCII, so Latin-1 loses nothing.
    return u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64());
}
