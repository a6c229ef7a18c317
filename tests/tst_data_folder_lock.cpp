#include "prefs/data_folder_lock.h"
#include "prefs/data_folder.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The test program started again as a second copy of the program: it takes
// the folder lock the way start-up does and exits with what start-up would.
const char CHILD_ENV[] = "NIMBREL_LOCK_TEST_CHILD";

int run_as_child(const char *folder, const char *mode)
{
    if (std::strcmp(mode, "hold") == 0) {
        DataFolderLock lock;
        if (!lock.take(QString::fromLocal8Bit(folder)))
            return 4;
        std::fputs("held\n", stdout);
        std::fflush(stdout);
        for (;;)
            ::pause(); // until the test kills us
    }
    return DataFolderLock::take_for_run(DataFolder(QString::fromLocal8Bit(folder))).ok ? 0 : 3;
}

QProcess *start_child(const QString &folder, const QString &mode)
{
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CHILD_ENV), mode);
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(), {folder});
    return p;
}

} // namespace

/// One running program per data folder.
class TestDataFolderLock : public QObject
{
    Q_OBJECT

private slots:
    void second_lock_refused();
    void second_start_says_so();
    void killed_holder_leaves_no_stale_lock();
    void planted_link_not_followed();
};

void TestDataFolderLock::second_lock_refused()
{
    QTemporaryDir dir;
    DataFolderLock first;
    QVERIFY(first.take(dir.path()));
    // A second open of the lock file is a second holder even in one process,
    // just as a second copy of the program would be.
    DataFolderLock second;
    QVERIFY(!second.take(dir.path()));
    QVERIFY(second.error().contains(u"already running"_s));
    QVERIFY(second.error().contains(dir.path()));
    first.release();
    QVERIFY(second.take(dir.path()));
}

void TestDataFolderLock::second_start_says_so()
{
    QTemporaryDir dir;
    DataFolderLock running;
    QVERIFY(running.take(dir.path()));
    std::unique_ptr<QProcess> child(start_child(dir.path(), u"start"_s));
    QVERIFY(child->waitForFinished(20000));
    QCOMPARE(child->exitStatus(), QProcess::NormalExit);
    QCOMPARE(child->exitCode(), 3);
    const QString said = QString::fromLocal8Bit(child->readAllStandardError());
    QVERIFY2(said.contains(u"Nimbrel is already running with the data folder "_s + dir.path()), qPrintable(said));

    running.release();
    child.reset(start_child(dir.path(), u"start"_s));
    QVERIFY(child->waitForFinished(20000));
    QCOMPARE(child->exitCode(), 0);
}

void TestDataFolderLock::killed_holder_leaves_no_stale_lock()
{
    QTemporaryDir dir;
    std::unique_ptr<QProcess> holder(start_child(dir.path(), u"hold"_s));
    QVERIFY(holder->waitForReadyRead(20000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
    DataFolderLock mine;
    QVERIFY(!mine.take(dir.path()));
    holder->kill(); // SIGKILL: no clean-up of its own runs
    QVERIFY(holder->waitForFinished(20000));
    // The lock file stays, but the lock went with the process: no waiting.
    QVERIFY(QFileInfo::exists(dir.filePath(DataFolderLock::LOCK_FILE)));
    QVERIFY(mine.take(dir.path()));
}

void TestDataFolderLock::planted_link_not_followed()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString target = outside.filePath(u"victim"_s);
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    QVERIFY(QFile::link(target, dir.filePath(DataFolderLock::LOCK_FILE)));
    DataFolderLock lock;
    QVERIFY(lock.take(dir.path()));
    QVERIFY(!QFileInfo(dir.filePath(DataFolderLock::LOCK_FILE)).isSymLink());
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
}

int main(int argc, char **argv)
{
    if (const char *mode = std::getenv(CHILD_ENV); mode && argc > 1)
        return run_as_child(argv[1], mode);
    QCoreApplication app(argc, argv);
    TestDataFolderLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_data_folder_lock.moc"
