#include "start_intf.h"

#include "prefs/global_data.h"

using namespace Qt::StringLiterals;

StartIntf::StartIntf(QObject *parent) : ScreenLayer(u"StartIntf"_s, parent) {}

void StartIntf::set_music_on(bool on)
{
    if (_music_on == on)
        return;
    _music_on = on;
    emit music_on_changed();
}

void StartIntf::_set_settings_visible(bool v)
{
    if (_settings_visible == v)
        return;
    _settings_visible = v;
    emit settings_visible_changed();
}

void StartIntf::_on_game_start()
{
    _set_settings_visible(false);
    if (GlobalData::ui_glass) {
        hide();
        return;
    }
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
    if (index != 0)
        return;
    _theme_option = 0;
    emit theme_option_changed();
    _set_settings_visible(false);
    emit switch_to_glass_requested();
}
