/*
 * Checks how preferences, sign-in data and download records are kept on disk, along with path,
 * address and folder helpers. Most disk tests follow one path: build a temporary data folder,
 * change a record through its setters (which save at once), then inspect the file's bytes or load
 * it into a fresh object. The save tests share a small set of helpers that hold the three records
 * together, fill them with sample data and search folders for leftovers. Setters overwrite their
 * file, so a test that plants file content does so after the setters and before the load.
 */
#include "format/app_version.h"
#include "format/track_geometry.h"
#include "prefs/account.h"
#include "prefs/data_folder.h"
#include "prefs/download_record.h"
#include "prefs/folder_tools.h"
#include "prefs/site_address.h"
#include "prefs/ui_prefs.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSysInfo>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// QtTest runs the private slots in this order; a slot ending in _data fills the table for the slot
// of the same name, which then runs once per row. Tests that need a data folder create their own,
// so none relies on what another left behind.
class TestPrefs : public QObject
{
    Q_OBJECT

private slots:
    void constants();
    void ui_prefs_defaults_without_file();
    void ui_prefs_load_data();
    void ui_prefs_load();
    void ui_prefs_round_trip();
    void unreadable_files_keep_memory_data();
    void unreadable_files_keep_memory();
    void account();
    void account_file_private();
    void saves_exact_format_data();
    void saves_exact_format();
    void save_replaces_never_writes_in_place();
    void save_failure_reported_data();
    void save_failure_reported();
    void stale_lock_file_ignored_data();
    void stale_lock_file_ignored();
    void leftovers_removed_at_start();
    void clear_account_leaves_no_token();
    void change_signals();
    void downloads();
    void site_setting();
    void data_folder_paths();
    void bg_path_data();
    void bg_path();
    void bg_texture_loads();
    void filter_files();
    void delete_folder();
    void delete_folder_missing_logs();
    void delete_folder_keeps_link_targets();
};

void TestPrefs::constants()
{
    QCOMPARE(TrackGeometry::DEFAULT_ROWS, 300);
    QCOMPARE(TrackGeometry::CELL_SIZE, 2);
    QCOMPARE(TrackGeometry::FLOOR_THICKNESS, 0.4);
    QCOMPARE(TrackGeometry::JUMP_LENGTH, 8);
    QCOMPARE(TrackGeometry::JUMP_HEIGHT, 4.5);
    QCOMPARE(AppVersion::TEXT, u"v1.0 Build 1321"_s);
    QCOMPARE(SiteAddress::DEFAULT, u"http://localhost:8765"_s);
}

// Covers a load with no file twice: on an object that already holds changed values, and on a new
// one that still has its defaults.
void TestPrefs::ui_prefs_defaults_without_file()
{
    TempDataDir dir;
    UiPrefs changed(dir.folder());
    // The setters save as they go, so ui.cfg exists by the time it is removed; the check on the
    // removal would fail otherwise.
    changed.set_glass(false);
    changed.set_lang(u"en"_s);
    QVERIFY(changed.lang_chosen());
    QVERIFY(QFile::remove(dir.file(u"ui.cfg"_s)));
    changed.load();
    // No file: the values in memory stay as they were.
    QCOMPARE(changed.glass(), false);
    QCOMPARE(changed.lang(), u"en"_s);
    // The language itself survives the load, but the record that it was chosen does not: with no
    // file, lang_chosen() goes back to false while lang() is still "en".
    QVERIFY(!changed.lang_chosen());

    UiPrefs fresh(dir.folder());
    fresh.load();
    QCOMPARE(fresh.glass(), true);
    QCOMPARE(fresh.bg(), u"web"_s);
    QCOMPARE(fresh.lang(), u"zh"_s);
    QCOMPARE(fresh.fx_blur(), true);
    QCOMPARE(fresh.experimental_new_editor(), false);
    QCOMPARE(fresh.editor_beat_rows(), 0);
    QCOMPARE(fresh.play_checkpoints(), true);
}

// Each row gives the text of ui.cfg and the values that must be in memory after loading it.
void TestPrefs::ui_prefs_load_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("glass");
    QTest::addColumn<QString>("bg");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("beat_rows");
    QTest::addColumn<bool>("checkpoints");

    QTest::newRow("all keys") << QByteArray("[ui]\nglass=false\nbg=classic\nlang=en\nfx_blur=false\n"
                                            "new_editor=true\nbeat_rows=4\ncheckpoints=false\n")
                              << false << u"classic"_s << u"en"_s << 4 << false;
    // Keys that are missing take their defaults, not what was in memory.
    QTest::newRow("some keys") << QByteArray("[ui]\nlang=zh_hant\n") << true << u"web"_s << u"zh_hant"_s << 0 << true;
    // An empty file is not the same as a missing one: it loads as a file with no keys, so defaults
    // replace the values in memory.
    QTest::newRow("empty file") << QByteArray() << true << u"web"_s << u"zh"_s << 0 << true;
    // The file parses but two values do not convert. Each falls back to its own default: "maybe"
    // gives glass true and "lots" gives 0 beat rows.
    QTest::newRow("wrong types") << QByteArray("[ui]\nglass=maybe\nbeat_rows=lots\n")
                                 << true << u"web"_s << u"zh"_s << 0 << true;
}

