/*
 * Reads and writes a level's ZIP archive and the small marker files beside it. Reads of entry
 * content, by path or from memory, end in current_entry_bytes, which judges the header before
 * unpacking and the length and CRC after it; read_entry, read_json and read_text add decoding on
 * top. Both write_entries overloads go through fill_zip, and rewrite runs the device one inside
 * SafeSave, so the old package stays until the new one is complete. No state is kept between
 * calls, and failures come back as empty optionals, invalid variants, false, status values or
 * defaults.
 */
#include "level_package.h"

#include "json_scan.h"
#include "level_event.h"
#include "level_map.h"
#include "level_settings.h"
#include "log_text.h"
#include "safe_save.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringDecoder>

#include <algorithm>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>


Q_LOGGING_CATEGORY(lc_level, "nimbrel.level")

using namespace Qt::StringLiterals;

// Built during static initialisation, whose order across source files is not fixed, so a global in
// another file must not read these in its own initialiser.
const QString LevelPackage::map_entry = u"map.ove"_s;
const QString LevelPackage::info_entry = u"info.ovei"_s;
const QString LevelPackage::events_entry = u"events.ovei"_s;
const QString LevelPackage::preview_entry = u"preview.jpg"_s;
const QString LevelPackage::package_name = u"data.zip"_s;
const QString LevelPackage::temp_suffix = u".tmp"_s;
const QString LevelPackage::origin_name = u"origin.txt"_s;
const QString LevelPackage::site_id_name = u"site_id.txt"_s;
const QString LevelPackage::bad_suffix = u".bad"_s;

namespace {

// Unpacking goes in pieces so the only large allocation is the one the
// (already capped) header asked for.
constexpr qint64 read_chunk = 64 * 1024;
// origin.txt holds one short word; more than this is not ours.
constexpr qint64 origin_read_limit = 4096;
// site_id.txt holds one decimal number: 19 digits and a line end at most.
constexpr qint64 site_id_read_limit = 32;
// ZIP methods we decode: 0 stored, 8 deflate.
constexpr quint16 method_stored = 0;
constexpr quint16 method_deflate = 8;
constexpr quint16 flag_encrypted = 0x1;

// The switch goes by the exact stored type and tries no conversion, so a number or an invalid
// QVariant gives nothing, which makes fill_zip fail the whole archive.
std::optional<QByteArray> entry_bytes(const QVariant &value)
{
    const auto compact = QJsonDocument::Compact;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().toUtf8();
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QJsonObject:
        return QJsonDocument(value.toJsonObject()).toJson(compact);
    case QMetaType::QJsonArray:
        return QJsonDocument(value.toJsonArray()).toJson(compact);
    case QMetaType::QJsonDocument:
        return value.toJsonDocument().toJson(compact);
    case QMetaType::QJsonValue: {
        const QJsonValue v = value.toJsonValue();
        // A QJsonValue can also hold a scalar or null, and QJsonDocument has only object and array
        // forms, so those are refused.
        if (v.isObject())
            return QJsonDocument(v.toObject()).toJson(compact);
        if (v.isArray())
            return QJsonDocument(v.toArray()).toJson(compact);
        return std::nullopt;
    }
    case QMetaType::QVariantMap:
        return QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(compact);
    case QMetaType::QVariantList:
        return QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(compact);
    default:
        return std::nullopt;
    }
}

} // namespace

