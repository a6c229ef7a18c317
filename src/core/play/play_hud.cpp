#include "play_hud.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTouchEvent>

PlayHud::PlayHud(QObject *parent) : QObject(parent) {}

void PlayHud::set_menu_rect(const QRectF &r)
{
    if (r == _menu_rect)
        return;
    _menu_rect = r;
    emit changed();
}

void PlayHud::set_restart_rect(const QRectF &r)
{
    if (r == _restart_rect)
        return;
    _restart_rect = r;
    emit changed();
}

void PlayHud::_on_open_play()
{
    _visible = true;
    _tip_visible = true;
    _settlement_visible = false;
    _restart_visible = true;
    _hand_move_playing = true;
    _is_opened_menu = false;
    _progress = 0;
    emit changed();
}

void PlayHud::set_progress(int new_progress)
{
    if (new_progress == _progress)
        return;
    _progress = new_progress;
    emit changed();
}

void PlayHud::_on_menu_pressed()
{
    if (_is_opened_menu) {
        emit exit_play();
        _on_exit_play();
    } else {
        emit pause();
        _on_pause();
    }
}

void PlayHud::_on_restart_pressed()
{
    _on_open_play();
    emit restart();
}

void PlayHud::_on_pause()
{
    _is_opened_menu = true;
    _tip_visible = true;
    _hand_move_playing = true;
    emit changed();
}

void PlayHud::_on_exit_play()
{
    _is_opened_menu = false;
    _visible = false;
    emit changed();
}

void PlayHud::_on_start()
{
    _hand_move_playing = false;
    _tip_visible = false;
    _is_opened_menu = false;
    emit changed();
}

void PlayHud::_on_player_die()
{
    _settlement_visible = true;
    emit changed();
}

void PlayHud::press(const QPointF &position)
{
    // A second finger while one is down is the same pending press.
    _is_pressing = true;
    if (!_menu_rect.contains(position) && !_restart_rect.contains(position) && _is_pausing()) {
        emit start();
        _on_start();
    }
}

void PlayHud::release(const QPointF &position)
{
    if (!_is_pressing)
        return;
    _is_pressing = false;
    _handle_release(position);
}

void PlayHud::key_space()
{
    _on_menu_pressed();
}

void PlayHud::_handle_release(const QPointF &position)
{
    if (_menu_rect.contains(position))
        _on_menu_pressed();
    else if (_restart_rect.contains(position))
        _on_restart_pressed();
}

bool PlayHud::handle_event(const QEvent *event)
{
    if (!event)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            press(mouse->position());
        else
            release(mouse->position());
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        const auto *touch = static_cast<const QTouchEvent *>(event);
        bool used = false;
        for (const QEventPoint &p : touch->points()) {
            if (p.state() == QEventPoint::Pressed) {
                press(p.position());
                used = true;
            } else if (p.state() == QEventPoint::Released) {
                release(p.position());
                used = true;
            }
        }
        return used;
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->key() != Qt::Key_Space)
            return false;
        key_space();
        return true;
    }
    default:
        return false;
    }
}
