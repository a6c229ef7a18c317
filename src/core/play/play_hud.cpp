/*
 * Turns mouse, touch and key events into play signals, and keeps the flags the view shows. Events
 * come in through `handle_event`, which hands them to the press, release and key methods; the
 * track answers on the press, the two buttons on the release. Whether play is paused is not stored
 * here but asked of the pausing source each time, while the opened-menu flag is the HUD's own. The
 * handlers that change what is shown finish with one `changed`, which all the notifying properties
 * share.
 */
#include "play_hud.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTouchEvent>

PlayHud::PlayHud(QObject *parent) : QObject(parent) {}

void PlayHud::set_menu_rect(const QRectF &r)
{
    // An unchanged rectangle raises nothing, so a view that writes it back in answer to `changed`
    // does not loop.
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

// Also the first half of a restart. The autopilot flag is left alone, so it carries over from run
// to run.
void PlayHud::_on_open_play()
{
    _visible = true;
    _tip_visible = true;
    _settlement_visible = false;
    _finished = false;
    _restart_visible = true;
    _hand_move_playing = true;
    _is_opened_menu = false;
    _progress = 0;
    emit changed();
}

void PlayHud::set_autopilot(bool on)
{
    if (_autopilot == on)
        return;
    _autopilot = on;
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
    // The flag makes one button do two things: the first press pauses and opens the menu, the next
    // one leaves.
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
    // Resetting comes first, so that whatever a directly connected receiver of `restart` sets here
    // is not overwritten.
    _on_open_play();
    emit restart();
}

void PlayHud::_on_pause()
{
    _is_opened_menu = true;
    // The paused notice says how to go on; the start hint stays away.
    _tip_visible = false;
    _hand_move_playing = false;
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

// `set_finished` raises no signal, so the `changed` here is what shows it to the view.
void PlayHud::_on_player_die()
{
    _settlement_visible = true;
    _tip_visible = false;
    _hand_move_playing = false;
    emit changed();
}

void PlayHud::press(const QPointF &position)
{
    // A second finger while one is down is the same pending press.
    _is_pressing = true;
    // With the default rectangles, (50, 50) is the menu and (150, 50) restart, while (104, 50)
    // lies in the gap and counts as track.
    if (_menu_rect.contains(position) || _restart_rect.contains(position))
        return;
    if (_is_pausing()) {
        emit start();
        _on_start();
    } else {
        emit track_pressed();
    }
}

void PlayHud::release(const QPointF &position)
{
    // With two fingers down, the first release clears the flag and the second does nothing.
    if (!_is_pressing)
        return;
    _is_pressing = false;
    _handle_release(position);
}

int PlayHud::_steer_direction(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_A:
        return 1;
    case Qt::Key_Right:
    case Qt::Key_D:
        return -1;
    default:
        return 0;
    }
}

bool PlayHud::key_press(int key, bool auto_repeat)
{
    if (const int direction = _steer_direction(key)) {
        if (!auto_repeat)
            emit steer_pressed(direction);
        return true;
    }
    const bool space = key == Qt::Key_Space;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!space && !enter && key != Qt::Key_Escape)
        return false;
    // Repeats are consumed without acting; otherwise holding Escape would open the menu and then
    // leave play.
    if (auto_repeat)
        return true;
    if (key == Qt::Key_Escape) {
        _on_menu_pressed();
        return true;
    }
    if (enter && _settlement_visible)
        _on_restart_pressed(); // and on at once, as a press would go on
    // Asked only now, so that it reflects what a restart just above has done to the pause state.
    if (_is_pausing()) {
        // What a press on the track does: start, go on, or after the
        // settlement start afresh.
        emit start();
        _on_start();
    } else if (space) {
        emit pause();
        _on_pause();
    }
    return true;
}

bool PlayHud::key_release(int key, bool auto_repeat)
{
    const int direction = _steer_direction(key);
    // A held key can send repeated releases too; only the real one ends the steering.
    if (direction && !auto_repeat)
        emit steer_released(direction);
    return direction != 0;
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
            // A touch event lists resting and moving fingers as well; only those that went down or
            // up act.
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
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        return event->type() == QEvent::KeyPress ? key_press(key->key(), key->isAutoRepeat())
                                                 : key_release(key->key(), key->isAutoRepeat());
    }
    default:
        return false;
    }
}
