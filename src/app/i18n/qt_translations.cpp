#include "qt_translations.h"

#include "look/i18n.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lc_qt_i18n, "nimbrel.i18n")

/// The few texts of Qt Quick's file dialog that Debian's catalogues lack
/// (Qt 6.4 added them after the translators' last pass), so the dialog
/// does not show "Filter" in a Chinese interface. Asked after Qt's own.
class FileDialogTexts : public QTranslator
{
public:
    explicit FileDialogTexts(const QString &lang) : _lang(lang) {}
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "FileDialog") != 0)
            return {};
        const bool hant = _lang == u"zh_hant"_s;
        if (qstrcmp(source, "Filter") == 0)
            return hant ? u"篩選"_s : u"筛选"_s;
        if (qstrcmp(source, "File name") == 0)
            return hant ? u"檔案名稱"_s : u"文件名"_s;
        return {};
    }

private:
    QString _lang;
};
}

QtTranslations::QtTranslations(QQmlEngine *engine) : _engine(engine)
{
    _listener = I18n::add_lang_listener([this](const QString &id) { apply(id); });
}

QtTranslations::~QtTranslations()
{
    I18n::remove_lang_listener(_listener);
    if (_translator)
        QCoreApplication::removeTranslator(_translator.get());
    if (_supplement)
        QCoreApplication::removeTranslator(_supplement.get());
}

QString QtTranslations::catalogue_for(const QString &lang)
{
    if (lang == u"zh"_s)
        return u"qt_zh_CN"_s;
    if (lang == u"zh_hant"_s)
        return u"qt_zh_TW"_s;
    return {};
}

QLocale QtTranslations::locale_for(const QString &lang)
{
    if (lang == u"zh"_s)
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    // Taiwan's short time form uses a day-period letter ("B") that Qt 6.4
    // prints as it is; Hong Kong's writes the same characters readably.
    if (lang == u"zh_hant"_s)
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong);
    // English as the system writes it where the system speaks English.
    const QLocale system = QLocale::system();
    return system.language() == QLocale::English ? system : QLocale(QLocale::English, QLocale::UnitedStates);
}

QString QtTranslations::catalogue_dir()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

void QtTranslations::drop_engine_catalogues(QObject *engine)
{
    if (!engine)
        return;
    const QList<QTranslator *> own = engine->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly);
    for (QTranslator *translator : own)
        QCoreApplication::removeTranslator(translator);
}

bool QtTranslations::apply(const QString &lang)
{
    QLocale::setDefault(locale_for(lang));
    for (std::unique_ptr<QTranslator> *old : {&_translator, &_supplement}) {
        if (*old) {
            QCoreApplication::removeTranslator(old->get());
            old->reset();
        }
    }
    const QString name = catalogue_for(lang);
    bool ok = true;
    if (!name.isEmpty()) {
        // Installed first, so Qt's catalogue is asked before it.
        _supplement = std::make_unique<FileDialogTexts>(lang);
        QCoreApplication::installTranslator(_supplement.get());
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(name, catalogue_dir())) {
            QCoreApplication::installTranslator(translator.get());
            _translator = std::move(translator);
        } else {
            qCWarning(lc_qt_i18n).noquote() << u"Qt translations not found: "_s + catalogue_dir() + u'/' + name
                                                   + u".qm"_s;
            ok = false;
        }
    }
    if (_engine)
        _engine->retranslate();
    return ok;
}
