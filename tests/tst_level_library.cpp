/*
 * Checks LevelLibrary on real files in temporary folders, where a level is a folder under
 * projects/ holding data.zip and, optionally, an origin mark. The tests build packages with
 * LevelPackage::write_entries, let the library scan, create, rename or import, and then compare
 * the returned levels with what is on disk. Two ideas run through them: a name must be clean and
 * free before it becomes a folder, and a package in canonical form is left untouched while any
 * other is rewritten once with the same level in it. File times and inodes serve as proof of
 * whether a rewrite took place. Imports go in order through take_download, then read_level, then
 * drop_import if the reading fails.
 */
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/level_settings.h"
#include "level/level_library.h"
#include "media/music_player.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Gives a readable but not canonical package: the settings hold just a name and there is no events
// entry, so a scan has to rewrite it. The name goes into the JSON unescaped and must not contain
// quotes or backslashes.
LevelPackage::EntryList level_entries(const QString &name)
{
    return {{LevelPackage::info_entry, u"{\"info\":{\"name\":\"%1\"}}"_s.arg(name)},
            {LevelPackage::map_entry, u"00000000+01000000"_s}};
}

/// Inode and modification time: both stay when a package is left alone.
QPair<qint64, qint64> stamp(const QString &path)
{
    struct stat st {};
    // A missing file gives a fixed pair, so two stamps of a missing file are equal; check that the
    // file exists before reading equality as "untouched".
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {-1, -1};
    // Nanoseconds keep two writes within one second apart, and the inode shows a replacement even
    // where the old time was put back.
    return {qint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

/// Sets a file's modification time, as the list orders by it.
void set_changed_ms(const QString &path, qint64 ms)
{
    // ExistingOnly stops a mistyped path from creating an empty package.
    QFile f(path);
    // A failed QVERIFY in a helper marks the test as failed but returns only from the helper; the
    // calling test runs on.
    QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
    QVERIFY(f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime));
}

// Takes the names stored in the settings, not those of the folders, and keeps the order of the
// list.
QStringList names_of(const QList<LevelData> &levels)
{
    QStringList out;
    for (const LevelData &l : levels)
        out.append(l.settings.name);
    return out;
}

} // namespace

/// The level library under projects/: names, the signature, reading,
/// renaming and taking in downloads.
class TestLevelLibrary : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the music backend is off for all of them.
    void initTestCase() { MusicPlayer::set_backend_enabled(false); }
    void clean_and_validate_data();
    void clean_and_validate();
    void safe_folder_name_data();
    void safe_folder_name();
    void nul_in_download_title();
    void unsafe_names_on_disk_data();
    void unsafe_names_on_disk();
    void names_differ_by_case_data();
    void names_differ_by_case();
    void scan_skips_linked_folders();
    void signature();
    void read_level();
    void package_is_canonical_data();
    void package_is_canonical();
    void scan_rewrites_only_what_differs();
    void canonical_map_bytes_data();
    void canonical_map_bytes();
    void scan_reads_canonical_packages_once_data();
    void scan_reads_canonical_packages_once();
    void scan_hands_levels_over_in_batches();
    void create_checks_the_kept_names();
    void folder_names_kept_sorted();
    void create();
    void rename_refusals_data();
    void rename_refusals();
    void download_moved_or_copied_data();
    void download_moved_or_copied();
    void download_unreadable();
};

void TestLevelLibrary::clean_and_validate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<bool>("valid");
    // Forbidden characters are dropped here, not replaced, and the ends are trimmed: the slash
    // leaves no gap in "mylevel".
    QTest::newRow("spaces and slash") << u"  my/level  "_s << u"mylevel"_s << true;
    QTest::newRow("all forbidden") << u"/\\:*?\"<>|\n\r\t"_s << u""_s << false;
    // Only the colon and the outer spaces go. The two spaces that stood around the colon both
    // stay, which gives the double space.
    QTest::newRow("inner forbidden") << u" a : b "_s << u"a  b"_s << true;
    QTest::newRow("reserved") << u"con"_s << u"con"_s << false;
    QTest::newRow("reserved mixed case") << u"Lpt9"_s << u"Lpt9"_s << false;
    QTest::newRow("clock") << u"clock$"_s << u"clock$"_s << false;
    // Reserved names match as a whole, so a longer name that merely begins with one is allowed.
    QTest::newRow("reserved plus digit") << u"COM10"_s << u"COM10"_s << true;
    QTest::newRow("reserved prefix") << u"CONSOLE"_s << u"CONSOLE"_s << true;
    QTest::newRow("30 chars") << QString(30, u'x') << QString(30, u'x') << true;
    // Cleaning does not shorten a name. 30 characters are the most that validation takes, and the
    // 31st makes it refuse.
    QTest::newRow("31 chars") << QString(31, u'x') << QString(31, u'x') << false;
    QTest::newRow("chinese") << u"我的关卡"_s << u"我的关卡"_s << true;
    QTest::newRow("nul") << u"Ne\u0000w"_s << u"New"_s << true;
    QTest::newRow("escape sequence") << u"\u001b[31mRed"_s << u"[31mRed"_s << true;
    QTest::newRow("c1 and del") << u"a\u0085b\u009bc\u007f"_s << u"abc"_s << true;
    QTest::newRow("line separators") << u"one\u2028two\u2029"_s << u"onetwo"_s << true;
    QTest::newRow("bidi override") << u"abc\u202Egnp.exe"_s << u"abcgnp.exe"_s << true;
    QTest::newRow("bidi isolates and marks") << u"\u2066x\u2069\u200f\u061c"_s << u"x"_s << true;
    QTest::newRow("only controls") << u"\u0000\u001b\u202e"_s << u""_s << false;
    QTest::newRow("decomposed to nfc") << u"Cafe\u0301"_s << u"Caf\u00e9"_s << true;
    // The mark U+200F stands between the e and its accent and keeps them from composing. It has to
    // be removed before the text is brought to NFC, or the result would still be decomposed.
    QTest::newRow("mark inside a letter") << u"Cafe\u200f\u0301"_s << u"Caf\u00e9"_s << true;
    // Half a surrogate pair can't be written as UTF-8, so it is dropped; the whole pair in the
    // next row stays.
    QTest::newRow("lone surrogate") << (u"a"_s + QChar(0xd83d) + u"b"_s) << u"ab"_s << true;
    QTest::newRow("emoji kept") << u"\U0001F600 run"_s << u"\U0001F600 run"_s << true;
    // Cleaning leaves the dots as they are, so it is validation that keeps a name from meaning the
    // parent folder.
    QTest::newRow("dots") << u".."_s << u".."_s << false;
}

