/*
 * Shows and hides a menu layer and its settings, telling listeners through signals; the settings
 * flag signals only when it really changes.
 */
#include "glass_menu.h"

#include "global/global_data.h"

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
    // Stored and saved before theme_changed goes out, so listeners already find the new value in
    // GlobalData.
    GlobalData::ui_glass = glass;
    GlobalData::save_ui_prefs();
    close_settings();
    emit theme_changed(GlobalData::ui_glass);
}
