#pragma once

#include <QObject>

class Account;
class OveApi;
class PlayScene;

/// Tells the community site how far each run of a downloaded level got, so
/// its card shows plays, clears and the best runs. Only runs the player
/// drove are told, only when signed in, once per run; a report the site
/// does not take is logged and dropped, since a run already played has
/// nothing to show the player about it.
class RunReports : public QObject
{
    Q_OBJECT
public:
    /// Listens to `scene`'s runs; `api` and `account` must outlive it.
    RunReports(PlayScene *scene, const OveApi &api, const Account &account, QObject *parent = nullptr);

    /// Reports sent whose answer has not come yet.
    int pending() const { return _pending; }

signals:
    /// The site's answer to one report came: `ok` false when it was refused
    /// or never reached the site.
    void answered(qint64 level_id, bool ok);

private:
    void _on_play_run_ended(int progress, bool steered);

    PlayScene *_scene;
    const OveApi &_api;
    const Account &_account;
    int _pending = 0;
};