void TestLevelLibrary::clean_and_validate()
{
    QFETCH(QString, typed);
    QFETCH(QString, cleaned);
    // Validation gets the cleaned name, as the two steps work in that order: a typed name with a
    // slash may still end up valid.
    QCOMPARE(LevelLibrary::_clean_name(typed), cleaned);
    QTEST(LevelLibrary::validate_project_name(cleaned), "valid");
}

void TestLevelLibrary::safe_folder_name_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << u"  Sky Run "_s << u"Sky Run"_s;
    QTest::newRow("whitespace only") << u" \t \n "_s << u"online_level"_s;
    // Unlike _clean_name, this keeps the length: nine forbidden characters become nine
    // underscores, and the result counts as a usable name.
    QTest::newRow("only forbidden") << u"/\\:*?\"<>|"_s << u"_________"_s;
    QTest::newRow("slashes") << u"a/b\\c"_s << u"a_b_c"_s;
    // A long title is cut to 30 characters and not refused, since a download must get some folder
    // whatever its title is.
    QTest::newRow("long") << QString(40, u'z') << QString(30, u'z');
    // The reserved names that validate_project_name refuses pass through unchanged here.
    QTest::newRow("reserved is fine") << u"CON"_s << u"CON"_s;
    // With the slash replaced, the dots are part of one plain folder name and no longer a path
    // upwards.
    QTest::newRow("dots") << u"../.."_s << u".._.."_s;
    // Nothing is replaced in this title, so it would still name the parent folder; the fallback
    // name is used instead.
    QTest::newRow("only dots") << u".."_s << u"online_level"_s;
    QTest::newRow("nul") << u"New\u0000Level"_s << u"NewLevel"_s;
    // Control and direction characters vanish without an underscore, while the printable rest of
    // the sequence, "]0;x", stays.
    QTest::newRow("controls and bidi") << u"\u001b]0;x\u0007A\u202eB\u2028C\u0085"_s << u"]0;xABC"_s;
    QTest::newRow("only controls") << u"\u0000\u0001"_s << u"online_level"_s;
    QTest::newRow("nfc") << u"Cafe\u0301"_s << u"Caf\u00e9"_s;
    // 29 letters and an emoji of two UTF-16 units: the emoji would be cut in
    // half at 30, so it goes whole.
    QTest::newRow("emoji at the cut") << (QString(29, u'a') + u"\U0001F600"_s) << QString(29, u'a');
    // 28 letters and the two units of the emoji make exactly 30, so the emoji stays and only the b
    // is cut.
    QTest::newRow("emoji fits") << (QString(28, u'a') + u"\U0001F600b"_s) << (QString(28, u'a') + u"\U0001F600"_s);
    // In NFC the e with its two marks is still two units, U+1EB9 and U+0308, so 29 + 2 = 31.
    // Cutting at 30 would strip one mark and change the letter, so the whole letter goes.
    QTest::newRow("combining mark at the cut") << (QString(29, u'a') + u"e\u0308\u0323"_s) << QString(29, u'a');
}

void TestLevelLibrary::safe_folder_name()
{
    QFETCH(QString, title);
    const QString folder = LevelLibrary::_safe_folder_name(title);
    QTEST(folder, "folder");
    // U+FFFD is what a broken surrogate turns into when converted, so it would betray a cut
    // through a character.
    QVERIFY(!folder.contains(QChar(0xfffd)));
    QCOMPARE(QString::fromUtf8(folder.toUtf8()), folder); // no half characters
}

void TestLevelLibrary::nul_in_download_title()
{
    // The title the site gave once moved the download to a file projects/New,
    // which the origin mark then overwrote.
    TempDataDir dir;
    const QString zip = dir.file(u"download/7.zip"_s);
    dir.write(u"download/7.zip"_s, "");
    QVERIFY(LevelPackage::write_entries(zip, level_entries(u"Got"_s)));
    QDir().mkpath(dir.file(u"projects"_s));
    LevelLibrary library(dir.projects());
    const std::optional<QString> package = library.take_download(zip, u"New\u0000Level"_s);
    // value_or turns a refused download into a failed comparison. QCOMPARE leaves the test at that
    // point, so the dereferences of package below are reached only when it holds a path.
    QCOMPARE(package.value_or(QString()), dir.file(u"projects/NewLevel/data.zip"_s));
    // The mark belongs to the level's folder, so the package path is reduced to its parent first.
    QVERIFY(library.mark_origin(QFileInfo(*package).absolutePath(), LevelData::ORIGIN_DOWN));
    QVERIFY(!QFileInfo::exists(dir.file(u"projects/New"_s)));
    const QFileInfoList entries = QDir(dir.file(u"projects"_s)).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Counts files as well as folders: a stray file from a title cut at the NUL would be a second
    // entry.
    QCOMPARE(entries.size(), 1);
    QVERIFY(entries.first().isDir());
    QVERIFY(library.read_level(*package));
    QCOMPARE(LevelPackage::read_origin(QFileInfo(*package).absolutePath()), LevelData::ORIGIN_DOWN);
}

