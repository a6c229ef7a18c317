#include "app_singleton.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace {
QPointer<Main> g_instance;
}

Main *AppSingleton::create(QQmlEngine *, QJSEngine *)
{
    // The controller outlives the engine and is deleted by its owner.
    if (g_instance)
        QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void AppSingleton::set_instance(Main *main)
{
    g_instance = main;
}

Main *AppSingleton::instance()
{
    return g_instance;
}
