#pragma once

#include "app/screen_layer.h"

/// The level list screen: the levels on this machine as cards in two tabs.
class ProjList : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(bool is_open_proj READ is_open_proj WRITE set_is_open_proj NOTIFY is_open_proj_changed)
public:
    explicit ProjList(QObject *parent = nullptr);

    bool is_open_proj() const { return _is_open_proj; }
    /// True hides the list; false brings it back, raising `to_proj_list`.
    Q_INVOKABLE void set_is_open_proj(bool open);

    Q_INVOKABLE void enter_proj_list();
    Q_INVOKABLE void refresh_lang();
    /// The answer to `game_start`: hide, and rescan when the folders changed.
    void _on_game_start();
    Q_INVOKABLE void back() { emit return_to_start_intf(); }

signals:
    void return_to_start_intf();
    void open_editor(QObject *project);
    void open_play(QObject *project);
    void to_proj_list();
    void is_open_proj_changed();

private:
    bool _is_open_proj = false;
};
