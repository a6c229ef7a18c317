#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

/// How a second start hands a level's address to the copy already running
/// on the same data folder: the running copy listens on a local socket of
/// its own (in the user's runtime folder, for the user alone), the second
/// start writes the one address line and leaves. What arrives is read as
/// strictly as a command line argument (LevelLink::parse), bounded in size
/// and time; anything else is logged and dropped.
class LevelLinkChannel : public QObject
{
    Q_OBJECT
public:
    /// A connection that has not sent its line within this is closed.
    static constexpr int READ_TIMEOUT_MS = 3000;

    explicit LevelLinkChannel(QObject *parent = nullptr);
    ~LevelLinkChannel() override;

    /// The socket of the copy running on `data_folder`: one per folder, so
    /// copies on other folders never meet.
    static QString name_for(const QString &data_folder);
    /// Listens on `name`. Only the holder of the folder's lock calls this,
    /// so a socket left by a copy that crashed is taken over.
    bool listen(const QString &name);
    bool listening() const;
    /// The second start's side: writes the address of `level_id` to the
    /// copy listening on `name`; false when nobody took it in time.
    static bool send(const QString &name, qint64 level_id, int timeout_ms = 2000);

signals:
    /// A well-formed address arrived.
    void level_requested(qint64 level_id);

private:
    void _on_new_connection();
    void _read(QLocalSocket *socket);

    QLocalServer *_server;
};
