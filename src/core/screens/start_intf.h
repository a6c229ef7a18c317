#pragma once

#include "screen_layer.h"

#include <QStringList>

class UiPrefs;

/// The classic start screen: title, a start button that rises under the
/// pointer, a settings popup holding the menu music switch
/// (`Settings/Option/Music`) and the theme choice, and the site link.
class StartIntf : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(bool music_on READ music_on WRITE set_music_on NOTIFY music_on_changed)
    Q_PROPERTY(bool settings_visible READ settings_visible NOTIFY settings_visible_changed)
    /// The theme in force: 0 = glass, 1 = classic.
    Q_PROPERTY(int theme_option READ theme_option NOTIFY theme_option_changed)
    /// The theme option's entries, in the language in force.
    Q_PROPERTY(QStringList theme_options READ theme_options NOTIFY options_changed)
    Q_PROPERTY(int title_run READ title_run NOTIFY title_run_changed)
    /// Where the start button heads, from its resting y: `HOVER_OFFSET`
    /// while the pointer is over it, else 0.
    Q_PROPERTY(double start_button_offset READ start_button_offset NOTIFY start_button_offset_changed)
public:
    /// Pixels the start button rises under the pointer (negative is up).
    static constexpr double HOVER_OFFSET = -20.0;
    /// Its even pace, in pixels per second.
    static constexpr double HOVER_SPEED = 30.0;

    /// Shows and changes the theme of `prefs`.
    explicit StartIntf(UiPrefs &prefs, QObject *parent = nullptr);

    bool music_on() const { return _music_on; }
    void set_music_on(bool on);
    bool settings_visible() const { return _settings_visible; }
    int theme_option() const;
    QStringList theme_options() const;
    /// Counts title animations started; the view restarts it on change.
    int title_run() const { return _title_run; }
    double start_button_offset() const { return _start_button_offset; }

    /// How long the start button takes from `from_y` to `to_y`, in ms.
    Q_INVOKABLE int move_duration_ms(double from_y, double to_y) const;

    void _on_game_start();
    Q_INVOKABLE void _on_start_button_pressed();
    Q_INVOKABLE void _on_settings_pressed();
    Q_INVOKABLE void _on_cancel_pressed();
    Q_INVOKABLE void _on_music_toggled(bool toggled_on);
    Q_INVOKABLE void _on_theme_option(int index);
    Q_INVOKABLE void _on_mouse_entered();
    Q_INVOKABLE void _on_mouse_exited();

signals:
    void enter_proj_list();
    void music_toggled(bool on);
    void switch_to_glass_requested();
    void music_on_changed();
    void settings_visible_changed();
    void theme_option_changed();
    void options_changed();
    void title_run_changed();
    void start_button_offset_changed();

private:
    void _set_settings_visible(bool v);
    void _set_start_button_offset(double offset);
    void _on_prefs_changed();

    UiPrefs &_prefs;
    bool _music_on = true;
    bool _settings_visible = false;
    int _title_run = 0;
    double _start_button_offset = 0.0;
    int _shown_theme_option = 0;
    QString _options_lang;
};
