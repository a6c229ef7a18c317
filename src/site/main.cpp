// nimbrel-site: the community site that Nimbrel's online library, upload,
// profile and announcements talk to.

#include "site_crypto.h"
#include "site_seed.h"
#include "site_server.h"
#include "forwarded_for.h"
#include "pg_migration.h"
#include "pg_store.h"
#include "sqlite_store.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QStandardPaths>
#include <QStringList>

#include <atomic>
#include <memory>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const char *const VERSION = "nimbrel-site 1.0";

void print_err(const QString &text)
{
    // The QByteArray that toLocal8Bit() makes lives until the end of this statement, so the
    // pointer handed to fprintf stays valid for the call.
    std::fprintf(stderr, "nimbrel-site: %s\n", text.toLocal8Bit().constData());
}

QString default_data_folder()
{
    // The generic data folder is shared between programs and needs no application name, which
    // suits a program that creates no application object; the site's own subfolder is added by
    // hand.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/nimbrel-site"_s;
}

/// The store the options name: the PostgreSQL database of --db (its files
/// in `data`), or the SQLite site in `data`.
std::unique_ptr<SiteStore> open_store(const QCommandLineParser &args, const QString &data, QString *error)
{
    // An absent --db and an empty one both give an empty string here, and both choose SQLite.
    const QString db = args.value(u"db"_s);
    if (db.isEmpty()) {
        auto store = std::make_unique<SqliteStore>();
        if (!store->open(data, error))
            return nullptr;
        return store;
    }
    // Asked before a PgStore is made, so a mistyped address gets a message naming the option
    // instead of a connection error.
    if (!PgStore::is_address(db)) {
        *error = u"--db wants a postgresql:// address"_s;
        return nullptr;
    }
    auto store = std::make_unique<PgStore>();
    if (!store->open(db, data, error))
        return nullptr;
    return store;
}

// Checks the texts before it opens the store, so a refused notice touches no database. It writes
// through the same SiteStore interface as the server and honours --db and --data the same way.
// Returns the exit code: 2 for texts it refuses, 1 when the store cannot be opened or written.
int add_notice(const QCommandLineParser &args, const QString &data)
{
    const QString title = args.value(u"title"_s).trimmed();
    const QString body = args.value(u"body"_s).trimmed();
    if (title.isEmpty() || body.isEmpty()) {
        print_err(u"notice add needs --title and --body"_s);
        return 2;
    }
    // Measured after trimming, in UTF-16 units: a letter such as "é" is usually one, an emoji
    // outside the basic plane takes two of the 200.
    if (title.size() > 200 || body.size() > 20000) {
        print_err(u"the title is limited to 200 and the body to 20000 characters"_s);
        return 2;
    }
    QString error;
    const std::unique_ptr<SiteStore> store = open_store(args, data, &error);
    if (!store) {
        print_err(error);
        return 1;
    }
    NoticeRecord notice;
    notice.title = title;
    notice.body = body;
    // The default author stands in only when the option is absent, so the test is isSet() and not
    // whether the text is empty.
    notice.author = args.isSet(u"author"_s) ? args.value(u"author"_s).trimmed() : SiteSeed::AUTHOR;
    notice.pinned = args.isSet(u"pinned"_s);
    // Whole seconds since 1970 in UTC, not milliseconds.
    notice.created_at = QDateTime::currentSecsSinceEpoch();
    const std::optional<qint64> id = store->add_notice(notice);
    if (!id) {
        print_err(u"cannot store the notice"_s);
        return 1;
    }
    std::printf("notice %lld added\n", static_cast<long long>(*id));
    return 0;
}

// Turns a result into output and an exit code, for migrate and backup alike. The lines are printed
// before `ok` is looked at, because a migration whose comparison fails still carries its per-table
// lines, and those show which table differs.
int report(const PgMigration::Result &result)
{
    for (const QString &line : result.report)
        std::printf("%s\n", line.toLocal8Bit().constData());
    if (!result.ok) {
        print_err(result.error);
        return 1;
    }
    return 0;
}

int migrate(const QCommandLineParser &args, const QString &data)
{
    const QString from = args.value(u"from"_s);
    const QString to = args.value(u"to"_s);
    // Asks isSet() for --data instead of looking at `data`, which already holds the default folder
    // when the option is missing. Otherwise the shared files would land in the default folder
    // without anyone having chosen it.
    if (from.isEmpty() || !PgStore::is_address(to) || !args.isSet(u"data"_s)) {
        print_err(u"migrate needs --from DIR, --to postgresql://… and --data FILES (the folder the instances share)"_s);
        return 2;
    }
    return report(PgMigration::migrate(from, to, data));
}

