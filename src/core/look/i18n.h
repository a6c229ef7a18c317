#pragma once

#include <QString>

/// Interface translation (being filled in: only the lookup exists so far).
class I18n
{
public:
    I18n() = delete;
    static QString t(const QString &zh);
};
