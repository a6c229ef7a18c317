#pragma once

#include <QString>

/// The program's version as it is shown and sent (the client's User-Agent).
struct AppVersion
{
    static inline const QString TEXT = QStringLiteral("v1.0 Build 1321");
};
