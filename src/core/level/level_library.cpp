#include "level_library.h"

#include "format/json_scan.h"
#include "format/level_reader.h"
#include "format/log_text.h"
#include "format/safe_save.h"
#include "format/text_rules.h"
#include "format/track_geometry.h"
#include "prefs/folder_tools.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::StringLiterals;

const QStringList LevelLibrary::RESERVED_NAMES = {
    u"CON"_s,  u"PRN"_s,  u"AUX"_s,  u"NUL"_s,  u"COM1"_s, u"COM2"_s, u"COM3"_s, u"COM4"_s,
    u"COM5"_s, u"COM6"_s, u"COM7"_s, u"COM8"_s, u"COM9"_s, u"LPT1"_s, u"LPT2"_s, u"LPT3"_s,
    u"LPT4"_s, u"LPT5"_s, u"LPT6"_s, u"LPT7"_s, u"LPT8"_s, u"LPT9"_s, u"CLOCK$"_s};
const QString LevelLibrary::FORBIDDEN_CHARS = u"/\\:*?\"<>|\n\r\t"_s;
const QString LevelLibrary::FALLBACK_FOLDER = u"online_level"_s;

LevelLibrary::LevelLibrary(const QString &projects_dir) : _projects_dir(projects_dir), _move(&SafeSave::rename_over) {}

QString LevelLibrary::project_signature() const
{
    return project_folder_names().join(u',');
}

QStringList LevelLibrary::project_folder_names() const
{
    QDir dir(projects_dir());
    if (!dir.exists())
        return {};
    // Only real folders are levels: one that is a link would let the scan
    // rewrite a package outside the data folder.
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    names.sort();
    return names;
}

void LevelLibrary::add_folder_name(QStringList &names, const QString &name)
{
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name)
        names.insert(at, name);
}

void LevelLibrary::remove_folder_name(QStringList &names, const QString &name)
{
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at != names.end() && *at == name)
        names.erase(at);
}

namespace {

// The package of every real sub-folder of `dir`, in listing order.
std::optional<QStringList> packages_in(const QString &dir_path)
{
    QDir dir(dir_path);
    if (!dir.exists() || !dir.isReadable()) {
        qCWarning(lc_level).noquote()
            << u"Failed to open dir: "_s + LogText::escaped(dir.path()) + u". This might mean that you don't have a project."_s;
        return std::nullopt;
    }
    QStringList out;
    const QStringList folders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString &folder : folders)
        out.append(dir.filePath(folder) + u'/' + LevelPackage::package_name);
    return out;
}

} // namespace

std::optional<QStringList> LevelLibrary::package_paths() const
{
    return packages_in(projects_dir());
}

std::optional<LevelData> LevelLibrary::read_level(const QString &zip_path) const
{
    // Bounded reading, and a copy of a package whose events are lost.
    return LevelData::from_package(zip_path);
}

bool LevelLibrary::package_is_canonical(const LevelData &level)
{
    return LevelPackage::holds_exactly(
        level.package_path(),
        LevelPackage::level_entries(level.settings.to_json(), level.map.text(), LevelEvent::to_json_array(level.events)));
}

bool LevelLibrary::refresh_package(const LevelData &level, bool *rewritten)
{
    if (rewritten)
        *rewritten = false;
    if (package_is_canonical(level))
        return true;
    if (rewritten)
        *rewritten = true;
    const LevelPackage::RewriteResult saved = LevelPackage::rewrite(level.path, level.settings, level.map, level.events);
    if (saved.status == LevelPackage::RewriteStatus::write_failed)
        qCCritical(lc_level).noquote() << u"写入存档失败: "_s + LogText::escaped(level.package_path());
    else if (saved.status == LevelPackage::RewriteStatus::replace_failed)
        qCCritical(lc_level).noquote() << u"替换存档失败: "_s + QString::number(saved.error_code);
    return saved.ok();
}

