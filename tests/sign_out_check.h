#pragma once

// What a sign-out must leave behind, for the panels that offer one: no
// token in the account file, and the site no longer taking the old one.

#include "net/ove_api.h"
#include "prefs/global_data.h"

#include <QFile>
#include <QTest>

/// The account file as stored, empty when there is none.
inline QByteArray account_file_bytes()
{
    QFile file(GlobalData::user_path(QStringLiteral("account.cfg")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Whether the site still answers `token` as a signed-in user's. The
/// account in memory is put back as it was.
inline bool site_takes_token(const QString &token)
{
    const QString kept = GlobalData::token;
    GlobalData::token = token;
    QVariantMap reply;
    bool done = false;
    OveApi::me(nullptr, [&](const QVariantMap &r) {
        reply = r;
        done = true;
    });
    GlobalData::token = kept;
    if (!QTest::qWaitFor([&] { return done; }, 15000))
        return true;
    return reply.value(QStringLiteral("ok")).toBool();
}
