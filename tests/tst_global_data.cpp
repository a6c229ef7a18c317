/*
 * Checks the settings, account, download record and file helpers that GlobalData keeps as static
 * members. Because that state outlives each test, tests set the fields they examine before calling
 * a loader, and those that load or save first create a TempDataDir to work in. The usual path is
 * to write or save a file, change memory, load, then compare memory with what the file held. The
 * loaders follow one pattern: a file that parses replaces the values and fills gaps with defaults,
 * while one that does not parse leaves memory alone.
 */
#include "prefs/global_data.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class TestGlobalData : public QObject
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
    void downloads();
    void site_setting();
    void bg_path_data();
    void bg_path();
    void bg_texture_loads();
    void filter_files();
    void delete_folder();
    void delete_folder_missing_logs();
    void delete_folder_keeps_link_targets();
};

void TestGlobalData::constants()
{
    // These values are pinned on purpose as literals, so a change to one of them, the version text
    // included, has to be repeated here.
    QCOMPARE(GlobalData::map_default_row, 300);
    QCOMPARE(GlobalData::grid_side_len, 2);
    QCOMPARE(GlobalData::floor_thickness, 0.4);
    QCOMPARE(GlobalData::player_jump_len, 8);
    QCOMPARE(GlobalData::player_jump_height, 4.5);
    QCOMPARE(GlobalData::version, u"v1.0 Build 1321"_s);
}

void TestGlobalData::ui_prefs_defaults_without_file()
{
    TempDataDir dir;
    // Both fields are set to the opposite of their defaults; a load that wrongly applied defaults
    // for a missing file would turn them into true and zh.
    GlobalData::ui_glass = false;
    GlobalData::lang = u"en"_s;
    GlobalData::load_ui_prefs();
    // No file: the values in memory stay as they were.
    QCOMPARE(GlobalData::ui_glass, false);
    QCOMPARE(GlobalData::lang, u"en"_s);

    GlobalData::reset_to_defaults();
    GlobalData::load_ui_prefs();
    QCOMPARE(GlobalData::ui_glass, true);
    QCOMPARE(GlobalData::ui_bg, u"web"_s);
    QCOMPARE(GlobalData::lang, u"zh"_s);
    QCOMPARE(GlobalData::fx_blur, true);
    QCOMPARE(GlobalData::experimental_new_editor, false);
    QCOMPARE(GlobalData::editor_beat_rows, 0);
    QCOMPARE(GlobalData::play_checkpoints, true);
}

void TestGlobalData::ui_prefs_load_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("glass");
    QTest::addColumn<QString>("bg");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("beat_rows");
    QTest::addColumn<bool>("checkpoints");

    // The file sets all seven keys but the table has columns for five; fx_blur and new_editor are
    // compared in ui_prefs_round_trip.
    QTest::newRow("all keys") << QByteArray("[ui]\nglass=false\nbg=classic\nlang=en\nfx_blur=false\n"
                                            "new_editor=true\nbeat_rows=4\ncheckpoints=false\n")
                              << false << u"classic"_s << u"en"_s << 4 << false;
    // Keys that are missing take their defaults, not what was in memory.
    QTest::newRow("some keys") << QByteArray("[ui]\nlang=zh_hant\n") << true << u"web"_s << u"zh_hant"_s << 0 << true;
    QTest::newRow("empty file") << QByteArray() << true << u"web"_s << u"zh"_s << 0 << true;
    // Text that is neither a boolean nor a number counts like a missing key: glass falls back to
    // true and beat_rows to 0, and the rest of the file still loads.
    QTest::newRow("wrong types") << QByteArray("[ui]\nglass=maybe\nbeat_rows=lots\n")
                                 << true << u"web"_s << u"zh"_s << 0 << true;
}

