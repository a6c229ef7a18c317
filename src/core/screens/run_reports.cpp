#include "run_reports.h"

#include "format/log_text.h"
#include "net/ove_api.h"
#include "prefs/account.h"
#include "screens/play_scene.h"
#include "screens/project.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_run_reports, "nimbrel.online")

RunReports::RunReports(PlayScene *scene, const OveApi &api, const Account &account, QObject *parent)
    : QObject(parent)
    , _scene(scene)
    , _api(api)
    , _account(account)
{
    setObjectName(u"RunReports"_s);
    connect(scene->controller(), &PlayController::run_ended, this, &RunReports::_on_play_run_ended);
}

void RunReports::_on_play_run_ended(int progress, bool steered)
{
    // A run the autopilot drove (a replayed solution) says nothing about
    // the player, and the site takes reports from accounts only.
    const qint64 level_id = _scene->reported_level();
    if (level_id <= 0 || steered || !_account.signed_in())
        return;
    ++_pending;
    _api.report_run(level_id, qBound(0, progress, 100), this, [this, level_id](const QVariantMap &result) {
        --_pending;
        const bool ok = result.value(u"ok"_s).toBool();
        if (!ok) {
            // The site's reason word when it gave one, its text otherwise.
            QString why = result.value(u"reason"_s).toString();
            if (why.isEmpty())
                why = result.value(u"error"_s).toString();
            qCWarning(lc_run_reports).noquote()
                << u"Run of level %1 not reported: "_s.arg(level_id) + LogText::escaped(why);
        }
        emit answered(level_id, ok);
    });
}
