#pragma once

#include "play/play_controller.h"
#include "play/play_hud.h"
#include "screens/play_opening.h"
#include "screens/screen_layer.h"

#include <QPointer>
#include <QVariantMap>

class Project;
class ProjList;
class UiPrefs;

/// The play scene as a screen: opens a level card's level for play through
/// the PlayController (map, settings, events and the card's music), shows
/// itself while a level is open, and hands the level list back when play
/// mode is left. The 3D view reads `controller` for everything it draws.
class PlayScene : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(PlayController *controller READ controller CONSTANT)
    Q_PROPERTY(PlayHud *ui READ ui CONSTANT)
public:
    /// `table` is the application's item table, read at each opening; each
    /// run takes its checkpoints and effects from `prefs` as it starts.
    PlayScene(const UiPrefs &prefs, ProjList *proj_list, const QVariantMap *table, QObject *parent = nullptr);

    PlayController *controller() { return &_play; }
    PlayHud *ui() { return _play.ui(); }
    Project *current_project() const { return _project; }

    /// The level list's open_play: shows the scene at once and opens the
    /// level when its opening (PlayOpening) is done; false (and nothing
    /// opened) when the card's package is gone. A level that turns out not
    /// to read, or to hold no rows, goes back to the list.
    Q_INVOKABLE bool _on_open_play(Project *project);
    /// Opens the level being edited as the editor holds it, saved or not,
    /// with the ball on `row` (PlayController::set_start_row); leaving play
    /// mode then goes back to the editor (`returned_to_editor`), not to the
    /// level list, and nothing is written.
    bool open_from_editor(Project *project, const LevelMap &map, const LevelSettings &settings,
                          const QList<LevelEvent> &events, int row);
    bool from_editor() const { return _from_editor; }
    /// The site's number of the level open for play when its runs are
    /// told to the site: a download that keeps its number, opened from the
    /// level list. 0 for the player's own levels and for a try from the
    /// editor, whose track may differ from the site's.
    qint64 reported_level() const { return _reported_level; }
    /// The application's game_start: hidden, nothing open.
    void _on_game_start();
    /// One tick of play, for the frame clock's fixed-step accumulator.
    Q_INVOKABLE void tick() { _play.tick(); }

signals:
    void returned_to_editor();

private:
    void _on_opened(const PlayOpening::Result &opened);
    void _on_left_play();
    void _on_music_play(double from_seconds);
    void _on_music_stop();

    const UiPrefs &_prefs;
    PlayController _play;
    PlayOpening _opening;
    ProjList *_proj_list;
    const QVariantMap *_table;
    QPointer<Project> _project;
    bool _from_editor = false;
    qint64 _reported_level = 0;
};