void TestPrefs::ui_prefs_load()
{
    QFETCH(QByteArray, content);
    TempDataDir dir;
    UiPrefs prefs(dir.folder());
    // Start from non-default values so that defaults must be applied.
    prefs.set_glass(false);
    prefs.set_bg(u"classic"_s);
    prefs.set_lang(u"en"_s);
    prefs.set_editor_beat_rows(9);
    prefs.set_play_checkpoints(false);
    // Must come after the setters, since each of them saves and would overwrite the planted
    // content.
    dir.write(u"ui.cfg"_s, content);
    prefs.load();
    // QTEST compares with the named column of the current row, so a misspelt column name fails
    // only when the test runs.
    QTEST(prefs.glass(), "glass");
    QTEST(prefs.bg(), "bg");
    QTEST(prefs.lang(), "lang");
    QTEST(prefs.editor_beat_rows(), "beat_rows");
    QTEST(prefs.play_checkpoints(), "checkpoints");
}

void TestPrefs::ui_prefs_round_trip()
{
    TempDataDir dir;
    UiPrefs written(dir.folder());
    written.set_glass(false);
    written.set_bg(u"classic"_s);
    written.set_lang(u"zh_hant"_s);
    written.set_fx_blur(false);
    written.set_experimental_new_editor(true);
    written.set_editor_beat_rows(8);
    // Only the last result is checked, because that save writes all the values set above, not just
    // the last one.
    QVERIFY(written.set_play_checkpoints(false).ok);
    UiPrefs read(dir.folder());
    read.load();
    QCOMPARE(read.glass(), false);
    QCOMPARE(read.bg(), u"classic"_s);
    QCOMPARE(read.lang(), u"zh_hant"_s);
    QCOMPARE(read.fx_blur(), false);
    QCOMPARE(read.experimental_new_editor(), true);
    QCOMPARE(read.editor_beat_rows(), 8);
    QCOMPARE(read.play_checkpoints(), false);

    // A save writes exactly its own keys; a stray key does not survive.
    QFile f(dir.file(u"ui.cfg"_s));
    // Appending keeps the saved [ui] section and adds a second one after it. The close below
    // flushes the text to disk before the save replaces the file.
    QVERIFY(f.open(QIODevice::Append));
    f.write("\n[other]\nstray=1\n");
    f.close();
    read.save();
    // Opened again by name after the save, so the bytes come from the file now in place.
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(!text.contains("stray"));
    QVERIFY(text.contains("[ui]"));
}

void TestPrefs::unreadable_files_keep_memory_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    // Each row breaks its file at the section header, which has no closing bracket, so the file as
    // a whole fails to parse. This differs from the "wrong types" row above, where only single
    // values are bad and defaults apply.
    QTest::newRow("ui garbled") << u"ui.cfg"_s << QByteArray("[ui\nglass=\"false\n\x01\x02[[[");
    QTest::newRow("account garbled") << u"account.cfg"_s << QByteArray("[account\ntoken=\"abc\n[[");
    QTest::newRow("downloads garbled") << u"downloads.cfg"_s << QByteArray("[dl\nitems=\"@Variant(\n[[");
}

// All three records are filled on every row but only one file is damaged. The other two reload
// their own good files, so the same four checks hold whichever file the row names.
void TestPrefs::unreadable_files_keep_memory()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    TempDataDir dir;
    UiPrefs prefs(dir.folder());
    Account account(dir.folder());
    DownloadRecord downloads(dir.folder());
    prefs.set_lang(u"en"_s);
    account.save(u"tok"_s, u"ana"_s);
    downloads.mark(5, u"/x.zip"_s);
    dir.write(file, content);
    prefs.load();
    account.load();
    downloads.load();
    // A file that does not parse changes nothing, and nothing crashes.
    QCOMPARE(prefs.lang(), u"en"_s);
    QCOMPARE(account.token(), u"tok"_s);
    QCOMPARE(account.name(), u"ana"_s);
    QVERIFY(downloads.contains(5));
}

