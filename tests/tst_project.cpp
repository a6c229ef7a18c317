/*
 * Drives a Project through its setters and file operations under Qt Test, then checks what it
 * returns, signals, logs and leaves on disk. Before each run, init replaces the temporary data
 * folder held in _data; _project makes a level folder inside it and _put plants files there. Most
 * tests follow the same path: set text or records, call the operation, then compare the project's
 * state with the bytes or folder listing that results. The table-driven tests take their inputs
 * and expected results from the function of the same name ending in _data. The media backend has
 * to be switched off before the first Project exists, because each project brings its own music
 * player.
 */
#include "media/music_player.h"
#include "format/cell_code.h"
#include "format/level_package.h"
#include "screens/project.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A map of `rows` empty rows of seven cells, with one cell filled in row
// `filled` (none when negative).
QString grid_map(int rows, int filled)
{
    // Lines are joined with a bare newline and none at the end, so grid_map(3, 1) gives three
    // lines of seven cells. Tests that want trailing blank lines add them themselves.
    QStringList lines;
    for (int r = 0; r < rows; ++r) {
        QStringList cells(7, CellCode::EMPTY_TEXT);
        // Only index 3 is filled, which is the cell grids_row_count reads back with cell(3).
        if (r == filled)
            cells[3] = u"00000001+01000000"_s;
        lines.append(cells.join(u' '));
    }
    return lines.join(u'\n');
}

} // namespace

/// One level as the card and the editor use it: normalising, saving,
/// the summary line and the music folder.
class TestProject : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by name: initTestCase runs once, init runs before every test
    // and again for each data row, and a slot ending in _data supplies the rows of the test it is
    // named after. The helpers further down are not slots, so they are not run as tests.
    void initTestCase();
    void init();
    void defaults();
    void card_signals_data();
    void card_signals();
    void size_text_data();
    void size_text();
    void grids_row_count();
    void data_set_as_text();
    void update_meta_data();
    void update_meta();
    void update_file_canonical();
    void update_file_failures_data();
    void update_file_failures();
    void update_file_music_data();
    void update_file_music();
    void load_music_data();
    void load_music();
    void load_music_keeps_the_old_until_replaced();
    void reset_music_dir();

private:
    // A project whose folder exists under the data folder's projects/.
    std::unique_ptr<Project> _project(const QString &folder);
    void _put(const QString &path, const QByteArray &bytes);

    // Holds the folder every path in the running test is built from. It is null until the first
    // init.
    std::unique_ptr<TempDataDir> _data;
};

void TestProject::initTestCase()
{
    // This must come before any Project is constructed, since constructing one also creates its
    // MusicPlayer.
    MusicPlayer::set_backend_enabled(false);
}

void TestProject::init()
{
    // A new folder for each data row keeps files from one row out of the next. The assignment
    // builds the new object before the old one is destroyed, so the two overlap briefly.
    _data = std::make_unique<TempDataDir>();
}

// The caller owns the returned project. The folder is created but left empty: no package and no
// music, so a test adds just the files it needs.
std::unique_ptr<Project> TestProject::_project(const QString &folder)
{
    auto p = std::make_unique<Project>();
    const QString path = _data->projects() + u'/' + folder;
    QDir().mkpath(path);
    p->set_path(path);
    return p;
}

// Parent folders are created as needed, so a path such as data.zip/keep turns data.zip itself into
// a folder. Existing content is replaced. The file is closed when the helper returns, so the code
// under test sees all the bytes. A failed open marks the test as failed but returns only from this
// helper, not from the calling test.
void TestProject::_put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void TestProject::defaults()
{
    Project p;
    QCOMPARE(p.level_name(), QString());
    QCOMPARE(p.path(), QString());
    QCOMPARE(p.map(), QString());
    QCOMPARE(p.row_count(), 0);
    QCOMPARE(p.origin(), u"mine"_s);
    QVERIFY(p.events().isEmpty());
    QCOMPARE(p.music_player()->objectName(), u"MusicPlayer"_s);
    // The player is a child of the project, so it is destroyed with it and can be looked up by
    // object name.
    QCOMPARE(p.music_player()->parent(), &p);
    QCOMPARE(p.findChild<MusicPlayer *>(u"MusicPlayer"_s), p.music_player());
    // The constant starts with a slash, which is why the tests append it straight to path().
    QCOMPARE(Project::music_path, u"/music/music.mp3"_s);
}

