/*
 * Turns a level's music track into an analysis, a row-to-seconds mapping and a playback that
 * reports its row. A level change stops playback, rebuilds the mapping and hands the track to a
 * pool thread, whose result comes back as a queued call and counts only if its generation number
 * is still the current one. Listening uses the same mapping both ways: a row becomes a start time,
 * then a timer turns the player's position back into a row. The mapping is a copy, so
 * speeds_changed must run after each change to the level's speeds.
 */
#include "screens/editor_music.h"

#include "editor/beat_fit.h"
#include "editor/editor_document.h"
#include "level/level_data.h"
#include "media/music_cache.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QUrl>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_editor_music, "nimbrel.editor")

EditorMusic::EditorMusic(EditorDocument &doc, const QString &cache_folder, QObject *parent)
    : QObject(parent), _doc(doc), _cache_folder(cache_folder), _player(u"editor"_s)
{
    _follow_timer.setInterval(FOLLOW_MS);
    _follow_timer.setTimerType(Qt::PreciseTimer);
    connect(&_follow_timer, &QTimer::timeout, this, &EditorMusic::_follow);
    connect(&_player, &MusicPlayer::playing_changed, this, [this] {
        if (!_player.is_playing())
            _follow_timer.stop();
        emit listening_changed();
    });
}

EditorMusic::~EditorMusic()
{
    // The running task is asked to stop, not waited for. It shares ownership of the flag, so the
    // flag outlives this object.
    if (_stop)
        _stop->store(true);
}

QString EditorMusic::status_text() const
{
    // The order decides what is shown: a run in progress comes first, then its failure, and an
    // analysis is read only once it is known to exist.
    if (_analysing)
        return u"正在分析音乐…"_s;
    if (!_failure.isEmpty())
        return _failure;
    if (!has_analysis())
        return {};
    if (!_analysis->has_beats())
        return u"音乐里没有找到稳定的节拍"_s;
    return u"%1 BPM"_s.arg(_analysis->main_bpm(), 0, 'f', 1);
}

void EditorMusic::level_changed()
{
    stop_listening();
    speeds_changed();
    _start_analysis();
}

void EditorMusic::speeds_changed()
{
    const LevelData *level = _doc.level();
    _row_time = level ? RowTime(level->settings, level->events) : RowTime();
    // Counted up before the signal, so a view that reads the revision in its slot gets the new
    // number.
    ++_mapping_revision;
    emit mapping_changed();
}

void EditorMusic::_start_analysis()
{
    if (_stop)
        _stop->store(true); // the last one's result, if it comes, is dropped
    // Raised even when no track follows: a result of generation 4 already waiting in the event
    // queue is then dropped, because the current one is 5.
    ++_generation;
    _analysis.reset();
    _failure.clear();
    _player.clear();
    const LevelData *level = _doc.level();
    const QString path = level && level->settings.has_music() ? level->music_file() : QString();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        _analysing = false;
        emit analysis_changed();
        return;
    }
    _player.set_source(QUrl::fromLocalFile(path));
    _analysing = true;
    emit analysis_changed();
    // Each run gets a flag of its own. Setting the old one back to false could let the stopped
    // task carry on.
    _stop = std::make_shared<std::atomic_bool>(false);
    const quint64 generation = _generation;
    const QString folder = _cache_folder;
    const QPointer<EditorMusic> guard(this);
    std::shared_ptr<std::atomic_bool> stop = _stop;
    QThreadPool::globalInstance()->start([guard, generation, path, folder, stop] {
        MusicAnalysis result = MusicCache::analyse(path, folder, stop.get());
        // Addressed to the application object because this one may be gone by then; the guard is
        // looked at only when the queued call runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, result = std::move(result)] {
                if (guard)
                    guard->_on_analysis_done(generation, result);
            },
            Qt::QueuedConnection);
    });
}

void EditorMusic::_on_analysis_done(quint64 generation, const MusicAnalysis &result)
{
    if (generation != _generation)
        return; // a later level or track took its place
    _analysing = false;
    if (result.ok) {
        _analysis = std::make_unique<MusicAnalysis>(result);
    } else {
        _failure = result.error;
        if (!result.error.isEmpty())
            qCWarning(lc_editor_music).noquote() << "music not analysed:" << result.error;
    }
    emit analysis_changed();
}

bool EditorMusic::wait_for_analysis(int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    // The result arrives as a queued event, so events must be processed here; merely sleeping
    // would leave _analysing true until the deadline.
    while (_analysing && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !_analysing;
}

void EditorMusic::listen_from_row(double row)
{
    if (!_player.has_music())
        return;
    const double seconds = std::max(0.0, _row_time.seconds_at_row(row));
    _player.play_from(seconds);
    // Worked back from the clamped time: a row at -0.5 s plays from 0 s, and the line starts at
    // the row of 0 s.
    _listen_row = _row_time.row_at_seconds(seconds);
    emit listen_row_changed();
    _follow_timer.start();
}

void EditorMusic::stop_listening()
{
    _follow_timer.stop();
    if (_player.is_playing())
        _player.stop();
}

void EditorMusic::toggle_listening(double row)
{
    if (listening())
        stop_listening();
    else
        listen_from_row(row);
}

void EditorMusic::_follow()
{
    if (!_player.is_playing()) {
        _follow_timer.stop();
        return;
    }
    const double seconds = _player.position_seconds();
    // Without an analysis the track's length is not known here, and following ends when the player
    // stops.
    if (has_analysis() && seconds > _analysis->seconds) {
        stop_listening(); // the track is over
        return;
    }
    _listen_row = _row_time.row_at_seconds(seconds);
    emit listen_row_changed();
}

QString EditorMusic::fit_to_beats(int rows_per_beat)
{
    LevelData *level = _doc.level();
    if (!level)
        return {};
    if (!has_analysis())
        return _analysing ? u"正在分析音乐…"_s : u"音乐里没有找到稳定的节拍"_s;
    const BeatFit::Result fit = BeatFit::fit(level->settings, level->events, *_analysis, rows_per_beat);
    if (!fit.ok)
        return fit.error;
    // One step of the editor's history, undone as a whole.
    _doc.set_speeds(fit.settings.speed, fit.events);
    // The mapping is rebuilt before the fit is announced, so listeners read rows by the new
    // speeds. The track is the same and needs no new analysis.
    speeds_changed();
    emit level_speeds_fitted();
    return {};
}