void TestPrefs::account()
{
    TempDataDir dir;
    // Starts before the first save, so the search for the token at the end covers the log of every
    // step.
    LogCapture log;
    Account account(dir.folder());
    QVERIFY(!account.signed_in());
    account.save(u"secret-token-123"_s, u"小明"_s);
    QVERIFY(account.signed_in());
    Account read(dir.folder());
    read.load();
    QCOMPARE(read.token(), u"secret-token-123"_s);
    QCOMPARE(read.name(), u"小明"_s);

    account.save(u"   "_s, u"x"_s);
    QVERIFY(!account.signed_in()); // only spaces: logged out

    // The second object learns of the clear only through the file, so this also proves that
    // clear() writes to disk.
    account.clear();
    read.load();
    QCOMPARE(read.token(), QString());
    QCOMPARE(read.name(), QString());

    // A file without the keys gives empty texts.
    read.save(u"stale"_s, u"n"_s);
    // The save just before puts non-empty texts in memory and in the file; empty results
    // afterwards can only come from loading this keyless file.
    dir.write(u"account.cfg"_s, "[account]\n");
    read.load();
    QCOMPARE(read.token(), QString());
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(u"secret-token"_s), qPrintable(line));
}

void TestPrefs::account_file_private()
{
    TempDataDir dir;
    // The temporary Account lives until the end of the statement, and the file is already in place
    // when its permissions are read.
    Account(dir.folder()).save(u"t"_s, u"n"_s);
    const auto perms = QFile::permissions(dir.file(u"account.cfg"_s));
    QVERIFY(perms & QFileDevice::ReadOwner);
    QVERIFY(perms & QFileDevice::WriteOwner);
    // Group and others may neither read nor write, since the file holds the token. This runs under
    // whatever umask the process has; save_failure_reported makes a stricter check with the umask
    // at 0.
    QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                       | QFileDevice::WriteOther)));
}

namespace {

// What QSettings itself writes for these values: the files stay in the
// layout every earlier version wrote and read.
QByteArray qsettings_text(const QString &section, const QVariantMap &values)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(u"ref.cfg"_s);
    {
        // The inner scope matters: QSettings writes its pending values when it is destroyed, so
        // reading the file before the scope ends could find nothing.
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(section);
        // QVariantMap iterates in key order, so the order in which a caller lists the pairs does
        // not matter.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            s.setValue(it.key(), it.value());
        s.endGroup();
    }
    // The bytes are read into the returned value before the temporary folder is deleted with tmp.
    return file_bytes(path);
}

// The three records of one data folder, as a run holds them.
struct Records
{
    // All three records are built over the same folder but write separate files. Nothing is read
    // until load() is called.
    explicit Records(const DataFolder &folder) : prefs(folder), account(folder), downloads(folder) {}
    void load()
    {
        prefs.load();
        account.load();
        downloads.load();
    }
    UiPrefs prefs;
    Account account;
    DownloadRecord downloads;
};

// The equals sign, semicolon, quotes, comma and space all need care in an INI value, so a save
// that skips quoting or escaping cannot read this back. The word "secret" in it is also what
// save_failure_reported looks for in the log.
const QString SAMPLE_TOKEN = u"tok=en; \"secret\", 42"_s;

// Sets the data the save of `file` writes (the last change saves it) and
// returns the result of that save.
SaveResult save_sample(Records &r, const QString &file)
{
    // Any name other than ui.cfg and account.cfg falls through to the downloads at the end.
    if (file == u"ui.cfg"_s) {
        // Each setter saves; the last save writes them all.
        r.prefs.set_glass(false);
        r.prefs.set_bg(u"classic"_s);
        r.prefs.set_lang(u"zh_hant"_s);
        r.prefs.set_fx_blur(false);
        r.prefs.set_experimental_new_editor(true);
        r.prefs.set_editor_beat_rows(8);
        return r.prefs.set_play_checkpoints(false);
    }
    if (file == u"account.cfg"_s)
        return r.account.save(SAMPLE_TOKEN, u"小明"_s);
    // The result of this first mark is dropped; the second save writes both entries, so its result
    // covers the final file.
    r.downloads.mark(7, u"/a b/7.zip"_s);
    return r.downloads.mark(12, u"/data/download/12.zip"_s);
}

// Sets the umask for the life of the object and restores the old one afterwards, even when a
// failed QVERIFY returns early from the test. The umask belongs to the whole process, so other
// threads creating files meanwhile are affected too.
class Umask
{
public:
    // umask() returns the mask it replaces, which is the only value needed to undo the change.
    explicit Umask(mode_t m) : _old(::umask(m)) {}
    ~Umask() { ::umask(_old); }

private:
    mode_t _old;
};

} // namespace

