#pragma once

#include <QString>

#include <memory>

class Main;
class QtTranslations;
class QQmlApplicationEngine;
class QQuickWindow;

/// The running interface: the controller, the QML engine and its window.
/// The executable and the GUI tests build it the same way.
struct AppUi
{
    Main *main = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    /// Qt's own texts in the language in force.
    std::unique_ptr<QtTranslations> qt_translations;
    AppUi();
    ~AppUi();
};

/// Sets up the data folder and site, loads the interface and runs start-up.
/// Needs a QGuiApplication. Returns an empty `window` when QML failed.
std::unique_ptr<AppUi> create_app_ui(const QString &data_dir, const QString &site);
