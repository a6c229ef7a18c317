#pragma once

#include <QList>
#include <QString>
#include <QUrl>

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
