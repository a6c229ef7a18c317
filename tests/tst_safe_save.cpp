/*
 * Exercises SafeSave::write on real files in a temporary folder: a save replaces the target with a
 * new file, can limit it to its owner, reports a failure, and holds up when two threads save at
 * once. The folder belongs to the test object, so the tests share it and stay apart by using
 * different file names. Outcomes are read from the returned SaveResult and from the target on
 * disk.
 */
#include "format/safe_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

class TestSafeSave : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(_dir.isValid()); }
    void replaces_and_leaves_no_temp();
    void private_from_the_first_byte();
    void failure_is_reported_and_keeps_the_old_file();
    void second_writer_never_leaves_a_mix();

private:
    QTemporaryDir _dir;
    QString _path(const QString &name) const { return _dir.filePath(name); }
    // A file that cannot be opened reads as empty bytes, so it fails a comparison with expected
    // content just as an empty file would.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

void TestSafeSave::replaces_and_leaves_no_temp()
{
    const QString target = _path(u"prefs.cfg"_s);
    QVERIFY(SafeSave::write(target, "old").ok);
    // A link to the old file keeps seeing the old bytes: the new content
    // arrived by replacing the file, not by writing into it.
    QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(_path(u"hard"_s)).constData()), 0);
    const SaveResult saved = SafeSave::write(target, "new content");
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(read(target), QByteArray("new content"));
    QCOMPARE(read(_path(u"hard"_s)), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(SafeSave::temp_path(target)));
}

void TestSafeSave::private_from_the_first_byte()
{
    const QString target = _path(u"account.cfg"_s);
    // A temp left by a crash, readable by everyone, is taken over private.
    QFile stale(SafeSave::temp_path(target));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale token");
    stale.close();
    // The leftover is now 0604. If its mode survived the takeover, the check for 0600 below would
    // see the extra bit.
    QFile::setPermissions(stale.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ReadOther);
    // With a mask of 0 the system strips no permission bits, so the 0600 has to come from write
    // itself. The mask belongs to the whole process and is put back before a failing check can
    // leave the test.
    const mode_t old_mask = ::umask(0);
    const SaveResult saved = SafeSave::write(target, "token=secret", SafeSave::OWNER_ONLY);
    ::umask(old_mask);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QCOMPARE(read(target), QByteArray("token=secret"));
}

void TestSafeSave::failure_is_reported_and_keeps_the_old_file()
{
    // The target is a folder holding a file: the rename must fail.
    const QString target = _path(u"taken"_s);
    QVERIFY(QDir().mkpath(target));
    QFile inside(target + u"/keep"_s);
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.close();
    const SaveResult saved = SafeSave::write(target, "bytes");
    QVERIFY(!saved.ok);
    QVERIFY(saved.error_code != 0);
    QVERIFY2(saved.error.contains(target), qPrintable(saved.error));
    // A failed save must not have emptied the folder to make room for the file.
    QVERIFY(QFileInfo(target + u"/keep"_s).exists());

    // A folder that does not exist: nothing to create the temp in.
    const SaveResult missing = SafeSave::write(_path(u"no/such/folder/file"_s), "bytes");
    QVERIFY(!missing.ok);
    QVERIFY(!missing.error.isEmpty());
}

void TestSafeSave::second_writer_never_leaves_a_mix()
{
    // Two writers (two copies of the program) saving one file at once: every
    // state a reader can see is one complete version.
    const QString target = _path(u"ui.cfg"_s);
    // The versions differ in letter and length, 262144 against 393216 bytes, so a cut or overlaid
    // file equals neither.
    const QByteArray a(256 * 1024, 'a');
    const QByteArray b(384 * 1024, 'b');
    QVERIFY(SafeSave::write(target, a).ok);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    QString first_error;
    std::mutex error_lock;
    auto writer = [&](const QByteArray &bytes) {
        for (int i = 0; i < 40; ++i) {
            const SaveResult saved = SafeSave::write(target, bytes);
            // The increment yields the old count, so one thread alone sees 0 and stores its
            // message; later failures are just counted.
            if (!saved.ok && failures++ == 0) {
                const std::lock_guard<std::mutex> hold(error_lock);
                first_error = saved.error;
            }
        }
    };
    std::vector<QByteArray> seen_bad;
    std::thread reader([&] {
        while (!stop) {
            // A missing target reads as empty and counts as bad, so a gap between removing and
            // replacing would show too.
            const QByteArray now = read(target);
            if (now != a && now != b && seen_bad.size() < 3)
                seen_bad.push_back(now.left(16) + "… size " + QByteArray::number(now.size()));
        }
    });
    std::thread wa(writer, a);
    std::thread wb(writer, b);
    wa.join();
    wb.join();
    // Set after both writers are done, so the reader watches the whole contest. The threads are
    // joined before the checks, because a check that returns early would destroy a running
    // std::thread and end the process.
    stop = true;
    reader.join();
    QVERIFY2(failures.load() == 0, qPrintable(first_error));
    QVERIFY2(seen_bad.empty(), seen_bad.empty() ? "" : seen_bad.front().constData());
    const QByteArray last = read(target);
    QVERIFY(last == a || last == b);
}

QTEST_GUILESS_MAIN(TestSafeSave)
#include "tst_safe_save.moc"