void TestLevelLibrary::unsafe_names_on_disk_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("nul") << u"New\u0000"_s;
    QTest::newRow("nul inside") << u"Ne\u0000w"_s;
    QTest::newRow("escape") << u"\u001b[2J"_s;
    QTest::newRow("bidi") << u"a\u202eb"_s;
    QTest::newRow("slash") << u"a/b"_s;
    QTest::newRow("dot dot") << u".."_s;
}

void TestLevelLibrary::unsafe_names_on_disk()
{
    // create and rename refuse what the name dialog's cleaning would have
    // changed, so no caller can make a stray file or reuse a folder with it.
    QFETCH(QString, name);
    TempDataDir dir;
    LevelLibrary library(dir.projects());
    // A name with a NUL would reach this very folder if it were cut at the NUL, as file system
    // calls do with C strings.
    QDir().mkpath(dir.file(u"projects/New"_s)); // an empty folder a NUL name once replaced
    QVERIFY(!library.create(name));
    LevelData level = *library.create(u"Old"_s);
    // The level itself is sound and its old name is right, so the new name is the only possible
    // cause of the refusal.
    QCOMPARE(int(library.rename(level, u"Old"_s, name).status), int(LevelLibrary::RenameResult::Status::invalid_name));
    const QStringList entries = QDir(dir.file(u"projects"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The full list of entries shows that neither refused call left anything under another name.
    QCOMPARE(entries, (QStringList{u"New"_s, u"Old"_s}));
    QVERIFY(QFileInfo(dir.file(u"projects/New"_s)).isDir());
    QVERIFY(QDir(dir.file(u"projects/New"_s)).isEmpty());
}

void TestLevelLibrary::names_differ_by_case_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("wanted");
    QTest::newRow("upper") << u"Sky"_s << u"SKY"_s;
    QTest::newRow("lower") << u"Sky"_s << u"sky"_s;
    // Differs from the existing name both in case and in composition, so comparing needs
    // normalising as well as case folding.
    QTest::newRow("composition") << u"Caf\u00e9"_s << u"CAFE\u0301"_s;
    // Needs Unicode case folding: lowering only A to Z would leave the two deltas different.
    QTest::newRow("non-latin case") << u"\u0394elta"_s << u"\u03b4ELTA"_s;
}

void TestLevelLibrary::names_differ_by_case()
{
    QFETCH(QString, existing);
    QFETCH(QString, wanted);
    TempDataDir dir;
    LevelLibrary library(dir.projects());
    QVERIFY(library.create(existing));
    // Cleaned first because create refuses a name that cleaning would change. That way the refusal
    // here comes from the existing folder and not from the decomposed accent.
    QVERIFY(!library.create(LevelLibrary::_clean_name(wanted)));
    LevelData other = *library.create(u"Other"_s);
    QCOMPARE(int(library.rename(other, u"Other"_s, LevelLibrary::_clean_name(wanted)).status),
             int(LevelLibrary::RenameResult::Status::name_taken));

    // A download of that title gets a folder of its own.
    const QString zip = dir.file(u"download/1.zip"_s);
    dir.write(u"download/1.zip"_s, "");
    QVERIFY(LevelPackage::write_entries(zip, level_entries(u"x"_s)));
    // Takes the title uncleaned, as a download would bring it; making a folder name of it is the
    // library's task.
    const std::optional<QString> package = library.take_download(zip, wanted);
    QVERIFY(package);
    // A clash that create refuses is settled here with a suffix: next to "Sky", a download titled
    // "SKY" lands in "SKY_2".
    QCOMPARE(QFileInfo(QFileInfo(*package).absolutePath()).fileName(), LevelLibrary::_safe_folder_name(wanted) + u"_2"_s);

    // The level's own folder does not stand in the way of a change of case.
    const LevelLibrary::RenameResult recased = library.rename(other, u"Other"_s, u"OTHER"_s);
    QCOMPARE(int(recased.status), int(LevelLibrary::RenameResult::Status::renamed));
    QCOMPARE(recased.path, dir.file(u"projects/OTHER"_s));
}

void TestLevelLibrary::scan_skips_linked_folders()
{
    // A level folder that is a link would make the scan rewrite a package
    // outside the data folder.
    TempDataDir dir;
    QTemporaryDir outside;
    QDir().mkpath(outside.filePath(u"Elsewhere"_s));
    QVERIFY(LevelPackage::write_entries(outside.filePath(u"Elsewhere/data.zip"_s), level_entries(u"E"_s)));
    QDir().mkpath(dir.file(u"projects/Real"_s));
    QVERIFY(QFile::link(outside.filePath(u"Elsewhere"_s), dir.file(u"projects/Linked"_s)));
    // Real holds no data.zip, yet its path is listed: the list is built from the folders without
    // checking that a package is there.
    QCOMPARE(LevelLibrary(dir.projects()).package_paths().value_or(QStringList()), QStringList{dir.file(u"projects/Real/data.zip"_s)});
    // The signature leaves out the link too, so it names the same folders as package_paths.
    QCOMPARE(LevelLibrary(dir.projects()).project_signature(), u"Real"_s);
}

void TestLevelLibrary::signature()
{
    TempDataDir dir;
    QDir(dir.file(u"projects"_s)).removeRecursively();
    QCOMPARE(LevelLibrary(dir.projects()).project_signature(), QString()); // no projects/ yet
    LevelLibrary library(dir.projects());
    LogCapture log;
    // A folder that can't be read gives no value, which callers can tell from an empty list of
    // levels.
    QVERIFY(!library.package_paths());
    QVERIFY(log.contains(u"Failed to open dir: "_s + dir.file(u"projects"_s)));

    QDir().mkpath(dir.file(u"projects/b"_s));
    QDir().mkpath(dir.file(u"projects/a"_s));
    dir.write(u"projects/file.txt"_s, "not a folder");
    // Made in the order b, a, but the names come out sorted and joined with commas. The plain file
    // is not among them.
    QCOMPARE(LevelLibrary(dir.projects()).project_signature(), u"a,b"_s);
    dir.write(u"projects/a/data.zip"_s, "changed inside"); // does not count
    QCOMPARE(LevelLibrary(dir.projects()).project_signature(), u"a,b"_s);
    // This library object was made while projects/ was missing and finds the folders now, so it
    // reads the folder on each call.
    QCOMPARE(library.package_paths().value_or(QStringList()),
             (QStringList{dir.file(u"projects/a/data.zip"_s), dir.file(u"projects/b/data.zip"_s)}));
}

void TestLevelLibrary::package_is_canonical_data()
{
    // Each row changes one thing in the package a rewrite writes; readers
    // see every one of them as the same level.
    const QByteArray info = R"({"info":{"name":"L","speed":14,"has_tee_box":false,"music_name":""}})";
    const QByteArray map = "00000000+01000000 00010000+01000000\n00000000+01000000 00000000+01000000";
    const QByteArray events = R"({"events":[{"row":2,"type":"wait"}]})";
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("events");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<bool>("canonical");
    QTest::newRow("as written") << info << map << events << QByteArray() << true;
    QTest::newRow("spaced settings") << QByteArray(R"({ "info": {"name":"L","speed":14,"has_tee_box":false,"music_name":""} })")
                                     << map << events << QByteArray() << false;
    // The same JSON object to any reader, but other bytes, so the order of the keys alone calls
    // for a rewrite.
    QTest::newRow("keys in another order")
        << QByteArray(R"({"info":{"speed":14,"name":"L","has_tee_box":false,"music_name":""}})") << map << events
        << QByteArray() << false;
    // Settings without the "info" wrapper can still be read; they are just not in the form a
    // rewrite gives.
    QTest::newRow("flat settings") << QByteArray(R"({"name":"L"})") << map << events << QByteArray() << false;
    QTest::newRow("editor map") << info << QByteArray(map + " \n") << events << QByteArray() << false;
    QTest::newRow("crlf map") << info << QByteArray(map).replace("\n", "\r\n") << events << QByteArray() << false;
    QTest::newRow("spaced events") << info << map << QByteArray(R"({"events": [ {"row":2,"type":"wait"} ]})")
                                   << QByteArray() << false;
    // The events entry belongs to the canonical form, although a package without one can be read.
    QTest::newRow("no events") << info << map << QByteArray() << QByteArray() << false;
    QTest::newRow("a cover") << info << map << events << QByteArray("jpeg") << false;
}

void TestLevelLibrary::package_is_canonical()
{
    QFETCH(QByteArray, info);
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, events);
    QFETCH(QByteArray, extra);
    QFETCH(bool, canonical);
    TempDataDir dir;
    QDir().mkpath(dir.file(u"projects/L"_s));
    LevelPackage::EntryList entries = {{LevelPackage::info_entry, info}, {LevelPackage::map_entry, map}};
    // An empty events or extra column means the entry is left out, not written with no content.
    if (!events.isEmpty())
        entries.append({LevelPackage::events_entry, events});
    if (!extra.isEmpty())
        entries.append({LevelPackage::preview_entry, extra});
    const QString zip = dir.file(u"projects/L/data.zip"_s);
    QVERIFY(LevelPackage::write_entries(zip, entries));
    const std::optional<LevelData> level = LevelLibrary(dir.projects()).read_level(zip);
    QVERIFY(level);
    QCOMPARE(LevelLibrary::package_is_canonical(*level), canonical);

    // Refreshing leaves a canonical package alone and makes any other one
    // canonical, with the same level in it.
    const auto before = stamp(zip);
    // Starts as true, so the canonical row shows that refresh_package sets it to false when it
    // writes nothing.
    bool rewritten = true;
    QVERIFY(LevelLibrary::refresh_package(*level, &rewritten));
    QCOMPARE(rewritten, !canonical);
    QCOMPARE(stamp(zip) == before, canonical);
    // The level is the same constant value that was judged above. Where the answer has changed, it
    // is because the package on disk has.
    QVERIFY(LevelLibrary::package_is_canonical(*level));
    const std::optional<LevelData> again = LevelLibrary(dir.projects()).read_level(zip);
    QVERIFY(again);
    // The settings, map and events are compared with the first reading, so a rewrite that lost or
    // altered any of them would show here.
    QCOMPARE(again->settings, level->settings);
    QCOMPARE(again->map, level->map);
    QCOMPARE(again->events, level->events);
}

