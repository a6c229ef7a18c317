#pragma once

#include "screen_layer.h"

/// The classic start screen: title, start button, a settings popup holding
/// the menu music switch (`Settings/Option/Music`) and the theme choice.
class StartIntf : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(bool music_on READ music_on WRITE set_music_on NOTIFY music_on_changed)
    Q_PROPERTY(bool settings_visible READ settings_visible NOTIFY settings_visible_changed)
    Q_PROPERTY(int theme_option READ theme_option NOTIFY theme_option_changed)
    Q_PROPERTY(int title_run READ title_run NOTIFY title_run_changed)
public:
    explicit StartIntf(QObject *parent = nullptr);

    bool music_on() const { return _music_on; }
    void set_music_on(bool on);
    bool settings_visible() const { return _settings_visible; }
    int theme_option() const { return _theme_option; }
    /// Counts title animations started; the view restarts it on change.
    int title_run() const { return _title_run; }

    void _on_game_start();
    Q_INVOKABLE void _on_start_button_pressed();
    Q_INVOKABLE void _on_settings_pressed();
    Q_INVOKABLE void _on_cancel_pressed();
    Q_INVOKABLE void _on_music_toggled(bool toggled_on);
    Q_INVOKABLE void _on_theme_option(int index);

signals:
    void enter_proj_list();
    void music_toggled(bool on);
    void switch_to_glass_requested();
    void music_on_changed();
    void settings_visible_changed();
    void theme_option_changed();
    void title_run_changed();

private:
    void _set_settings_visible(bool v);

    bool _music_on = true;
    bool _settings_visible = false;
    int _theme_option = 1;
    int _title_run = 0;
};