namespace {

// Above this a package is read entry by entry from the file rather than
// held whole in memory for its one reading (a map of 100,000 rows packs
// into well under this).
constexpr qint64 WHOLE_READ_MAX = qint64(32) * 1024 * 1024;
// The first cards go out as soon as a screenful is read; then in batches
// that keep the hand-over to the interface thread cheap.
constexpr int FIRST_BATCH = 12;
constexpr int BATCH = 64;
constexpr qint64 BATCH_MS = 40;

struct Listed
{
    LevelData level; ///< path, package size and time only
    QString zip;
};

// Keeps the package's modification time over a rewrite that changed no
// content, so the level keeps its place in the list.
void set_changed_ms(const QString &zip, qint64 ms)
{
    QFile file(zip);
    if (ms > 0 && file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime);
}

} // namespace

std::optional<LevelData> LevelLibrary::read_canonical(const QString &zip_path, const QByteArray &zip_bytes,
                                                      QByteArray *map_text)
{
    const std::optional<LevelPackage::Entries> entries =
        LevelPackage::read_entries(zip_bytes, {{LevelPackage::info_entry, LevelReader::MAX_INFO_BYTES},
                                               {LevelPackage::map_entry, LevelReader::MAX_MAP_BYTES},
                                               {LevelPackage::events_entry, LevelReader::MAX_EVENTS_BYTES}});
    if (!entries)
        return std::nullopt;
    QStringList names = entries->names;
    names.sort();
    if (names != QStringList{LevelPackage::events_entry, LevelPackage::info_entry, LevelPackage::map_entry})
        return std::nullopt;
    const QByteArray info = *entries->bytes(LevelPackage::info_entry);
    const QByteArray map = *entries->bytes(LevelPackage::map_entry);
    const QByteArray events = *entries->bytes(LevelPackage::events_entry);
    if (!LevelMap::is_canonical_text(map) || !JsonScan::root(info, JsonScan::Limits{}))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument info_doc = QJsonDocument::fromJson(info, &error);
    if (error.error != QJsonParseError::NoError || !(info_doc.isObject() || info_doc.isArray()))
        return std::nullopt;
    const LevelSettings settings = LevelSettings::normalize_info(
        info_doc.isObject() ? QJsonValue(info_doc.object()) : QJsonValue(info_doc.array()));
    const std::optional<QList<LevelEvent>> read_events = LevelEvent::list_from_entry_text(events);
    if (!read_events)
        return std::nullopt;
    // Byte for byte what a rewrite would write: then there is nothing to do.
    const auto canonical = LevelPackage::level_entries(settings.to_json(), {}, LevelEvent::to_json_array(*read_events));
    if (canonical.at(0).second != info || canonical.at(2).second != events)
        return std::nullopt;
    LevelData level;
    level.path = QFileInfo(zip_path).absolutePath();
    level.settings = settings;
    if (map_text)
        *map_text = map;
    if (level.settings.name.isEmpty())
        level.settings.name = QFileInfo(level.path).fileName();
    return level;
}