void TestGlobalData::ui_prefs_load()
{
    QFETCH(QByteArray, content);
    TempDataDir dir;
    // Start from non-default values so that defaults must be applied.
    GlobalData::ui_glass = false;
    GlobalData::ui_bg = u"classic"_s;
    GlobalData::lang = u"en"_s;
    GlobalData::editor_beat_rows = 9;
    GlobalData::play_checkpoints = false;
    dir.write(u"ui.cfg"_s, content);
    GlobalData::load_ui_prefs();
    QTEST(GlobalData::ui_glass, "glass");
    QTEST(GlobalData::ui_bg, "bg");
    QTEST(GlobalData::lang, "lang");
    QTEST(GlobalData::editor_beat_rows, "beat_rows");
    QTEST(GlobalData::play_checkpoints, "checkpoints");
}

void TestGlobalData::ui_prefs_round_trip()
{
    TempDataDir dir;
    // Every value here differs from its default, so after the reset a key that was not saved, or
    // not read back, shows up as its default.
    GlobalData::ui_glass = false;
    GlobalData::ui_bg = u"classic"_s;
    GlobalData::lang = u"zh_hant"_s;
    GlobalData::fx_blur = false;
    GlobalData::experimental_new_editor = true;
    GlobalData::editor_beat_rows = 8;
    GlobalData::play_checkpoints = false;
    GlobalData::save_ui_prefs();
    // Wipes memory between save and load; without it the comparisons would pass even if nothing
    // reached the file.
    GlobalData::reset_to_defaults();
    GlobalData::load_ui_prefs();
    QCOMPARE(GlobalData::ui_glass, false);
    QCOMPARE(GlobalData::ui_bg, u"classic"_s);
    QCOMPARE(GlobalData::lang, u"zh_hant"_s);
    QCOMPARE(GlobalData::fx_blur, false);
    QCOMPARE(GlobalData::experimental_new_editor, true);
    QCOMPARE(GlobalData::editor_beat_rows, 8);
    QCOMPARE(GlobalData::play_checkpoints, false);

    // A save writes exactly its own keys; a stray key does not survive.
    QFile f(dir.file(u"ui.cfg"_s));
    QVERIFY(f.open(QIODevice::Append));
    f.write("\n[other]\nstray=1\n");
    // Closing flushes the stray section to disk before the save. A save that read the old file and
    // merged into it would carry that section along, which the check below excludes.
    f.close();
    GlobalData::save_ui_prefs();
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(!text.contains("stray"));
    QVERIFY(text.contains("[ui]"));
}

void TestGlobalData::unreadable_files_keep_memory_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("ui garbled") << u"ui.cfg"_s << QByteArray("[ui\nglass=\"false\n\x01\x02[[[");
    QTest::newRow("account garbled") << u"account.cfg"_s << QByteArray("[account\ntoken=\"abc\n[[");
    QTest::newRow("downloads garbled") << u"downloads.cfg"_s << QByteArray("[dl\nitems=\"@Variant(\n[[");
}

void TestGlobalData::unreadable_files_keep_memory()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    TempDataDir dir;
    dir.write(file, content);
    GlobalData::lang = u"en"_s;
    GlobalData::token = u"tok"_s;
    GlobalData::account_name = u"ana"_s;
    GlobalData::downloaded_levels = {{u"5"_s, u"/x.zip"_s}};
    // All three loaders run in every row, but only the one whose file was written is judged; the
    // other two find no file in this directory.
    GlobalData::load_ui_prefs();
    GlobalData::load_account();
    GlobalData::load_downloads();
    // A file that does not parse changes nothing, and nothing crashes.
    if (file == u"ui.cfg"_s)
        QCOMPARE(GlobalData::lang, u"en"_s);
    if (file == u"account.cfg"_s) {
        QCOMPARE(GlobalData::token, u"tok"_s);
        QCOMPARE(GlobalData::account_name, u"ana"_s);
    }
    // Downloads are keyed by the level number as text: the entry "5" set above is what
    // is_downloaded(5) looks up.
    if (file == u"downloads.cfg"_s)
        QVERIFY(GlobalData::is_downloaded(5));
}

