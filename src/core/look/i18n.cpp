#include "i18n.h"

QString I18n::t(const QString &zh)
{
    return zh;
}
