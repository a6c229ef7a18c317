#pragma once

#include <QBuffer>
#include <QElapsedTimer>
#include <QObject>
#include <QUrl>

#include <memory>

class QMediaPlayer;
class QAudioOutput;

/// An MP3 player whose playing state is the program's intent: it says
/// "playing" from play() until stop(), whether or not the machine has an
/// audio device. The media backend is made on first use.
class MusicPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ is_playing NOTIFY playing_changed)
    Q_PROPERTY(bool has_music READ has_music NOTIFY source_changed)
public:
    explicit MusicPlayer(const QString &name, QObject *parent = nullptr);
    ~MusicPlayer() override;

    /// Plays from a file or resource URL.
    void set_source(const QUrl &url);
    /// Plays MP3 data held in memory (the file may change on disk later).
    void set_data(const QByteArray &mp3);
    void clear();
    bool has_music() const { return !_url.isEmpty() || !_data.isEmpty(); }
    QByteArray data() const { return _data; }

    void set_looping(bool on) { _looping = on; }
    bool is_playing() const { return _playing; }

    Q_INVOKABLE void play();
    /// Plays from `seconds` into the music (a resumed run, a run started
    /// part-way into a level).
    void play_from(double seconds);
    Q_INVOKABLE void stop();
    /// Seconds into the music now: the media backend's position while it
    /// plays, else the time since play_from (the intent's clock, so what
    /// follows the music runs without an audio device too); 0 stopped.
    double position_seconds() const;

    /// Whether a real media backend is used; tests switch it off.
    static void set_backend_enabled(bool on);

signals:
    void playing_changed();
    void source_changed();

private:
    void _ensure_backend();
    void _apply_source();
    void _set_playing(bool on);

    QUrl _url;
    QByteArray _data;
    std::unique_ptr<QBuffer> _buffer;
    QMediaPlayer *_player = nullptr;
    QAudioOutput *_output = nullptr;
    QElapsedTimer _clock;
    double _clock_from = 0.0;
    bool _looping = false;
    bool _playing = false;
    static bool s_backend_enabled;
};