void TestGlobalData::account()
{
    TempDataDir dir;
    // Capturing starts before the first save, so the loop at the end can search the output of
    // every save and load for the token.
    LogCapture log;
    GlobalData::save_account(u"secret-token-123"_s, u"小明"_s);
    QVERIFY(GlobalData::has_account());
    // Memory is emptied so that both values must come from the file; the name also proves that
    // non-Latin text survives the trip.
    GlobalData::token.clear();
    GlobalData::account_name.clear();
    GlobalData::load_account();
    QCOMPARE(GlobalData::token, u"secret-token-123"_s);
    QCOMPARE(GlobalData::account_name, u"小明"_s);

    GlobalData::save_account(u"   "_s, u"x"_s);
    QVERIFY(!GlobalData::has_account()); // only spaces: logged out

    GlobalData::clear_account();
    // Set after clear_account so that the load itself must remove it. Unlike the preferences, an
    // account that is no longer stored does not keep its values in memory.
    GlobalData::token = u"stale"_s;
    GlobalData::load_account();
    QCOMPARE(GlobalData::token, QString());
    QCOMPARE(GlobalData::account_name, QString());

    // A file without the keys gives empty texts.
    dir.write(u"account.cfg"_s, "[account]\n");
    GlobalData::token = u"stale"_s;
    GlobalData::load_account();
    QCOMPARE(GlobalData::token, QString());
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(u"secret-token"_s), qPrintable(line));
}

void TestGlobalData::account_file_private()
{
    TempDataDir dir;
    GlobalData::save_account(u"t"_s, u"n"_s);
    // The file holds a login token, so only the owner may read or write it: both owner bits must
    // be set and none of the group or other read and write bits.
    const auto perms = QFile::permissions(dir.file(u"account.cfg"_s));
    QVERIFY(perms & QFileDevice::ReadOwner);
    QVERIFY(perms & QFileDevice::WriteOwner);
    QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                       | QFileDevice::WriteOther)));
}

void TestGlobalData::downloads()
{
    TempDataDir dir;
    // The file parses, but items is text instead of a map; that yields an empty record rather than
    // keeping the old one, in contrast to a file that does not parse.
    dir.write(u"downloads.cfg"_s, "[dl]\nitems=not a map\n");
    GlobalData::load_downloads();
    QVERIFY(GlobalData::downloaded_levels.isEmpty());
    QVERIFY(!GlobalData::is_downloaded(12));

    // No archive is created at this path, so is_downloaded answers from the record alone and not
    // from the file's presence. Asking for 1 next makes sure that 12 is not matched by its first
    // digit.
    GlobalData::mark_downloaded(12, dir.file(u"download/12.zip"_s));
    QVERIFY(GlobalData::is_downloaded(12));
    QVERIFY(!GlobalData::is_downloaded(1));
    // As after a restart: a fresh memory reads the record back.
    GlobalData::reset_to_defaults();
    GlobalData::load_downloads();
    QVERIFY(GlobalData::is_downloaded(12));

    dir.write(u"downloads.cfg"_s, "[dl]\n");
    GlobalData::load_downloads();
    QVERIFY(GlobalData::downloaded_levels.isEmpty());
}

void TestGlobalData::site_setting()
{
    // The trailing slash is dropped before "/api" is appended, which keeps a double slash out of
    // request addresses.
    GlobalData::set_site(u"https://levels.example.org/"_s);
    QCOMPARE(GlobalData::official_website, u"https://levels.example.org"_s);
    QCOMPARE(GlobalData::api_base, u"https://levels.example.org/api"_s);
    QCOMPARE(GlobalData::site_host(), u"levels.example.org"_s);
    // Puts the shared setting back for later tests. site_host keeps the port, as localhost:8765
    // shows.
    GlobalData::set_site(GlobalData::DEFAULT_SITE);
    QCOMPARE(GlobalData::api_base, u"http://localhost:8765/api"_s);
    QCOMPARE(GlobalData::site_host(), u"localhost:8765"_s);
}

void TestGlobalData::bg_path_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("path");
    QTest::newRow("classic") << u"classic"_s << u":/assets/background/bg.png"_s;
    QTest::newRow("web") << u"web"_s << u":/assets/ui/bg_web.jpg"_s;
    // An unknown choice, such as one from an edited settings file, falls back to the web picture.
    QTest::newRow("other") << u"sunset"_s << u":/assets/ui/bg_web.jpg"_s;
}

