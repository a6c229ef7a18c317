#pragma once

#include <QLocale>
#include <QString>

class UiPrefs;

/// The interface language a first start takes from the system, before the
/// user has chosen one: Chinese as written in mainland China and Singapore
/// gives simplified Chinese, as written in Taiwan, Hong Kong and Macao
/// traditional Chinese, and every other language English (the one language
/// besides Chinese the interface speaks, so the closest to any other).
class SystemLanguage
{
public:
    SystemLanguage() = delete;

    /// The language id ("zh", "zh_hant", "en") for `locale`.
    static QString lang_for(const QLocale &locale);
    /// The id for the system's first interface language (LANGUAGE, then
    /// LC_ALL, LC_MESSAGES and LANG on Linux, as Qt reads them).
    static QString lang();
    /// Start-up, after the preferences are read: when no language was ever
    /// chosen (no preference file, or one without it), the system's is put
    /// in force, in memory only, so a later change of the system's language
    /// is followed until the user picks one.
    static void apply_if_unchosen(UiPrefs &prefs);
};