void TestProject::card_signals_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("signal");
    // SIGNAL() yields the signature string with the marker QSignalSpy expects, so a signal can be
    // kept in a table as plain bytes.
    QTest::newRow("edit") << QByteArray("edit_pressed") << QByteArray(SIGNAL(enter_editor(Project *)));
    QTest::newRow("play") << QByteArray("play_pressed") << QByteArray(SIGNAL(enter_play(Project *)));
    QTest::newRow("remove") << QByteArray("remove_pressed") << QByteArray(SIGNAL(remove(Project *)));
    QTest::newRow("rename") << QByteArray("set_name_pressed") << QByteArray(SIGNAL(set_name(Project *)));
}

void TestProject::card_signals()
{
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, signal);
    Project p;
    QSignalSpy spy(&p, signal.constData());
    QVERIFY(QMetaObject::invokeMethod(&p, button.constData())); // as QML calls it
    QCOMPARE(spy.count(), 1);
    // The signal carries the sender itself, which lets a receiver tell which card was pressed.
    QCOMPARE(spy.at(0).at(0).value<Project *>(), &p);
}

void TestProject::size_text_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Below 1024 the exact byte count is shown, kilobytes are rounded to whole numbers and
    // megabytes keep one decimal. 1536 / 1024 = 1.5 shows as 2 KB.
    QTest::newRow("0") << qint64(0) << u"0 B"_s;
    QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1024") << qint64(1024) << u"1 KB"_s;
    QTest::newRow("1536") << qint64(1536) << u"2 KB"_s;
    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of a
    // megabyte, so it stays in KB and rounds up to 1024.
    QTest::newRow("1048575") << qint64(1048575) << u"1024 KB"_s;
    QTest::newRow("1048576") << qint64(1048576) << u"1.0 MB"_s;
    // There is no unit above MB, so 5 * 1024 megabytes are written out. The first factor is a
    // qint64 to keep the product from overflowing an int.
    QTest::newRow("5 GB") << qint64(5) * 1024 * 1048576 << u"5120.0 MB"_s;
}

void TestProject::size_text()
{
    QFETCH(qint64, bytes);
    QTEST(Project::size_text(bytes), "text");
}

void TestProject::grids_row_count()
{
    // The rule itself is the map's (tst_level_values); the card keeps the
    // count and announces it.
    Project p;
    p.set_map(grid_map(3, 1));
    p.get_grids_info();
    // The count matches the zero-based index of the filled row, not the number of lines: three
    // lines with row 1 filled give 1.
    QCOMPARE(p.row_count(), 1);
    // The spy starts after the first count, so the single change it should see is the one from 1
    // to 57.
    QSignalSpy changed(&p, &Project::row_count_changed);
    // The blank lines added at the end must not become rows: the map still has 300.
    p.set_map(grid_map(300, 57) + u"\r\n\r\n"_s);
    const LevelMap &rows = p.get_grids_info();
    QCOMPARE(rows.size(), 300);
    QCOMPARE(rows.row(57).cell(3).text(), u"00000001+01000000"_s);
    QCOMPARE(p.row_count(), 57);
    QCOMPARE(changed.count(), 1);
    p.set_map(grid_map(300, -1)); // a previous count must not survive
    p.get_grids_info();
    QCOMPARE(p.row_count(), 0);
    p.set_map(QString());
    QVERIFY(p.get_grids_info().is_empty());
    QCOMPARE(p.row_count(), 0);
}

void TestProject::data_set_as_text()
{
    // What the card is handed as text or records is read at once by the
    // level's rules; the stored form is what it gives back.
    Project p;
    QSignalSpy map_changed(&p, &Project::map_changed);
    QSignalSpy info_changed(&p, &Project::info_changed);
    // Covers the clean-up in one string: a doubled space becomes one, the blank line goes, and the
    // tab, trailing space and carriage returns disappear, leaving two rows.
    p.set_map(u"a  b\r\n\r\n\tc d \r"_s);
    QCOMPARE(p.map(), u"a b\nc d"_s);
    p.set_map(u"a b\nc d\n"_s); // the same map in another form: no change
    QCOMPARE(map_changed.count(), 1);
    QCOMPARE(p.level().map.size(), 2);

    p.set_info({{u"name"_s, u"N"_s}, {u"speed"_s, u"9"_s}, {u"extra"_s, 1}});
    // The text "9" becomes the number 9, the unknown key is dropped, and the two missing keys
    // appear with their defaults.
    QCOMPARE(p.info(), (QVariantMap{{u"name"_s, u"N"_s}, {u"speed"_s, 9.0}, {u"has_tee_box"_s, false},
                                    {u"music_name"_s, QString()}}));
    QCOMPARE(p.level().settings.speed, 9.0);
    // Normalising what is already normalised must change nothing, so the signal count stays at
    // one.
    p.set_info(p.info());
    QCOMPARE(info_changed.count(), 1);

    const QVariantList events{QVariantMap{{u"row"_s, 4}, {u"type"_s, u"x"_s}, {u"extra"_s, true}},
                              u"not a record"_s};
    p.set_events(events);
    QCOMPARE(p.events(), events); // kept as given, unusable ones too
    // The entry that is not a record still takes a place in the parsed list, so the parsed events
    // match the given ones in number.
    QCOMPARE(p.level().events.size(), 2);
}

