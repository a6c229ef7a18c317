#include "media/music_player.h"
#include "prefs/global_data.h"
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

QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A JSON value written as text; scalars too, which QJsonDocument alone
// does not take.
QJsonValue json(const QByteArray &text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// A map of `rows` empty rows of seven cells, with one cell filled in row
// `filled` (none when negative).
QString grid_map(int rows, int filled)
{
    QStringList lines;
    for (int r = 0; r < rows; ++r) {
        QStringList cells(7, Project::empty_grid);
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
    void initTestCase();
    void init();
    void defaults();
    void card_signals_data();
    void card_signals();
    void normalize_map_data();
    void normalize_map();
    void normalize_info_data();
    void normalize_info();
    void read_events();
    void size_text_data();
    void size_text();
    void grids_row_count_data();
    void grids_row_count();
    void update_meta_data();
    void update_meta();
    void update_file_canonical();
    void update_file_failures_data();
    void update_file_failures();
    void update_file_music_data();
    void update_file_music();
    void load_music_data();
    void load_music();
    void reset_music_dir();

private:
    // A project whose folder exists under the data folder's projects/.
    std::unique_ptr<Project> _project(const QString &folder);
    void _put(const QString &path, const QByteArray &bytes);

    std::unique_ptr<TempDataDir> _data;
};

void TestProject::initTestCase()
{
    MusicPlayer::set_backend_enabled(false);
}

void TestProject::init()
{
    _data = std::make_unique<TempDataDir>();
}

std::unique_ptr<Project> TestProject::_project(const QString &folder)
{
    auto p = std::make_unique<Project>();
    const QString path = GlobalData::projects_dir() + u'/' + folder;
    QDir().mkpath(path);
    p->set_path(path);
    return p;
}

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
    QCOMPARE(p.music_player()->parent(), &p);
    QCOMPARE(p.findChild<MusicPlayer *>(u"MusicPlayer"_s), p.music_player());
    QCOMPARE(Project::empty_grid, u"00000000+01000000"_s);
    QCOMPARE(Project::music_path, u"/music/music.mp3"_s);
}

void TestProject::card_signals_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("signal");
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
    QCOMPARE(spy.at(0).at(0).value<Project *>(), &p);
}

void TestProject::normalize_map_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("already clean") << u"a b\nc d"_s << u"a b\nc d"_s;
    QTest::newRow("CRLF") << u"a b\r\nc d\r\n"_s << u"a b\nc d"_s;
    QTest::newRow("lone CR") << u"a b\rc d"_s << u"a b\nc d"_s;
    QTest::newRow("CR CR LF") << u"a\r\r\nb"_s << u"a\nb"_s;
    QTest::newRow("tabs") << u"a\tb\t\tc"_s << u"a b c"_s;
    QTest::newRow("double spaces") << u"a  b   c"_s << u"a b c"_s;
    QTest::newRow("tab next to spaces") << u"a \t b"_s << u"a b"_s;
    QTest::newRow("blank lines") << u"\n\na\n \n\t\nb\n\n"_s << u"a\nb"_s;
    QTest::newRow("leading and trailing space") << u"  a b  \n c "_s << u"a b\nc"_s;
    QTest::newRow("codes not checked") << u"zz 12"_s << u"zz 12"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestProject::normalize_map()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(Project::normalize_map(raw), expected);
}