LevelLibrary::ScanResult LevelLibrary::scan(const QString &dir_path, const std::atomic<bool> *cancel,
                                            const ScanBatch &batch) const
{
    ScanResult out;
    const std::optional<QStringList> packages = packages_in(dir_path);
    if (!packages)
        return out;
    out.folder_readable = true;
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };

    // The order first, from the file times alone, so the levels can go out
    // in it as they are read.
    QList<Listed> listed;
    listed.reserve(packages->size());
    for (const QString &zip : *packages) {
        Listed l;
        l.zip = zip;
        l.level.path = QFileInfo(zip).absolutePath();
        l.level.note_package_stat();
        listed.append(std::move(l));
    }
    std::sort(listed.begin(), listed.end(),
              [](const Listed &a, const Listed &b) { return LevelData::shown_before(a.level, b.level); });

    QList<LevelData> pending;
    QElapsedTimer since_batch;
    since_batch.start();
    bool first = true;
    const auto hand_over = [&](bool last) {
        if (!batch || pending.isEmpty())
            return;
        const qsizetype due = first ? FIRST_BATCH : BATCH;
        if (!last && pending.size() < due && since_batch.elapsed() < BATCH_MS)
            return;
        batch(std::exchange(pending, {}));
        first = false;
        since_batch.restart();
    };

    for (Listed &l : listed) {
        if (cancelled())
            break;
        std::optional<LevelData> level;
        QFile file(l.zip);
        if (l.level.package_size > 0 && l.level.package_size <= WHOLE_READ_MAX && file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.read(WHOLE_READ_MAX + 1);
            file.close();
            QByteArray map_text;
            level = read_canonical(l.zip, bytes, _pictures ? &map_text : nullptr);
            if (level) {
                level->package_size = bytes.size();
                if (_pictures) {
                    const LevelPictures::Made made = _pictures->for_map_text(map_text);
                    level->picture = made.png;
                    level->shown_rows = made.rows;
                }
            }
        }
        if (!level) {
            // Not canonical (or not readable at all): the full reading
            // decides, and a rewrite puts it in canonical form.
            level = read_level(l.zip);
            if (!level) {
                qCCritical(lc_level).noquote() << u"扫描添加项目失败: "_s + LogText::escaped(l.zip);
                continue;
            }
            if (_pictures) {
                const LevelPictures::Made made = _pictures->for_map(level->map);
                level->picture = made.png;
                level->shown_rows = made.rows;
            }
            bool rewritten = false;
            refresh_package(*level, &rewritten);
            if (rewritten) {
                ++out.rewritten;
                set_changed_ms(l.zip, l.level.changed_ms);
            }
            level->map = LevelMap();
            level->events.clear();
            level->package_size = -1; // read again below
        }
        level->read_origin();
        // The size is known from the one reading, else asked again; the
        // time is the place given above.
        if (level->package_size < 0)
            level->note_package_stat();
        level->changed_ms = l.level.changed_ms;
        if (batch) {
            pending.append(std::move(*level));
            hand_over(false);
        } else {
            out.levels.append(std::move(*level));
        }
    }
    hand_over(true);
    return out;
}

namespace {

// NFC, without the characters no name may hold (TextRules). Kept apart
// from the forbidden file name characters, which a title turns into "_"
// instead.
QString without_unsafe(const QString &text)
{
    return TextRules::without_unsafe(text);
}

// Longest start of `text` of at most `max_units` UTF-16 units that ends
// between two whole characters: no surrogate pair is split, and a base
// letter keeps its combining marks.
QString cut_at_character(const QString &text, qsizetype max_units)
{
    if (text.size() <= max_units)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at > 0 && at <= max_units; at = graphemes.toNextBoundary())
        cut = at;
    return text.left(cut);
}

bool only_dots(const QString &name)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'.'; });
}

} // namespace

QString LevelLibrary::_clean_name(const QString &name)
{
    QString out = without_unsafe(name).trimmed();
    out.removeIf([](QChar c) { return FORBIDDEN_CHARS.contains(c); });
    return out.trimmed();
}

LevelLibrary::TypedName LevelLibrary::take_typed_name(const QString &typed)
{
    TypedName out;
    const QString cleaned = _clean_name(typed);
    // What went: every character of the typed text that no longer stands in
    // it, compared after the same composition the cleaning applies.
    const QString composed = typed.normalized(QString::NormalizationForm_C);
    const qsizetype n = composed.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = composed.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < n && composed.at(i + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, composed.at(i + 1)) : c.unicode();
        if (pair)
            ++i;
        const bool gone = FORBIDDEN_CHARS.contains(c) || (!pair && LogText::is_unsafe(c.unicode()));
        if (!gone)
            continue;
        // Shown as typed when it can be seen, else by its code point.
        const QString shown = code > 0x20 && code != 0x7f && !LogText::is_unsafe(code)
                                  ? QString::fromUcs4(&code, 1)
                                  : QString::asprintf("U+%04X", unsigned(code));
        if (!out.removed.contains(shown))
            out.removed.append(shown);
    }
    out.name = cut_at_character(cleaned, NAME_MAX_LEN).trimmed();
    out.shortened = cleaned.size() > NAME_MAX_LEN;
    return out;
}