void TestLevelLibrary::scan_rewrites_only_what_differs()
{
    TempDataDir dir;
    QDir().mkpath(dir.file(u"projects/a"_s));
    QDir().mkpath(dir.file(u"projects/b"_s));
    // Stays without a data.zip: the scan must log it and go on with the other levels.
    QDir().mkpath(dir.file(u"projects/broken"_s));
    QVERIFY(LevelPackage::write_entries(dir.file(u"projects/a/data.zip"_s), level_entries(u"A"_s)));
    QVERIFY(LevelPackage::write_entries(dir.file(u"projects/b/data.zip"_s), level_entries(u"B"_s)));
    dir.write(u"projects/b/origin.txt"_s, "down");
    const QString a = dir.file(u"projects/a/data.zip"_s);
    const QString b = dir.file(u"projects/b/data.zip"_s);
    const qint64 day = qint64(24) * 3600 * 1000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Times are set by hand, a day apart, because two packages written in quick succession could
    // end up in either order.
    set_changed_ms(a, now - day);
    set_changed_ms(b, now - 2 * day);

    LogCapture log;
    const LevelLibrary library(dir.projects());
    LevelLibrary::ScanResult first = library.scan(dir.projects());
    QVERIFY(first.folder_readable);
    // Both packages lack an events entry and most settings, so both are rewritten. The broken
    // folder does not count.
    QCOMPARE(first.rewritten, 2);
    QCOMPARE(first.levels.size(), 2);
    QCOMPARE(names_of(first.levels), (QStringList{u"A"_s, u"B"_s})); // the newer change first
    QCOMPARE(first.levels[1].origin, LevelData::ORIGIN_DOWN);
    // The rewrite changed no content, so it kept the level's time and place.
    QCOMPARE(QFileInfo(a).lastModified().toMSecsSinceEpoch(), now - day);
    // The level has to report the time that was put back, not the moment of the rewrite, or each
    // rewritten level would jump to the top.
    QCOMPARE(first.levels[0].changed_ms, now - day);
    // The file is measured after the scan, so the size must be that of the rewritten package.
    QCOMPARE(first.levels[0].package_size, QFileInfo(a).size());
    QVERIFY(log.contains(u"扫描添加项目失败: "_s + dir.file(u"projects/broken/data.zip"_s)));

    // A second start finds every package canonical and touches none.
    const auto stamps = std::make_pair(stamp(a), stamp(b));
    const LevelLibrary::ScanResult second = library.scan(dir.projects());
    QCOMPARE(second.rewritten, 0);
    QCOMPARE(std::make_pair(stamp(a), stamp(b)), stamps);
    QCOMPARE(second.levels.size(), 2);
    QCOMPARE(second.levels[0].map, first.levels[0].map);

    // A cancelled scan stops before the next package.
    std::atomic<bool> cancel{true};
    // The flag is set before the call, so not even the first package makes it into the result.
    QVERIFY(library.scan(dir.projects(), &cancel).levels.isEmpty());
}