namespace {

// The entry `zip` stands at, unpacked within `max_size` (see read_bytes).
std::optional<QByteArray> current_entry_bytes(QuaZip &zip, qint64 max_size)
{
    // Decided before any decoder sees the data: a cut-short bzip2 stream,
    // for one, makes its decoder spin for ever.
    QuaZipFileInfo64 info;
    // The encryption bit is masked out because other flag bits, such as the one for UTF-8 names,
    // may be set on an entry that is fine to read.
    if (!zip.getCurrentFileInfo(&info) || (info.flags & flag_encrypted) != 0
        || (info.method != method_stored && info.method != method_deflate))
        return std::nullopt;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 declared = file.usize();
    // This bound has to come before the reserve below, which allocates what the header claims. The
    // smaller limit wins: a caller asking for 100 MiB is still held to 64 MiB.
    if (declared < 0 || declared > std::min(max_size, LevelPackage::max_entry_size))
        return std::nullopt;

    QByteArray out;
    out.reserve(declared);
    // Left uninitialised since only the n bytes just read are ever copied out of it.
    QByteArray chunk(read_chunk, Qt::Uninitialized);
    // With 100,000 bytes declared, full reads bring 65,536 and then 34,464 bytes, and the next
    // read gives 0 and ends the loop.
    for (;;) {
        const qint64 n = file.read(chunk.data(), read_chunk);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        // A header that under-states the size must not let more through
        // than we agreed to hold.
        if (out.size() + n > declared)
            return std::nullopt;
        out.append(chunk.constData(), n);
    }
    // Closing checks the CRC, which catches truncated or altered data.
    file.close();
    // The loop only refuses data running past the declared size; the comparison here refuses data
    // that ends short of it. The error code must be asked after the close, not before.
    if (file.getZipError() != UNZ_OK || out.size() != declared)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<QByteArray> LevelPackage::read_bytes(const QString &zip_path, const QString &entry,
                                                   qint64 max_size)
{
    QuaZip zip(zip_path);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdUnzip))
        return std::nullopt;
    // Case-sensitive on every platform. QuaZip's default follows the host system, so the same
    // package could otherwise match "Map.ove" on one and not on another.
    if (!zip.setCurrentFile(entry, QuaZip::csSensitive))
        return std::nullopt;
    return current_entry_bytes(zip, max_size);
}

std::optional<QByteArray> LevelPackage::Entries::bytes(const QString &name) const
{
    // An archive may hold one name twice. read_entries then keeps both, and this search returns
    // the earlier one.
    for (const auto &[n, b] : read) {
        if (n == name)
            return b;
    }
    return std::nullopt;
}

std::optional<LevelPackage::Entries> LevelPackage::read_entries(const QByteArray &zip_bytes,
                                                                const QList<QPair<QString, qint64>> &limits)
{
    // Declared before the QuaZip that points to it, so it is destroyed after it.
    QBuffer device;
    device.setData(zip_bytes);
    if (!device.open(QIODevice::ReadOnly))
        return std::nullopt;
    QuaZip zip(&device);
    zip.setUtf8Enabled(true);
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdUnzip))
        return std::nullopt;
    Entries out;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        out.names.append(name);
        // Names are compared exactly, and if `limits` lists a name twice the first cap counts.
        const auto cap = std::find_if(limits.cbegin(), limits.cend(), [&name](const auto &l) { return l.first == name; });
        if (cap == limits.cend())
            continue;
        std::optional<QByteArray> bytes = current_entry_bytes(zip, cap->second);
        // One capped entry that fails drops the whole result, while a damaged entry without a cap
        // is only listed and does no harm here.
        if (!bytes)
            return std::nullopt;
        out.read.append({name, std::move(*bytes)});
    }
    // The loop ends the same way after the last entry and on a broken directory; only the error
    // code tells them apart.
    if (zip.getZipError() != UNZ_OK)
        return std::nullopt;
    return out;
}

QVariant LevelPackage::read_entry(const QString &zip_path, const QString &entry)
{
    const std::optional<QByteArray> bytes = read_bytes(zip_path, entry);
    if (!bytes)
        return {};
    // Only the kind is decided without regard to case: "cover.JPG" counts as a picture, but the
    // lookup in the archive has already matched the name exactly.
    const QString suffix = QFileInfo(entry).suffix().toLower();
    if (suffix == u"ovei"_s) {
        // The scan must come first, so that text outside its limits never reaches Qt's parser.
        if (!JsonScan::root(*bytes, JsonScan::Limits{}))
            return {};
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
        if (error.error != QJsonParseError::NoError)
            return {};
        if (doc.isObject())
            return doc.object();
        if (doc.isArray())
            return doc.array();
        return {};
    }
    // Pictures stay encoded: decoding them is the interface's business, and
    // the package layer links no image code.
    if (suffix == u"jpg"_s || suffix == u"jpeg"_s || suffix == u"png"_s)
        return *bytes;
    // QString::fromUtf8 would silently put replacement characters for bad bytes; the decoder
    // object remembers that it met some. The decoding happens in the conversion to QString, so
    // hasError means something only after that line.
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return {};
    return text;
}

std::optional<QJsonValue> LevelPackage::read_json(const QString &zip_path, const QString &entry)
{
    const QVariant v = read_entry(zip_path, entry);
    if (v.typeId() == QMetaType::QJsonObject)
        return QJsonValue(v.toJsonObject());
    if (v.typeId() == QMetaType::QJsonArray)
        return QJsonValue(v.toJsonArray());
    return std::nullopt;
}

