/*
 * Keeps the interface preferences in memory and carries them to and from one INI file in the data
 * folder. Loading, saving and use_lang() end in _announce(), which raises changed() only when the
 * values differ from those last announced. The background helpers turn the stored choice into a
 * picture.
 */
#include "ui_prefs.h"

#include "prefs/pref_file.h"

#include <QFile>
#include <QSettings>

using namespace Qt::StringLiterals;

UiPrefs::UiPrefs(const DataFolder &folder, QObject *parent) : QObject(parent), _folder(folder) {}

// The member pointer tells the shared _set which field of Values to change.
SaveResult UiPrefs::set_glass(bool on)
{
    return _set(&Values::glass, on);
}

SaveResult UiPrefs::set_bg(const QString &bg)
{
    return _set(&Values::bg, bg);
}

SaveResult UiPrefs::set_lang(const QString &lang)
{
    return _set(&Values::lang, lang);
}

SaveResult UiPrefs::set_fx_blur(bool on)
{
    return _set(&Values::fx_blur, on);
}

SaveResult UiPrefs::set_experimental_new_editor(bool on)
{
    return _set(&Values::new_editor, on);
}

SaveResult UiPrefs::set_editor_beat_rows(int rows)
{
    return _set(&Values::beat_rows, rows);
}

SaveResult UiPrefs::set_play_checkpoints(bool on)
{
    return _set(&Values::checkpoints, on);
}

void UiPrefs::load()
{
    const QString path = _folder.user_path(PrefFile::UI);
    QSettings s(path, QSettings::IniFormat);
    if (!PrefFile::readable(path, s))
        return;
    // A key the file lacks takes the default given here, not the value in memory: without
    // "beat_rows" the number goes back to 0.
    s.beginGroup(u"ui"_s);
    _values.glass = PrefFile::to_bool(s.value(u"glass"_s), true);
    _values.bg = s.value(u"bg"_s, u"web"_s).toString();
    _values.lang = s.value(u"lang"_s, u"zh"_s).toString();
    _values.fx_blur = PrefFile::to_bool(s.value(u"fx_blur"_s), true);
    _values.new_editor = PrefFile::to_bool(s.value(u"new_editor"_s), false);
    _values.beat_rows = PrefFile::to_int(s.value(u"beat_rows"_s), 0);
    _values.checkpoints = PrefFile::to_bool(s.value(u"checkpoints"_s), true);
    s.endGroup();
    _announce();
}

// Asks the file, not _values.lang: load() puts "zh" there when the key is absent, so memory cannot
// tell a choice from a default.
bool UiPrefs::lang_chosen() const
{
    const QString path = _folder.user_path(PrefFile::UI);
    QSettings s(path, QSettings::IniFormat);
    return PrefFile::readable(path, s) && s.contains(u"ui/lang"_s);
}

// Writes no file, so lang_chosen() answers the same afterwards.
void UiPrefs::use_lang(const QString &lang)
{
    _values.lang = lang;
    _announce();
}

SaveResult UiPrefs::save()
{
    const SaveResult result = PrefFile::write(_folder.user_path(PrefFile::UI), u"ui"_s,
                                              {{u"glass"_s, _values.glass},
                                               {u"bg"_s, _values.bg},
                                               {u"lang"_s, _values.lang},
                                               {u"fx_blur"_s, _values.fx_blur},
                                               {u"new_editor"_s, _values.new_editor},
                                               {u"beat_rows"_s, _values.beat_rows},
                                               {u"checkpoints"_s, _values.checkpoints}},
                                              SafeSave::DEFAULT_PERMISSIONS);
    // After the write: a receiver may read the file again. Raised whether or
    // not the write succeeded, as the values in memory are the ones in force.
    _announce();
    return result;
}

void UiPrefs::_announce()
{
    // Reloading an unchanged file stops here, and several changed fields raise a single signal.
    if (_values == _announced)
        return;
    // Stored before anything is raised: a receiver may save again.
    _announced = _values;
    emit changed();
}

QString UiPrefs::bg_path() const
{
    // An unknown value read from the file falls to the web picture, as only "classic" is matched.
    return _values.bg == u"classic"_s ? u":/assets/background/bg.png"_s : u":/assets/ui/bg_web.jpg"_s;
}

QImage UiPrefs::bg_texture() const
{
    const QString path = bg_path();
    QImage img(path);
    if (!img.isNull())
        return img;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        return {};
    // Second attempt, from the raw bytes with the format named, whatever the path's suffix says. A
    // null image means neither decoder accepted them.
    if (img.loadFromData(bytes, "JPEG") || img.loadFromData(bytes, "PNG"))
        return img;
    return {};
}