void TestLevelLibrary::canonical_map_bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("canonical");
    const QByteArray cell = "00000000+01000000";
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("one cell") << cell << true;
    QTest::newRow("two rows") << QByteArray(cell + ' ' + cell + '\n' + cell) << true;
    // The check looks at separators and bytes, not at what a token means, so an unknown token or a
    // control byte like 0x01 passes.
    QTest::newRow("odd token kept as written") << QByteArray("x1 \x01y") << true;
    QTest::newRow("line end at the end") << QByteArray(cell + '\n') << false;
    QTest::newRow("blank line") << QByteArray(cell + "\n\n" + cell) << false;
    QTest::newRow("leading line end") << QByteArray('\n' + cell) << false;
    QTest::newRow("two spaces") << QByteArray(cell + "  " + cell) << false;
    QTest::newRow("trailing space") << QByteArray(cell + ' ') << false;
    QTest::newRow("leading space") << QByteArray(' ' + cell) << false;
    QTest::newRow("tab") << QByteArray(cell + '\t' + cell) << false;
    QTest::newRow("crlf") << QByteArray(cell + "\r\n" + cell) << false;
    QTest::newRow("vertical tab") << QByteArray(cell + '\v') << false;
    QTest::newRow("form feed inside") << QByteArray("a\fb") << false;
    // Refusing is the harmless side: such a map can still be fine, but it takes the slower path.
    QTest::newRow("not ascii") << QByteArray("caf\xc3\xa9") << false; // left to the full reading
    QTest::newRow("row of 64 cells") << QByteArray(QList<QByteArray>(64, "c").join(' ')) << true;
    // A row may hold 64 cells; one more makes the text not canonical, whatever the cells contain.
    QTest::newRow("row of 65 cells") << QByteArray(QList<QByteArray>(65, "c").join(' ')) << false;
    // Long tokens are looked at eight bytes at a time: what hides deep in one.
    QTest::newRow("not ascii deep in a token") << QByteArray(cell + ' ' + "0000000000\xc3\xa9") << false;
    QTest::newRow("tab deep in a token") << QByteArray("000000000000\t0000") << false;
    // The line end is the ninth byte, just past a full group of eight, where a token must still be
    // seen to end.
    QTest::newRow("line end right after 8 bytes") << QByteArray("00000000\n00000000") << true;
    QTest::newRow("line end at the end of a long token") << QByteArray(cell + cell + '\n') << false;
    QTest::newRow("64 long cells") << QByteArray(QList<QByteArray>(64, cell).join(' ')) << true;
    // The same limit with cells of 17 bytes, since long tokens are stepped over differently from
    // the one-byte cells above.
    QTest::newRow("65 long cells") << QByteArray(QList<QByteArray>(65, cell).join(' ')) << false;
}

void TestLevelLibrary::canonical_map_bytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, canonical);
    QCOMPARE(LevelMap::is_canonical_text(bytes), canonical);
    // Whatever the quick check takes, the full reading gives back byte for byte.
    if (canonical) {
        // Only this direction is required. A wrong yes would leave a package alone that a rewrite
        // would change; a wrong no merely costs a full reading.
        const std::optional<LevelMap> map = LevelMap::parse_bounded(QString::fromUtf8(bytes));
        QVERIFY(map);
        QCOMPARE(map->text().toUtf8(), bytes);
    }
}