std::optional<QString> LevelPackage::read_text(const QString &zip_path, const QString &entry)
{
    const QVariant v = read_entry(zip_path, entry);
    // The type is tested, not the text: an empty entry is still a QString and succeeds with "",
    // while a failed read is an invalid variant.
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

QStringList LevelPackage::list_entries(const QString &zip_path, bool *ok)
{
    // Set to false up front so that each early return reports failure without further code.
    if (ok)
        *ok = false;
    QuaZip zip(zip_path);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdUnzip))
        return {};
    const QStringList names = zip.getFileNameList();
    if (zip.getZipError() != UNZ_OK)
        return {};
    if (ok)
        *ok = true;
    return names;
}

namespace {

// Opens the archive, stores the entries in list order and closes it, stopping at the first
// failure. What was written up to then stays in the file or device, so cleaning up is the caller's
// part.
bool fill_zip(QuaZip &zip, const LevelPackage::EntryList &entries)
{
    if (!zip.open(QuaZip::mdCreate))
        return false;
    bool good = true;
    for (const auto &[name, value] : entries) {
        const std::optional<QByteArray> bytes = entry_bytes(value);
        if (!bytes) {
            good = false;
            break;
        }
        QuaZipNewInfo info(name);
        // Owner read and write, others read (0644), set explicitly because the entries come from
        // memory and have no file to take permissions from.
        info.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info)) {
            good = false;
            break;
        }
        // A short write counts as failure, but the entry is still closed below before the loop
        // ends, since the archive can have only one entry open for writing.
        if (file.write(*bytes) != bytes->size())
            good = false;
        file.close();
        if (file.getZipError() != ZIP_OK)
            good = false;
        if (!good)
            break;
    }
    // Closing writes the central directory, without which no reader finds the entries. A full disk
    // may therefore show up only here, and the error is checked after it.
    zip.close();
    return good && zip.getZipError() == ZIP_OK;
}

} // namespace

bool LevelPackage::write_entries(const QString &zip_path, const EntryList &entries)
{
    bool good = false;
    {
        // The inner scope ends the QuaZip, and its hold on the file, before the path is synced or
        // removed; Windows does not delete a file that is still open.
        QuaZip zip(zip_path);
        zip.setUtf8Enabled(true);
        good = fill_zip(zip, entries);
    }
    if (good)
        good = SafeSave::sync_path(zip_path);
    if (!good)
        QFile::remove(zip_path); // a half-written archive must not pass for a package
    return good;
}

bool LevelPackage::write_entries(QIODevice &device, const EntryList &entries)
{
    QuaZip zip(&device);
    zip.setUtf8Enabled(true);
    // By default QuaZip closes the device together with the archive, but here it belongs to the
    // caller: in rewrite, SafeSave still has work to do with the temp.
    zip.setAutoClose(false);
    return fill_zip(zip, entries);
}

LevelPackage::RewriteResult LevelPackage::rewrite(const QString &folder, const QJsonObject &info,
                                                  const QString &map, const QJsonArray &events)
{
    const QString target = folder + u'/' + package_name;
    EntryList entries;
    for (const auto &[name, bytes] : level_entries(info, map, events))
        entries.append({name, bytes});
    // The temp is taken over whatever it held (a crash's leftover, a foreign
    // file, a link) and written through the locked descriptor only.
    bool written = false;
    const SaveResult saved = SafeSave::write_with_file(
        target, [&entries](QFile &temp) { return write_entries(temp, entries); }, SafeSave::DEFAULT_PERMISSIONS,
        &written);
    if (saved.ok)
        return {RewriteStatus::ok, 0, {}};
    // `written` separates the two failures: false means the temp never got its full content, true
    // means a later step failed with the content already in place.
    if (!written)
        return {RewriteStatus::write_failed, saved.error_code, saved.error};
    return {RewriteStatus::replace_failed, saved.error_code, saved.error};
}

QList<QPair<QString, QByteArray>> LevelPackage::level_entries(const QJsonObject &info, const QString &map,
                                                             const QJsonArray &events)
{
    // The bytes depend on the arguments alone, as QJsonObject keeps its keys sorted, and that lets
    // holds_exactly compare this list with a stored package. Without events the third entry is
    // still written, as {"events":[]}.
    return {
        {info_entry, LevelSettings::entry_text_of(info)},
        {map_entry, map.toUtf8()},
        {events_entry, QJsonDocument(QJsonObject{{u"events"_s, events}}).toJson(QJsonDocument::Compact)},
    };
}