void TestPrefs::saves_exact_format_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("expected");
    // Spelled out byte by byte: keys in alphabetical order, not in the order save_sample sets
    // them, and booleans as plain words.
    QTest::newRow("ui") << u"ui.cfg"_s
                        << QByteArray("[ui]\nbeat_rows=8\nbg=classic\ncheckpoints=false\nfx_blur=false\n"
                                      "glass=false\nlang=zh_hant\nnew_editor=true\n");
    // The expected bytes come from QSettings itself, so the quoting of the token and the encoding
    // of the name follow Qt. The token repeats SAMPLE_TOKEN, which save_sample writes; the two
    // must stay equal.
    QTest::newRow("account") << u"account.cfg"_s
                             << qsettings_text(u"account"_s, {{u"token"_s, u"tok=en; \"secret\", 42"_s},
                                                               {u"name"_s, u"小明"_s}});
    // The whole map is one value under the single key "items". Its keys are texts, so "12" sorts
    // before "7".
    QTest::newRow("downloads") << u"downloads.cfg"_s
                               << qsettings_text(u"dl"_s, {{u"items"_s, QVariantMap{
                                                                         {u"12"_s, u"/data/download/12.zip"_s},
                                                                         {u"7"_s, u"/a b/7.zip"_s}}}});
}

void TestPrefs::saves_exact_format()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, expected);
    TempDataDir dir;
    // A stray section and a key of an older version do not survive a save.
    dir.write(file, "[other]\nstray=1\n[ui]\nold_key=2\n");
    Records written(dir.folder());
    const SaveResult result = save_sample(written, file);
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    // A byte comparison, so key order, escaping, line ends and any surviving stray key all count.
    QCOMPARE(file_bytes(dir.file(file)), expected);
    // Nothing of the save is left beside the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});

    // And it reads back as written.
    Records read(dir.folder());
    // Loads all three records although only one file exists; the checks below look at the record
    // that belongs to this row.
    read.load();
    if (file == u"ui.cfg"_s)
        QCOMPARE(read.prefs.editor_beat_rows(), 8);
    if (file == u"account.cfg"_s) {
        QCOMPARE(read.account.token(), SAMPLE_TOKEN);
        QCOMPARE(read.account.name(), u"小明"_s);
    }
    if (file == u"downloads.cfg"_s)
        QCOMPARE(read.downloads.items(), written.downloads.items());
}

// Uses a hard link to tell a replaced file from a rewritten one. Both names start on the same
// content; after the save, old.cfg can still hold the old text only if ui.cfg now names a
// different file.
void TestPrefs::save_replaces_never_writes_in_place()
{
    TempDataDir dir;
    dir.write(u"ui.cfg"_s, "[ui]\nlang=en\n");
    // A second name for the old file: a save in place would change it too.
    QVERIFY(::link(QFile::encodeName(dir.file(u"ui.cfg"_s)).constData(),
                   QFile::encodeName(dir.file(u"old.cfg"_s)).constData()) == 0);
    // A temp left by a save that stopped half-way is not taken for the new content.
    dir.write(u"ui.cfg.tmp"_s, "half a file");
    UiPrefs prefs(dir.folder());
    QVERIFY(prefs.set_lang(u"zh_hant"_s).ok);
    QCOMPARE(file_bytes(dir.file(u"old.cfg"_s)), QByteArray("[ui]\nlang=en\n"));
    QVERIFY(file_bytes(dir.file(u"ui.cfg"_s)).contains("lang=zh_hant\n"));
    // The planted temp is gone as well: it does not block the save, and no half-written file stays
    // beside the result.
    QVERIFY(!QFileInfo::exists(dir.file(u"ui.cfg.tmp"_s)));
}

void TestPrefs::save_failure_reported_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("ui") << u"ui.cfg"_s;
    QTest::newRow("account") << u"account.cfg"_s;
    QTest::newRow("downloads") << u"downloads.cfg"_s;
}

