#pragma once

#include "screen_layer.h"

/// The glass side menu: the start menu under the glass theme, with its
/// settings (theme, background, menu music, language, fall trail). Its
/// announcements list arrives with the online service.
class GlassMenu : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(bool settings_visible READ settings_visible NOTIFY settings_visible_changed)
    Q_PROPERTY(int reset_count READ reset_count NOTIFY reset_count_changed)
    Q_PROPERTY(bool ui_glass READ ui_glass NOTIFY prefs_changed)
    Q_PROPERTY(bool ui_bg_web READ ui_bg_web NOTIFY prefs_changed)
    Q_PROPERTY(bool fx_blur READ fx_blur NOTIFY prefs_changed)
public:
    explicit GlassMenu(QObject *parent = nullptr);

    bool settings_visible() const { return _settings_visible; }
    int reset_count() const { return _reset_count; }
    bool ui_glass() const;
    bool ui_bg_web() const;
    bool fx_blur() const;

    /// Shows the menu with its start button opaque and its overlays closed.
    Q_INVOKABLE void reset_menu();
    /// The start button, after its fade-out.
    Q_INVOKABLE void start();
    Q_INVOKABLE void open_settings();
    Q_INVOKABLE void close_settings();
    /// Theme option of the settings overlay: true = glass.
    Q_INVOKABLE void choose_theme(bool glass);
    /// Background option: true = the website picture, false = the classic one.
    Q_INVOKABLE void choose_bg(bool web);
    /// The overlay's own music switch: drives the menu music directly.
    Q_INVOKABLE void toggle_music(bool on) { emit music_toggled(on); }
    Q_INVOKABLE void set_fx_blur(bool on);
    Q_INVOKABLE void request_profile() { emit profile_requested(); }

signals:
    void enter_proj_list();
    void theme_changed(bool glass);
    void profile_requested();
    void bg_changed();
    void prefs_changed();
    void music_toggled(bool on);
    void settings_visible_changed();
    void reset_count_changed();

private:
    bool _settings_visible = false;
    int _reset_count = 0;
};