bool LevelPackage::holds_exactly(const QString &zip_path, const QList<QPair<QString, QByteArray>> &entries)
{
    bool listed = false;
    QStringList stored = list_entries(zip_path, &listed);
    QStringList wanted;
    for (const auto &entry : entries)
        wanted.append(entry.first);
    // Sorting removes the order but keeps duplicates, so an archive with "map.ove" twice differs
    // from a list that has it once.
    stored.sort();
    wanted.sort();
    if (!listed || stored != wanted)
        return false;
    for (const auto &[name, bytes] : entries) {
        // The expected size serves as the cap, so a larger entry is refused by its header without
        // being unpacked. An entry beyond max_entry_size cannot be read back and counts as
        // different.
        const std::optional<QByteArray> held = read_bytes(zip_path, name, bytes.size());
        if (!held || *held != bytes)
            return false;
    }
    return true;
}

LevelPackage::RewriteResult LevelPackage::rewrite(const QString &folder, const LevelSettings &settings,
                                                  const LevelMap &map, const QList<LevelEvent> &events)
{
    return rewrite(folder, settings.to_json(), map.text(), LevelEvent::to_json_array(events));
}

bool LevelPackage::keep_bad_copy(const QString &zip_path)
{
    const QString bad = zip_path + bad_suffix;
    QFile in(zip_path);
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    // readAll cannot report failure itself, so the device's error is asked. This has to precede
    // the save, or a partly read package would replace an older complete copy. An empty file
    // without an error is copied as empty.
    if (!in.isOpen() || in.error() != QFileDevice::NoError) {
        qCWarning(lc_level).noquote() << u"Cannot keep the unreadable package "_s + LogText::escaped(zip_path);
        return false;
    }
    const SaveResult saved = SafeSave::write(bad, bytes);
    if (!saved.ok) {
        qCWarning(lc_level).noquote() << u"Cannot keep the unreadable package "_s + LogText::escaped(zip_path + u": "_s + saved.error);
        return false;
    }
    qCWarning(lc_level).noquote() << u"Kept the package with unreadable events as "_s + LogText::escaped(bad);
    return true;
}


QString LevelPackage::read_origin(const QString &folder)
{
    QFile file(folder + u'/' + origin_name);
    if (!file.open(QIODevice::ReadOnly))
        return u"mine"_s;
    const QString text = QString::fromUtf8(file.read(origin_read_limit)).trimmed();
    return text == u"down"_s ? u"down"_s : u"mine"_s;
}

bool LevelPackage::write_origin(const QString &folder, const QString &text)
{
    // Any text is stored as given, but read_origin gives back only "down" or "mine": "down\n"
    // reads as "down", "Down" as "mine".
    return SafeSave::write(folder + u'/' + origin_name, text.toUtf8()).ok;
}

qint64 LevelPackage::read_site_id(const QString &folder)
{
    QFile file(folder + u'/' + site_id_name);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // One byte beyond the limit is requested so that an overlong file shows: a 40-byte file gives
    // 33 bytes and is refused, one of exactly 32 goes on.
    const QByteArray raw = file.read(site_id_read_limit + 1);
    // A longer file is not ours: no part of it is taken as a number.
    if (raw.size() > site_id_read_limit)
        return 0;
    const QByteArray text = raw.trimmed();
    if (text.isEmpty())
        return 0;
    // toLongLong alone would accept a sign, so "+5" is stopped here. Leading zeros pass, and "007"
    // reads as 7.
    for (const char c : text)
        if (c < '0' || c > '9')
            return 0;
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // Twenty nines pass the digit check but overflow qint64; toLongLong then clears `ok` and the
    // result is 0, as for a stored zero.
    return ok && id > 0 ? id : 0;
}

bool LevelPackage::write_site_id(const QString &folder, qint64 site_id)
{
    // Zero is what read_site_id returns for "no number", so it is never stored. A refusal leaves
    // an existing file as it was.
    if (site_id <= 0)
        return false;
    return SafeSave::write(folder + u'/' + site_id_name, QByteArray::number(site_id) + '\n').ok;
}

bool LevelPackage::forget_site_id(const QString &folder)
{
    QFile file(folder + u'/' + site_id_name);
    // A missing file counts as success, so calling this twice is fine.
    return !file.exists() || file.remove();
}