void TestPrefs::save_failure_reported()
{
    QFETCH(QString, file);
    TempDataDir dir;
    // A folder where the file belongs: the new file cannot take its place
    // (a read-only folder would not stop a test run as root).
    QVERIFY(QDir().mkpath(dir.file(file + u"/inside"_s)));
    // With a mask of 0 nothing strips permission bits from new files, so a private result must
    // come from the save code itself.
    const Umask open_umask(0); // the private file must not rely on the umask
    LogCapture log;
    Records records(dir.folder());
    const SaveResult result = save_sample(records, file);
    QVERIFY(!result.ok);
    // The error must name the full path of the target, so that the message tells which file could
    // not be saved.
    QVERIFY2(result.error.contains(dir.file(file)), qPrintable(result.error));
    QVERIFY(log.contains(u"保存设置失败: "_s + result.error));
    // SAMPLE_TOKEN contains "secret", so a failure message that quoted the content being saved
    // would be caught here.
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(u"secret"_s), qPrintable(line));
    // The folder is untouched, and the values stay in memory.
    QVERIFY(QFileInfo(dir.file(file + u"/inside"_s)).isDir());
    // A failed save does not roll back: the setter's value stays in use although it never reached
    // the disk.
    if (file == u"ui.cfg"_s)
        QCOMPARE(records.prefs.lang(), u"zh_hant"_s);
    if (file == u"account.cfg"_s) {
        QVERIFY(records.account.signed_in());
        // The new content waits in its temp, as private as the file would be.
        const QString temp = dir.file(u"account.cfg.tmp"_s);
        QVERIFY(QFileInfo::exists(temp));
        // Qt reports the current user's rights as well as the owner's, so a file with mode 0600
        // comes back with the user bits set too. They are masked out, and what remains must be
        // exactly owner read and write.
        QCOMPARE(QFile::permissions(temp) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (file == u"downloads.cfg"_s)
        QVERIFY(records.downloads.contains(12));
}

namespace {

// Every file under `folder` whose bytes hold `needle`, links not followed.
QStringList files_holding(const QString &folder, const QByteArray &needle)
{
    QStringList out;
    // Hidden entries must be listed, because scratch folders such as .prefs-a1B2c3 start with a
    // dot and would otherwise be skipped.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        // Tested before isDir(), which follows links: a link to a parent folder would make the
        // search run in circles.
        if (fi.isSymLink())
            continue;
        if (fi.isDir())
            out += files_holding(fi.absoluteFilePath(), needle);
        else if (file_bytes(fi.absoluteFilePath()).contains(needle))
            out.append(fi.absoluteFilePath());
    }
    return out;
}

// Lists everything below `folder` as sorted relative paths. Folders appear themselves and are
// followed inside, while links are named but not entered.
QStringList all_entries(const QString &folder)
{
    QStringList out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        out.append(fi.fileName());
        if (fi.isDir() && !fi.isSymLink()) {
            // Each level puts its own name in front, so a file x inside b inside a comes back as
            // "x", then "b/x", then "a/b/x".
            for (const QString &inner : all_entries(fi.absoluteFilePath()))
                out.append(fi.fileName() + u'/' + inner);
        }
    }
    // Directory order is not fixed, so sorting lets callers compare with a literal list.
    out.sort();
    return out;
}

} // namespace

void TestPrefs::stale_lock_file_ignored_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("lock");
    // An empty one is what a kill left; one naming this very process looks
    // held by a live program, which Qt would wait on until it ages out.
    const QByteArray live = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + "\n\n";
    QTest::newRow("ui, empty") << u"ui.cfg"_s << QByteArray();
    QTest::newRow("ui, live") << u"ui.cfg"_s << live;
    QTest::newRow("account, live") << u"account.cfg"_s << live;
    QTest::newRow("downloads, live") << u"downloads.cfg"_s << live;
}

void TestPrefs::stale_lock_file_ignored()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, lock);
    TempDataDir dir;
    // The listing at the end must match exactly, and a projects folder would show up in it.
    QDir(dir.file(u"projects"_s)).removeRecursively();
    // Planted before the records are made, so construction, save and load all meet the lock file.
    dir.write(file + u".lock"_s, lock);
    // A hang guard, not a speed figure: waiting on the lock takes 30 s.
    QElapsedTimer clock;
    clock.start();
    Records written(dir.folder());
    const SaveResult result = save_sample(written, file);
    QVERIFY2(result.ok, qPrintable(result.error));
    Records read(dir.folder());
    read.load();
    // The limit of 10 s lies well below the 30 s of a single wait, so even one wait fails the test
    // while a slow machine still has room.
    QVERIFY2(clock.elapsed() < 10000, "a save or load waited on the lock file");
    if (file == u"ui.cfg"_s)
        QCOMPARE(read.prefs.editor_beat_rows(), 8);
    if (file == u"account.cfg"_s)
        QCOMPARE(read.account.name(), u"小明"_s);
    if (file == u"downloads.cfg"_s)
        QVERIFY(read.downloads.contains(12));
    // No lock file of ours is made: only the planted one is there.
    QCOMPARE(all_entries(dir.path()), (QStringList{file, file + u".lock"_s}));
}

