#pragma once

#include <QString>

/// The community site this run talks to (`--site`): its start page, and the
/// API below it at "<address>/api". A value chosen once in main.
class SiteAddress
{
public:
    static inline const QString DEFAULT = QStringLiteral("http://localhost:8765");

    SiteAddress() : SiteAddress(DEFAULT) {}
    /// Trailing slashes are dropped; an empty address is the default.
    explicit SiteAddress(const QString &url);

    QString url() const { return _url; }
    QString api_base() const { return _url + QStringLiteral("/api"); }
    /// The host with its port when one is given, as texts quote the site;
    /// the whole address when it names no host.
    QString host() const;

private:
    QString _url;
};
