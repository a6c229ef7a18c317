#pragma once

#include "level/level_data.h"
#include "format/piece_table.h"
#include "play/play_controller.h"
#include "play/track_layout.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <memory>
#include <optional>

class QThread;

/// What pressing Play on a card costs, done on a thread of its own so the
/// interface keeps drawing: reading the level if the card holds only its
/// summary, putting the package in its normal form when it is not in it
/// already (a package that is stays untouched: no write, no sync), reading
/// the music file, and laying the track out. One opening at a time counts:
/// a newer one makes the older one's answer stale, and it is dropped.
class PlayOpening : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        /// The level read (or as the card held it); false when it no
        /// longer reads.
        bool read = false;
        LevelData level;
        /// The package was not in its normal form and was written anew.
        bool rewritten = false;
        /// Writing the normal form failed; the old package is still there.
        bool write_failed = false;
        /// The music file's bytes; empty without one.
        bool has_music_file = false;
        QByteArray music;
        std::shared_ptr<const PieceTable> pieces;
        /// The track and its pieces, laid out for `controller`'s first run.
        std::shared_ptr<PlayController::LaidPieces> laid;
    };

    explicit PlayOpening(QObject *parent = nullptr);
    /// Waits for an opening still under way: a rewrite is never cut off.
    ~PlayOpening() override;

    /// Opens the level in `folder` for `controller`'s first run with
    /// `effects`: `loaded` is what the card already holds (nullopt: read it
    /// from the package), `table` the item table. `finished` comes later,
    /// on this object's thread; the controller must outlive this object.
    void start(const QString &folder, std::optional<LevelData> loaded, const QVariantMap &table,
               const PlayController *controller, bool effects);
    /// The opening under way, if any, no longer counts.
    void cancel() { ++_serial; }
    bool busy() const { return !_workers.isEmpty(); }

    /// The work itself, for a caller that wants it at once.
    static Result run(const QString &folder, std::optional<LevelData> loaded, const QVariantMap &table,
                      const PlayController *controller, bool effects);

signals:
    void finished(const PlayOpening::Result &result);

private:
    QList<QThread *> _workers;
    quint64 _serial = 0;
};