void TestGlobalData::bg_path()
{
    QFETCH(QString, choice);
    GlobalData::ui_bg = choice;
    QTEST(GlobalData::bg_path(), "path");
}

void TestGlobalData::bg_texture_loads()
{
    for (const QString &choice : {u"classic"_s, u"web"_s}) {
        GlobalData::ui_bg = choice;
        // bg_path only yields a resource name; this proves that the picture behind it is built in
        // and can be decoded.
        QVERIFY2(!GlobalData::bg_texture().isNull(), qPrintable(choice));
    }
}

void TestGlobalData::filter_files()
{
    TempDataDir dir;
    // The pattern wants exactly four digits and a dot at the start, which rules out 123.jpg,
    // 00003.jpg and x0004.jpg. Names ending in .import are reported without that ending, so
    // 0001.jpg appears once despite its two files and 0002.jpg appears though only its .import
    // file exists.
    for (const char *name : {"0001.jpg", "0001.jpg.import", "0002.jpg.import", "123.jpg", "00003.jpg",
                             "readme.txt", "x0004.jpg"})
        dir.write(u"icons/"_s + QString::fromLatin1(name), "x");
    // Its name fits the pattern, so it is absent from the result only because it is a directory.
    QDir().mkpath(dir.file(u"icons/0005.dir"_s));
    const QStringList names = GlobalData::filter_files_in_directory(dir.file(u"icons"_s), u"^\\d{4}\\."_s);
    QCOMPARE(names, (QStringList{u"0001.jpg"_s, u"0002.jpg"_s}));
    QVERIFY(GlobalData::filter_files_in_directory(dir.file(u"none"_s), u"."_s).isEmpty());
    // The rule is a search, not a whole-name match.
    QCOMPARE(GlobalData::filter_files_in_directory(dir.file(u"icons"_s), u"txt"_s), QStringList{u"readme.txt"_s});
}

void TestGlobalData::delete_folder()
{
    TempDataDir dir;
    dir.write(u"lvl/data.zip"_s, "zip");
    dir.write(u"lvl/music/music.mp3"_s, "mp3");
    // A listing skips hidden files unless told otherwise; one left behind would keep the folder
    // from being removed.
    dir.write(u"lvl/.hidden"_s, "h");
    QVERIFY(GlobalData::delete_folder_recursive(dir.file(u"lvl"_s)));
    QVERIFY(!QFileInfo::exists(dir.file(u"lvl"_s)));
}

void TestGlobalData::delete_folder_missing_logs()
{
    TempDataDir dir;
    LogCapture log;
    const QString missing = dir.file(u"nope"_s);
    QVERIFY(!GlobalData::delete_folder_recursive(missing));
    QVERIFY(log.contains(u"无法打开: "_s + missing));
}

void TestGlobalData::delete_folder_keeps_link_targets()
{
    TempDataDir dir;
    dir.write(u"outside/keep.txt"_s, "precious");
    dir.write(u"outside/sub/deep.txt"_s, "deep");
    dir.write(u"lvl/data.zip"_s, "zip");
    // Both kinds of link must be removed as links. Following dirlink would empty the outside
    // folder, down to sub/deep.txt, while still reporting success for lvl.
    QVERIFY(QFile::link(dir.file(u"outside"_s), dir.file(u"lvl/dirlink"_s)));
    QVERIFY(QFile::link(dir.file(u"outside/keep.txt"_s), dir.file(u"lvl/filelink"_s)));
    QVERIFY(GlobalData::delete_folder_recursive(dir.file(u"lvl"_s)));
    QVERIFY(!QFileInfo::exists(dir.file(u"lvl"_s)));
    QVERIFY(QFileInfo::exists(dir.file(u"outside/keep.txt"_s)));
    QVERIFY(QFileInfo::exists(dir.file(u"outside/sub/deep.txt"_s)));
}

// Only a QCoreApplication exists here, so bg_texture has to return something usable without a GUI
// application, which a QPixmap would not be.
QTEST_GUILESS_MAIN(TestGlobalData)
#include "tst_global_data.moc"