void TestPrefs::leftovers_removed_at_start()
{
    TempDataDir dir;
    // Covers temps and locks beside the settings files, six-character random suffixes, a scratch
    // folder, and temps directly inside a project.
    const QStringList gone = {u"ui.cfg.tmp"_s,           u"ui.cfg.lock"_s,
                              u"account.cfg.tmp"_s,      u"account.cfg.Ab12Cd"_s,
                              u"downloads.cfg.x9Y8z7"_s, u".prefs-Q1w2E3/account.cfg"_s,
                              u"projects/L/data.zip.tmp"_s, u"projects/L/origin.txt.tmp"_s,
                              u"projects/L/music.mp3.tmp"_s};
    // Near misses that must survive. The random suffixes above mix digits with both letter cases,
    // while "backup" is all lower case and "backup1" is seven characters long. A .tmp file with an
    // unrelated name, or one deeper in a project, stays too.
    const QStringList kept = {u"ui.cfg"_s,
                              u"account.cfg"_s,
                              u"account.cfg.backup1"_s, // not a name any save of ours makes
                              u"ui.cfg.backup"_s,       // a user's own copy, six letters
                              u"notes.tmp"_s,
                              u"projects/L/data.zip"_s,
                              u"projects/L/origin.txt"_s,
                              u"projects/L/music/music.mp3"_s,
                              u"projects/L/music/x.tmp"_s};
    for (const QString &f : gone + kept) {
        // Several names lie in subfolders, which must exist before the file can be written.
        QDir().mkpath(QFileInfo(dir.file(f)).absolutePath());
        dir.write(f, "x");
    }
    dir.folder().remove_leftovers();
    for (const QString &f : gone)
        QVERIFY2(!QFileInfo::exists(dir.file(f)), qPrintable(f));
    // The scratch folder itself has to go, not only the file in it.
    QVERIFY(!QFileInfo::exists(dir.file(u".prefs-Q1w2E3"_s)));
    for (const QString &f : kept)
        QVERIFY2(QFileInfo::exists(dir.file(f)), qPrintable(f));
}

void TestPrefs::clear_account_leaves_no_token()
{
    TempDataDir dir;
    // Has no characters that INI quoting would change, so it appears in the file as it stands and
    // a plain byte search can find it.
    const QByteArray token = "TOKEN-3f9a7c1e";
    Account account(dir.folder());
    QVERIFY(account.save(QString::fromLatin1(token), u"me"_s).ok);
    // What saves killed half-way leave: our temp, the six-letter temp of an
    // older version's save, a scratch folder of the render.
    const QByteArray text = file_bytes(dir.file(u"account.cfg"_s));
    // Guards the search below: if the token were stored in another form, finding no match would
    // prove nothing.
    QVERIFY(text.contains(token));
    dir.write(u"account.cfg.tmp"_s, text);
    dir.write(u"account.cfg.Zq81Lm"_s, text);
    QDir().mkpath(dir.file(u".prefs-a1B2c3"_s));
    dir.write(u".prefs-a1B2c3/account.cfg"_s, text);
    dir.write(u"ui.cfg"_s, "[ui]\nlang=en\n");

    QVERIFY(account.clear().ok);
    // Searches the whole folder, not just the planted names, so a copy under a name this test does
    // not list would also be found.
    QCOMPARE(files_holding(dir.path(), token), QStringList());
    QVERIFY(!account.signed_in());
    // The sweep for account leftovers must not take other settings with it.
    QVERIFY(QFileInfo::exists(dir.file(u"ui.cfg"_s)));
}

// The rule checked throughout is that changed() fires when the values in memory differ from
// before, not when a file is written or read. The spies count from here on, so each expected
// number is a running total.
void TestPrefs::change_signals()
{
    TempDataDir dir;
    Records r(dir.folder());
    QSignalSpy prefs(&r.prefs, &UiPrefs::changed);
    QSignalSpy account(&r.account, &Account::changed);
    QSignalSpy downloads(&r.downloads, &DownloadRecord::changed);

    r.prefs.set_lang(u"en"_s);
    QCOMPARE(prefs.count(), 1);
    r.prefs.set_lang(u"en"_s); // nothing new
    // An explicit save writes the file but alters no value, so the count stays at 1.
    r.prefs.save();
    QCOMPARE(prefs.count(), 1);
    // A file with other values, read in, is a change; the same file again is not.
    dir.write(u"ui.cfg"_s, "[ui]\nglass=false\nlang=en\n");
    r.prefs.load();
    QCOMPARE(prefs.count(), 2);
    QVERIFY(!r.prefs.glass());
    r.prefs.load();
    QCOMPARE(prefs.count(), 2);

    r.account.save(u"t"_s, u"n"_s);
    QCOMPARE(account.count(), 1);
    // Reads back what the save just wrote; equal values give no signal.
    r.account.load();
    QCOMPARE(account.count(), 1);
    // A sign-out written by someone else is seen at the next read.
    dir.write(u"account.cfg"_s, "[account]\ntoken=\nname=\n");
    r.account.load();
    QCOMPARE(account.count(), 2);
    QVERIFY(!r.account.signed_in());

    r.downloads.mark(3, u"/x/3.zip"_s);
    QCOMPARE(downloads.count(), 1);
    // Marking a download must not make the other two records signal.
    QCOMPARE(prefs.count(), 2);
    QCOMPARE(account.count(), 2);

    // Another run's records over another folder are their own.
    TempDataDir other;
    Records elsewhere(other.folder());
    elsewhere.prefs.set_lang(u"zh_hant"_s);
    elsewhere.account.save(u"u"_s, u"m"_s);
    QCOMPARE(prefs.count(), 2);
    QCOMPARE(account.count(), 2);
    QCOMPARE(r.prefs.lang(), u"en"_s);
}

