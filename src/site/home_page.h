#pragma once

#include "site_store.h"

#include <QByteArray>
#include <QString>

/// The site's front page for a browser: the newest levels and the notices,
/// as plain HTML with every text from users escaped.
class HomePage
{
public:
    HomePage() = delete;

    static QByteArray render(SiteStore &store);
    /// `text` with &, <, >, " and ' written as entities.
    static QString escape(const QString &text);
};