void TestLevelLibrary::scan_reads_canonical_packages_once_data()
{
    // A package exactly as a rewrite writes it is taken from one reading;
    // anything else goes to the full reading and its rewrite.
    QTest::addColumn<QString>("change");
    // Whether read_canonical is expected to return a level; it also decides how many rewrites the
    // scan must report.
    QTest::addColumn<bool>("quick");
    QTest::newRow("canonical") << u""_s << true;
    QTest::newRow("map with a line end at the end") << u"map"_s << false;
    QTest::newRow("settings missing a key") << u"info"_s << false;
    QTest::newRow("events written with spaces") << u"events"_s << false;
    QTest::newRow("one entry more") << u"extra"_s << false;
    QTest::newRow("no events entry") << u"no events"_s << false;
}

void TestLevelLibrary::scan_reads_canonical_packages_once()
{
    QFETCH(QString, change);
    QFETCH(bool, quick);
    TempDataDir dir;
    const QString folder = dir.file(u"projects/lvl"_s);
    QDir().mkpath(folder);
    const QString map = u"00000000+01000000 00010000+01000000\n00000000+01000000 00000000+01000000"_s;
    // Starts from the entries a rewrite would write. The loop below then spoils one of them at
    // most, so each row has a single reason to be refused.
    auto entries = LevelPackage::level_entries(LevelSettings::for_new_level(u"Lvl"_s).to_json(), map,
                                               QJsonArray{QJsonObject{{u"row"_s, 1}, {u"type"_s, u"shake"_s}}});
    LevelPackage::EntryList written;
    // Bound by reference so that a branch can replace the bytes before they are copied into the
    // list that gets written.
    for (auto &[name, bytes] : entries) {
        if (name == LevelPackage::map_entry && change == u"map"_s)
            bytes += '\n';
        if (name == LevelPackage::info_entry && change == u"info"_s)
            bytes = R"({"info":{"name":"Lvl"}})";
        if (name == LevelPackage::events_entry && change == u"events"_s)
            bytes = R"({ "events": [] })";
        // Skips the append, so the entry is missing from the package and not just empty.
        if (name == LevelPackage::events_entry && change == u"no events"_s)
            continue;
        written.append({name, bytes});
    }
    if (change == u"extra"_s)
        written.append({u"preview.jpg"_s, QByteArray("jpg")});
    const QString zip = folder + u"/data.zip"_s;
    QVERIFY(LevelPackage::write_entries(zip, written));
    QFile file(zip);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<LevelData> read = LevelLibrary::read_canonical(zip, file.readAll());
    // read_canonical gives no value instead of a partly filled level, so a caller can fall back to
    // the full reading.
    QCOMPARE(read.has_value(), quick);
    if (read) {
        QCOMPARE(read->settings, LevelSettings::for_new_level(u"Lvl"_s));
        QVERIFY(read->map.is_empty()); // not parsed: read when the level opens
        QCOMPARE(read->path, folder);
    }
    // Either way the scan ends with the same level in canonical form.
    const LevelLibrary::ScanResult scanned = LevelLibrary(dir.projects()).scan(dir.projects());
    QCOMPARE(scanned.levels.size(), 1);
    // A package taken by the quick reading must not be written at all; any other costs exactly one
    // rewrite.
    QCOMPARE(scanned.rewritten, quick ? 0 : 1);
    std::optional<LevelData> full = LevelData::from_package(zip);
    QVERIFY(full);
    QVERIFY(LevelLibrary::package_is_canonical(*full));
    // Read again from disk, because in the rows that were rewritten the bytes read earlier are out
    // of date. The quick reading must now accept every row.
    QVERIFY(LevelLibrary::read_canonical(zip, [&] { QFile f(zip); f.open(QIODevice::ReadOnly); return f.readAll(); }()));
}

void TestLevelLibrary::scan_hands_levels_over_in_batches()
{
    TempDataDir dir;
    constexpr int n = 150;
    for (int i = 0; i < n; ++i) {
        // Three digits with leading zeros, l000 to l149, so that sorting the folder names as text
        // gives the order of the numbers.
        const QString folder = dir.file(u"projects/l%1"_s.arg(i, 3, 10, QChar(u'0')));
        QDir().mkpath(folder);
        QVERIFY(LevelPackage::write_entries(folder + u"/data.zip"_s, level_entries(u"L%1"_s.arg(i))));
        // Only seven different times for 150 levels, so 21 or 22 levels share each one. The order
        // has to be settled by something besides the time, or it could vary between scans.
        set_changed_ms(folder + u"/data.zip"_s, 1000000000000 + qint64(i % 7) * 1000);
    }
    const LevelLibrary library(dir.projects());
    const LevelLibrary::ScanResult whole = library.scan(dir.projects());
    QList<QList<LevelData>> batches;
    const LevelLibrary::ScanResult batched =
        library.scan(dir.projects(), nullptr, [&](QList<LevelData> levels) { batches.append(levels); });
    // With a callback the levels go to it alone and the result's own list stays empty, so a caller
    // must not expect them in both.
    QVERIFY(batched.levels.isEmpty());
    QVERIFY(batches.size() > 1);
    QList<LevelData> joined;
    for (const auto &b : std::as_const(batches)) {
        QVERIFY(!b.isEmpty());
        joined.append(b);
    }
    // Joined end to end, the batches match the order of a scan without a callback, so a receiver
    // can append them without sorting again.
    QCOMPARE(names_of(joined), names_of(whole.levels));
    QCOMPARE(joined.size(), n);
    // Asks for a strict order between neighbours, which also holds for levels of the same time.
    for (qsizetype i = 1; i < joined.size(); ++i)
        QVERIFY(LevelData::shown_before(joined.at(i - 1), joined.at(i)));
}

