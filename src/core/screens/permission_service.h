#pragma once

#include <QObject>
#include <QSet>
#include <QString>

/// Asks the operating system for run-time permissions. Desktop systems have
/// no such requests, so this layer answers for them: every permission is
/// granted, with the answer arriving asynchronously as on a phone.
class PermissionService : public QObject
{
    Q_OBJECT
public:
    explicit PermissionService(QObject *parent = nullptr);

    /// True when the permission is already held; no request is then needed.
    virtual bool is_granted(const QString &permission) const;
    /// Starts a request; the answer comes later through `permission_result`.
    virtual void request(const QString &permission);

signals:
    void permission_result(const QString &permission, bool granted);

protected:
    QSet<QString> _granted;
};