void TestProject::normalize_info_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("tee");
    QTest::addColumn<QString>("music");

    QTest::newRow("written form")
        << QByteArray(R"({"info":{"name":"A","speed":12,"has_tee_box":true,"music_name":"m.mp3",)"
                      R"("author":"x"},"other":1})")
        << u"A"_s << 12.0 << true << u"m.mp3"_s;
    QTest::newRow("flat") << QByteArray(R"({"name":"B","speed":9.5,"has_tee_box":false})")
                          << u"B"_s << 9.5 << false << QString();
    QTest::newRow("info not an object: the object itself")
        << QByteArray(R"({"info":"x","name":"C"})") << u"C"_s << 14.0 << false << QString();
    QTest::newRow("array, first object wrapped")
        << QByteArray(R"([1,"s",{"info":{"name":"D"}},{"name":"E"}])") << u"D"_s << 14.0 << false
        << QString();
    QTest::newRow("array, first object flat")
        << QByteArray(R"([{"name":"E","speed":3}])") << u"E"_s << 3.0 << false << QString();
    QTest::newRow("array of non-objects") << QByteArray(R"([1,"a",[2]])") << QString() << 14.0
                                          << false << QString();
    QTest::newRow("text") << QByteArray(R"("name")") << QString() << 14.0 << false << QString();
    QTest::newRow("number") << QByteArray("42") << QString() << 14.0 << false << QString();
    QTest::newRow("null") << QByteArray("null") << QString() << 14.0 << false << QString();
    QTest::newRow("speed as text") << QByteArray(R"({"speed":"12.5"})") << QString() << 12.5
                                   << false << QString();
    QTest::newRow("speed as padded text") << QByteArray(R"({"speed":" 8 "})") << QString() << 8.0
                                          << false << QString();
    QTest::newRow("speed as bool") << QByteArray(R"({"speed":true})") << QString() << 14.0
                                   << false << QString();
    QTest::newRow("speed not a number") << QByteArray(R"({"speed":"abc"})") << QString() << 14.0
                                        << false << QString();
    QTest::newRow("speed null") << QByteArray(R"({"speed":null})") << QString() << 14.0 << false
                                << QString();
    QTest::newRow("tee as True") << QByteArray(R"({"has_tee_box":"True"})") << QString() << 14.0
                                 << true << QString();
    QTest::newRow("tee as 1") << QByteArray(R"({"has_tee_box":1})") << QString() << 14.0 << false
                              << QString();
    QTest::newRow("tee as yes") << QByteArray(R"({"has_tee_box":"yes"})") << QString() << 14.0
                                << false << QString();
    QTest::newRow("name as number") << QByteArray(R"({"name":12,"music_name":1.5})") << u"12"_s
                                    << 14.0 << false << u"1.5"_s;
    QTest::newRow("name as bool") << QByteArray(R"({"name":false})") << u"false"_s << 14.0
                                  << false << QString();
    QTest::newRow("name null") << QByteArray(R"({"name":null})") << QString() << 14.0 << false
                               << QString();
}

void TestProject::normalize_info()
{
    QFETCH(QByteArray, raw);
    const QJsonValue value = json(raw);
    QVERIFY(!value.isUndefined());
    const QJsonObject info = Project::normalize_info(value);
    // Exactly these keys, whatever came in.
    QCOMPARE(info.keys(),
             QStringList({u"has_tee_box"_s, u"music_name"_s, u"name"_s, u"speed"_s}));
    QVERIFY(info.value(u"name"_s).isString());
    QVERIFY(info.value(u"speed"_s).isDouble());
    QVERIFY(info.value(u"has_tee_box"_s).isBool());
    QVERIFY(info.value(u"music_name"_s).isString());
    QTEST(info.value(u"name"_s).toString(), "name");
    QTEST(info.value(u"speed"_s).toDouble(), "speed");
    QTEST(info.value(u"has_tee_box"_s).toBool(), "tee");
    QTEST(info.value(u"music_name"_s).toString(), "music");
}

void TestProject::read_events()
{
    const QJsonValue records = json(R"([
        {"row": 30, "type": "speed", "value": 16},
        "not a record",
        {"row": 5, "value": "no type"},
        {"type": "no row"},
        {"row": 7.9, "type": "cut", "value": "x"},
        {"row": "12", "type": "text row"},
        {"row": "1.5", "type": "not a whole number"},
        {"row": true, "type": "not a number"},
        {"row": -2.7, "type": "negative"},
        {"row": 7, "type": "same row, later", "value": null},
        [1, 2]
    ])");
    const QVariantList expected{
        QVariantMap{{u"row"_s, -2}, {u"type"_s, u"negative"_s}, {u"value"_s, QString()}},
        QVariantMap{{u"row"_s, 7}, {u"type"_s, u"cut"_s}, {u"value"_s, u"x"_s}},
        QVariantMap{{u"row"_s, 7}, {u"type"_s, u"same row, later"_s}, {u"value"_s, QString()}},
        QVariantMap{{u"row"_s, 12}, {u"type"_s, u"text row"_s}, {u"value"_s, QString()}},
        QVariantMap{{u"row"_s, 30}, {u"type"_s, u"speed"_s}, {u"value"_s, u"16"_s}},
    };
    QCOMPARE(Project::read_events(records), expected);
    // The events entry as stored, and the list a project holds.
    QCOMPARE(Project::read_events(QJsonObject{{u"events"_s, records}}), expected);
    QCOMPARE(Project::read_events(records.toArray().toVariantList()), expected);
    QVERIFY(Project::read_events(json("42")).isEmpty());
}

void TestProject::size_text_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << u"0 B"_s;
    QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1024") << qint64(1024) << u"1 KB"_s;
    QTest::newRow("1536") << qint64(1536) << u"2 KB"_s;
    QTest::newRow("1048575") << qint64(1048575) << u"1024 KB"_s;
    QTest::newRow("1048576") << qint64(1048576) << u"1.0 MB"_s;
    QTest::newRow("5 GB") << qint64(5) * 1024 * 1048576 << u"5120.0 MB"_s;
}

void TestProject::size_text()
{
    QFETCH(qint64, bytes);
    QTEST(Project::size_text(bytes), "text");
}

