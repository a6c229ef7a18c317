#pragma once

#include "site_store.h"
#include "web_page.h"

#include <QByteArray>
#include <QString>

/// The search page for a browser: the levels whose title, author or section
/// hold the words asked, newest first, a page at a time.
class SearchPage
{
public:
    SearchPage() = delete;

    static constexpr int PAGE_SIZE = 20;

    /// `found` is page `page` (from 1) of the results for `query`, or
    /// nothing asked yet when `query` is empty; `problem` is a refusal of
    /// the query to show in its place.
    static QByteArray render(const QString &query, const LevelPage &found, qint64 page, const QString &problem,
                             const WebPage::Context &context);
};
