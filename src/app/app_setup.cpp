#include "app_setup.h"

#include "screens/main.h"
#include "prefs/global_data.h"
#include "screens/project.h"
#include "look/i18n.h"
#include "look/register_look.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml>

using namespace Qt::StringLiterals;

namespace {

/// Turns the phone's back key into the controller's back request.
class BackKeyFilter : public QObject
{
public:
    explicit BackKeyFilter(Main *main) : QObject(main), _main(main) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Back) {
            _main->back_request();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Main *_main;
};

void register_types()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString owned = u"owned by Main"_s;
    qmlRegisterUncreatableType<ScreenLayer>("Nimbrel.Core", 1, 0, "ScreenLayer", owned);
    qmlRegisterUncreatableType<StartIntf>("Nimbrel.Core", 1, 0, "StartIntf", owned);
    qmlRegisterUncreatableType<GlassMenu>("Nimbrel.Core", 1, 0, "GlassMenu", owned);
    qmlRegisterUncreatableType<ProjList>("Nimbrel.Core", 1, 0, "ProjList", owned);
    qmlRegisterUncreatableType<MusicPlayer>("Nimbrel.Core", 1, 0, "MusicPlayer", owned);
    qmlRegisterUncreatableType<MessageBox>("Nimbrel.Core", 1, 0, "MessageBoxState", owned);
    qmlRegisterUncreatableType<Project>("Nimbrel.Core", 1, 0, "Project", u"made by the level list"_s);
    register_look_types();
}

} // namespace

AppUi::~AppUi()
{
    engine.reset();
    delete main;
}

std::unique_ptr<AppUi> create_app_ui(const QString &data_dir, const QString &site)
{
    if (!data_dir.isEmpty())
        GlobalData::set_data_dir(data_dir); // otherwise the system's own folder
    QDir().mkpath(GlobalData::data_dir());
    GlobalData::set_site(site.isEmpty() ? GlobalData::DEFAULT_SITE : site);
    I18n::rebuild_site_rows();

    auto ui = std::make_unique<AppUi>();
    ui->main = new Main;
    register_types();
    // A fresh engine sees this run's controller as the "Main" singleton.
    qmlRegisterSingletonInstance("Nimbrel.Core", 1, 0, "Main", ui->main);

    // Our glass components draw themselves; the Basic style stays out of the way.
    QQuickStyle::setStyle(u"Basic"_s);
    ui->engine = std::make_unique<QQmlApplicationEngine>();
    ui->engine->addImportPath(u"qrc:/"_s);
    ui->engine->load(QUrl(u"qrc:/Nimbrel/App/Main.qml"_s));
    if (ui->engine->rootObjects().isEmpty())
        return ui;
    ui->window = qobject_cast<QQuickWindow *>(ui->engine->rootObjects().constFirst());
    if (ui->window)
        ui->window->installEventFilter(new BackKeyFilter(ui->main));
    QQuickWindow *window = ui->window;
    ui->main->startup([window] {
        if (window)
            I18n::apply(window);
    });
    return ui;
}
