#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include "format/safe_save.h"
#include "prefs/data_folder.h"

/// The seven interface preferences of one data folder (`ui.cfg`, section
/// "ui"): theme, background, language, trails, editor layout, beat grid and
/// checkpoints. Each setter stores the value, saves the file and then raises
/// `changed` when what is in force differs from what was last announced, so
/// the screens show what is in force instead of what they read when made.
class UiPrefs : public QObject
{
    Q_OBJECT
public:
    explicit UiPrefs(const DataFolder &folder, QObject *parent = nullptr);

    bool glass() const { return _values.glass; }
    QString bg() const { return _values.bg; }
    QString lang() const { return _values.lang; }
    bool fx_blur() const { return _values.fx_blur; }
    bool experimental_new_editor() const { return _values.new_editor; }
    int editor_beat_rows() const { return _values.beat_rows; }
    bool play_checkpoints() const { return _values.checkpoints; }

    // Every save rewrites the whole file through SafeSave and returns what
    // happened; a failure is also logged. The value stays in force either way.
    SaveResult set_glass(bool on);
    SaveResult set_bg(const QString &bg);
    SaveResult set_lang(const QString &lang);
    SaveResult set_fx_blur(bool on);
    SaveResult set_experimental_new_editor(bool on);
    SaveResult set_editor_beat_rows(int rows);
    SaveResult set_play_checkpoints(bool on);

    /// Reads the file; a missing or unreadable one leaves the values as they are.
    void load();
    /// Whether the file holds a language (one the user chose).
    bool lang_chosen() const;
    /// Puts `lang` in force without saving it (the system's, while none
    /// was chosen); a later save writes it like any other value.
    void use_lang(const QString &lang);
    SaveResult save();

    /// The background picture the `bg` choice names, and its decoded image.
    QString bg_path() const;
    QImage bg_texture() const;

signals:
    void changed();

private:
    struct Values
    {
        bool glass = true;
        QString bg = QStringLiteral("web");
        QString lang = QStringLiteral("zh");
        bool fx_blur = true;
        bool new_editor = false;
        int beat_rows = 0;
        bool checkpoints = true;
        friend bool operator==(const Values &, const Values &) = default;
    };

    /// Stores one value and saves them all.
    template <typename T>
    SaveResult _set(T Values::*field, const T &value)
    {
        _values.*field = value;
        return save();
    }
    void _announce();

    DataFolder _folder;
    Values _values;
    Values _announced;
};
