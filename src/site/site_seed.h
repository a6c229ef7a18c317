#pragma once

#include "site_store.h"

#include <QByteArray>
#include <QString>

/// What a new site starts with, so a new user's library and announcements
/// are not empty: a pinned welcome notice and a few example levels, made
/// with the same package format the editor writes, from an account of the
/// site's own that nobody can sign in to. Runs once per data folder.
class SiteSeed
{
public:
    SiteSeed() = delete;

    /// The account the examples and the welcome notice come from.
    static const QString AUTHOR;

    /// Seeds the store unless it was seeded before; false when storing failed.
    static bool seed(SiteStore &store, qint64 now);

    /// The package of example level `which` (0, 1 or 2); empty when writing failed.
    static QByteArray example_package(int which);
};