// The text shows half the stored speed, so 12.5 reads as 6.25 and the default of 14 as 7.00. The
// package size is a last part that appears only when a package exists.
void TestProject::update_meta_data()
{
    QTest::addColumn<QVariant>("speed");
    QTest::addColumn<QString>("music");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<int>("zip_bytes"); // 0: no package
    QTest::addColumn<QString>("meta");
    QTest::newRow("everything") << QVariant(12.5) << u"a.mp3"_s << u"down"_s << 2048
                                << u"速度 6.25 格/秒 · 有音乐 · 下载 · 2 KB"_s;
    QTest::newRow("speed rounded") << QVariant(14.06) << QString() << u"mine"_s << 0
                                   << u"速度 7.03 格/秒 · 无音乐 · 自制"_s;
    // A speed no level can play at shows as the one it plays at.
    QTest::newRow("speed 0 plays at the default") << QVariant(0.0) << u"a.mp3"_s << u"mine"_s << 10
                                                  << u"速度 7.00 格/秒 · 有音乐 · 自制 · 10 B"_s;
    QTest::newRow("negative speed") << QVariant(-14.0) << QString() << u"mine"_s << 0
                                    << u"速度 7.00 格/秒 · 无音乐 · 自制"_s;
    // The value is finite but far too large. It falls back to the default instead of being clamped
    // to the fastest playable speed, which the next row shows is kept.
    QTest::newRow("huge speed") << QVariant(1.7e308) << QString() << u"mine"_s << 0
                                << u"速度 7.00 格/秒 · 无音乐 · 自制"_s;
    QTest::newRow("fastest playable") << QVariant(1000.0) << QString() << u"mine"_s << 0
                                      << u"速度 500.00 格/秒 · 无音乐 · 自制"_s;
    // Settings without a speed read as the default speed.
    QTest::newRow("speed missing") << QVariant() << QString() << u"mine"_s << 0
                                   << u"速度 7.00 格/秒 · 无音乐 · 自制"_s;
    // A name made only of spaces counts as no music, and an origin other than "down" gets the same
    // label as "mine".
    QTest::newRow("blank music name") << QVariant(10) << u"  "_s << u"other"_s << 0
                                      << u"速度 5.00 格/秒 · 无音乐 · 自制"_s;
}

void TestProject::update_meta()
{
    QFETCH(QVariant, speed);
    QFETCH(QString, music);
    QFETCH(QString, origin);
    QFETCH(int, zip_bytes);
    auto p = _project(u"meta"_s);
    QVariantMap info{{u"music_name"_s, music}};
    // An invalid variant stands for a missing speed, so the key is left out altogether instead of
    // being stored empty.
    if (speed.isValid())
        info.insert(u"speed"_s, speed);
    p->set_info(info);
    p->set_origin(origin);
    if (zip_bytes > 0)
        _put(p->path() + u"/data.zip"_s, QByteArray(zip_bytes, 'z'));
    QCOMPARE(p->zip_size(), qint64(zip_bytes));
    // Created after the setters, so it counts only the signal sent by update_meta itself.
    QSignalSpy changed(p.get(), &Project::meta_text_changed);
    p->update_meta();
    QTEST(p->meta_text(), "meta");
    QCOMPARE(changed.count(), 1);
}