void TestPrefs::downloads()
{
    TempDataDir dir;
    DownloadRecord record(dir.folder());
    // The file parses, but "items" holds plain text where a map is expected. That loads as an
    // empty record, not as an error.
    dir.write(u"downloads.cfg"_s, "[dl]\nitems=not a map\n");
    record.load();
    QVERIFY(record.items().isEmpty());
    QVERIFY(!record.contains(12));

    record.mark(12, dir.file(u"download/12.zip"_s));
    QVERIFY(record.contains(12));
    QVERIFY(!record.contains(1));
    // As after a restart: a fresh record reads the file back.
    DownloadRecord restarted(dir.folder());
    restarted.load();
    QVERIFY(restarted.contains(12));

    // With the key missing, the load empties a record that still held 12, so old entries do not
    // linger in memory.
    dir.write(u"downloads.cfg"_s, "[dl]\n");
    restarted.load();
    QVERIFY(restarted.items().isEmpty());
}

void TestPrefs::site_setting()
{
    // The surrounding spaces and both trailing slashes are dropped, so api_base() can append
    // "/api" without doubling a slash.
    const SiteAddress site(u" https://levels.example.org// "_s);
    QCOMPARE(site.url(), u"https://levels.example.org"_s);
    QCOMPARE(site.api_base(), u"https://levels.example.org/api"_s);
    QCOMPARE(site.host(), u"levels.example.org"_s);
    const SiteAddress fallback;
    QCOMPARE(fallback.url(), SiteAddress::DEFAULT);
    QCOMPARE(fallback.api_base(), u"http://localhost:8765/api"_s);
    // The host keeps a port when the address has one.
    QCOMPARE(fallback.host(), u"localhost:8765"_s);
    // An address of spaces only is trimmed to nothing and then counts as not given.
    QCOMPARE(SiteAddress(u"  "_s).url(), SiteAddress::DEFAULT);
    // No host to quote: the whole address stands for it.
    QCOMPARE(SiteAddress(u"levels"_s).host(), u"levels"_s);
}

void TestPrefs::data_folder_paths()
{
    TempDataDir dir;
    // The path is cleaned as text: "sub/../data" becomes "data" although no folder named sub
    // exists.
    const DataFolder folder(dir.path() + u"/sub/../data"_s);
    QCOMPARE(folder.path(), dir.path() + u"/data"_s);
    QCOMPARE(folder.user_path(u"ui.cfg"_s), dir.path() + u"/data/ui.cfg"_s);
    QCOMPARE(folder.projects_dir(), dir.path() + u"/data/projects"_s);
    // Building a DataFolder creates nothing on disk; only make() does.
    QVERIFY(!QFileInfo::exists(folder.path()));
    QVERIFY(folder.make());
    QVERIFY(QFileInfo(folder.path()).isDir());
    // The preferences of a folder are read and written there, nowhere else.
    UiPrefs prefs(folder);
    QVERIFY(prefs.set_lang(u"en"_s).ok);
    QVERIFY(QFileInfo::exists(folder.user_path(u"ui.cfg"_s)));
    QVERIFY(!QFileInfo::exists(dir.file(u"ui.cfg"_s)));
    // Empty: the system's own folder.
    QCOMPARE(DataFolder(QString()), DataFolder::system_default());
    QVERIFY(QDir::isAbsolutePath(DataFolder::system_default().path()));
}