void TestLevelLibrary::create_checks_the_kept_names()
{
    // With the names the list keeps, one name is looked up, not the folder:
    // a kept name in another letter case is taken, and so is a file of the
    // very name the list does not keep.
    TempDataDir dir;
    QDir().mkpath(dir.file(u"projects"_s));
    dir.write(u"projects/plain file"_s, "x");
    // The set holds names in folded form, so a wanted name has to be folded the same way before it
    // is looked up.
    const QSet<QString> kept = LevelLibrary::folded_names({u"Sky"_s, u"Caf\u00e9"_s});
    const LevelLibrary library(dir.projects());
    // No folder called Sky exists on disk, so only the kept set can cause this refusal.
    QVERIFY(!library.create(u"SKY"_s, &kept));
    QVERIFY(!library.create(u"Cafe\u0301"_s, &kept));
    // This name is missing from the set and on disk it is a file, not a folder; it is taken all
    // the same.
    QVERIFY(!library.create(u"plain file"_s, &kept));
    QVERIFY(library.create(u"Other"_s, &kept));
    QVERIFY(QFileInfo(dir.file(u"projects/Other"_s)).isDir());
}

void TestLevelLibrary::folder_names_kept_sorted()
{
    TempDataDir dir;
    for (const QString &name : {u"b"_s, u"D"_s, u"a"_s})
        QDir().mkpath(dir.file(u"projects/"_s + name));
    QStringList names = LevelLibrary(dir.projects()).project_folder_names();
    // The signature is this same list joined with commas, so both must sort alike or a comparison
    // would report a change that never happened.
    QCOMPARE(names.join(u','), LevelLibrary(dir.projects()).project_signature());
    // The last name is in the list already: adding it again must not make a second entry, just as
    // mkpath leaves the existing folder alone.
    for (const QString &name : {u"c"_s, u"Z"_s, u"关"_s, u"a"_s}) {
        LevelLibrary::add_folder_name(names, name);
        QDir().mkpath(dir.file(u"projects/"_s + name));
        // Compares with a fresh reading of the folder, so the kept list has to follow the
        // library's own sort order for capitals and Chinese characters.
        QCOMPARE(names, LevelLibrary(dir.projects()).project_folder_names());
    }
    // The second name is not in the list, and removing it must change nothing.
    for (const QString &name : {u"D"_s, u"missing"_s}) {
        LevelLibrary::remove_folder_name(names, name);
        QDir(dir.file(u"projects/"_s + name)).removeRecursively();
        QCOMPARE(names, LevelLibrary(dir.projects()).project_folder_names());
    }
}

void TestLevelLibrary::read_level()
{
    TempDataDir dir;
    QDir().mkpath(dir.file(u"projects/Folder"_s));
    const QString zip = dir.file(u"projects/Folder/data.zip"_s);
    // Settings in an array, blank lines and double spaces in the map, and events without their
    // object: the reader has to cope with each of these.
    QVERIFY(LevelPackage::write_entries(zip, {{LevelPackage::info_entry, QByteArray(R"([{"speed":3}])")},
                                              {LevelPackage::map_entry, u"a\r\n\r\nb  c"_s},
                                              {LevelPackage::events_entry, QByteArray(R"([{"row":1,"type":"bg"}])")}}));
    const std::optional<LevelData> level = LevelLibrary(dir.projects()).read_level(zip);
    QVERIFY(level);
    QCOMPARE(level->path, dir.file(u"projects/Folder"_s));
    QCOMPARE(level->settings.name, u"Folder"_s); // empty stored name: the folder's
    QCOMPARE(level->settings.speed, 3.0);
    // Line ends become a single \n, the blank line is dropped and the two spaces shrink to one.
    QCOMPARE(level->map.text(), u"a\nb c"_s);
    QVERIFY(level->events.isEmpty()); // an events entry that is no object holds none

    QVERIFY(LevelPackage::write_entries(zip, {{LevelPackage::info_entry, QByteArray("\"text\"")},
                                              {LevelPackage::map_entry, u"a"_s}}));
    // Valid JSON is not enough: a bare string holds no settings, so there is no level.
    QVERIFY(!LevelLibrary(dir.projects()).read_level(zip));
    QVERIFY(LevelPackage::write_entries(zip, {{LevelPackage::info_entry, QByteArray("{}")}}));
    // Empty settings alone would do, but a package without a map entry is refused.
    QVERIFY(!LevelLibrary(dir.projects()).read_level(zip));
}

void TestLevelLibrary::create()
{
    TempDataDir dir;
    LevelLibrary library(dir.projects());
    const std::optional<LevelData> level = library.create(u"New"_s);
    QVERIFY(level);
    QVERIFY(QFileInfo(dir.file(u"projects/New"_s)).isDir());
    QCOMPARE(level->path, dir.file(u"projects/New"_s));
    QCOMPARE(level->settings, LevelSettings::for_new_level(u"New"_s));
    QCOMPARE(level->map, LevelMap::filled(300));
    QVERIFY(!library.create(u"New"_s)); // the folder exists now

    LogCapture log;
    // The mark goes into a folder that must exist already; a missing one gives false and a message
    // with its path.
    QVERIFY(!library.mark_origin(dir.file(u"projects/Missing"_s), LevelData::ORIGIN_MINE));
    QVERIFY(log.contains(u"无法写入来源标记: "_s + dir.file(u"projects/Missing"_s)));
}