void TestProject::update_file_canonical()
{
    auto p = _project(u"canonical"_s);
    const QString zip = p->path() + u"/data.zip"_s;
    // The old package holds an outdated map and an extra picture. The listing checked after saving
    // has neither the picture nor the old text, which shows that the package is written anew and
    // not merged.
    QVERIFY(LevelPackage::write_entries(zip, {{u"map.ove"_s, u"old"_s},
                                              {u"preview.jpg"_s, QByteArray("jpeg")}}));
    p->set_map(u"a  b\r\n\r\n\tc d \r"_s);
    p->set_info({{u"name"_s, u"关卡"_s}, {u"speed"_s, u"12.5"_s}, {u"has_tee_box"_s, u"True"_s},
                 {u"editor_only"_s, 1}});
    QSignalSpy meta(p.get(), &Project::meta_text_changed);

    QVERIFY(p->update_file());

    QCOMPARE(LevelPackage::list_entries(zip),
             QStringList({u"info.ovei"_s, u"map.ove"_s, u"events.ovei"_s}));
    // Comparing raw bytes fixes the key order and the compact form as well as the values. The text
    // "12.5" is written as a number and "True" as a boolean.
    QCOMPARE(LevelPackage::read_bytes(zip, u"info.ovei"_s).value_or(QByteArray()),
             QByteArray(R"({"info":{"name":"关卡","speed":12.5,"has_tee_box":true,"music_name":""}})"));
    QCOMPARE(LevelPackage::read_entry(zip, u"map.ove"_s).toString(), u"a b\nc d"_s);
    // Written even when the level has none, so the package always has all three.
    QCOMPARE(LevelPackage::read_bytes(zip, u"events.ovei"_s).value_or(QByteArray()),
             QByteArray(R"({"events":[]})"));
    QVERIFY(!QFileInfo::exists(zip + u".tmp"_s));
    // The project holds what was written.
    QCOMPARE(p->map(), u"a b\nc d"_s);
    QCOMPARE(p->info().value(u"speed"_s).toDouble(), 12.5);
    QVERIFY(!p->info().contains(u"editor_only"_s));
    QVERIFY(meta.count() >= 1);
    // The size in the text has to match the finished file, so the text must be refreshed after the
    // new package is in place.
    QVERIFY(p->meta_text().endsWith(Project::size_text(QFileInfo(zip).size())));

    // Events are stored as the editor orders them; only play mode sorts.
    const QVariantList events{QVariantMap{{u"row"_s, 9}, {u"type"_s, u"b"_s}},
                              QVariantMap{{u"row"_s, 2}, {u"type"_s, u"a"_s}}};
    p->set_events(events);
    QVERIFY(p->update_file());
    QCOMPARE(LevelPackage::read_entry(zip, u"events.ovei"_s)
                 .toJsonObject()
                 .value(u"events"_s)
                 .toArray()
                 .toVariantList(),
             events);
}

void TestProject::update_file_failures_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("log_prefix");
    QTest::addColumn<bool>("music_loaded"); // later steps ran
    QTest::newRow("write fails") << u"missing folder"_s << u"写入存档失败: "_s << false;
    // Here the save reports failure, yet the project's music is still loaded: a failed replacement
    // does not stop the steps after it.
    QTest::newRow("replace fails") << u"package is a folder"_s << u"替换存档失败: "_s << true;
}

void TestProject::update_file_failures()
{
    QFETCH(QString, how);
    QFETCH(QString, log_prefix);
    QFETCH(bool, music_loaded);
    auto p = _project(u"fails"_s);
    _put(p->path() + Project::music_path, "ID3 music");
    if (how == u"missing folder"_s) {
        QVERIFY(QDir(p->path()).removeRecursively());
    } else {
        // A folder with something in it now holds the package's name, so the finished file cannot
        // take its place.
        _put(p->path() + u"/data.zip/keep"_s, "x");
    }

    LogCapture log;
    QVERIFY(!p->update_file());
    // Only the write failure is checked with the full package path. For the replacement the prefix
    // alone is compared.
    const QString expected = how == u"missing folder"_s
        ? log_prefix + p->path() + u"/data.zip"_s
        : log_prefix;
    QVERIFY2(log.contains(expected), qPrintable(log.lines().join(u'|')));
    QCOMPARE(p->music_player()->has_music(), music_loaded);
}

void TestProject::update_file_music_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<QString>("music_name");
    QTest::addColumn<bool>("warned");
    QTest::newRow("file present") << true << u"a.mp3"_s << false;
    // The file on disk decides whether music is loaded, and the name only decides whether a
    // missing file is worth a warning. A file without a name therefore loads silently.
    QTest::newRow("file present, no name") << true << QString() << false;
    QTest::newRow("named but missing") << false << u"a.mp3"_s << true;
    QTest::newRow("no music") << false << QString() << false;
}

void TestProject::update_file_music()
{
    QFETCH(bool, file);
    QFETCH(QString, music_name);
    QFETCH(bool, warned);
    auto p = _project(u"music"_s);
    const QByteArray mp3("ID3\x03 some frames");
    if (file)
        _put(p->path() + Project::music_path, mp3);
    // Old data is put in the player first, so the rows without a file prove that saving clears it
    // and does not merely leave it alone.
    p->music_player()->set_data("stale music from before");
    p->set_info({{u"music_name"_s, music_name}});

    LogCapture log;
    QVERIFY(p->update_file());
    QCOMPARE(p->music_player()->has_music(), file);
    QCOMPARE(p->music_player()->data(), file ? mp3 : QByteArray());
    QCOMPARE(log.contains(u"未找到项目中的音频资源: "_s + p->path() + Project::music_path), warned);
}

