#include "blur_baker.h"

#include "glass_theme.h"

#include "format/safe_save.h"

// The baker is private API in this Qt; it stays confined to this file.
#include <QtShaderTools/private/qshaderbaker_p.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

QMutex g_mutex;
QString g_cache_override;
QHash<QString, QUrl> g_baked; // file path -> URL, for this process
int g_bake_count = 0;

QString default_cache_dir()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache + u"/shaders"_s))
        return cache + u"/shaders"_s;
    return QDir::tempPath() + u"/nimbrel-shaders"_s;
}

QShader read_qsb(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QShader::fromSerialized(f.readAll());
}

QString source_name(QShader::Source s)
{
    switch (s) {
    case QShader::SpirvShader: return u"spirv"_s;
    case QShader::GlslShader: return u"glsl"_s;
    case QShader::HlslShader: return u"hlsl"_s;
    case QShader::DxbcShader: return u"dxbc"_s;
    case QShader::MslShader: return u"msl"_s;
    default: return u"other"_s;
    }
}

} // namespace

QString BlurBaker::cache_dir()
{
    QMutexLocker lock(&g_mutex);
    return g_cache_override.isEmpty() ? default_cache_dir() : g_cache_override;
}

void BlurBaker::set_cache_dir(const QString &dir)
{
    QMutexLocker lock(&g_mutex);
    g_cache_override = dir;
}

QString BlurBaker::file_name_for(const QString &program_text)
{
    // The Qt version is part of the name: another Qt may bake differently.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(program_text.toUtf8());
    h.addData(QByteArrayView(qVersion()));
    return u"blur_"_s + QString::fromLatin1(h.result().toHex().left(24)) + u".qsb"_s;
}

int BlurBaker::bake_count()
{
    QMutexLocker lock(&g_mutex);
    return g_bake_count;
}

QUrl BlurBaker::baked(const QString &program_text)
{
    const QString path = cache_dir() + u'/' + file_name_for(program_text);
    QMutexLocker lock(&g_mutex);
    if (const auto it = g_baked.constFind(path); it != g_baked.constEnd() && QFileInfo::exists(path))
        return it.value();
    // A file left by an earlier run is reused when it still loads.
    if (QFileInfo::exists(path) && read_qsb(path).isValid()) {
        const QUrl url = QUrl::fromLocalFile(path);
        g_baked.insert(path, url);
        return url;
    }
    return {};
}

QUrl BlurBaker::bake(const QString &program_text)
{
    if (const QUrl url = baked(program_text); !url.isEmpty())
        return url;
    const QString dir = cache_dir();
    const QString path = dir + u'/' + file_name_for(program_text);

    // Compiled without the lock: other programs may be looked up or baked
    // meanwhile (the interface thread reads the cache while workers bake).
    QShaderBaker baker;
    baker.setSourceString(program_text.toUtf8(), QShader::FragmentStage, u"blur.frag"_s);
    baker.setGeneratedShaders({
        {QShader::SpirvShader, QShaderVersion(100)},
        {QShader::GlslShader, QShaderVersion(100, QShaderVersion::GlslEs)},
        {QShader::GlslShader, QShaderVersion(120)},
        {QShader::GlslShader, QShaderVersion(150)},
    });
    baker.setGeneratedShaderVariants({QShader::StandardShader});
    const QShader shader = baker.bake();
    if (!shader.isValid()) {
        qCWarning(lc_look).noquote() << "blur program did not compile:" << baker.errorMessage();
        return {};
    }

    QMutexLocker lock(&g_mutex);
    ++g_bake_count;
    if (!QDir().mkpath(dir)) {
        qCWarning(lc_look).noquote() << "cannot create the shader cache folder" << dir;
        return {};
    }
    // Written whole or not at all: a half file would be reused next run.
    if (const SaveResult saved = SafeSave::write(path, shader.serialized()); !saved.ok) {
        qCWarning(lc_look).noquote() << "cannot write the baked blur:" << saved.error;
        return {};
    }
    const QUrl url = QUrl::fromLocalFile(path);
    g_baked.insert(path, url);
    return url;
}

namespace {
/// Programs being baked by a worker, with who waits for each.
struct Pending
{
    QList<QPair<QPointer<QObject>, std::function<void(const QUrl &)>>> waiting;
};
QHash<QString, Pending> g_pending; // program text -> waiters; interface thread only
} // namespace

void BlurBaker::bake_later(const QString &program_text, QObject *context, std::function<void(const QUrl &)> done)
{
    const bool started = g_pending.contains(program_text);
    g_pending[program_text].waiting.append({QPointer<QObject>(context), std::move(done)});
    if (started)
        return;
    QThreadPool::globalInstance()->start([program_text] {
        const QUrl url = bake(program_text);
        // Back on the interface thread, which g_pending belongs to.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [program_text, url] {
            const Pending pending = g_pending.take(program_text);
            for (const auto &[who, callback] : pending.waiting) {
                if (who)
                    callback(url);
            }
        }, Qt::QueuedConnection);
    });
}

BlurBaker::QsbSummary BlurBaker::inspect(const QString &qsb_path)
{
    QsbSummary summary;
    const QShader shader = read_qsb(qsb_path);
    summary.valid = shader.isValid();
    if (!summary.valid)
        return summary;
    summary.fragment_stage = shader.stage() == QShader::FragmentStage;
    const QList<QShaderKey> keys = shader.availableShaders();
    for (const QShaderKey &k : keys) {
        if (k.sourceVariant() != QShader::StandardShader)
            continue;
        QString name = source_name(k.source()) + u' ' + QString::number(k.sourceVersion().version());
        if (k.sourceVersion().flags().testFlag(QShaderVersion::GlslEs))
            name += u" es"_s;
        summary.variants.append(name);
    }
    summary.variants.sort();
    return summary;
}
