#pragma once

// What a sign-out must leave behind, for the panels that offer one: no
// token in the account file, and the site no longer taking the old one.

#include "net/ove_api.h"
#include "prefs/account.h"
#include "prefs/data_folder.h"
#include "prefs/site_address.h"
#include "screens/app_context.h"
#include "test_support.h"

#include <QFile>
#include <QTest>

/// The account file of `folder` as stored, empty when there is none.
inline QByteArray account_file_bytes(const DataFolder &folder)
{
    QFile file(folder.user_path(QStringLiteral("account.cfg")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Whether the site at `site_url` still answers `token` as a signed-in
/// user's, asked from a data folder of its own.
inline bool site_takes_token(const QString &site_url, const QString &token)
{
    TempDataDir elsewhere;
    AppContext context(elsewhere.folder(), SiteAddress(site_url));
    if (!context.account().save(token, QStringLiteral("probe")).ok)
        return true;
    QVariantMap reply;
    bool done = false;
    context.api().me(nullptr, [&](const QVariantMap &r) {
        reply = r;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 15000))
        return true;
    return reply.value(QStringLiteral("ok")).toBool();
}
