#include "play_scene.h"

#include "media/music_player.h"
#include "play/play_log.h"
#include "prefs/ui_prefs.h"
#include "screens/proj_list.h"
#include "screens/project.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// What the player chose in the settings, for the next run.
RunSettings run_settings_from(const UiPrefs &prefs)
{
    RunSettings settings;
    settings.checkpoints = prefs.play_checkpoints();
    settings.effects = prefs.fx_blur();
    return settings;
}

} // namespace

PlayScene::PlayScene(const UiPrefs &prefs, ProjList *proj_list, const QVariantMap *table, QObject *parent)
    : ScreenLayer(u"Play"_s, parent)
    , _prefs(prefs)
    , _proj_list(proj_list)
    , _table(table)
{
    connect(&_play, &PlayController::left_play, this, &PlayScene::_on_left_play);
    connect(&_play, &PlayController::music_play_requested, this, &PlayScene::_on_music_play);
    connect(&_play, &PlayController::music_stop_requested, this, &PlayScene::_on_music_stop);
    // A change in the settings holds from the next run (a restart too).
    connect(&prefs, &UiPrefs::changed, this, [this] { _play.set_run_settings(run_settings_from(_prefs)); });
    connect(&_opening, &PlayOpening::finished, this, &PlayScene::_on_opened);
}

bool PlayScene::_on_open_play(Project *project)
{
    if (!project)
        return false;
    // A card not read yet whose package is gone cannot open; one that is
    // there is read with the rest of the opening.
    if (!project->content_loaded() && !QFileInfo::exists(project->level().package_path())) {
        qCWarning(lc_play).noquote() << u"关卡无法读取: "_s + project->path();
        return false;
    }
    if (_project && _project != project)
        _on_music_stop();
    _project = project;
    _from_editor = false;
    _reported_level = 0;
    _play.set_start_row(0);
    // The scene shows at once; the level is read, its package put in its
    // normal form and its track laid out on another thread.
    std::optional<LevelData> loaded;
    if (project->content_loaded())
        loaded = project->level();
    _opening.start(project->level().path, std::move(loaded), _table ? *_table : QVariantMap(), &_play,
                   run_settings_from(_prefs).effects);
    show();
    return true;
}

void PlayScene::_on_opened(const PlayOpening::Result &opened)
{
    Project *project = _project;
    if (!project || !visible() || _from_editor)
        return;
    if (!opened.read || opened.level.map.is_empty()) {
        if (!opened.read)
            qCWarning(lc_play).noquote() << u"关卡无法读取: "_s + project->path();
        _on_left_play();
        return;
    }
    if (!project->content_loaded())
        project->take_content(opened.level);
    if (opened.rewritten && !opened.write_failed) {
        // The size on the card changed with the new package.
        project->level().note_package_stat();
        project->update_meta();
    }
    MusicPlayer *music = project->music_player();
    if (music) {
        if (opened.has_music_file)
            music->set_data(opened.music);
        else
            music->clear();
    }
    const LevelMap &map = project->get_grids_info();
    _play.set_run_settings(run_settings_from(_prefs));
    _play.open_level(map, project->level().settings, project->level().events, music && music->has_music(),
                     opened.laid);
    // Set once the level is open, so that no run of what was open before
    // is taken for a run of this one.
    _reported_level = project->origin() == LevelData::ORIGIN_DOWN ? project->level().site_id : 0;
}

bool PlayScene::open_from_editor(Project *project, const LevelMap &map, const LevelSettings &settings,
                                 const QList<LevelEvent> &events, int row)
{
    if (!project || map.is_empty())
        return false;
    if (_project && _project != project)
        _on_music_stop();
    _opening.cancel();
    _project = project;
    _from_editor = true;
    _reported_level = 0;
    if (_table)
        _play.set_table(*_table);
    _play.set_start_row(row);
    // The music as the editor left it (it may have just been chosen); the
    // package is not written, since the editor still holds the level.
    MusicPlayer *music = project->music_player();
    if (music) {
        QFile file(project->level().music_file());
        if (file.open(QIODevice::ReadOnly))
            music->set_data(file.readAll());
        else
            music->clear();
    }
    _play.set_run_settings(run_settings_from(_prefs));
    _play.open_level(map, settings, events, music && music->has_music());
    show();
    return true;
}

void PlayScene::_on_game_start()
{
    // Nothing goes back to an editor that the new start hides.
    _from_editor = false;
    _opening.cancel();
    if (_play.in_play())
        _play._on_exit_play();
    hide();
}

void PlayScene::_on_left_play()
{
    _opening.cancel();
    _on_music_stop();
    // A replayed solution steers that visit to play mode only.
    _play.set_autopilot({});
    hide();
    _project = nullptr;
    _reported_level = 0;
    _play.set_start_row(0);
    if (_from_editor) {
        _from_editor = false;
        emit returned_to_editor();
        return;
    }
    if (_proj_list)
        _proj_list->set_is_open_proj(false);
}

void PlayScene::_on_music_play(double from_seconds)
{
    if (_project && _project->music_player())
        _project->music_player()->play_from(from_seconds);
}

void PlayScene::_on_music_stop()
{
    if (_project && _project->music_player())
        _project->music_player()->stop();
}
