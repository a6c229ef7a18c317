#include "app_setup.h"
#include "second_copy_window.h"
#include "prefs/data_folder_lock.h"
#include "format/app_version.h"
#include "net/level_link.h"
#include "net/level_link_channel.h"
#include "screens/app_context.h"
#include "screens/main.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickWindow>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Options
{
    QString data_dir;
    QString site;
    /// The level of a "nimbrel://level/<id>" argument, 0 when none.
    qint64 level_link = 0;
};

/// Reads the command line before any application object exists. A
/// QCoreApplication made and destroyed here would run Qt's clean-up routines
/// on its way out, and those drop the accessibility factory Qt Quick installs
/// when it loads: the window made afterwards would have no accessible node,
/// and screen readers would see an application without a window. Only the
/// paths that print and exit (help, version, errors) make a display-free
/// application object, so they still work on machines without a display.
int parse_options(int argc, char **argv, Options &opts)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Nimbrel Level Editor: build, play and share rolling-ball levels."_s);
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s}, u"Show this help and exit."_s);
    const QCommandLineOption version(u"version"_s, u"Print the version and exit."_s);
    const QCommandLineOption data_dir(u"data-dir"_s, u"User data folder (default: the system's application data folder)."_s, u"DIR"_s);
    const QCommandLineOption site(u"site"_s, u"Community site address; the API is at URL/api (default: %1)."_s.arg(SiteAddress::DEFAULT), u"URL"_s);
    parser.addOptions({help, version, data_dir, site});
    parser.addPositionalArgument(u"address"_s, u"A level's address, nimbrel://level/<id>: opens its online card."_s,
                                 u"[address]"_s);
    const bool parsed = parser.parse(args);
    if (!parsed || parser.isSet(help)) {
        // The help text names the program as the application object has it.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"Nimbrel"_s);
        QCoreApplication::setApplicationVersion(AppVersion::TEXT);
        if (!parsed) {
            std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
            return 2;
        }
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s\n", qPrintable(AppVersion::TEXT));
        return 0;
    }
    opts.data_dir = parser.value(data_dir);
    opts.site = parser.isSet(site) ? parser.value(site) : SiteAddress::DEFAULT;
    // Any web page can hand the program an address: only the one form is
    // taken, and the rest is not echoed back (it could be anything).
    for (const QString &arg : parser.positionalArguments()) {
        const std::optional<qint64> id = LevelLink::parse(arg);
        if (!id)
            std::fputs("Ignored an argument that is not a level address (nimbrel://level/<id>).\n", stderr);
        else if (opts.level_link != 0)
            std::fputs("Ignored a second level address: one level opens at a time.\n", stderr);
        else
            opts.level_link = *id;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    Options opts;
    if (const int rc = parse_options(argc, argv, opts); rc >= 0)
        return rc;

    // Console lines are the program's own texts, without category prefixes.
    qSetMessagePattern(u"%{message}"_s);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Nimbrel"_s);
    QCoreApplication::setOrganizationName(u"Nimbrel"_s);
    QCoreApplication::setApplicationVersion(AppVersion::TEXT);
    QGuiApplication::setWindowIcon(QIcon(u":/assets/icon/app.png"_s));
    // Ties the window to the installed menu entry (Wayland has no WM_CLASS).
    QGuiApplication::setDesktopFileName(u"org.nimbrel.Nimbrel"_s);

    // The one place the run's state is made: everything below is handed
    // its part of it. The system's folder is known once the names are set.
    const DataFolder folder(opts.data_dir);
    // One program per data folder; a second start says so and leaves once
    // its window is closed.
    if (const DataFolderLock::RunLock lock = DataFolderLock::take_for_run(folder); !lock.ok) {
        // A level's address goes to the copy that is running; without one
        // (or when it does not answer) the window says why nothing opens.
        if (lock.busy && opts.level_link != 0
            && LevelLinkChannel::send(LevelLinkChannel::name_for(folder.path()), opts.level_link)) {
            std::fputs("Handed the level address to the copy already running.\n", stderr);
            return 0;
        }
        const SecondCopyWindow::Shown shown = SecondCopyWindow::show(lock);
        if (shown.window)
            app.exec();
        return 3;
    }
    auto ui = create_app_ui(std::make_unique<AppContext>(folder, SiteAddress(opts.site)));
    if (!ui->window)
        return 1;
    if (opts.level_link != 0)
        ui->main->open_level_link(opts.level_link);
    // Addresses handed over by later starts on the same folder.
    LevelLinkChannel links;
    links.listen(LevelLinkChannel::name_for(folder.path()));
    QObject::connect(&links, &LevelLinkChannel::level_requested, ui->main, [&ui](qint64 level_id) {
        ui->main->open_level_link(level_id);
        ui->window->show();
        ui->window->raise();
        ui->window->requestActivate();
    });
    return app.exec();
}