void TestLevelLibrary::rename_refusals_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("log");
    using S = LevelLibrary::RenameResult::Status;
    QTest::newRow("same name") << u"same"_s << int(S::same_name) << QString();
    QTest::newRow("name taken") << u"taken"_s << int(S::name_taken) << QString();
    QTest::newRow("parent gone") << u"no parent"_s << int(S::parent_unreadable) << u"无法打开父目录: "_s;
    // The message carries the system's error number, here ENOENT, because the parent can be opened
    // but the level's folder is gone.
    QTest::newRow("folder gone") << u"no folder"_s << int(S::rename_failed)
                                 << u"重命名文件夹失败: "_s + QString::number(ENOENT);
    QTest::newRow("no map") << u"no map"_s << int(S::level_incomplete) << u"项目缺失: Next"_s;
    QTest::newRow("renamed") << u"ok"_s << int(S::renamed) << QString();
}

void TestLevelLibrary::rename_refusals()
{
    QFETCH(QString, how);
    QFETCH(int, status);
    QFETCH(QString, log);
    TempDataDir dir;
    LevelLibrary library(dir.projects());
    // The branches below either pick another target or damage this level in one way: its path, its
    // folder on disk or its map.
    LevelData level = *library.create(u"Old"_s);
    QDir().mkpath(dir.file(u"projects/Taken"_s));
    QString target = u"Next"_s;
    if (how == u"same"_s)
        target = u"Old"_s;
    else if (how == u"taken"_s)
        target = u"Taken"_s;
    else if (how == u"no parent"_s)
        level.path = dir.file(u"nowhere/Old"_s);
    else if (how == u"no folder"_s)
        QVERIFY(QDir(level.path).removeRecursively());
    else if (how == u"no map"_s)
        level.map = LevelMap();

    LogCapture capture;
    const LevelLibrary::RenameResult result = library.rename(level, u"Old"_s, target);
    QCOMPARE(int(result.status), status);
    if (!log.isEmpty())
        QVERIFY2(capture.contains(log), qPrintable(capture.lines().join(u'|')));
    // moved() tells where the folder is, whatever the status says, so Next must exist exactly when
    // it is true.
    QCOMPARE(result.moved(), QFileInfo(dir.file(u"projects/Next"_s)).isDir());
    if (result.moved())
        QCOMPARE(result.path, dir.file(u"projects/Next"_s));
    // Old stays wherever nothing was moved, except in the row that deleted it. With the parent
    // gone only the path in the level was changed, so the real folder is still there.
    QCOMPARE(QFileInfo::exists(dir.file(u"projects/Old"_s)), !result.moved() && how != u"no folder"_s);
}

void TestLevelLibrary::download_moved_or_copied_data()
{
    // The number is what the replaced move step returns: an errno value, with 0 for success.
    QTest::addColumn<int>("move_error"); // 0: the move works
    QTest::newRow("moved") << 0;
    QTest::newRow("another file system") << EXDEV;
    QTest::newRow("not permitted") << EPERM;
}

void TestLevelLibrary::download_moved_or_copied()
{
    QFETCH(int, move_error);
    TempDataDir dir;
    dir.write(u"download/3.zip"_s, "");
    const QString zip = dir.file(u"download/3.zip"_s);
    QVERIFY(LevelPackage::write_entries(zip, level_entries(u"Got"_s)));
    // Read before the import, as a move takes the download away.
    const QByteArray download = file_bytes(zip);

    LevelLibrary library(dir.projects());
    // Stands in for the real move and only reports the error, so copying can be tested without a
    // second file system.
    if (move_error != 0)
        library.set_move_step([move_error](const QString &, const QString &) { return move_error; });
    const std::optional<QString> package = library.take_download(zip, u"Title"_s);
    QCOMPARE(package.value_or(QString()), dir.file(u"projects/Title/data.zip"_s));
    // Taking a download in does not alter it: the package is byte for byte the same whether it was
    // moved or copied.
    QCOMPARE(file_bytes(*package), download);
    // A copy leaves the download in place; only a move takes it away.
    QCOMPARE(QFileInfo::exists(zip), move_error != 0);
    // The temporary name used next to the package must be gone in the end.
    QVERIFY(!QFileInfo::exists(*package + u".tmp"_s));
}

void TestLevelLibrary::download_unreadable()
{
    TempDataDir dir;
    LevelLibrary library(dir.projects());
    LogCapture log;
    QVERIFY(!library.take_download(dir.file(u"download/none.zip"_s), u"Gone"_s));
    QVERIFY(log.contains(u"无法读取下载的关卡文件"_s));
    // A download that can't be read must not leave an empty folder that would block the name
    // later.
    QVERIFY(!QFileInfo::exists(dir.file(u"projects/Gone"_s)));

    dir.write(u"download/bad.zip"_s, "not a package");
    const std::optional<QString> package = library.take_download(dir.file(u"download/bad.zip"_s), u"Bad"_s);
    // take_download does not look at the content, so even a file that is no package gets its
    // folder. The reading that follows finds the fault.
    QVERIFY(package);
    QVERIFY(!library.read_level(*package));
    // Given the package path, it logs the failed import and removes the whole folder, so callers
    // must call it when read_level gives nothing.
    library.drop_import(*package);
    QVERIFY(log.contains(u"导入失败：关卡文件格式不对"_s));
    QVERIFY(!QFileInfo::exists(dir.file(u"projects/Bad"_s)));
}

QTEST_GUILESS_MAIN(TestLevelLibrary)
#include "tst_level_library.moc"
