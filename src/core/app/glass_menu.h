#pragma once

#include "screen_layer.h"

/// The glass side menu: the start menu under the glass theme. This build
/// carries its start button and theme choice; its settings, announcements
/// and profile entries arrive with their own screens.
class GlassMenu : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(bool settings_visible READ settings_visible NOTIFY settings_visible_changed)
    Q_PROPERTY(int reset_count READ reset_count NOTIFY reset_count_changed)
public:
    explicit GlassMenu(QObject *parent = nullptr);

    bool settings_visible() const { return _settings_visible; }
    int reset_count() const { return _reset_count; }

    /// Shows the menu with its start button opaque and its overlays closed.
    Q_INVOKABLE void reset_menu();
    /// The start button, after its fade-out.
    Q_INVOKABLE void start();
    Q_INVOKABLE void open_settings();
    Q_INVOKABLE void close_settings();
    /// Theme option of the settings overlay: true = glass.
    Q_INVOKABLE void choose_theme(bool glass);
    Q_INVOKABLE void request_profile() { emit profile_requested(); }

signals:
    void enter_proj_list();
    void theme_changed(bool glass);
    void profile_requested();
    void settings_visible_changed();
    void reset_count_changed();

private:
    bool _settings_visible = false;
    int _reset_count = 0;
};
