#include "project.h"

#include "media/music_player.h"
#include "prefs/global_data.h"
#include "format/level_package.h"
#include "format/safe_save.h"
#include "look/i18n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

using namespace Qt::StringLiterals;

const QString Project::empty_grid = u"00000000+01000000"_s;
const QString Project::music_path = u"/music/music.mp3"_s;

namespace {

// Settings and events come from strangers' packages and older editors, so a
// field may hold any JSON type; this is the text the card and player use.
QString text_form(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double:
    case QJsonValue::Object:
    case QJsonValue::Array: {
        // The JSON writer prints whole numbers without a fraction (12, not
        // 12.0), the way the value was most likely typed.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// A string that is not a number ("abc", "", "inf") falls back to the default
// speed like any other unusable value, so a level always plays.
double speed_of(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return Project::default_speed;
}

// The row of an event, or nothing when it cannot name one (such an event
// could only fire at a made-up place, so it is left out).
std::optional<int> row_of(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = std::trunc(value.toDouble());
        if (!std::isfinite(d) || d < std::numeric_limits<int>::min()
            || d > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(d);
    }
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().trimmed().toInt(&ok, 10);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::filesystem::path fs_path(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

Project::Project(QObject *parent) : QObject(parent)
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
    if (_path == path)
        return;
    _path = path;
    emit path_changed();
}

void Project::set_map(const QString &map)
{
    if (_map == map)
        return;
    _map = map;
    emit map_changed();
}

void Project::set_info(const QVariantMap &info)
{
    if (_info == info)
        return;
    _info = info;
    emit info_changed();
}

void Project::set_events(const QVariantList &events)
{
    if (_events == events)
        return;
    _events = events;
    emit events_changed();
}

void Project::set_origin(const QString &origin)
{
    if (_origin == origin)
        return;
    _origin = origin;
    emit origin_changed();
}

void Project::_set_row_count(int count)
{
    if (_row_count == count)
        return;
    _row_count = count;
    emit row_count_changed();
}

QString Project::normalize_map(const QString &raw)
{
    // One pass into a buffer the size of the input (the result is never
    // longer): long maps are normalised on every save.
    QString out(raw.size(), Qt::Uninitialized);
    QChar *const dst = out.data();
    qsizetype n = 0;
    const QChar *const src = raw.constData();
    const qsizetype size = raw.size();
    qsizetype pos = 0;
    while (pos < size) {
        // One line: up to LF, CR LF or a lone CR.
        qsizetype end = pos;
        while (end < size && src[end] != u'\n' && src[end] != u'\r')
            ++end;
        qsizetype next = end + 1;
        if (end < size && src[end] == u'\r' && next < size && src[next] == u'\n')
            ++next;

        qsizetype b = pos;
        qsizetype e = end;
        while (b < e && src[b].isSpace())
            ++b;
        while (e > b && src[e - 1].isSpace())
            --e;
        if (b < e) {
            if (n > 0)
                dst[n++] = u'\n';
            for (qsizetype i = b; i < e; ++i) {
                const QChar c = src[i] == u'\t' ? QChar(u' ') : src[i];
                if (c == u' ' && dst[n - 1] == u' ')
                    continue; // the line starts with a non-space, so n - 1 is in it
                dst[n++] = c;
            }
        }
        pos = next;
    }
    out.truncate(n);
    return out;
}

QJsonObject Project::normalize_info(const QJsonValue &raw)
{
    // The written form wraps the settings in "info"; older and hand-made
    // files hold them flat or as the first object of an array.
    auto unwrap = [](const QJsonObject &o) {
        const QJsonValue inner = o.value(u"info"_s);
        return inner.isObject() ? inner.toObject() : o;
    };
    QJsonObject source;
    if (raw.isObject()) {
        source = unwrap(raw.toObject());
    } else if (raw.isArray()) {
        const QJsonArray array = raw.toArray();
        for (const QJsonValue &element : array) {
            if (element.isObject()) {
                source = unwrap(element.toObject());
                break;
            }
        }
    }

    const QJsonValue tee = source.value(u"has_tee_box"_s);
    const bool has_tee_box = tee.isBool() ? tee.toBool() : text_form(tee).toLower() == u"true"_s;
    return QJsonObject{
        {u"name"_s, text_form(source.value(u"name"_s))},
        {u"speed"_s, speed_of(source.value(u"speed"_s))},
        {u"has_tee_box"_s, has_tee_box},
        {u"music_name"_s, text_form(source.value(u"music_name"_s))},
    };
}

QVariantList Project::read_events(const QJsonValue &raw)
{
    QJsonArray records;
    if (raw.isArray())
        records = raw.toArray();
    else if (raw.isObject())
        records = raw.toObject().value(u"events"_s).toArray();

    struct Event
    {
        int row;
        QVariantMap record;
    };
    QList<Event> events;
    for (const QJsonValue &value : std::as_const(records)) {
        if (!value.isObject())
            continue;
        const QJsonObject o = value.toObject();
        if (!o.contains(u"row"_s) || !o.contains(u"type"_s))
            continue;
        const std::optional<int> row = row_of(o.value(u"row"_s));
        if (!row)
            continue;
        events.append({*row,
                       QVariantMap{{u"row"_s, *row},
                                   {u"type"_s, text_form(o.value(u"type"_s))},
                                   {u"value"_s, text_form(o.value(u"value"_s))}}});
    }
    // Stable: events on one row keep the order the editor gave them.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event &a, const Event &b) { return a.row < b.row; });
    QVariantList out;
    out.reserve(events.size());
    for (const Event &e : std::as_const(events))
        out.append(e.record);
    return out;
}

QVariantList Project::read_events(const QVariantList &events)
{
    return read_events(QJsonValue(QJsonArray::fromVariantList(events)));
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

void Project::update_meta()
{
    QStringList parts;
    const double speed = _info.value(u"speed"_s, 0).toDouble();
    if (speed > 0) {
        // Translate the pattern first: a translation may move the number.
        parts.append(I18n::t(u"速度 %.1f"_s).replace(u"%.1f"_s, QString::number(speed, 'f', 1)));
    }
    const bool has_music = !_info.value(u"music_name"_s).toString().trimmed().isEmpty();
    parts.append(has_music ? I18n::t(u"有音乐"_s) : I18n::t(u"无音乐"_s));
    parts.append(_origin == u"down"_s ? I18n::t(u"下载"_s) : I18n::t(u"自制"_s));
    const qint64 size = zip_size();
    if (size > 0)
        parts.append(size_text(size));

    const QString text = parts.join(u" · "_s);
    if (_meta_text == text)
        return;
    _meta_text = text;
    emit meta_text_changed();
}

qint64 Project::zip_size() const
{
    if (_path.isEmpty())
        return 0;
    const QFileInfo file(_path + u'/' + LevelPackage::package_name);
    return file.isFile() ? file.size() : 0;
}

bool Project::update_file()
{
    const QJsonObject info = normalize_info(QJsonObject::fromVariantMap(_info));
    set_info(info.toVariantMap());
    set_map(normalize_map(_map));

    const LevelPackage::RewriteResult saved =
        LevelPackage::rewrite(_path, info, _map, QJsonArray::fromVariantList(_events));
    if (saved.status == LevelPackage::RewriteStatus::write_failed) {
        qCCritical(lc_level).noquote()
            << u"写入存档失败: "_s + _path + u'/' + LevelPackage::package_name;
        return false;
    }
    if (saved.status == LevelPackage::RewriteStatus::replace_failed)
        qCCritical(lc_level).noquote() << u"替换存档失败: "_s + QString::number(saved.error_code);
    // The size on the card changed with the new package.
    update_meta();

    const QString music = _music_file();
    if (QFileInfo::exists(music)) {
        QFile file(music);
        if (!file.open(QIODevice::ReadOnly)) {
            qCCritical(lc_level).noquote() << u"无法打开音频文件: "_s + music;
            return saved.ok();
        }
        // Held in memory so the editor may replace the file while it plays.
        _music_player->set_data(file.readAll());
    } else {
        _music_player->clear();
        if (!info.value(u"music_name"_s).toString().isEmpty())
            qCWarning(lc_level).noquote() << u"未找到项目中的音频资源: "_s + music;
    }
    return saved.ok();
}

QList<QStringList> Project::get_grids_info()
{
    QList<QStringList> rows;
    int last = 0;
    for (const QStringView line : QStringView(_map).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        QStringList pieces;
        for (const QStringView piece : trimmed.split(u' ', Qt::SkipEmptyParts)) {
            if (piece != empty_grid)
                last = int(rows.size());
            pieces.append(piece.toString());
        }
        rows.append(pieces);
    }
    _set_row_count(last);
    return rows;
}

bool Project::reset_music_dir()
{
    const QString dir = _path + u"/music"_s;
    const QFileInfo info(dir);
    if ((info.exists() || info.isSymLink()) && !GlobalData::delete_folder_recursive(dir))
        return false;
    return QDir().mkpath(dir);
}

bool Project::load_music(const QString &source_music_path)
{
    if (!QFileInfo(source_music_path).isFile()) {
        qCCritical(lc_level).noquote() << u"源音频文件不存在: "_s + source_music_path;
        return false;
    }
    // The source may be the level's own music.mp3, which resetting the
    // folder would delete; so it is copied out of the folder first.
    const QString temp = _path + u"/music.mp3"_s + LevelPackage::temp_suffix;
    std::error_code ec;
    std::filesystem::copy_file(fs_path(source_music_path), fs_path(temp),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        qCCritical(lc_level).noquote() << u"音频复制失败: "_s + QString::number(ec.value());
        QFile::remove(temp);
        return false;
    }
    SafeSave::sync_path(temp);
    if (!reset_music_dir()) {
        QFile::remove(temp);
        return false;
    }
    const int rc = SafeSave::rename_over(temp, _music_file());
    if (rc != 0) {
        qCCritical(lc_level).noquote() << u"音频复制失败: "_s + QString::number(rc);
        QFile::remove(temp);
        return false;
    }
    SafeSave::sync_path(_path + u"/music"_s);
    return true;
}
