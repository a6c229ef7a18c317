/*
 * Keeps the state behind the classic start screen and tells the view of real changes: the setters
 * return early when the value is the same. The theme is read from _prefs, and _on_prefs_changed
 * compares it and the language with the values last announced to choose which signals to send. A
 * theme pick or the start button only emits a request, which whoever is connected carries out.
 */
#include "start_intf.h"

#include "look/i18n.h"
#include "prefs/ui_prefs.h"

#include <cmath>

using namespace Qt::StringLiterals;

StartIntf::StartIntf(UiPrefs &prefs, QObject *parent)
    : ScreenLayer(u"StartIntf"_s, parent), _prefs(prefs), _shown_theme_option(theme_option()), _options_lang(prefs.lang())
{
    connect(&_prefs, &UiPrefs::changed, this, &StartIntf::_on_prefs_changed);
}

void StartIntf::set_music_on(bool on)
{
    if (_music_on == on)
        return;
    _music_on = on;
    emit music_on_changed();
}

int StartIntf::theme_option() const
{
    return _prefs.glass() ? 0 : 1;
}

QStringList StartIntf::theme_options() const
{
    return {I18n::t(u"模糊玻璃"_s), I18n::t(u"经典主题"_s)};
}

void StartIntf::_on_prefs_changed()
{
    // Entries before the index: new entries may move a picker's index.
    if (_options_lang != _prefs.lang()) {
        _options_lang = _prefs.lang();
        emit options_changed();
    }
    if (_shown_theme_option != theme_option()) {
        _shown_theme_option = theme_option();
        emit theme_option_changed();
    }
}

void StartIntf::_set_settings_visible(bool v)
{
    if (_settings_visible == v)
        return;
    _settings_visible = v;
    emit settings_visible_changed();
}

void StartIntf::_set_start_button_offset(double offset)
{
    if (_start_button_offset == offset)
        return;
    _start_button_offset = offset;
    emit start_button_offset_changed();
}

int StartIntf::move_duration_ms(double from_y, double to_y) const
{
    // From rest at 0 to -20 is 20 pixels at 30 per second, so 667 ms; a pointer leaving halfway,
    // at -10, gives 333 ms back to 0.
    return int(std::lround(std::abs(from_y - to_y) / HOVER_SPEED * 1000.0));
}

void StartIntf::_on_game_start()
{
    _set_settings_visible(false);
    if (_prefs.glass()) {
        hide();
        return;
    }
    // A counter rather than a flag, so each start is a change the view can see, even when the
    // screen was already visible.
    ++_title_run;
    emit title_run_changed();
    show();
}

void StartIntf::_on_start_button_pressed()
{
    emit enter_proj_list();
    hide();
}

void StartIntf::_on_settings_pressed()
{
    _set_settings_visible(true);
}

void StartIntf::_on_cancel_pressed()
{
    _set_settings_visible(false);
}

void StartIntf::_on_music_toggled(bool toggled_on)
{
    set_music_on(toggled_on);
    emit music_toggled(toggled_on);
}

void StartIntf::_on_theme_option(int index)
{
    // Index 1 is the classic theme this screen belongs to, so only 0 asks for a switch.
    if (index != 0)
        return;
    _set_settings_visible(false);
    emit switch_to_glass_requested();
}

void StartIntf::_on_mouse_entered()
{
    _set_start_button_offset(HOVER_OFFSET);
}

void StartIntf::_on_mouse_exited()
{
    _set_start_button_offset(0.0);
}
