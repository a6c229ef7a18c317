// Crash test of every write of user data: a writer process rewrites level
// packages and saves the preference files in a loop, the way the program
// does, and is killed with SIGKILL at random moments; after each kill every
// package and preference file must still read back whole. A writer that
// cannot start because the last one's data folder lock outlived it counts
// as a failure too.
//
//   bench_crash_test [KILLS] [SEED]      the driver (default 1000 kills)
//   bench_crash_test --writer DIR        the writer (started by the driver)
//
// With NIMBREL_CRASH_IN_PLACE=1 in the environment the writer saves ui.cfg
// in place instead (truncate, then write), the way an unsafe save would:
// the driver must then count unreadable preference files, which shows it
// can see the fault it is looking for.
//
// Prints one line of counts; exits 1 when anything was unreadable.

#include "format/level_package.h"
#include "level/level_library.h"
#include "prefs/data_folder_lock.h"
#include "prefs/account.h"
#include "prefs/download_record.h"
#include "prefs/ui_prefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int LEVELS = 4;
const QStringList LANGS = {u"zh"_s, u"en"_s, u"zh_hant"_s};

// The records one writer keeps, as the program keeps them for its run.
struct Run
{
    explicit Run(const QString &dir) : folder(dir), prefs(folder), account(folder), downloads(folder) {}
    DataFolder folder;
    UiPrefs prefs;
    Account account;
    DownloadRecord downloads;
};

QString level_folder(const DataFolder &folder, int i)
{
    return folder.projects_dir() + u"/L"_s + QString::number(i);
}

// One rewrite or save, chosen and sized by `n`: packages of 1 to 4,000
// rows, so a kill lands inside small and large writes alike.
void write_step(Run &run, quint64 n)
{
    const int what = int(n % 7);
    if (what < LEVELS) {
        const int rows = 1 + int((n * 2654435761u) % 4000);
        LevelSettings settings = LevelSettings::for_new_level(u"L"_s + QString::number(what));
        settings.speed = 10.0 + double(n % 9);
        LevelPackage::rewrite(level_folder(run.folder, what), settings, LevelMap::filled(rows), {});
    } else if (what == 4) {
        const QString lang = LANGS.at(int(n % 3));
        if (qEnvironmentVariableIntValue("NIMBREL_CRASH_IN_PLACE") == 1) {
            QFile f(run.folder.user_path(u"ui.cfg"_s));
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                f.write("[ui]\n");
                f.flush();
                QThread::usleep(200);
                f.write("beat_rows=1\ncheckpoints=true\nlang=" + lang.toUtf8() + "\n");
            }
        } else {
            // Two saves, as two changes of the menus make them.
            run.prefs.set_lang(lang);
            run.prefs.set_editor_beat_rows(int(n % 64));
        }
    } else if (what == 5) {
        if (n % 5 == 0)
            run.account.clear();
        else
            run.account.save(u"tok-"_s + QString::number(n), u"name"_s);
    } else {
        run.downloads.mark(qint64(n % 50), u"/d/"_s + QString::number(n) + u".zip"_s);
    }
}

int run_writer(const QString &dir)
{
    // Start-up as the program does it: the lock, then the clean-up.
    Run run(dir);
    if (!DataFolderLock::take_for_run(run.folder).ok)
        return 3;
    run.prefs.load();
    run.account.load();
    run.downloads.load();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (quint64 n = QRandomGenerator::global()->generate64() % 1000000;; ++n)
        write_step(run, n);
}

