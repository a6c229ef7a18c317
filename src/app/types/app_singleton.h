#pragma once

#include "screens/main.h"

#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

/// The running controller as the QML singleton `App` of Nimbrel.Core (not
/// "Main": that is the window, Main.qml). The start-up code makes the
/// controller and names it here before the first engine loads.
struct AppSingleton
{
    Q_GADGET
    QML_FOREIGN(Main)
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON

public:
    static Main *create(QQmlEngine *qml, QJSEngine *js);
    static void set_instance(Main *main);
    static Main *instance();
};
