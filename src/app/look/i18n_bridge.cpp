/*
 * Gives QML the translation functions of I18n and turns its language listener into the
 * lang_changed signal. Lookups pass straight through, while apply() and set_lang() go to
 * TranslationWalk, which rewrites captions in the live tree.
 */
#include "i18n_bridge.h"

#include "i18n/translation_walk.h"
#include "look/i18n.h"
#include "types/app_singleton.h"

#include <QPointer>

using namespace Qt::StringLiterals;

I18nBridge::I18nBridge(QObject *parent) : QObject(parent)
{
    // The guarded pointer turns null when the bridge is destroyed, so a late call emits nothing.
    QPointer<I18nBridge> self(this);
    _listener = I18n::add_lang_listener([self](const QString &) {
        if (self)
            emit self->lang_changed();
    });
}

I18nBridge::~I18nBridge()
{
    I18n::remove_lang_listener(_listener);
}

QString I18nBridge::lang() const
{
    return I18n::lang();
}

QVariantList I18nBridge::langs() const
{
    QVariantList out;
    for (const I18n::Lang &l : I18n::LANGS)
        out.append(QVariantMap{{u"id"_s, l.id}, {u"label"_s, l.label}});
    return out;
}

QString I18nBridge::t(const QString &text) const
{
    return I18n::t(text);
}

QString I18nBridge::t_in(const QString &text, const QString &lang) const
{
    return I18n::t_in(text, lang);
}

void I18nBridge::apply(QObject *root) const
{
    TranslationWalk::apply(root);
}

void I18nBridge::set_lang(const QString &id) const
{
    // With no controller registered the instance is null, and the language is then set without
    // being saved in the preferences.
    TranslationWalk::change_language(id, AppSingleton::instance());
}

int I18nBridge::index_of(const QString &id) const
{
    return I18n::index_of(id);
}

QString I18nBridge::label_of(const QString &id) const
{
    return I18n::label_of(id);
}

bool I18nBridge::is_on() const
{
    return I18n::is_on();
}
