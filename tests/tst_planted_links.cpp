/*
 * Plants a symbolic link inside a temporary data folder, runs the save that would write to that
 * path, and checks that the file the link points at keeps its bytes. Each data row gives one path,
 * and the file name without its .tmp ending picks the save to run. Several branches also read the
 * result back, so a save that reported success without storing its data would fail there.
 */
#include "format/level_package.h"
#include "level/level_data.h"
#include "level/level_library.h"
#include "media/music_player.h"
#include "prefs/account.h"
#include "prefs/download_record.h"
#include "prefs/ui_prefs.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

} // namespace

/// Every write goes to a name of its own: a symbolic link planted where a
/// temporary file (or the file itself) belongs never makes a save
/// overwrite the file it points at.
class TestPlantedLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MusicPlayer::set_backend_enabled(false); }
    void write_does_not_follow_data();
    void write_does_not_follow();
};

void TestPlantedLinks::write_does_not_follow_data()
{
    QTest::addColumn<QString>("planted"); // relative to the data folder
    QTest::newRow("origin temp") << u"projects/L/origin.txt.tmp"_s;
    QTest::newRow("music temp") << u"projects/L/music.mp3.tmp"_s;
    QTest::newRow("package temp") << u"projects/L/data.zip.tmp"_s;
    QTest::newRow("account temp") << u"account.cfg.tmp"_s;
    QTest::newRow("account file") << u"account.cfg"_s;
    QTest::newRow("ui temp") << u"ui.cfg.tmp"_s;
    QTest::newRow("downloads temp") << u"downloads.cfg.tmp"_s;
}

void TestPlantedLinks::write_does_not_follow()
{
    QFETCH(QString, planted);
    TempDataDir dir;
    QTemporaryDir outside;
    // The link's target lies in a second temporary directory, outside the data folder, so none of
    // the saves below has a reason of its own to touch it.
    const QString victim = outside.filePath(u"victim"_s);
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // QFile::link creates no directories, so projects/L has to exist before a link can be planted
    // in it.
    QDir().mkpath(dir.file(u"projects/L/music"_s));
    QVERIFY(QFile::link(victim, dir.file(planted)));

    LevelData level;
    level.path = dir.file(u"projects/L"_s);
    level.settings = LevelSettings::for_new_level(u"L"_s);
    level.map = LevelMap::filled(3);
    // "account.cfg.tmp" and "account.cfg" both become "account.cfg", so the two account rows share
    // one branch.
    const QString written = QFileInfo(dir.file(planted)).fileName().remove(u".tmp"_s);
    if (written == u"origin.txt"_s) {
        QVERIFY(LevelLibrary(dir.projects()).mark_origin(level.path, LevelData::ORIGIN_DOWN));
        QCOMPARE(LevelPackage::read_origin(level.path), LevelData::ORIGIN_DOWN);
    } else if (written == u"music.mp3"_s) {
        dir.write(u"song.mp3"_s, "ID3 song");
        QVERIFY(level.load_music(dir.file(u"song.mp3"_s)));
        QCOMPARE(file_bytes(level.music_file()), QByteArray("ID3 song"));
    } else if (written == u"data.zip"_s) {
        QCOMPARE(int(LevelPackage::rewrite(level.path, level.settings, level.map, level.events).status),
                 int(LevelPackage::RewriteStatus::ok));
        QVERIFY(LevelLibrary(dir.projects()).read_level(level.package_path()));
    } else if (written == u"account.cfg"_s) {
        QVERIFY(Account(dir.folder()).save(u"tok"_s, u"me"_s).ok);
        // In the "account file" row the link stood at the final name, so the save has to replace
        // the link itself with a regular file.
        QVERIFY(!QFileInfo(dir.file(u"account.cfg"_s)).isSymLink());
        Account read(dir.folder());
        read.load();
        QCOMPARE(read.token(), u"tok"_s);
    } else if (written == u"ui.cfg"_s) {
        QVERIFY(UiPrefs(dir.folder()).set_lang(u"en"_s).ok);
        QVERIFY(file_bytes(dir.file(u"ui.cfg"_s)).contains("lang=en"));
    } else {
        // The last branch takes whatever name is left, here downloads.cfg; a new data row needs a
        // branch of its own above.
        QVERIFY(DownloadRecord(dir.folder()).mark(5, u"x.zip"_s).ok);
    }
    QCOMPARE(file_bytes(victim), QByteArray("precious"));
}

QTEST_GUILESS_MAIN(TestPlantedLinks)
#include "tst_planted_links.moc"