// Fills the configuration from the options, blocks the stop signals, starts the server and then
// stays in run() until it is stopped or fails. Options are checked before anything starts, so a
// wrong one returns 2 with no port opened; a failed start or run returns 1.
int serve(const QCommandLineParser &args, const QString &data)
{
    SiteServer::Config config;
    config.data_folder = data;
    config.database = args.value(u"db"_s);
    config.instance = args.value(u"instance"_s);
    if (args.isSet(u"host"_s))
        config.host = args.value(u"host"_s);
    if (args.isSet(u"port"_s)) {
        bool ok = false;
        // toInt() gives 0 for text such as "abc", and 0 is a valid port that asks for a free one,
        // so only `ok` tells the two apart.
        config.port = args.value(u"port"_s).toInt(&ok);
        if (!ok || config.port < 0 || config.port > 65535) {
            print_err(u"--port wants a number from 0 to 65535"_s);
            return 2;
        }
    }
    // The limits worth tuning on a running site; the rest keep their
    // defaults (HttpLimits).
    struct Bound
    {
        // The option's name as main() registers it, without the dashes.
        const char *option;
        // Points into `config`, so the table is only good while that object stays where it is.
        int *value;
        int min;
        int max;
        int scale; ///< seconds on the command line, milliseconds inside
    };
    // The smallest and largest values are in the units of the command line, before scaling. Zero
    // is accepted only for the connections per address, where it means no limit.
    const Bound bounds[] = {
        {"max-connections", &config.limits.max_connections, 1, 1'000'000, 1},
        {"max-connections-per-address", &config.limits.max_connections_per_address, 0, 1'000'000, 1},
        {"max-uploads", &config.limits.max_uploads, 1, 10'000, 1},
        {"header-timeout", &config.limits.header_timeout_ms, 1, 3600, 1000},
        {"body-timeout", &config.limits.body_timeout_ms, 1, 86400, 1000},
        {"workers", &config.limits.workers, 1, 1024, 1},
        {"db-connections", &config.database_connections, 2, 1000, 1},
    };
    // An option that is absent leaves the default in place. With --header-timeout 30 the value
    // passes the check 1 to 3600 and is stored as 30 * 1000 = 30000. The largest product, 86400 *
    // 1000 = 86400000, still fits an int, so a new row must keep its maximum times its scale below
    // 2147483647.
    for (const Bound &b : bounds) {
        const QString name = QString::fromLatin1(b.option);
        if (!args.isSet(name))
            continue;
        bool ok = false;
        const int v = args.value(name).toInt(&ok);
        if (!ok || v < b.min || v > b.max) {
            print_err(u"--%1 wants a number from %2 to %3"_s.arg(name).arg(b.min).arg(b.max));
            return 2;
        }
        *b.value = v * b.scale;
    }
    // No value at all means an address could not be read, which is not the same as an empty set:
    // without the option the list is empty and serving goes on.
    const std::optional<QSet<QString>> proxies = ForwardedFor::parse_trusted(args.values(u"trusted-proxy"_s));
    if (!proxies) {
        print_err(u"--trusted-proxy wants IP addresses"_s);
        return 2;
    }
    config.options.trusted_proxies = *proxies;
    config.tls_cert = args.value(u"tls-cert"_s);
    config.tls_key = args.value(u"tls-key"_s);
    SiteService::Options &rules = config.options.rules;
    // Reads one optional whole number. An absent option counts as success and leaves `value`
    // alone, so the caller loads the default into it first. On a bad number it prints the message
    // itself, and the caller only has to return.
    const auto whole = [&args](const QString &name, qint64 *value) {
        if (!args.isSet(name))
            return true;
        bool ok = false;
        const qint64 v = args.value(name).toLongLong(&ok);
        // The upper bound also protects the conversions below: 1000000000 fits an int, and as
        // megabytes it becomes about 1.05e15 bytes, far inside a qint64.
        if (!ok || v < 1 || v > 1'000'000'000) {
            print_err(u"--%1 wants a whole number from 1 to 1000000000"_s.arg(name));
            return false;
        }
        *value = v;
        return true;
    };
    qint64 registrations = rules.registrations_per_hour;
    qint64 uploads = rules.uploads_per_day;
    // The default is kept in bytes but the option is in megabytes, so it is divided here and
    // multiplied back below: 67108864 bytes become 64 and then 67108864 again. The division drops
    // a remainder, so a default that is not a whole number of megabytes would shrink.
    qint64 upload_mb = rules.upload_bytes_per_day / (1024 * 1024);
    if (!whole(u"registrations-per-hour"_s, &registrations) || !whole(u"uploads-per-day"_s, &uploads)
        || !whole(u"upload-mb-per-day"_s, &upload_mb))
        return 2;
    rules.registrations_per_hour = int(registrations);
    rules.uploads_per_day = int(uploads);
    rules.upload_bytes_per_day = upload_mb * 1024 * 1024;

    // SIGTERM and SIGINT are taken by one thread of our own (every other
    // thread blocks them), which stops the server so that it can end
    // cleanly: no handler runs inside a request.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // A new thread inherits the signal mask of the thread that creates it. This must therefore
    // come before server.start() and before the waiter, or a thread made earlier could receive the
    // signal and end the process at once.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    SiteServer server;
    QString error;
    if (!server.start(config, &error)) {
        print_err(error);
        return 1;
    }
    // The database's address is not printed: it may hold a password.
    std::printf("nimbrel-site: serving %s://%s:%d (data: %s%s)\n", server.is_tls() ? "https" : "http",
                config.host.toLocal8Bit().constData(), server.port(), server.data_folder().toLocal8Bit().constData(),
                config.database.isEmpty() ? "" : ", database: PostgreSQL");
    // Output to a pipe or a file is buffered in blocks; without the flush, a script waiting for
    // this line to learn the port would not see it while the server runs.
    std::fflush(stdout);

    // Shared by this thread, which sets it, and the waiter, which polls it, hence atomic.
    std::atomic<bool> finished = false;
    std::thread waiter([&] {
        int signal = 0;
        // Takes a blocked signal as soon as it is pending, including one that arrived while the
        // server was starting.
        sigwait(&stop_signals, &signal);
        // A signal may come before the server has begun to listen; keep
        // asking until run() has returned.
        while (!finished) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const bool ok = server.run();
    // Set before the signal below, so a waiter woken only by that signal finds it true and skips
    // the loop. If a real signal came first, the waiter is in its loop and leaves it at the next
    // check.
    finished = true;
    pthread_kill(waiter.native_handle(), SIGTERM); // lets the waiter go when run() ended by itself
    // The waiter uses `server`, `finished` and `stop_signals` by reference, so it must end before
    // they go out of scope. Destroying a thread that was not joined would also terminate the
    // program.
    waiter.join();
    if (!ok) {
        print_err(u"serving stopped on an error"_s);
        return 1;
    }
    return 0;
}

} // namespace

// Parses the line, answers help and version, then hands over to one command or to serve(). The
// exit code is 2 for a command line refused by the checks here, 1 for work that failed (an
// unusable --db of "notice add" included) and 0 otherwise.
int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser args;
    args.setApplicationDescription(u"The Nimbrel community site.\n\n"
                                   "  nimbrel-site [--host H] [--port P] [--data DIR] [--db postgresql://…] [--tls-cert F --tls-key F] [limits]\n"
                                   "  nimbrel-site notice add --title T --body B [--pinned] [--author A] [--data DIR] [--db postgresql://…]\n"
                                   "  nimbrel-site migrate --from DIR --to postgresql://… --data FILES\n"
                                   "  nimbrel-site backup DIR FILE"_s);
    args.addOptions({
        {u"host"_s, u"Address to listen on (default 127.0.0.1)."_s, u"host"_s},
        {u"port"_s, u"Port to listen on (default 8765; 0 picks a free one)."_s, u"port"_s},
        {u"data"_s, u"Data folder (default %1); with --db, the folder of package and cover files every instance shares."_s.arg(default_data_folder()), u"dir"_s},
        {u"db"_s, u"A PostgreSQL database (postgresql://…) in place of the SQLite one in the data folder."_s, u"address"_s},
        {u"db-connections"_s, u"With --db: connections to the database this instance keeps at most (default 8)."_s, u"n"_s},
        {u"instance"_s, u"With --db: this instance's name, for its own temporary files (default host-port)."_s, u"name"_s},
        {u"trusted-proxy"_s, u"A reverse proxy's address (more than once, or comma-separated): its X-Forwarded-For names the client."_s, u"address"_s},
        {u"tls-cert"_s, u"PEM certificate: serve HTTPS."_s, u"file"_s},
        {u"tls-key"_s, u"PEM private key of the certificate."_s, u"file"_s},
        {u"max-connections"_s, u"Open connections in all (default 2048)."_s, u"n"_s},
        {u"max-connections-per-address"_s, u"Open connections from one address (default 64; 0: no limit)."_s,
         u"n"_s},
        {u"max-uploads"_s, u"Uploads read at once; more are told to retry (default 8)."_s, u"n"_s},
        {u"header-timeout"_s, u"Seconds a client has to send a request's headers (default 10)."_s, u"s"_s},
        {u"body-timeout"_s, u"Seconds a client has to send a request's body (default 120)."_s, u"s"_s},
        {u"workers"_s, u"Request handler threads (default: twice the cores, 4 to 32)."_s, u"n"_s},
        {u"registrations-per-hour"_s, u"New accounts one address may make in an hour (default 10)."_s, u"n"_s},
        {u"uploads-per-day"_s, u"Levels one account may upload in a day (default 20)."_s, u"n"_s},
        {u"upload-mb-per-day"_s, u"Megabytes of packages one account may upload in a day (default 64)."_s, u"n"_s},
        {u"from"_s, u"migrate: the SQLite site's data folder."_s, u"dir"_s},
        {u"to"_s, u"migrate: the empty PostgreSQL database (postgresql://…); its files go to --data."_s, u"address"_s},
        {u"title"_s, u"notice add: the notice's title."_s, u"text"_s},
        {u"body"_s, u"notice add: the notice's text."_s, u"text"_s},
        {u"pinned"_s, u"notice add: pin the notice to the top."_s},
        {u"author"_s, u"notice add: the name shown as its author."_s, u"name"_s},
        {{u"h"_s, u"help"_s}, u"Show this help."_s},
        {{u"v"_s, u"version"_s}, u"Show the version."_s},
    });
    // This only describes the commands in the help text; the parser does not check them, the
    // comparisons further down do.
    args.addPositionalArgument(u"command"_s, u"\"notice add\" publishes a notice, \"migrate\" copies a SQLite site "
                                             "into PostgreSQL, \"backup DIR FILE\" copies a running SQLite site's database; "
                                             "no command serves."_s);
    // parse() reports a mistake and returns, where process() would end the program itself. It
    // skips the first argument as the program's name, which is why argv[0] is in the list.
    if (!args.parse(arguments)) {
        print_err(args.errorText());
        return 2;
    }
    // Help and version are answered before libsodium starts, so they work even where it cannot.
    if (args.isSet(u"help"_s)) {
        // Without an application object the parser cannot know our name.
        QString help = args.helpText();
        help.replace(u"<executable_name>"_s, u"nimbrel-site"_s);
        std::printf("%s", help.toLocal8Bit().constData());
        return 0;
    }
    if (args.isSet(u"version"_s)) {
        std::printf("%s\n", VERSION);
        return 0;
    }
    if (!SiteCrypto::init()) {
        print_err(u"libsodium cannot start"_s);
        return 1;
    }
    const QString data = args.isSet(u"data"_s) ? args.value(u"data"_s) : default_data_folder();
    const QStringList command = args.positionalArguments();
    // The whole list is compared, so "notice" alone, or "notice add" with a further word, falls
    // through to the unknown command below.
    if (command == QStringList{u"notice"_s, u"add"_s})
        return add_notice(args, data);
    if (command == QStringList{u"migrate"_s})
        return migrate(args, data);
    // The folder and the file come from the command itself; --data and --db play no part in a
    // backup.
    if (command.size() == 3 && command.first() == u"backup"_s)
        return report(PgMigration::backup(command[1], command[2]));
    if (!command.isEmpty() && command.first() == u"backup"_s) {
        print_err(u"backup needs the site's data folder and the file to write"_s);
        return 2;
    }
    if (!command.isEmpty()) {
        print_err(u"unknown command: "_s + command.join(u' '));
        return 2;
    }
    // Someone who forgets "notice add" but gives --title would otherwise start a server, with the
    // title silently ignored.
    for (const char *only_notice : {"title", "body", "pinned", "author"}) {
        if (args.isSet(QString::fromLatin1(only_notice))) {
            print_err(u"--%1 belongs to \"notice add\""_s.arg(QString::fromLatin1(only_notice)));
            return 2;
        }
    }
    return serve(args, data);
}