bool LevelLibrary::validate_project_name(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n.size() > NAME_MAX_LEN || only_dots(n))
        return false;
    // A name that cleaning would change is one that reached us uncleaned.
    if (without_unsafe(n) != n || std::any_of(n.cbegin(), n.cend(), [](QChar c) { return FORBIDDEN_CHARS.contains(c); }))
        return false;
    return !RESERVED_NAMES.contains(n.toUpper());
}

QString LevelLibrary::_safe_folder_name(const QString &title)
{
    QString out = without_unsafe(title).trimmed();
    for (QChar &c : out) {
        if (FORBIDDEN_CHARS.contains(c))
            c = u'_';
    }
    out = cut_at_character(out.trimmed(), NAME_MAX_LEN).trimmed();
    if (out.isEmpty() || only_dots(out))
        out = FALLBACK_FOLDER;
    return out;
}

bool LevelLibrary::_folder_taken(const QString &name, const QString &except) const
{
    // Compared as a case-insensitive file system would: two names that differ
    // only by case or by composition are one folder on some systems, and
    // should be one level everywhere.
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    const QString own = except.normalized(QString::NormalizationForm_C);
    const QStringList entries =
        QDir(projects_dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        const QString e = entry.normalized(QString::NormalizationForm_C);
        if (!except.isEmpty() && e == own)
            continue;
        if (e.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString LevelLibrary::folded(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

QSet<QString> LevelLibrary::folded_names(const QStringList &names)
{
    QSet<QString> out;
    out.reserve(names.size());
    for (const QString &n : names)
        out.insert(folded(n));
    return out;
}

bool LevelLibrary::_name_taken(const QString &name, const QString &except, const QSet<QString> *taken) const
{
    if (!taken)
        return _folder_taken(name, except);
    const QString wanted = folded(name);
    if (!except.isEmpty() && folded(except) == wanted)
        return false;
    // The set holds the level folders; a file or link of the very name is
    // looked for on the disk.
    const QFileInfo exact(projects_dir() + u'/' + name);
    return taken->contains(wanted) || exact.exists() || exact.isSymLink();
}

std::optional<LevelData> LevelLibrary::create(const QString &level_name, const QSet<QString> *taken) const
{
    if (!validate_project_name(level_name) || _name_taken(level_name, {}, taken))
        return std::nullopt;
    const QString folder = projects_dir() + u'/' + level_name;
    // mkdir, not mkpath: a folder that appeared meanwhile is never taken over.
    // A folder that cannot be made shows up as the package write failing.
    QDir().mkpath(projects_dir());
    if (!QDir(projects_dir()).mkdir(level_name) && QFileInfo::exists(folder))
        return std::nullopt;
    LevelData level;
    level.path = QDir(folder).absolutePath();
    level.settings = LevelSettings::for_new_level(level_name);
    level.map = LevelMap::filled(TrackGeometry::DEFAULT_ROWS);
    return level;
}

bool LevelLibrary::mark_origin(const QString &folder, const QString &origin) const
{
    if (LevelPackage::write_origin(folder, origin))
        return true;
    qCCritical(lc_level).noquote() << u"无法写入来源标记: "_s + LogText::escaped(folder);
    return false;
}

LevelLibrary::RenameResult LevelLibrary::rename(const LevelData &level, const QString &current_name,
                                                const QString &level_name, const QSet<QString> *taken) const
{
    using Status = RenameResult::Status;
    if (level_name == current_name)
        return {Status::same_name, {}, 0};
    if (!validate_project_name(level_name))
        return {Status::invalid_name, {}, 0};
    const QFileInfo current(level.path);
    // The level's own folder does not count: a change of letter case only
    // is a rename like any other.
    if (_name_taken(level_name, current.fileName(), taken))
        return {Status::name_taken, {}, 0};
    const QString parent_path = current.absolutePath();
    const QDir parent(parent_path);
    if (!parent.exists() || !parent.isReadable()) {
        qCCritical(lc_level).noquote() << u"无法打开父目录: "_s + parent_path;
        return {Status::parent_unreadable, {}, 0};
    }
    const QString target = parent.filePath(level_name);
    if (const int rc = SafeSave::rename_over(current.absoluteFilePath(), target); rc != 0) {
        qCCritical(lc_level).noquote() << u"重命名文件夹失败: "_s + QString::number(rc);
        return {Status::rename_failed, {}, rc};
    }
    SafeSave::sync_path(parent_path);
    if (level.map.is_empty()) {
        qCCritical(lc_level).noquote() << u"项目缺失: "_s + LogText::escaped(level_name);
        return {Status::level_incomplete, target, 0};
    }
    return {Status::renamed, target, 0};
}

std::optional<QString> LevelLibrary::take_download(const QString &zip_path, const QString &title,
                                                   const QSet<QString> *taken) const
{
    const QString base = _safe_folder_name(title);
    QString name = base;
    QDir().mkpath(projects_dir());
    for (int n = 2; _name_taken(name, {}, taken); ++n)
        name = base + u'_' + QString::number(n);
    // mkdir, not mkpath: it fails on a folder that exists, so no existing
    // folder is ever taken over.
    if (!QDir(projects_dir()).mkdir(name)) {
        qCCritical(lc_level).noquote() << u"无法写入项目文件"_s;
        return std::nullopt;
    }
    const QString folder = QDir(projects_dir() + u'/' + name).absolutePath();
    const QString target = folder + u'/' + LevelPackage::package_name;

    // Only a rename(2) moves: a move that copies (another file system) must
    // leave the download in place, so it is done here by hand.
    if (_move(zip_path, target) == 0) {
        SafeSave::sync_path(folder);
        return target;
    }
    QFile in(zip_path);
    if (!in.open(QIODevice::ReadOnly)) {
        qCCritical(lc_level).noquote() << u"无法读取下载的关卡文件"_s;
        FolderTools::delete_folder_recursive(folder);
        return std::nullopt;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        qCCritical(lc_level).noquote() << u"无法读取下载的关卡文件"_s;
        FolderTools::delete_folder_recursive(folder);
        return std::nullopt;
    }
    if (!SafeSave::write(target, bytes).ok) {
        qCCritical(lc_level).noquote() << u"无法写入项目文件"_s;
        FolderTools::delete_folder_recursive(folder);
        return std::nullopt;
    }
    return target;
}

void LevelLibrary::drop_import(const QString &package_path) const
{
    qCCritical(lc_level).noquote() << u"导入失败：关卡文件格式不对"_s;
    FolderTools::delete_folder_recursive(QFileInfo(package_path).absolutePath());
}

LevelLibrary::ImportResult LevelLibrary::import_download(const QString &zip_path, const QString &title,
                                                         const QSet<QString> &taken, qint64 site_id) const
{
    using Status = ImportResult::Status;
    const std::optional<QString> package = take_download(zip_path, title, &taken);
    if (!package)
        return {Status::no_room, {}};
    std::optional<LevelData> level = read_level(*package);
    if (!level) {
        drop_import(*package);
        return {Status::not_a_level, {}};
    }
    // A package that is not canonical is written out once now, as every
    // level in the list is; a failed rewrite leaves the download as it came.
    refresh_package(*level);
    mark_origin(level->path, LevelData::ORIGIN_DOWN);
    level->origin = LevelData::ORIGIN_DOWN;
    // Without its number the level still plays; its runs are not reported.
    if (site_id > 0 && !LevelPackage::write_site_id(level->path, site_id))
        qCWarning(lc_level).noquote() << u"Cannot keep the site number of "_s + LogText::escaped(level->path);
    level->site_id = LevelPackage::read_site_id(level->path);
    level->note_package_stat();
    return {Status::imported, std::move(*level)};
}
