#include "glass_menu.h"

#include "prefs/global_data.h"

using namespace Qt::StringLiterals;

GlassMenu::GlassMenu(QObject *parent) : ScreenLayer(u"GlassMenu"_s, parent) {}

void GlassMenu::reset_menu()
{
    ++_reset_count;
    emit reset_count_changed();
    close_settings();
    show();
}

void GlassMenu::start()
{
    emit enter_proj_list();
    hide();
}

void GlassMenu::open_settings()
{
    if (!_settings_visible) {
        _settings_visible = true;
        emit settings_visible_changed();
    }
}

void GlassMenu::close_settings()
{
    if (_settings_visible) {
        _settings_visible = false;
        emit settings_visible_changed();
    }
}

void GlassMenu::choose_theme(bool glass)
{
    GlobalData::ui_glass = glass;
    GlobalData::save_ui_prefs();
    close_settings();
    emit prefs_changed();
    emit theme_changed(GlobalData::ui_glass);
}

void GlassMenu::choose_bg(bool web)
{
    GlobalData::ui_bg = web ? u"web"_s : u"classic"_s;
    GlobalData::save_ui_prefs();
    emit prefs_changed();
    emit bg_changed();
}

void GlassMenu::set_fx_blur(bool on)
{
    GlobalData::fx_blur = on;
    GlobalData::save_ui_prefs();
    emit prefs_changed();
}

bool GlassMenu::ui_glass() const
{
    return GlobalData::ui_glass;
}

bool GlassMenu::ui_bg_web() const
{
    return GlobalData::ui_bg == u"web"_s;
}

bool GlassMenu::fx_blur() const
{
    return GlobalData::fx_blur;
}
