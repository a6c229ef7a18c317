#pragma once

#include "media/music_analysis.h"
#include "media/music_player.h"
#include "play/row_time.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

class EditorDocument;

/// The editor's music: the level's track analysed off the interface thread
/// (and cached), its rows and seconds through the level's speeds, "fit speed
/// to beats", and listening from a row with a line that follows the music.
/// What the waveform strip draws it reads here.
class EditorMusic : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool analysing READ analysing NOTIFY analysis_changed)
    Q_PROPERTY(bool has_analysis READ has_analysis NOTIFY analysis_changed)
    Q_PROPERTY(bool has_beats READ has_beats NOTIFY analysis_changed)
    Q_PROPERTY(QString status_text READ status_text NOTIFY analysis_changed)
    Q_PROPERTY(bool listening READ listening NOTIFY listening_changed)
    Q_PROPERTY(double listen_row READ listen_row NOTIFY listen_row_changed)
    Q_PROPERTY(bool can_listen READ can_listen NOTIFY analysis_changed)
    Q_PROPERTY(double view_row READ view_row WRITE set_view_row)
    Q_PROPERTY(int mapping_revision READ mapping_revision NOTIFY mapping_changed)
public:
    /// How often the listening line moves: once a frame at 60 Hz.
    static constexpr int FOLLOW_MS = 16;

    EditorMusic(EditorDocument &doc, const QString &cache_folder, QObject *parent = nullptr);
    ~EditorMusic() override;

    /// The level opened, closed, or its music changed: analyses it again.
    void level_changed();
    /// The speeds changed (the level's own, its events).
    void speeds_changed();

    bool analysing() const { return _analysing; }
    bool has_analysis() const { return _analysis && _analysis->ok; }
    bool has_beats() const { return has_analysis() && _analysis->has_beats(); }
    QString status_text() const;
    const MusicAnalysis *analysis() const { return has_analysis() ? _analysis.get() : nullptr; }
    const RowTime &row_time() const { return _row_time; }
    /// Changes whenever row_time does, for views to redraw.
    int mapping_revision() const { return _mapping_revision; }

    bool listening() const { return _player.is_playing(); }
    /// A track to play that did not fail to decode.
    bool can_listen() const { return _player.has_music() && _failure.isEmpty(); }
    /// The row at the bottom of the grid's view, where Space listens from.
    Q_INVOKABLE void set_view_row(double row) { _view_row = row; }
    double view_row() const { return _view_row; }
    double listen_row() const { return _listen_row; }
    /// Plays the music from the (fractional) row; nothing without music.
    Q_INVOKABLE void listen_from_row(double row);
    Q_INVOKABLE void stop_listening();
    Q_INVOKABLE void toggle_listening(double row);

    /// Fits the level's speed to the beats, `rows_per_beat` rows a beat.
    /// Returns "" or the message that says why not.
    Q_INVOKABLE QString fit_to_beats(int rows_per_beat);

    /// The time the analysis took, for the tests and the log.
    bool wait_for_analysis(int timeout_ms);

signals:
    void analysis_changed();
    void listening_changed();
    void listen_row_changed();
    void mapping_changed();
    /// Speed and events were changed by a fit.
    void level_speeds_fitted();

private:
    void _start_analysis();
    void _on_analysis_done(quint64 generation, const MusicAnalysis &result);
    void _follow();

    EditorDocument &_doc;
    QString _cache_folder;
    MusicPlayer _player;
    QTimer _follow_timer;
    RowTime _row_time;
    int _mapping_revision = 0;
    std::unique_ptr<MusicAnalysis> _analysis;
    QString _failure;
    bool _analysing = false;
    quint64 _generation = 0;
    std::shared_ptr<std::atomic_bool> _stop;
    double _listen_row = 0.0;
    double _view_row = 0.0;
};
