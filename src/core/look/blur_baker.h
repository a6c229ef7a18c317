#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

/// Turns blur program text into a .qsb file at run time and remembers it:
/// one file per distinct program (named by its hash), because ShaderEffect
/// caches compiled shaders per URL.
class BlurBaker
{
public:
    BlurBaker() = delete;

    /// What a baked file holds, read back without the private shader headers.
    struct QsbSummary
    {
        bool valid = false;
        bool fragment_stage = false;
        /// "spirv 100", "glsl 100 es", "glsl 120", "glsl 150", ...
        QList<QString> variants;
    };

    /// File URL of the baked program; empty when the text does not compile
    /// or the cache folder cannot be written (logged under nimbrel.look).
    static QUrl bake(const QString &program_text);
    /// The URL of a program baked before, by this process or an earlier run
    /// (its file read back, nothing compiled); empty when it still has to be
    /// baked.
    static QUrl baked(const QString &program_text);
    /// Bakes on a worker thread, so the interface thread never waits for the
    /// compiler, and calls `done` with the URL (empty on failure) on the
    /// interface thread, unless `context` is gone by then. Call it from the
    /// interface thread. A program already being baked is not baked twice:
    /// each caller hears once.
    static void bake_later(const QString &program_text, QObject *context,
                           std::function<void(const QUrl &)> done);
    /// Where baked files go: a "shaders" folder in the cache location, or in
    /// the temp folder when there is none.
    static QString cache_dir();
    /// Points the cache elsewhere (tests); an empty path restores the default.
    static void set_cache_dir(const QString &dir);
    /// File name a program text is baked under.
    static QString file_name_for(const QString &program_text);
    /// How many programs this process has compiled (not loaded from the cache).
    static int bake_count();
    static QsbSummary inspect(const QString &qsb_path);
};
