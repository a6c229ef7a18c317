#include "project.h"

#include "format/track_geometry.h"
#include "look/i18n.h"
#include "media/music_player.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

using namespace Qt::StringLiterals;

// It comes from an inline constant defined before this in every file that
// includes project.h, so it is set up first.
const QString Project::music_path = LevelData::MUSIC_PATH;

Project::Project(QObject *parent) : Project(LevelData(), parent) {}

Project::Project(LevelData level, QObject *parent) : QObject(parent), _level(std::move(level))
{
    _music_player = new MusicPlayer(u"MusicPlayer"_s, this);
}

void Project::set_level_name(const QString &name)
{
    if (_level_name == name)
        return;
    _level_name = name;
    emit level_name_changed();
}

void Project::set_path(const QString &path)
{
    if (_level.path == path)
        return;
    _level.path = path;
    emit path_changed();
}

void Project::set_map(const QString &map)
{
    set_level_map(LevelMap::parse(map));
}

void Project::set_level_map(const LevelMap &map)
{
    // The events come in first, so a save after this keeps them; a map set
    // from outside is the card's content from now on, read or not.
    load_content();
    _content_loaded = true;
    if (_level.map == map)
        return;
    _level.map = map;
    emit map_changed();
}

void Project::set_info(const QVariantMap &info)
{
    set_settings(LevelSettings::normalize_info(QJsonObject::fromVariantMap(info)));
}

void Project::set_settings(const LevelSettings &settings)
{
    if (_level.settings == settings)
        return;
    _level.settings = settings;
    emit info_changed();
    emit detail_text_changed(); // the seconds follow the speed
}

QVariantList Project::events() const
{
    return LevelEvent::to_json_array(_level.events).toVariantList();
}

void Project::set_events(const QVariantList &events)
{
    const QList<LevelEvent> list = LevelEvent::list_from_json(QJsonArray::fromVariantList(events));
    load_content(); // the map stays as stored
    if (_level.events == list)
        return;
    _level.events = list;
    emit events_changed();
}

void Project::set_origin(const QString &origin)
{
    if (_level.origin == origin)
        return;
    _level.origin = origin;
    emit origin_changed();
}

void Project::_set_row_count(int count)
{
    if (_row_count == count)
        return;
    _row_count = count;
    emit row_count_changed();
}

QString Project::size_text(qint64 bytes)
{
    if (bytes >= 1048576)
        return QString::asprintf("%.1f MB", double(bytes) / 1048576.0);
    if (bytes >= 1024)
        return QString::asprintf("%.0f KB", double(bytes) / 1024.0);
    return QString::number(bytes) + u" B"_s;
}

void Project::update_level_name()
{
    emit level_name_changed();
}

QString Project::meta_text() const
{
    if (_meta_stale) {
        _meta_text = _compose_meta();
        _meta_stale = false;
    }
    return _meta_text;
}

void Project::update_meta()
{
    emit detail_text_changed(); // composed when read, in the language in force
    // A line never read yet is composed when it is: only say it changed.
    if (_meta_stale) {
        emit meta_text_changed();
        return;
    }
    const QString text = _compose_meta();
    if (_meta_text == text)
        return;
    _meta_text = text;
    emit meta_text_changed();
}

QString Project::_compose_meta() const
{
    QStringList parts;
    // The stored speed may be anything a file held; the card shows the one
    // the level plays at. Translate the pattern first: a translation may
    // move the number.
    // In cells per second, the unit the editor shows too.
    const double speed = _level.settings.playable_speed() / TrackGeometry::CELL_SIZE;
    parts.append(I18n::t(u"速度 %1 格/秒"_s).arg(QString::number(speed, 'f', 2)));
    parts.append(_level.settings.has_music() ? I18n::t(u"有音乐"_s) : I18n::t(u"无音乐"_s));
    parts.append(_level.origin == LevelData::ORIGIN_DOWN ? I18n::t(u"下载"_s) : I18n::t(u"自制"_s));
    const qint64 size = zip_size();
    if (size > 0)
        parts.append(size_text(size));

    return parts.join(u" · "_s);
}

void Project::drop_content()
{
    _level.map = LevelMap();
    _level.events.clear();
    _content_loaded = false;
}

bool Project::load_content()
{
    if (_content_loaded)
        return true;
    std::optional<LevelData> read = LevelData::from_package(_level.package_path());
    if (!read)
        return false;
    take_content(*read);
    return true;
}

void Project::take_content(const LevelData &read)
{
    _content_loaded = true;
    _level.events = read.events;
    emit events_changed();
    set_level_map(read.map);
}

bool Project::update_file()
{
    if (!load_content())
        return false;
    const LevelPackage::RewriteResult saved = _level.update_file(*_music_player);
    if (saved.status == LevelPackage::RewriteStatus::write_failed)
        return false;
    _level.note_package_stat();
    // The size on the card changed with the new package.
    update_meta();
    redraw_picture();
    emit detail_text_changed(); // the time of the change, at least
    return saved.ok();
}

void Project::set_pictures(std::shared_ptr<LevelPictures> pictures)
{
    _pictures = std::move(pictures);
    if (_level.picture.isEmpty() && _content_loaded)
        redraw_picture();
}

void Project::redraw_picture()
{
    if (!_pictures || !_content_loaded)
        return;
    // A map is drawn in about a millisecond (20,000 rows in two), next to
    // the save's own writing and syncing; a map already drawn is found by
    // its text.
    const LevelPictures::Made made = _pictures->for_map(_level.map);
    if (made.png == _level.picture && made.rows == _level.shown_rows)
        return;
    const bool rows_changed = made.rows != _level.shown_rows;
    _level.picture = made.png;
    _level.shown_rows = made.rows;
    emit picture_changed();
    if (rows_changed)
        emit detail_text_changed();
}

QString Project::length_text() const
{
    if (_level.shown_rows < 0)
        return {};
    const int rows = _level.shown_rows;
    // The ball covers a row's length at the level's speed.
    const double seconds = rows * double(TrackGeometry::CELL_SIZE) / _level.settings.playable_speed();
    return I18n::t(u"%1 行"_s).arg(rows) + u" · "_s
           + I18n::t(u"%1 秒"_s).arg(QString::number(seconds, 'f', seconds < 10 ? 1 : 0));
}

QString Project::detail_text() const
{
    QStringList parts;
    for (const QString &part : {length_text(), changed_text()}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(u" · "_s);
}

QString Project::picture_name() const
{
    return I18n::t(u"关卡图"_s);
}

QString Project::changed_text() const
{
    if (_level.changed_ms <= 0)
        return {};
    return I18n::t(u"最后修改 %1"_s)
        .arg(QDateTime::fromMSecsSinceEpoch(_level.changed_ms).toString(u"yyyy-MM-dd"_s));
}

const LevelMap &Project::get_grids_info()
{
    load_content();
    _set_row_count(_level.map.row_count());
    return _level.map;
}
