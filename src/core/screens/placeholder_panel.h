#pragma once

#include "screen_layer.h"

/// An overlay panel that is made on demand and removes itself: it reports
/// `closed` (or `logged_out`) and is then deleted by its owner.
class PlaceholderPanel : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption CONSTANT)
public:
    PlaceholderPanel(const QString &name, const QString &caption, QObject *parent = nullptr)
        : ScreenLayer(name, parent), _caption(caption)
    {
        show();
    }
    QString caption() const { return _caption; }
    Q_INVOKABLE void close()
    {
        hide();
        emit closed();
    }

signals:
    void closed();
    void logged_out();

private:
    QString _caption;
};
