#include "level/level_trash.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 NOW = 1800000000000;
constexpr qint64 HOUR = qint64(3600) * 1000;

/// Every file under `root` by relative path, with its bytes and inode: a
/// level moved by rename keeps both.
QMap<QString, QPair<QByteArray, qint64>> tree(const QString &root)
{
    QMap<QString, QPair<QByteArray, qint64>> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        out.insert(QDir(root).relativeFilePath(path),
                   {f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"), qint64(st.st_ino)});
    }
    return out;
}

/// How many places hold the level `name`: its folder and any in the trash.
int places_of(const TempDataDir &dir, const QString &name)
{
    int n = QFileInfo(dir.file(u"projects/"_s + name)).isDir() ? 1 : 0;
    const QStringList entries = QDir(dir.file(u"trash"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        n += QFileInfo(dir.file(u"trash/"_s + e + u'/' + name)).isDir() ? 1 : 0;
    return n;
}

void make_level(const TempDataDir &dir, const QString &name)
{
    dir.write(u"projects/"_s + name + u"/data.zip"_s, "zip bytes");
    dir.write(u"projects/"_s + name + u"/origin.txt"_s, "down");
    dir.write(u"projects/"_s + name + u"/music/music.mp3"_s, "mp3");
    dir.write(u"projects/"_s + name + u"/data.zip.bad"_s, "kept");
}

} // namespace

/// Removed levels go to the trash in one rename and come back the same way.
class TestLevelTrash : public QObject
{
    Q_OBJECT
private slots:
    void put_and_restore_exactly();
    void one_place_at_every_step();
    void restore_never_replaces();
    void empty_data();
    void empty();
    void refuses_what_is_no_level_folder();
};

void TestLevelTrash::put_and_restore_exactly()
{
    TempDataDir dir;
    make_level(dir, u"Sky"_s);
    const auto before = tree(dir.file(u"projects/Sky"_s));
    const LevelTrash trash(dir.file(u"trash"_s));
    const std::optional<LevelTrash::Entry> entry = trash.put(dir.file(u"projects/Sky"_s), NOW);
    QVERIFY(entry);
    QVERIFY(!QFileInfo::exists(dir.file(u"projects/Sky"_s)));
    QCOMPARE(QFileInfo(entry->trash_path).fileName(), u"Sky"_s);
    QVERIFY(entry->trash_path.startsWith(dir.file(u"trash/"_s)));
    QCOMPARE(tree(entry->trash_path), before);
    QVERIFY(trash.restore(*entry));
    QCOMPARE(tree(dir.file(u"projects/Sky"_s)), before);
    // Nothing is left of the entry.
    QVERIFY(QDir(dir.file(u"trash"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // One name removed twice is two entries, each restorable.
    const auto first = trash.put(dir.file(u"projects/Sky"_s), NOW);
    make_level(dir, u"Sky"_s);
    const auto second = trash.put(dir.file(u"projects/Sky"_s), NOW);
    QVERIFY(first && second);
    QVERIFY(first->trash_path != second->trash_path);
    QVERIFY(trash.restore(*second));
    QVERIFY(!trash.restore(*first)); // its place is taken by the other now
    QCOMPARE(places_of(dir, u"Sky"_s), 2);
}

void TestLevelTrash::one_place_at_every_step()
{
    // The steps a crash can fall between: the entry folder made, the
    // level moved, the entry folder left behind after a restore. At each,
    // the level is in exactly one place, and the next start's emptying
    // takes only what is in the trash.
    TempDataDir dir;
    make_level(dir, u"Run"_s);
    const LevelTrash trash(dir.file(u"trash"_s));
    QVERIFY(QDir().mkpath(dir.file(u"trash/%1-0"_s.arg(NOW))));
    QCOMPARE(places_of(dir, u"Run"_s), 1);
    QCOMPARE(trash.empty(NOW), 1); // the crash's empty entry
    QCOMPARE(places_of(dir, u"Run"_s), 1);
    QVERIFY(QFileInfo::exists(dir.file(u"projects/Run/data.zip"_s)));

    const auto entry = trash.put(dir.file(u"projects/Run"_s), NOW);
    QVERIFY(entry);
    QCOMPARE(places_of(dir, u"Run"_s), 1);
    QVERIFY(trash.restore(*entry));
    QCOMPARE(places_of(dir, u"Run"_s), 1);
    QCOMPARE(trash.empty(NOW), 0);
    QVERIFY(QFileInfo::exists(dir.file(u"projects/Run/music/music.mp3"_s)));
}

void TestLevelTrash::restore_never_replaces()
{
    TempDataDir dir;
    make_level(dir, u"Sky"_s);
    const LevelTrash trash(dir.file(u"trash"_s));
    const auto entry = trash.put(dir.file(u"projects/Sky"_s), NOW);
    QVERIFY(entry);
    // An empty folder of the name: rename(2) alone would put the level over it.
    QVERIFY(QDir().mkpath(dir.file(u"projects/Sky"_s)));
    LogCapture log;
    QVERIFY(!trash.restore(*entry));
    QVERIFY(log.contains(u"无法从回收站恢复: "_s));
    QVERIFY(QDir(dir.file(u"projects/Sky"_s)).isEmpty());
    QVERIFY(QFileInfo::exists(entry->trash_path + u"/data.zip"_s));
    // Nor does an entry come back twice.
    QVERIFY(QDir(dir.file(u"projects/Sky"_s)).removeRecursively());
    QVERIFY(trash.restore(*entry));
    QVERIFY(!trash.restore(*entry));
}

void TestLevelTrash::empty_data()
{
    QTest::addColumn<qint64>("keep_ms");
    QTest::addColumn<QStringList>("left");
    // Entries a day old and more, an hour old, just made, and junk.
    QTest::newRow("at start: everything") << qint64(0) << QStringList{};
    QTest::newRow("after a day: the old ones")
        << qint64(24 * HOUR) << QStringList{u"%1-0"_s.arg(NOW - HOUR), u"%1-0"_s.arg(NOW)};
}

void TestLevelTrash::empty()
{
    QFETCH(qint64, keep_ms);
    TempDataDir dir;
    const LevelTrash trash(dir.file(u"trash"_s));
    for (const qint64 stamp : {NOW - 48 * HOUR, NOW - 24 * HOUR - 1, NOW - HOUR, NOW}) {
        make_level(dir, u"L"_s);
        QVERIFY(trash.put(dir.file(u"projects/L"_s), stamp));
    }
    dir.write(u"trash/stray file"_s, "x");
    QVERIFY(QDir().mkpath(dir.file(u"trash/not-a-stamp/L"_s)));
    trash.empty(NOW, keep_ms);
    QStringList left = QDir(dir.file(u"trash"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.sort();
    QTEST(left, "left");
}

void TestLevelTrash::refuses_what_is_no_level_folder()
{
    TempDataDir dir;
    make_level(dir, u"Real"_s);
    QVERIFY(QFile::link(dir.file(u"projects/Real"_s), dir.file(u"projects/Link"_s)));
    dir.write(u"projects/file"_s, "x");
    const LevelTrash trash(dir.file(u"trash"_s));
    QVERIFY(!trash.put(dir.file(u"projects/Link"_s), NOW));
    QVERIFY(!trash.put(dir.file(u"projects/file"_s), NOW));
    QVERIFY(!trash.put(dir.file(u"projects/missing"_s), NOW));
    QVERIFY(QFileInfo(dir.file(u"projects/Link"_s)).isSymLink());
    QVERIFY(QFileInfo::exists(dir.file(u"projects/Real/data.zip"_s)));
}

QTEST_GUILESS_MAIN(TestLevelTrash)
#include "tst_level_trash.moc"
