/*
 * Keeps a playing flag and an elapsed-time clock beside an optional QMediaPlayer, so callers see
 * the same state and a moving position with or without a backend. A source change stores a URL or
 * bytes, emptying the other, and hands them to the player if there is one. The first play with
 * music creates the player, which then receives whatever was stored before.
 */
#include "music_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>

using namespace Qt::StringLiterals;

bool MusicPlayer::s_backend_enabled = true;

MusicPlayer::MusicPlayer(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

MusicPlayer::~MusicPlayer() = default;

void MusicPlayer::set_backend_enabled(bool on)
{
    s_backend_enabled = on;
}

void MusicPlayer::set_source(const QUrl &url)
{
    _data.clear();
    _url = url;
    _apply_source();
    emit source_changed();
}

void MusicPlayer::set_data(const QByteArray &mp3)
{
    _url.clear();
    _data = mp3;
    _apply_source();
    emit source_changed();
}

void MusicPlayer::clear()
{
    stop();
    _url.clear();
    _data.clear();
    _apply_source();
    emit source_changed();
}

void MusicPlayer::_ensure_backend()
{
    if (_player || !s_backend_enabled)
        return;
    _player = new QMediaPlayer(this);
    _output = new QAudioOutput(this);
    _output->setVolume(0.6f);
    _player->setAudioOutput(_output);
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        // Checking _playing keeps an end of media that arrives after stop() from restarting a
        // looping track.
        if (s != QMediaPlayer::EndOfMedia || !_playing)
            return;
        if (_looping) {
            _player->setPosition(0);
            _player->play();
        } else {
            _set_playing(false);
        }
    });
    // A source set before the player existed was only stored, so it is handed over now.
    _apply_source();
}

void MusicPlayer::_apply_source()
{
    if (!_player)
        return;
    _player->stop();
    if (!_data.isEmpty()) {
        _buffer = std::make_unique<QBuffer>();
        _buffer->setData(_data);
        _buffer->open(QIODevice::ReadOnly);
        // The GStreamer backend ignores a device given with an empty URL.
        _player->setSourceDevice(_buffer.get(), QUrl(u"music.mp3"_s));
    } else {
        _player->setSource(_url);
        // The buffer goes only after the player has its new source, so the player is not left
        // reading from a destroyed device.
        _buffer.reset();
    }
}

void MusicPlayer::play()
{
    if (!has_music())
        return;
    _ensure_backend();
    if (_player)
        _player->play();
    _clock_from = 0.0;
    _clock.start();
    _set_playing(true);
}

void MusicPlayer::play_from(double seconds)
{
    if (!has_music())
        return;
    _ensure_backend();
    if (_player) {
        // Before the media has loaded a position is kept and applied once
        // it can be, so this holds right after a new source too.
        _player->setPosition(qint64(qMax(0.0, seconds) * 1000.0));
        _player->play();
    }
    // The clock gets the same clamped start as the player: from 12.5, two seconds later the
    // fallback position is 14.5.
    _clock_from = qMax(0.0, seconds);
    _clock.start();
    _set_playing(true);
}

double MusicPlayer::position_seconds() const
{
    if (!_playing)
        return 0.0;
    // The backend reports 0 until the media has loaded and seeked: the
    // clock stands in until then.
    if (_player && _player->playbackState() == QMediaPlayer::PlayingState && _player->position() > 0)
        return double(_player->position()) / 1000.0;
    return _clock.isValid() ? _clock_from + double(_clock.elapsed()) / 1000.0 : 0.0;
}

void MusicPlayer::stop()
{
    if (_player)
        _player->stop();
    _clock.invalidate();
    _set_playing(false);
}

void MusicPlayer::_set_playing(bool on)
{
    // Playing again while already playing restarts the clock but sends no second signal.
    if (_playing == on)
        return;
    _playing = on;
    emit playing_changed();
}
