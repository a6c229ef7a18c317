#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QEvent;

/// What the play HUD does, without its looks: hit-testing presses and
/// releases against its two buttons in the 1280×720 layout, the keys
/// (Space and Enter start, Space and Escape pause, Escape again leaves,
/// Left/Right and A/D steer), and the events it raises. The view binds to the properties and forwards
/// input (in layout coordinates) to `handle_event` or the three calls.
class PlayHud : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(bool tip_visible READ tip_visible NOTIFY changed)
    Q_PROPERTY(bool settlement_visible READ settlement_visible NOTIFY changed)
    /// The settlement is for a run that got past the last row.
    Q_PROPERTY(bool finished READ finished NOTIFY changed)
    /// A recorded solution steers the ball (PlayController::set_autopilot).
    Q_PROPERTY(bool autopilot READ autopilot NOTIFY changed)
    Q_PROPERTY(bool restart_visible READ restart_visible NOTIFY changed)
    Q_PROPERTY(bool hand_move_playing READ hand_move_playing NOTIFY changed)
    Q_PROPERTY(bool is_opened_menu READ is_opened_menu NOTIFY changed)
    Q_PROPERTY(bool paused_visible READ paused_visible NOTIFY changed)
    Q_PROPERTY(bool touch_screen READ touch_screen CONSTANT)
    Q_PROPERTY(QString menu_icon READ menu_icon NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progress_text READ progress_text NOTIFY changed)
    Q_PROPERTY(QRectF menu_rect READ menu_rect WRITE set_menu_rect NOTIFY changed)
    Q_PROPERTY(QRectF restart_rect READ restart_rect WRITE set_restart_rect NOTIFY changed)
public:
    static inline const QString MENU_ICON = QStringLiteral(":/assets/icon/menu.png");
    static inline const QString BACK_ICON = QStringLiteral(":/assets/icon/back.png");
    static constexpr double LAYOUT_WIDTH = 1280.0;
    static constexpr double LAYOUT_HEIGHT = 720.0;

    explicit PlayHud(QObject *parent = nullptr);

    /// Where the play controller's `pausing` is read.
    void set_pausing_source(std::function<bool()> pausing) { _pausing = std::move(pausing); }

    bool visible() const { return _visible; }
    bool tip_visible() const { return _tip_visible; }
    bool settlement_visible() const { return _settlement_visible; }
    bool finished() const { return _finished; }
    /// The run got past the last row: the settlement to come says so.
    void set_finished() { _finished = true; }
    bool autopilot() const { return _autopilot; }
    void set_autopilot(bool on);
    bool restart_visible() const { return _restart_visible; }
    bool hand_move_playing() const { return _hand_move_playing; }
    bool is_opened_menu() const { return _is_opened_menu; }
    /// The paused notice: the menu is open and no settlement covers it.
    bool paused_visible() const { return _is_opened_menu && !_settlement_visible; }
    /// Hints speak of pressing the screen on a phone and of clicking
    /// elsewhere; fixed for the build.
    static constexpr bool touch_screen()
    {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
        return true;
#else
        return false;
#endif
    }
    QString menu_icon() const { return _is_opened_menu ? BACK_ICON : MENU_ICON; }
    int progress() const { return _progress; }
    QString progress_text() const { return QString::number(_progress) + u'%'; }
    /// The buttons' rectangles in layout coordinates (Left/Top/MenuOrExit
    /// and Left/Top/Restart); the view may move them.
    QRectF menu_rect() const { return _menu_rect; }
    QRectF restart_rect() const { return _restart_rect; }
    void set_menu_rect(const QRectF &r);
    void set_restart_rect(const QRectF &r);
    bool is_pressing() const { return _is_pressing; }

    Q_INVOKABLE void _on_open_play();
    Q_INVOKABLE void set_progress(int new_progress);
    Q_INVOKABLE void _on_menu_pressed();
    Q_INVOKABLE void _on_restart_pressed();
    void _on_pause();
    void _on_exit_play();
    void _on_start();
    void _on_player_die();

    /// A left-button or touch press at `position` (layout coordinates).
    Q_INVOKABLE void press(const QPointF &position);
    /// A left-button or touch release.
    Q_INVOKABLE void release(const QPointF &position);
    /// A key press or release (Qt::Key); true when the key means something
    /// in play. A held key's repeats start nothing: steering keeps its own
    /// pace while the key is down.
    Q_INVOKABLE bool key_press(int key, bool auto_repeat = false);
    Q_INVOKABLE bool key_release(int key, bool auto_repeat = false);
    /// Any input event re-raised by the play controller; positions must
    /// already be in layout coordinates. True when it meant something here.
    bool handle_event(const QEvent *event);
    void _handle_release(const QPointF &position);

signals:
    /// A press on the track while the ball rolls (not one that starts it).
    void track_pressed();
    void start();
    void pause();
    void restart();
    void exit_play();
    /// A steering key went down or up: +1 a lane to the left, -1 right.
    void steer_pressed(int direction);
    void steer_released(int direction);
    void changed();

private:
    bool _is_pausing() const { return _pausing && _pausing(); }
    static int _steer_direction(int key);

    std::function<bool()> _pausing;
    bool _visible = false;
    bool _tip_visible = false;
    bool _settlement_visible = false;
    bool _finished = false;
    bool _autopilot = false;
    bool _restart_visible = false;
    bool _hand_move_playing = false;
    bool _is_opened_menu = false;
    int _progress = 0;
    bool _is_pressing = false;
    QRectF _menu_rect{24.0, 24.0, 72.0, 72.0};
    QRectF _restart_rect{112.0, 24.0, 72.0, 72.0};
};