void TestPrefs::bg_path_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("path");
    QTest::newRow("classic") << u"classic"_s << u":/assets/background/bg.png"_s;
    QTest::newRow("web") << u"web"_s << u":/assets/ui/bg_web.jpg"_s;
    // A choice that is not known gets the web background, the same picture as the default.
    QTest::newRow("other") << u"sunset"_s << u":/assets/ui/bg_web.jpg"_s;
}

void TestPrefs::bg_path()
{
    QFETCH(QString, choice);
    TempDataDir dir;
    UiPrefs prefs(dir.folder());
    prefs.set_bg(choice);
    QTEST(prefs.bg_path(), "path");
}

void TestPrefs::bg_texture_loads()
{
    TempDataDir dir;
    UiPrefs prefs(dir.folder());
    // The paths begin with ":/", so the pictures come from the Qt resources built into the
    // program; one that is missing or cannot be decoded gives a null texture.
    for (const QString &choice : {u"classic"_s, u"web"_s}) {
        prefs.set_bg(choice);
        QVERIFY2(!prefs.bg_texture().isNull(), qPrintable(choice));
    }
}

void TestPrefs::filter_files()
{
    TempDataDir dir;
    // The .import ending is stripped and duplicates are merged: "0001.jpg" and "0001.jpg.import"
    // give one name, and "0002.jpg.import" alone still gives "0002.jpg".
    for (const char *name : {"0001.jpg", "0001.jpg.import", "0002.jpg.import", "123.jpg", "00003.jpg",
                             "readme.txt", "x0004.jpg"})
        dir.write(u"icons/"_s + QString::fromLatin1(name), "x");
    // This name fits the pattern, but it is a folder and must not be listed.
    QDir().mkpath(dir.file(u"icons/0005.dir"_s));
    // Needs exactly four digits and then a dot at the start, which rules out "123.jpg" with three,
    // "00003.jpg" with five and "x0004.jpg" with a leading letter.
    const QStringList names = FolderTools::filter_files_in_directory(dir.file(u"icons"_s), u"^\\d{4}\\."_s);
    QCOMPARE(names, (QStringList{u"0001.jpg"_s, u"0002.jpg"_s}));
    QVERIFY(FolderTools::filter_files_in_directory(dir.file(u"none"_s), u"."_s).isEmpty());
    // The rule is a search, not a whole-name match.
    QCOMPARE(FolderTools::filter_files_in_directory(dir.file(u"icons"_s), u"txt"_s), QStringList{u"readme.txt"_s});
}

void TestPrefs::delete_folder()
{
    TempDataDir dir;
    dir.write(u"lvl/data.zip"_s, "zip");
    dir.write(u"lvl/music/music.mp3"_s, "mp3");
    // A folder can only be removed once empty, so a walk that missed hidden files would fail on
    // this one.
    dir.write(u"lvl/.hidden"_s, "h");
    QVERIFY(FolderTools::delete_folder_recursive(dir.file(u"lvl"_s)));
    QVERIFY(!QFileInfo::exists(dir.file(u"lvl"_s)));
}

void TestPrefs::delete_folder_missing_logs()
{
    TempDataDir dir;
    LogCapture log;
    const QString missing = dir.file(u"nope"_s);
    // A missing folder counts as a failure, not as already deleted, and the log names its path.
    QVERIFY(!FolderTools::delete_folder_recursive(missing));
    QVERIFY(log.contains(u"无法打开: "_s + missing));
}

void TestPrefs::delete_folder_keeps_link_targets()
{
    TempDataDir dir;
    dir.write(u"outside/keep.txt"_s, "precious");
    dir.write(u"outside/sub/deep.txt"_s, "deep");
    dir.write(u"lvl/data.zip"_s, "zip");
    // One link to a folder and one to a file: deleting must remove the links themselves and never
    // go through them.
    QVERIFY(QFile::link(dir.file(u"outside"_s), dir.file(u"lvl/dirlink"_s)));
    QVERIFY(QFile::link(dir.file(u"outside/keep.txt"_s), dir.file(u"lvl/filelink"_s)));
    QVERIFY(FolderTools::delete_folder_recursive(dir.file(u"lvl"_s)));
    QVERIFY(!QFileInfo::exists(dir.file(u"lvl"_s)));
    QVERIFY(QFileInfo::exists(dir.file(u"outside/keep.txt"_s)));
    // This file could only be lost by descending through dirlink, so it shows that the recursion
    // stops at links.
    QVERIFY(QFileInfo::exists(dir.file(u"outside/sub/deep.txt"_s)));
}

// Creates a QCoreApplication and no GUI application, so what is tested here, bg_texture()
// included, has to work without one. The moc file is included below because a class with Q_OBJECT
// is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestPrefs)
#include "tst_prefs.moc"
