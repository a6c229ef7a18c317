#pragma once

#include <QObject>
#include <QtQml/qqml.h>

/// The object lists handed to QML (`TrackView.parts`, `ProjList.visible_cards`)
/// as a sequence of objects, so the QML tools know their type. Declared in
/// the lowest of our modules: a list type is resolved in the module of the
/// type that names it, and Nimbrel.Core builds on this one.
struct ObjectListForeign
{
    Q_GADGET
    QML_FOREIGN(QList<QObject *>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(QObject *)
};