void TestProject::grids_row_count_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row_count");
    QTest::newRow("all empty") << grid_map(300, -1) << 300 << 0;
    QTest::newRow("row 57") << grid_map(300, 57) << 300 << 57;
    QTest::newRow("first row") << grid_map(10, 0) << 10 << 0;
    QTest::newRow("last row") << grid_map(10, 9) << 10 << 9;
    QTest::newRow("blank lines and spacing do not count")
        << u"\n  00000000+01000000   x \n\n\n 00000000+01000000\n"_s << 2 << 0;
    QTest::newRow("empty map") << QString() << 0 << 0;
}

void TestProject::grids_row_count()
{
    QFETCH(QString, map);
    Project p;
    p.set_map(grid_map(3, 1)); // a previous count that must not survive
    p.get_grids_info();
    p.set_map(map);
    const QList<QStringList> rows = p.get_grids_info();
    QTEST(int(rows.size()), "rows");
    QTEST(p.row_count(), "row_count");
    for (const QStringList &row : rows)
        QVERIFY(!row.contains(QString()));
}

void TestProject::update_meta_data()
{
    QTest::addColumn<QVariant>("speed");
    QTest::addColumn<QString>("music");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<int>("zip_bytes"); // 0: no package
    QTest::addColumn<QString>("meta");
    QTest::newRow("everything") << QVariant(12.5) << u"a.mp3"_s << u"down"_s << 2048
                                << u"速度 12.5 · 有音乐 · 下载 · 2 KB"_s;
    QTest::newRow("speed rounded") << QVariant(14.06) << QString() << u"mine"_s << 0
                                   << u"速度 14.1 · 无音乐 · 自制"_s;
    QTest::newRow("speed 0 omitted") << QVariant(0.0) << u"a.mp3"_s << u"mine"_s << 10
                                     << u"有音乐 · 自制 · 10 B"_s;
    QTest::newRow("speed missing") << QVariant() << QString() << u"mine"_s << 0
                                   << u"无音乐 · 自制"_s;
    QTest::newRow("blank music name") << QVariant(10) << u"  "_s << u"other"_s << 0
                                      << u"速度 10.0 · 无音乐 · 自制"_s;
}

void TestProject::update_meta()
{
    QFETCH(QVariant, speed);
    QFETCH(QString, music);
    QFETCH(QString, origin);
    QFETCH(int, zip_bytes);
    auto p = _project(u"meta"_s);
    QVariantMap info{{u"music_name"_s, music}};
    if (speed.isValid())
        info.insert(u"speed"_s, speed);
    p->set_info(info);
    p->set_origin(origin);
    if (zip_bytes > 0)
        _put(p->path() + u"/data.zip"_s, QByteArray(zip_bytes, 'z'));
    QCOMPARE(p->zip_size(), qint64(zip_bytes));
    QSignalSpy changed(p.get(), &Project::meta_text_changed);
    p->update_meta();
    QTEST(p->meta_text(), "meta");
    QCOMPARE(changed.count(), 1);
}

void TestProject::update_file_canonical()
{
    auto p = _project(u"canonical"_s);
    const QString zip = p->path() + u"/data.zip"_s;
    QVERIFY(LevelPackage::write_entries(zip, {{u"map.ove"_s, u"old"_s},
                                              {u"preview.jpg"_s, QByteArray("jpeg")}}));
    p->set_map(u"a  b\r\n\r\n\tc d \r"_s);
    p->set_info({{u"name"_s, u"关卡"_s}, {u"speed"_s, u"12.5"_s}, {u"has_tee_box"_s, u"True"_s},
                 {u"editor_only"_s, 1}});
    QSignalSpy meta(p.get(), &Project::meta_text_changed);

    QVERIFY(p->update_file());

    QCOMPARE(LevelPackage::list_entries(zip),
             QStringList({u"info.ovei"_s, u"map.ove"_s, u"events.ovei"_s}));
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
        _put(p->path() + u"/data.zip/keep"_s, "x");
    }

    LogCapture log;
    QVERIFY(!p->update_file());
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
    _put(p->path() + u"/music/stray.txt"_s, "left by an older version");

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

void TestProject::reset_music_dir()
{
    auto p = _project(u"reset"_s);
    QVERIFY(p->reset_music_dir()); // creates it when missing
    QVERIFY(QFileInfo(p->path() + u"/music"_s).isDir());
    _put(p->path() + Project::music_path, "ID3");
    _put(p->path() + u"/music/sub/deep.txt"_s, "x");
    QVERIFY(p->reset_music_dir());
    QVERIFY(QFileInfo(p->path() + u"/music"_s).isDir());
    QVERIFY(QDir(p->path() + u"/music"_s).isEmpty());
}

QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
