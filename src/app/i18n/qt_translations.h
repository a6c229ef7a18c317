#pragma once

#include <QLocale>
#include <QString>

#include <memory>

class QQmlEngine;
class QTranslator;

/// Qt's own texts in the language in force: the file dialogs, standard
/// buttons and the dates they show come from Debian's Qt catalogues
/// (qt6-translations-l10n) and the default locale, and follow every
/// language change. One lives as long as the interface.
class QtTranslations
{
public:
    /// Follows the language from now on; `engine` (may be null) has its
    /// qsTr() bindings refreshed at each change.
    explicit QtTranslations(QQmlEngine *engine);
    ~QtTranslations();
    QtTranslations(const QtTranslations &) = delete;
    QtTranslations &operator=(const QtTranslations &) = delete;

    /// Installs the catalogue of `lang` ("zh", "zh_hant", "en") in place of
    /// the one before and makes its locale the default. False when the
    /// language has a catalogue and it could not be read (Qt then speaks
    /// English).
    bool apply(const QString &lang);

    /// The base name of Qt's catalogue for `lang` ("qt_zh_CN"); empty for
    /// English, which Qt speaks without one.
    static QString catalogue_for(const QString &lang);
    /// Dates and numbers in Qt's own controls: the locale of `lang`.
    static QLocale locale_for(const QString &lang);
    /// Where Debian installs the catalogues.
    static QString catalogue_dir();

    /// Takes out the catalogue QQmlApplicationEngine installs by itself for
    /// the system's locale when it loads its first file, which would
    /// otherwise win over a chosen language that has none (English on a
    /// Chinese system). Call after the engine's first load.
    static void drop_engine_catalogues(QObject *engine);

private:
    QQmlEngine *_engine;
    std::unique_ptr<QTranslator> _translator;
    std::unique_ptr<QTranslator> _supplement;
    int _listener = 0;
};
