/*
 * Prepares a level for play away from the interface thread. start() takes a serial number and
 * hands run() to a new worker, which reads the level, puts its package in normal form, loads the
 * music and lays out the track, all into one Result. When the worker ends, a handler on this
 * object's own thread emits that Result, but only if no later start() or cancel() has moved the
 * serial on.
 */
#include "play_opening.h"

#include "format/log_text.h"
#include "level/level_library.h"
#include "play/play_log.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

using namespace Qt::StringLiterals;

PlayOpening::PlayOpening(QObject *parent)
    : QObject(parent)
{ }

PlayOpening::~PlayOpening()
{
    // A worker leaves this list only in its finished handler, so one that has already ended may
    // still be here. wait() then returns at once, and its pending handler is dropped with this
    // object.
    for (QThread *worker : std::as_const(_workers)) {
        worker->wait();
        delete worker;
    }
}

PlayOpening::Result PlayOpening::run(const QString &folder, std::optional<LevelData> loaded, const QVariantMap &table,
                                     const PlayController *controller, bool effects)
{
    Result out;
    if (!loaded)
        loaded = LevelData::from_package(folder + u'/' + LevelPackage::package_name);
    if (!loaded)
        return out;
    out.read = true;
    out.level = std::move(*loaded);
    out.level.path = folder;
    // A package already in its normal form is left as it is: rewriting it
    // would only cost a write and a sync of the same bytes.
    if (!LevelLibrary::package_is_canonical(out.level)) {
        out.rewritten = true;
        const LevelPackage::RewriteResult saved
            = LevelPackage::rewrite(out.level.path, out.level.settings, out.level.map, out.level.events);
        // Neither failure ends the opening: the level held in memory still goes on to be laid out.
        out.write_failed = saved.status == LevelPackage::RewriteStatus::write_failed;
        if (out.write_failed)
            qCCritical(lc_play).noquote() << u"写入存档失败: "_s + LogText::escaped(out.level.package_path());
        else if (saved.status == LevelPackage::RewriteStatus::replace_failed)
            qCCritical(lc_play).noquote() << u"替换存档失败: "_s + QString::number(saved.error_code);
    }
    const QString music = out.level.music_file();
    if (QFileInfo::exists(music)) {
        QFile file(music);
        out.has_music_file = file.open(QIODevice::ReadOnly);
        if (out.has_music_file)
            out.music = file.readAll();
        else
            qCCritical(lc_play).noquote() << u"无法打开音频文件: "_s + LogText::escaped(music);
    } else if (!out.level.settings.music_name.isEmpty()) {
        qCWarning(lc_play).noquote() << u"未找到项目中的音频资源: "_s + LogText::escaped(music);
    }
    out.pieces = std::make_shared<const PieceTable>(PieceTable::from_table(table));
    auto layout = std::make_shared<const TrackLayout>(out.level.map, out.pieces);
    if (controller)
        out.laid = controller->lay_pieces(std::move(layout), effects);
    return out;
}

void PlayOpening::start(const QString &folder, std::optional<LevelData> loaded, const QVariantMap &table,
                        const PlayController *controller, bool effects)
{
    // If this call takes 4 and a second start() takes 5, the first answer finds 4 against 5 and is
    // dropped, though its worker still runs to its end.
    const quint64 serial = ++_serial;
    auto result = std::make_shared<Result>();
    QThread *worker =
        QThread::create([folder, loaded = std::move(loaded), table, controller, effects, result]() mutable {
            *result = run(folder, std::move(loaded), table, controller, effects);
        });
    connect(worker, &QThread::finished, this, [this, worker, result, serial] {
        _workers.removeOne(worker);
        worker->deleteLater();
        if (serial == _serial)
            emit finished(*result);
    });
    _workers.append(worker);
    worker->start();
}
