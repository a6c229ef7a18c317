#include "system_language.h"

#include "prefs/ui_prefs.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString SystemLanguage::lang_for(const QLocale &locale)
{
    if (locale.language() != QLocale::Chinese)
        return u"en"_s;
    // The territory decides first: "zh_TW" names no script, and a written
    // script may come with a territory that reads the other one.
    switch (locale.territory()) {
    case QLocale::Taiwan:
    case QLocale::HongKong:
    case QLocale::Macao:
        return u"zh_hant"_s;
    case QLocale::China:
    case QLocale::Singapore:
        return u"zh"_s;
    default:
        break;
    }
    return locale.script() == QLocale::TraditionalHanScript ? u"zh_hant"_s : u"zh"_s;
}

QString SystemLanguage::lang()
{
    // uiLanguages() follows the user's language list (LANGUAGE) where
    // name() would follow the number format's locale.
    const QStringList languages = QLocale::system().uiLanguages();
    return lang_for(languages.isEmpty() ? QLocale::system() : QLocale(languages.constFirst()));
}

void SystemLanguage::apply_if_unchosen(UiPrefs &prefs)
{
    if (prefs.lang_chosen())
        return;
    prefs.use_lang(lang());
}
