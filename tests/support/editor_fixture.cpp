/*
 * Builds an Editor over a scratch data folder and feeds it levels through real packages on disk.
 * put_level() writes a data.zip and returns its folder, and card() reads that package back into a
 * Project. EditorSuiteParts makes a fixture in set_up_editor() and keeps plain pointers into it,
 * which hold until tear_down_editor().
 */
#include "editor_fixture.h"

#include "format/level_package.h"
#include "level/level_data.h"
#include "screens/app_context.h"
#include "screens/editor.h"
#include "screens/message_box.h"
#include "screens/project.h"
#include "table/item_table.h"

#include <QDir>

using namespace Qt::StringLiterals;

EditorFixture::EditorFixture()
    : _data(std::make_unique<TempDataDir>()),
      _context(std::make_unique<AppContext>(_data->folder())),
      _table(ItemTable::create_table(_data->path())),
      _editor(std::make_unique<Editor>(*_context, nullptr, &_table))
{
    _editor->_build_screen();
}

EditorFixture::~EditorFixture()
{
    // The editor first: it may still hold a card's level.
    _editor.reset();
    // The list holds plain pointers, so the cards are deleted by hand, while the context still
    // exists.
    qDeleteAll(_cards);
    _context.reset();
    _data.reset();
}

MessageBox &EditorFixture::box()
{
    return _context->messages();
}

QJsonObject EditorFixture::header(const QString &name, double speed, const QString &music)
{
    return {{u"name"_s, name}, {u"speed"_s, speed}, {u"has_tee_box"_s, false}, {u"music_name"_s, music}};
}

QString EditorFixture::put_level(const QString &name, const QJsonObject &info, const QString &map,
                                 const QJsonArray &events)
{
    const QString folder = _data->file(u"projects/"_s + name);
    QDir().mkpath(folder);
    const LevelPackage::EntryList entries = {
        {LevelPackage::info_entry, QJsonObject{{u"info"_s, info}}},
        {LevelPackage::map_entry, map},
        {LevelPackage::events_entry, QJsonObject{{u"events"_s, events}}},
    };
    if (!LevelPackage::write_entries(folder + u"/data.zip"_s, entries))
        return {};
    return folder;
}

Project *EditorFixture::card(const QString &folder)
{
    std::optional<LevelData> level = LevelData::from_package(folder + u"/data.zip"_s);
    if (!level)
        return nullptr;
    auto *made = new Project(std::move(*level));
    // The name is read from the card's own level, because the local one has been moved from by
    // now.
    made->set_level_name(made->level().settings.name);
    _cards.append(made);
    return made;
}

bool EditorSuiteParts::set_up_editor()
{
    _fx = std::make_unique<EditorFixture>();
    _data = &_fx->data();
    _context = &_fx->context();
    _box = &_fx->box();
    _editor = &_fx->editor();
    // On false the fixture stays built, so tear_down_editor() still has it to free.
    return !_fx->table().isEmpty();
}

void EditorSuiteParts::tear_down_editor()
{
    // The borrowed pointers are cleared before their owner goes, so none is left dangling.
    _editor = nullptr;
    _box = nullptr;
    _context = nullptr;
    _data = nullptr;
    _fx.reset();
}
