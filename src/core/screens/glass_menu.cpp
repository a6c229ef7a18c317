/*
 * Keeps the state behind a side menu with two overlays and passes the user's choices on. Choices
 * of theme, background and blur are written to the shared preferences, whose change signal comes
 * back through _on_prefs_changed, so changes made elsewhere take the same path. Both overlays are
 * opened and closed through _set_overlays, which updates their flags together and announces them
 * once. Starting hides the menu, and reset_menu brings it back.
 */
#include "glass_menu.h"

#include "look/glass_theme.h"
#include "look/i18n.h"
#include "prefs/ui_prefs.h"

using namespace Qt::StringLiterals;

namespace {

// The order is fixed by the indexes: entry 0 is glass in both theme_index and _on_theme_option.
// The background entries below pair with bg_index in the same way.
const QStringList THEME_KEYS = {u"模糊玻璃"_s, u"经典主题"_s};
const QStringList BG_KEYS = {u"网站背景"_s, u"经典背景"_s};

QStringList translated(const QStringList &keys)
{
    QStringList out;
    out.reserve(keys.size());
    for (const QString &key : keys)
        out.append(I18n::t(key));
    return out;
}

} // namespace

GlassMenu::GlassMenu(UiPrefs &prefs, const OveApi &api, QObject *parent)
    : ScreenLayer(u"GlassMenu"_s, parent), _prefs(prefs), _options_lang(prefs.lang()),
      _notice_board(new NoticeBoard(api, this))
{
    connect(&_prefs, &UiPrefs::changed, this, &GlassMenu::_on_prefs_changed);
}

void GlassMenu::_on_prefs_changed()
{
    // Entries first: a picker given new entries may move its current index,
    // which the index announced next puts right.
    if (_options_lang != _prefs.lang()) {
        _options_lang = _prefs.lang();
        emit options_changed();
    }
    emit prefs_changed();
}

void GlassMenu::_set_overlays(bool settings, bool notices)
{
    // The made flags only ever rise: opening gives visible and made, closing gives not visible but
    // still made.
    const bool settings_made = _settings_made || settings;
    const bool notices_made = _notices_made || notices;
    if (settings == _settings_visible && notices == _notices_visible && settings_made == _settings_made
        && notices_made == _notices_made)
        return;
    _settings_visible = settings;
    _notices_visible = notices;
    // Each overlay is made at its first opening and kept from then on.
    _settings_made = settings_made;
    _notices_made = notices_made;
    emit overlays_changed();
}

void GlassMenu::reset_menu()
{
    // A count changes at every reset, so the view is told even when the overlays were closed
    // already.
    ++_reset_count;
    emit reset_count_changed();
    _set_overlays(false, false);
    show();
}

void GlassMenu::start()
{
    emit enter_proj_list();
    hide();
}

void GlassMenu::open_settings()
{
    _set_overlays(true, _notices_visible);
}

void GlassMenu::close_settings()
{
    _set_overlays(false, _notices_visible);
}

void GlassMenu::open_notices()
{
    _set_overlays(_settings_visible, true);
    // Outside the overlay check, so opening notices that are already open loads them again.
    _notice_board->load();
}

void GlassMenu::close_notices()
{
    _set_overlays(_settings_visible, false);
}

QStringList GlassMenu::theme_options() const
{
    return translated(THEME_KEYS);
}

QStringList GlassMenu::bg_options() const
{
    return translated(BG_KEYS);
}

int GlassMenu::theme_index() const
{
    return _prefs.glass() ? 0 : 1;
}

int GlassMenu::bg_index() const
{
    // Any stored value other than "web" shows as the classic entry.
    return _prefs.bg() == u"web"_s ? 0 : 1;
}

bool GlassMenu::fx_blur() const
{
    return _prefs.fx_blur();
}

QVariantMap GlassMenu::side_blur() const
{
    // The strip's own radius and tint; the span is the material's default.
    // Values only: the strip's GlassBlur bakes the program off the interface thread.
    return GlassTheme::blur_material_unbaked(SIDE_BLUR_RADIUS, {1.0, 1.0, 1.0, SIDE_BLUR_TINT_ALPHA}).to_map();
}

void GlassMenu::choose_theme(bool glass)
{
    _prefs.set_glass(glass);
    close_settings();
    emit theme_changed(_prefs.glass());
}

void GlassMenu::choose_bg(bool web)
{
    _prefs.set_bg(web ? u"web"_s : u"classic"_s);
    emit bg_changed();
}

void GlassMenu::toggle_music(bool on)
{
    if (_music_switch_on != on) {
        _music_switch_on = on;
        emit music_switch_on_changed();
    }
    // Sent even when the switch keeps its position, since the music may have been stopped
    // elsewhere in the meantime.
    emit music_toggled(on);
}

void GlassMenu::set_fx_blur(bool on)
{
    _prefs.set_fx_blur(on);
}
