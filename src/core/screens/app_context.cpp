#include "app_context.h"

#include "look/i18n.h"

AppContext::AppContext(const DataFolder &folder, const SiteAddress &site)
    : _folder(folder), _site(site), _prefs(folder), _account(folder), _downloads(folder), _api(site, &_account)
{
    // The translation table quotes this run's site.
    I18n::rebuild_site_rows(_site);
    _api.set_language_source([] { return I18n::lang(); });
    // Connected before any screen exists, so every screen that answers a
    // change of preferences finds the new language already in force.
    QObject::connect(&_prefs, &UiPrefs::changed, &_prefs, [this] { _apply_prefs(); });
    _apply_prefs();
}

void AppContext::_apply_prefs()
{
    if (I18n::lang() != _prefs.lang())
        I18n::set_lang(_prefs.lang());
}
