/*
 * Trims the address once, on construction, so host() can parse the stored form.
 */
#include "site_address.h"

#include <QUrl>

SiteAddress::SiteAddress(const QString &url)
{
    QString site = url.trimmed();
    if (site.isEmpty())
        site = DEFAULT;
    while (site.endsWith(u'/'))
        site.chop(1);
    _url = site;
}

QString SiteAddress::host() const
{
    const QUrl url(_url);
    const QString host = url.host();
    if (host.isEmpty())
        return _url;
    // QUrl gives port -1 when none is written.
    return url.port() > 0 ? host + u':' + QString::number(url.port()) : host;
}
