#pragma once

#include <QString>

#include <memory>

class AppContext;
class Main;
class QtTranslations;
class QQmlApplicationEngine;
class QQuickWindow;

/// The running interface: the run's context, the controller, the QML engine
/// and its window. The executable and the GUI tests build it the same way.
struct AppUi
{
    std::unique_ptr<AppContext> context;
    Main *main = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    /// Qt's own texts in the language in force.
    std::unique_ptr<QtTranslations> qt_translations;
    AppUi();
    ~AppUi();
};

/// Loads the interface over `context` (kept by the result, which the
/// controller and the screens outlive) and runs start-up. Makes the data
/// folder when missing. Needs a QGuiApplication. Returns an empty `window`
/// when QML failed.
std::unique_ptr<AppUi> create_app_ui(std::unique_ptr<AppContext> context);