// Whether a preference file reads back whole: it parses and holds the keys
// every save writes, with values a save could have written.
bool pref_readable(const DataFolder &folder, const QString &file)
{
    const QString path = folder.user_path(file);
    if (!QFileInfo(path).isFile())
        return false;
    QSettings s(path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        return false;
    if (file == u"ui.cfg"_s)
        return LANGS.contains(s.value(u"ui/lang"_s).toString()) && s.contains(u"ui/beat_rows"_s)
            && s.contains(u"ui/checkpoints"_s);
    if (file == u"account.cfg"_s) {
        const QString token = s.value(u"account/token"_s).toString();
        return s.contains(u"account/token"_s) && s.contains(u"account/name"_s)
            && (token.isEmpty() || token.startsWith(u"tok-"_s));
    }
    return s.value(u"dl/items"_s).typeId() == QMetaType::QVariantMap;
}

// What the files hold now, to count the kills that caught the writer at work.
QByteArray snapshot(const DataFolder &folder)
{
    QByteArray all;
    QStringList paths = {folder.user_path(u"ui.cfg"_s), folder.user_path(u"account.cfg"_s),
                         folder.user_path(u"downloads.cfg"_s)};
    for (int i = 0; i < LEVELS; ++i)
        paths.append(level_folder(folder, i) + u"/data.zip"_s);
    for (const QString &path : paths) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

bool package_readable(const DataFolder &folder, int i)
{
    const std::optional<LevelData> level =
        LevelLibrary(folder.projects_dir()).read_level(level_folder(folder, i) + u"/data.zip"_s);
    return level && !level->map.is_empty() && level->settings.name == u"L"_s + QString::number(i)
        && LevelPackage::list_entries(level->package_path()).contains(LevelPackage::events_entry);
}

int run_driver(int kills, quint32 seed)
{
    QTemporaryDir data;
    Run run(data.path());
    for (quint64 n = 0; n < 7; ++n) {
        if (n < LEVELS)
            QDir().mkpath(level_folder(run.folder, int(n)));
        write_step(run, n);
    }
    run.account.save(u"tok-1"_s, u"name"_s);

    QRandomGenerator rng(seed);
    int bad_packages = 0, bad_prefs = 0, refused_starts = 0, early_exits = 0, changed = 0;
    QByteArray before = snapshot(run.folder);
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < kills; ++k) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationFilePath(), {u"--writer"_s, data.path()});
        if (!writer.waitForStarted(10000)) {
            std::fprintf(stderr, "cannot start the writer\n");
            return 2;
        }
        // One kill in four during start-up (the lock and the clean-up), the
        // others 0 to 30 ms into the writing.
        if (rng.bounded(4) != 0 && !writer.waitForReadyRead(10000))
            ++early_exits;
        QThread::usleep(rng.bounded(30000u));
        writer.kill();
        writer.waitForFinished(10000);
        if (writer.exitStatus() == QProcess::NormalExit) {
            if (writer.exitCode() == 3)
                ++refused_starts;
            else
                ++early_exits;
        }
        const QByteArray now = snapshot(run.folder);
        changed += now != before ? 1 : 0;
        before = now;
        for (int i = 0; i < LEVELS; ++i) {
            if (!package_readable(run.folder, i)) {
                ++bad_packages;
                std::fprintf(stderr, "kill %d: package L%d unreadable\n", k + 1, i);
            }
        }
        for (const QString &file : {u"ui.cfg"_s, u"account.cfg"_s, u"downloads.cfg"_s}) {
            if (!pref_readable(run.folder, file)) {
                ++bad_prefs;
                std::fprintf(stderr, "kill %d: %s unreadable\n", k + 1, qPrintable(file));
            }
        }
    }
    std::printf("kills: %d  unreadable packages: %d  unreadable preference files: %d  "
                "starts refused by a stale lock: %d  writers that stopped on their own: %d  "
                "kills after which files had changed: %d  (%.1f s, seed %u)\n",
                kills, bad_packages, bad_prefs, refused_starts, early_exits, changed, double(clock.elapsed()) / 1000.0, seed);
    return bad_packages + bad_prefs + refused_starts + early_exits == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == u"--writer"_s)
        return run_writer(args.at(2));
    const int kills = args.size() >= 2 ? args.at(1).toInt() : 1000;
    const quint32 seed = args.size() >= 3 ? args.at(2).toUInt() : QRandomGenerator::global()->generate();
    return run_driver(kills > 0 ? kills : 1000, seed);
}
