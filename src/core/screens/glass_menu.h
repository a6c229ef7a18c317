#pragma once

#include "screen_layer.h"
#include "screens/notice_board.h"

#include <QStringList>
#include <QVariantMap>

class OveApi;
class UiPrefs;

/// The glass side menu: the start menu under the glass theme, with its
/// settings overlay (theme, background, menu music, language, fall trail)
/// and its announcements overlay. Its choices show the preferences in force,
/// whoever changed them; the option entries come translated.
class GlassMenu : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(bool settings_visible READ settings_visible NOTIFY overlays_changed)
    Q_PROPERTY(bool settings_made READ settings_made NOTIFY overlays_changed)
    Q_PROPERTY(bool notices_visible READ notices_visible NOTIFY overlays_changed)
    Q_PROPERTY(bool notices_made READ notices_made NOTIFY overlays_changed)
    Q_PROPERTY(int reset_count READ reset_count NOTIFY reset_count_changed)
    /// The announcements overlay's notices, loaded at every opening.
    Q_PROPERTY(NoticeBoard *notice_board READ notice_board CONSTANT)

    // Option entries, in the language in force. (The language picker lists
    // the names of the languages, which are never translated.)
    Q_PROPERTY(QStringList theme_options READ theme_options NOTIFY options_changed)
    Q_PROPERTY(QStringList bg_options READ bg_options NOTIFY options_changed)

    // What the choices show: the values in force.
    Q_PROPERTY(int theme_index READ theme_index NOTIFY prefs_changed)
    Q_PROPERTY(int bg_index READ bg_index NOTIFY prefs_changed)
    Q_PROPERTY(bool fx_blur READ fx_blur NOTIFY prefs_changed)
    /// The overlay's own music switch: on when the overlay is made, then as
    /// the user left it (it does not follow the menu music).
    Q_PROPERTY(bool music_switch_on READ music_switch_on NOTIFY music_switch_on_changed)

    /// The side panel's blur: {radius, tint, span, taps, ...} of its material.
    Q_PROPERTY(QVariantMap side_blur READ side_blur CONSTANT)

public:
    static constexpr double SIDE_BLUR_RADIUS = 2.4;
    static constexpr double SIDE_BLUR_TINT_ALPHA = 0.05;

    /// Shows and changes `prefs`; the notices come through `api`.
    GlassMenu(UiPrefs &prefs, const OveApi &api, QObject *parent = nullptr);

    bool settings_visible() const { return _settings_visible; }
    bool settings_made() const { return _settings_made; }
    bool notices_visible() const { return _notices_visible; }
    bool notices_made() const { return _notices_made; }
    int reset_count() const { return _reset_count; }
    NoticeBoard *notice_board() const { return _notice_board; }

    QStringList theme_options() const;
    QStringList bg_options() const;
    int theme_index() const;
    int bg_index() const;
    bool fx_blur() const;
    bool music_switch_on() const { return _music_switch_on; }
    QVariantMap side_blur() const;

    /// Shows the menu with its start button opaque and its overlays closed.
    Q_INVOKABLE void reset_menu();
    /// The start button, after its fade-out.
    Q_INVOKABLE void start();
    Q_INVOKABLE void open_settings();
    Q_INVOKABLE void close_settings();
    Q_INVOKABLE void open_notices();
    Q_INVOKABLE void close_notices();
    /// true = glass: stores and saves the choice, closes the overlay and
    /// raises `theme_changed`.
    Q_INVOKABLE void choose_theme(bool glass);
    /// true = the website picture, false = the classic one.
    Q_INVOKABLE void choose_bg(bool web);
    /// The option lists, by the index of the entry picked.
    Q_INVOKABLE void _on_theme_option(int index) { choose_theme(index == 0); }
    Q_INVOKABLE void _on_bg_option(int index) { choose_bg(index == 0); }
    /// The overlay's own music switch: drives the menu music directly.
    Q_INVOKABLE void toggle_music(bool on);
    Q_INVOKABLE void set_fx_blur(bool on);
    Q_INVOKABLE void request_profile() { emit profile_requested(); }

signals:
    void enter_proj_list();
    void theme_changed(bool glass);
    void profile_requested();
    void bg_changed();
    void music_toggled(bool on);
    void prefs_changed();
    void options_changed();
    void overlays_changed();
    void music_switch_on_changed();
    void reset_count_changed();

private:
    void _on_prefs_changed();
    void _set_overlays(bool settings, bool notices);

    UiPrefs &_prefs;
    bool _settings_visible = false;
    bool _settings_made = false;
    bool _notices_visible = false;
    bool _notices_made = false;
    bool _music_switch_on = true;
    int _reset_count = 0;
    QString _options_lang;
    NoticeBoard *_notice_board;
};
