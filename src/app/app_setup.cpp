/*
 * Builds the running interface in dependency order and takes it down in reverse. The controller is
 * made over the context and published to QML before the engine exists, because loading the root
 * window may already use it. Start-up runs last, with a callback that applies the current language
 * to Qt's texts and the window.
 */
#include "app_setup.h"

#include "screens/main.h"
#include "screens/app_context.h"
#include "honest_accessible.h"
#include "i18n/qt_translations.h"
#include "i18n/translation_walk.h"
#include "look/i18n.h"
#include "types/app_singleton.h"
#include "types/qml_types.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {

/// Turns the phone's back key into the controller's back request.
class BackKeyFilter : public QObject
{
public:
    // The controller is the parent, so it deletes the filter along with itself.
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

} // namespace

AppUi::AppUi() = default;

AppUi::~AppUi()
{
    // Each step frees what uses the next: the translations work on the engine, the engine's QML
    // reaches the controller, and the controller was built on the context.
    qt_translations.reset();
    engine.reset();
    delete main;
    context.reset();
}

std::unique_ptr<AppUi> create_app_ui(std::unique_ptr<AppContext> context)
{
    context->folder().make();
    auto ui = std::make_unique<AppUi>();
    ui->context = std::move(context);
    ui->main = new Main(*ui->context);
    register_qml_types();
    // A fresh engine sees this run's controller as the "App" singleton.
    AppSingleton::set_instance(ui->main);

    // Our glass components draw themselves; the Basic style stays out of the
    // way. Qt takes the style once per process, before the first engine.
    static const bool style_set = [] {
        QQuickStyle::setStyle(u"Basic"_s);
        return true;
    }();
    Q_UNUSED(style_set);
    HonestAccessible::install();
    ui->engine = std::make_unique<QQmlApplicationEngine>();
    ui->qt_translations = std::make_unique<QtTranslations>(ui->engine.get());
    ui->engine->addImportPath(u"qrc:/"_s);
    ui->engine->load(QUrl(u"qrc:/Nimbrel/App/Main.qml"_s));
    // Removes only translators that are direct children of the engine; those QtTranslations
    // installs have no parent and stay.
    QtTranslations::drop_engine_catalogues(ui->engine.get());
    if (ui->engine->rootObjects().isEmpty())
        return ui;
    // A root that is not a QQuickWindow gives null here; start-up still runs, without the key
    // filter or the walk.
    ui->window = qobject_cast<QQuickWindow *>(ui->engine->rootObjects().constFirst());
    if (ui->window)
        ui->window->installEventFilter(new BackKeyFilter(ui->main));
    QQuickWindow *window = ui->window;
    QtTranslations *qt_texts = ui->qt_translations.get();
    ui->main->startup([window, qt_texts] {
        qt_texts->apply(I18n::lang());
        if (window)
            TranslationWalk::apply(window);
    });
    return ui;
}
