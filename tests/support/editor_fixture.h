#pragma once

#include "test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class AppContext;
class Editor;
class MessageBox;
class Project;

/// The editor without a display, as the core suites set it up: a fresh
/// data folder, its item table, a context and an Editor built as at
/// start-up, and levels written as packages and opened from their cards.
class EditorFixture
{
public:
    EditorFixture();
    ~EditorFixture();

    /// A level's settings as a new level has them.
    static QJsonObject header(const QString &name, double speed = 14.0, const QString &music = {});

    /// Writes a level's package under projects/; its folder, or "" on failure.
    QString put_level(const QString &name, const QJsonObject &info, const QString &map,
                      const QJsonArray &events = {});
    /// The card of a level folder, as the list makes it (kept until the end).
    Project *card(const QString &folder);

    TempDataDir &data() { return *_data; }
    AppContext &context() { return *_context; }
    MessageBox &box();
    Editor &editor() { return *_editor; }
    /// Lets the editor go (a test that makes its own controller).
    void drop_editor() { _editor.reset(); }
    /// The item table the editor reads; a test may change it in place.
    QVariantMap &table() { return _table; }

private:
    std::unique_ptr<TempDataDir> _data;
    std::unique_ptr<AppContext> _context;
    QVariantMap _table;
    std::unique_ptr<Editor> _editor;
    QList<Project *> _cards;
};

/// The members the editor's core suites work with, over an EditorFixture
/// made afresh for each test function.
class EditorSuiteParts
{
protected:
    /// Makes the fixture; false when its item table did not load.
    bool set_up_editor();
    void tear_down_editor();

    std::unique_ptr<EditorFixture> _fx;
    TempDataDir *_data = nullptr;
    AppContext *_context = nullptr;
    MessageBox *_box = nullptr; ///< the context's
    Editor *_editor = nullptr;
};
