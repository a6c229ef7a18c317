#include "permission_service.h"

#include <QTimer>

PermissionService::PermissionService(QObject *parent) : QObject(parent) {}

bool PermissionService::is_granted(const QString &permission) const
{
    return _granted.contains(permission);
}

void PermissionService::request(const QString &permission)
{
    // Answer on the next turn of the event loop, never inside the caller.
    QTimer::singleShot(0, this, [this, permission] {
        _granted.insert(permission);
        emit permission_result(permission, true);
    });
}
