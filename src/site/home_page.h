#pragma once

#include "site_store.h"
#include "web_page.h"

#include <QByteArray>

/// The site's front page for a browser: the notices and the newest levels,
/// each linking to its page, under the search box.
class HomePage
{
public:
    HomePage() = delete;

    static QByteArray render(SiteStore &store, const WebPage::Context &context);
};