void TestProject::load_music_data()
{
    QTest::addColumn<QString>("source"); // "outside", "own" or "missing"
    QTest::addColumn<bool>("ok");
    QTest::newRow("outside file") << u"outside"_s << true;
    // The source lies inside the folder that gets reset, so its content has to survive that reset.
    QTest::newRow("the level's own file") << u"own"_s << true;
    QTest::newRow("missing source") << u"missing"_s << false;
}

void TestProject::load_music()
{
    QFETCH(QString, source);
    QFETCH(bool, ok);
    auto p = _project(u"load"_s);
    const QString target = p->path() + Project::music_path;
    const QByteArray old_mp3("ID3 old music");
    const QByteArray new_mp3("ID3 new music, longer than the old one");
    _put(target, old_mp3);
    // A second file in the music folder tells the two outcomes apart: it is gone after a
    // successful load and still there after a failed one.
    _put(p->path() + u"/music/stray.txt"_s, "left by an older version");

    // This only forms a path. In the "missing" row nothing is written there, so the load finds no
    // source.
    QString from = _data->file(u"incoming/new.mp3"_s);
    QByteArray expected = new_mp3;
    if (source == u"outside"_s) {
        _put(from, new_mp3);
    } else if (source == u"own"_s) {
        from = target;
        expected = old_mp3;
    } else {
        expected = old_mp3;
    }

    LogCapture log;
    QCOMPARE(p->load_music(from), ok);
    QCOMPARE(file_bytes(target), expected);
    QCOMPARE(log.contains(u"源音频文件不存在: "_s + from), !ok);
    if (ok) {
        // The folder was reset: only the music is left, and no temp beside it.
        QCOMPARE(QDir(p->path() + u"/music"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList(u"music.mp3"_s));
        QCOMPARE(QDir(p->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList(u"music"_s));
    } else {
        // Nothing was touched before the source was found missing.
        QVERIFY(QFileInfo::exists(p->path() + u"/music/stray.txt"_s));
    }
}

void TestProject::load_music_keeps_the_old_until_replaced()
{
    // The new file can never take the music's name here (a folder holding
    // something stands there): the call fails, and what the music folder
    // held is all still there, no temporary file left beside it.
    auto p = _project(u"keep"_s);
    const QString target = p->path() + Project::music_path;
    // Creating a file below the target makes music.mp3 a folder that is not empty.
    _put(target + u"/inside.txt"_s, "a folder where the music should be");
    _put(p->path() + u"/music/old-take.mp3"_s, "ID3 old music");
    _put(_data->file(u"incoming/new.mp3"_s), "ID3 new music");
    QVERIFY(!p->load_music(_data->file(u"incoming/new.mp3"_s)));
    QCOMPARE(file_bytes(p->path() + u"/music/old-take.mp3"_s), QByteArray("ID3 old music"));
    QVERIFY(QFileInfo::exists(target + u"/inside.txt"_s));
    QCOMPARE(QDir(p->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList(u"music"_s));
    // Once the way is clear the new music goes in and the rest goes.
    QVERIFY(QDir(target).removeRecursively());
    // The same project and source succeed on the second try, so the failed call left nothing
    // behind that blocks a later one.
    QVERIFY(p->load_music(_data->file(u"incoming/new.mp3"_s)));
    QCOMPARE(file_bytes(target), QByteArray("ID3 new music"));
    QCOMPARE(QDir(p->path() + u"/music"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList(u"music.mp3"_s));
}

void TestProject::reset_music_dir()
{
    auto p = _project(u"reset"_s);
    QVERIFY(p->reset_music_dir()); // creates it when missing
    QVERIFY(QFileInfo(p->path() + u"/music"_s).isDir());
    _put(p->path() + Project::music_path, "ID3");
    // The nested file checks that the reset removes whole subfolders and not just the files at the
    // top.
    _put(p->path() + u"/music/sub/deep.txt"_s, "x");
    QVERIFY(p->reset_music_dir());
    QVERIFY(QFileInfo(p->path() + u"/music"_s).isDir());
    QVERIFY(QDir(p->path() + u"/music"_s).isEmpty());
}

// Supplies a main with a core application and no GUI, so the tests run without a display. The moc
// include after it is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
