#include "format/level_package.h"
#include "format/safe_save.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A package is readable when its three entries are, with the map one of
// the writers' maps.
bool readable(const QString &zip, const QStringList &maps)
{
    const auto map = LevelPackage::read_text(zip, LevelPackage::map_entry);
    return map && maps.contains(*map) && LevelPackage::read_json(zip, LevelPackage::info_entry)
        && LevelPackage::read_json(zip, LevelPackage::events_entry);
}

enum class Planted { leftover, link_to_outside, hard_link_to_outside, link_to_nowhere, fifo };

} // namespace

Q_DECLARE_METATYPE(Planted)

/// The package rewrite against what may lie at its temporary name, and
/// against a second writer of the same package.
class TestPackageRewrite : public QObject
{
    Q_OBJECT

private slots:
    void temp_taken_over_safely_data();
    void temp_taken_over_safely();
    void simultaneous_rewrites();

private:
    QTemporaryDir _dir;
};

void TestPackageRewrite::temp_taken_over_safely_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QString>("writer"); // the package rewrite, SafeSave::write, SafeSave::write_with
    for (const char *writer : {"package", "file", "file by name"}) {
        const QString w = QString::fromLatin1(writer);
        QTest::addRow("%s, leftover temp", writer) << Planted::leftover << w;
        QTest::addRow("%s, link to a file outside", writer) << Planted::link_to_outside << w;
        QTest::addRow("%s, hard link to a file outside", writer) << Planted::hard_link_to_outside << w;
        QTest::addRow("%s, link to nowhere", writer) << Planted::link_to_nowhere << w;
        QTest::addRow("%s, FIFO", writer) << Planted::fifo << w; // no reader: opening it would block
    }
}

void TestPackageRewrite::temp_taken_over_safely()
{
    QFETCH(Planted, planted);
    QFETCH(QString, writer);
    const bool package = writer == u"package"_s;
    const QString folder = _dir.path() + u'/' + QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + (package ? u"/data.zip"_s : u"/origin.txt"_s);
    const QString temp = target + u".tmp"_s;
    const QString outside = folder + u"-outside.txt"_s;
    const QString nowhere = folder + u"-nowhere.txt"_s;
    QVERIFY(put_file(outside, "someone else's file"));
    const QByteArray outside_name = QFile::encodeName(outside);
    const QByteArray temp_name = QFile::encodeName(temp);
    switch (planted) {
    case Planted::leftover:
        QVERIFY(put_file(temp, QByteArray(100'000, 'x'))); // longer than what replaces it
        break;
    case Planted::link_to_outside:
        QVERIFY(::symlink(outside_name.constData(), temp_name.constData()) == 0);
        break;
    case Planted::hard_link_to_outside:
        QVERIFY(::link(outside_name.constData(), temp_name.constData()) == 0);
        break;
    case Planted::link_to_nowhere:
        QVERIFY(::symlink(QFile::encodeName(nowhere).constData(), temp_name.constData()) == 0);
        break;
    case Planted::fifo:
        QVERIFY(::mkfifo(temp_name.constData(), 0644) == 0);
        break;
    }

    if (package) {
        QVERIFY(LevelPackage::rewrite(folder, QJsonObject{{u"name"_s, u"n"_s}}, u"a b"_s, QJsonArray{}).ok());
        QCOMPARE(LevelPackage::read_text(target, LevelPackage::map_entry).value_or(QString()), u"a b"_s);
    } else if (writer == u"file"_s) {
        QVERIFY(SafeSave::write(target, "down").ok);
        QCOMPARE(file_bytes(target), QByteArray("down"));
    } else {
        // A writer that opens the temp by its name, as a library does.
        const auto fill = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("down") == 4;
        };
        QVERIFY(SafeSave::write_with(target, fill).ok);
        QCOMPARE(file_bytes(target), QByteArray("down"));
    }
    QVERIFY(!QFileInfo(target).isSymLink());
    QVERIFY(!QFileInfo::exists(temp) && !QFileInfo(temp).isSymLink());
    QCOMPARE(file_bytes(outside), QByteArray("someone else's file"));
    QVERIFY(!QFileInfo::exists(nowhere));
}

void TestPackageRewrite::simultaneous_rewrites()
{
    // Two writers of one package, 250 rewrites each, as two copies of the
    // program would: every package any of them leaves must read whole.
    const QString folder = _dir.path() + u"/shared"_s;
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + u"/data.zip"_s;
    // Maps of different sizes, so a mix of two writes cannot pass for one.
    const QStringList maps = {QString(u"a "_s).repeated(20'000).trimmed(), u"b"_s};
    std::atomic<int> unreadable{0}, failed{0};
    auto writer = [&](int which) {
        for (int i = 0; i < 250; ++i) {
            if (!LevelPackage::rewrite(folder, QJsonObject{{u"n"_s, i}}, maps.at(which),
                                       QJsonArray{QJsonObject{{u"row"_s, i}}})
                     .ok())
                ++failed;
            if (!readable(target, maps))
                ++unreadable;
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();
    QCOMPARE(unreadable.load(), 0);
    QCOMPARE(failed.load(), 0);
    QVERIFY(readable(target, maps));
    QVERIFY(!QFileInfo::exists(target + u".tmp"_s));
}

QTEST_GUILESS_MAIN(TestPackageRewrite)
#include "tst_package_rewrite.moc"
