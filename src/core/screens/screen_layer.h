#pragma once

#include <QObject>

/// A screen or layer of the interface whose visibility the application
/// state owns; the QML view binds to `visible`.
class ScreenLayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE set_visible NOTIFY visible_changed)
public:
    explicit ScreenLayer(const QString &name, QObject *parent = nullptr) : QObject(parent)
    {
        setObjectName(name);
    }

    bool visible() const { return _visible; }
    void set_visible(bool v)
    {
        if (_visible == v)
            return;
        _visible = v;
        emit visible_changed();
    }
    Q_INVOKABLE void show() { set_visible(true); }
    Q_INVOKABLE void hide() { set_visible(false); }

signals:
    void visible_changed();

private:
    bool _visible = false;
};
