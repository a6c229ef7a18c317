#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

/// Stands in for the system's URL opener: install it with
/// QDesktopServices::setUrlHandler(scheme, &catcher, "open").
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};
