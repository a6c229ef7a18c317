/*
 * Runs ProjList over real level packages in temporary data folders. Tests write
 * projects/<folder>/data.zip, build a list, start a scan with _on_game_start() or
 * enter_proj_list(), and wait for it, since cards are handed over through the event loop. They
 * then act as the interface would, by emitting a card's signals or calling the list's slots, and
 * compare the cards with the files on disk. A second list on the same folder stands for the next
 * start of the program.
 */
#include "media/music_player.h"
#include "look/i18n.h"
#include "screens/app_context.h"
#include "format/level_package.h"
#include "level/level_data.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QThread>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

/// Inode and modification time of a file: both stay when it is left alone.
QPair<qint64, qint64> stamp(const QString &path)
{
    struct stat st {};
    // A path that cannot be read gives {-1, -1}, so two missing files compare as equal.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {-1, -1};
    // Seconds and nanoseconds go into one number: 2 s and 5 ns become 2000000005. A file replaced
    // by another with the same bytes still shows up through its inode.
    return {qint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// One map row of seven cells separated by spaces; larger maps join copies of it with a newline.
const QString ROW = u"00000000+01000000 00000000+01000000 00010000+01000000 00000000+01000000 "
                    "00000000+01000000 00000000+01000000 00000000+01000000"_s;

// Takes an array or an object; another kind of value would come out as an empty object. toJson()
// indents by default, and second_start_rewrites_nothing() relies on that difference from the
// list's own form.
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}

/// Writes a package with the given raw entries into projects/<folder>/.
void make_package(const TempDataDir &dir, const QString &folder, const LevelPackage::EntryList &entries)
{
    QDir().mkpath(dir.file(u"projects/"_s + folder));
    // A failure here marks the test as failed but only leaves this helper, so the calling test
    // runs on.
    QVERIFY(LevelPackage::write_entries(dir.file(u"projects/"_s + folder + u"/data.zip"_s), entries));
}

// The smallest complete level. The order of the entries matters:
// scanned_cards_read_their_level_on_opening() replaces the events by index 2.
LevelPackage::EntryList level(const QString &name, const QString &map = ROW)
{
    QJsonObject info{{u"name"_s, name}, {u"speed"_s, 14.0}, {u"has_tee_box"_s, false}, {u"music_name"_s, u""_s}};
    return {{u"info.ovei"_s, QByteArray(json(QJsonObject{{u"info"_s, info}}))},
            {u"map.ove"_s, map},
            {u"events.ovei"_s, QByteArray(json(QJsonObject{{u"events"_s, QJsonArray()}}))}};
}

/// Waits until a scan the list runs has handed over all its cards.
void wait_scan(ProjList &list)
{
    // Without a scan under way the signal would not come and the wait would run into its timeout.
    // Creating the spy after the scan began loses nothing, as the results are only delivered once
    // the event loop runs.
    if (!list.scanning())
        return;
    QSignalSpy done(&list, &ProjList::scan_finished);
    QVERIFY(done.wait(30000));
}

// Sorted, so that a comparison is about which cards exist and not their order. Capitals sort
// before small letters: "Flat" comes before "noname".
QStringList card_names(const ProjList &list)
{
    QStringList names;
    for (Project *p : list.proj_list())
        names.append(p->level_name());
    names.sort();
    return names;
}

/// Sets a package's modification time: the list shows the newest first.
void set_changed_ms(const QString &path, qint64 ms)
{
    QFile f(path);
    // ExistingOnly makes a mistyped path fail instead of leaving a new empty package behind.
    QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
    QVERIFY(f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime));
}

/// Every file under `root` by relative path, with its bytes.
QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // An unreadable file is recorded as "?", which keeps it apart from an empty one.
        out.insert(QDir(root).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return out;
}

// Names on the selected tab in the order shown, unlike card_names(), which sorts them and takes in
// both tabs.
QStringList shown_names(const ProjList &list)
{
    QStringList names;
    for (QObject *o : list.visible_cards())
        names.append(static_cast<Project *>(o)->level_name());
    return names;
}

} // namespace

// Most tests own a TempDataDir declared before the list, so the list is destroyed first and does
// not outlive its folder.
class TestProjList : public QObject
{
    Q_OBJECT

private slots:
    // Tests only ask whether a card has music, which needs no sound output.
    void initTestCase() { MusicPlayer::set_backend_enabled(false); }
    void scan_rewrites_every_readable_package();
    void scan_keeps_cards_while_folders_unchanged();
    void first_start_examples_data();
    void first_start_examples();
    void tabs_follow_origin();
    void open_level_rules();
    void remove_asks_then_undoes();
    void second_remove_makes_the_first_final();
    void removal_texts_data();
    void removal_texts();
    void name_note_data();
    void name_note();
    void order_is_kept_across_starts();
    void scan_shows_cards_as_it_reads();
    void create_level();
    void names_logged_escaped();
    void name_dialog_refusals();
    void rename_level();
    void import_downloads();
    void import_keeps_the_sites_number();
    void import_bad_package_leaves_nothing();
    void import_from_another_file_system_keeps_download();
    void name_limit_for_the_dialog();
    void second_start_rewrites_nothing();
    void own_changes_keep_other_cards_data();
    void own_changes_keep_other_cards();
    void scan_hands_cards_over_later();
    void newest_scan_wins();
    void level_made_while_scanning_listed_once();
    void scanned_cards_read_their_level_on_opening();
};

void TestProjList::scan_rewrites_every_readable_package()
{
    TempDataDir dir;
    // Info without the "info" wrapper, with the speed as text and a key that the rewritten package
    // must not keep.
    const QJsonObject flat{{u"name"_s, u"Flat"_s}, {u"speed"_s, u"12.5"_s}, {u"extra"_s, 1}};
    // Info inside an array, behind an element that is not an object.
    const QJsonArray array{1, QJsonObject{{u"info"_s, QJsonObject{{u"name"_s, u"Arr"_s}}}}};
    const QJsonArray events{QJsonObject{{u"row"_s, 3}, {u"type"_s, u"wait"_s}, {u"x"_s, 1}}};
    make_package(dir, u"flat"_s, {{u"info.ovei"_s, json(flat)}, {u"map.ove"_s, ROW},
                                  {u"events.ovei"_s, json(QJsonObject{{u"events"_s, events}})}});
    // Carriage returns, blank lines, tabs and trailing spaces around two rows; the rewrite must
    // leave just the rows with one newline between them.
    make_package(dir, u"array"_s, {{u"info.ovei"_s, json(array)},
                                   {u"map.ove"_s, u"\r\n"_s + ROW + u"\r\n\r\n\t"_s + ROW + u"  \r"_s},
                                   {u"preview.jpg"_s, QByteArray("not really a jpeg")}});
    // With no name stored, the card is called after its folder.
    make_package(dir, u"noname"_s, {{u"info.ovei"_s, json(QJsonObject{{u"info"_s, QJsonObject{}}})},
                                    {u"map.ove"_s, ROW}});
    // From here on, four folders that must fail in four ways: no map, info that is plain text, no
    // package at all, and bytes that are not a zip. The stray file beside them must not become a
    // card.
    make_package(dir, u"nomap"_s, {{u"info.ovei"_s, json(flat)}});
    make_package(dir, u"badinfo"_s, {{u"info.ovei"_s, QByteArray("\"text\"")}, {u"map.ove"_s, ROW}});
    QDir().mkpath(dir.file(u"projects/empty_folder"_s));
    dir.write(u"projects/garbage/data.zip"_s, "PK\x03\x04 this is not a zip");
    dir.write(u"projects/stray.txt"_s, "a file, not a folder");

    ProjList list(dir.context());
    LogCapture log;
    list._on_game_start();
    wait_scan(list);
    QCOMPARE(card_names(list), (QStringList{u"Arr"_s, u"Flat"_s, u"noname"_s}));
    // A folder that cannot be read costs only its own card, and the log names its package.
    for (const QString &bad : {u"nomap"_s, u"badinfo"_s, u"empty_folder"_s, u"garbage"_s})
        QVERIFY2(log.contains(u"扫描添加项目失败: "_s + dir.file(u"projects/"_s + bad + u"/data.zip"_s)),
                 qPrintable(bad));

    for (const QString &good : {u"flat"_s, u"array"_s, u"noname"_s}) {
        const QString zip = dir.file(u"projects/"_s + good + u"/data.zip"_s);
        QStringList entries = LevelPackage::list_entries(zip);
        entries.sort();
        // The rewrite drops preview.jpg and adds the events entry where it was missing, as in
        // "noname".
        QCOMPARE(entries, (QStringList{u"events.ovei"_s, u"info.ovei"_s, u"map.ove"_s}));
        QVERIFY(!QFileInfo::exists(zip + u".tmp"_s));
        const QJsonObject info = LevelPackage::read_entry(zip, u"info.ovei"_s).toJsonObject();
        // "flat" came with three keys and "noname" with none; both leave with the same four, so
        // missing values are filled in and unknown keys dropped.
        QCOMPARE(info.value(u"info"_s).toObject().keys().size(), 4);
    }
    const QString arr = dir.file(u"projects/array/data.zip"_s);
    QCOMPARE(LevelPackage::read_entry(arr, u"map.ove"_s).toString(), ROW + u'\n' + ROW);
    const QJsonObject flat_info =
        LevelPackage::read_entry(dir.file(u"projects/flat/data.zip"_s), u"info.ovei"_s).toJsonObject();
    // The text "12.5" has become a number.
    QCOMPARE(flat_info.value(u"info"_s).toObject().value(u"speed"_s).toDouble(), 12.5);
    // Events are kept as read, odd keys and all.
    const QJsonObject ev =
        LevelPackage::read_entry(dir.file(u"projects/flat/data.zip"_s), u"events.ovei"_s).toJsonObject();
    QCOMPARE(ev.value(u"events"_s).toArray(), events);
    const QJsonObject none =
        LevelPackage::read_entry(dir.file(u"projects/noname/data.zip"_s), u"events.ovei"_s).toJsonObject();
    QCOMPARE(none.value(u"events"_s).toArray(), QJsonArray());
}

void TestProjList::scan_keeps_cards_while_folders_unchanged()
{
    TempDataDir dir;
    make_package(dir, u"one"_s, level(u"One"_s));
    ProjList list(dir.context());
    list._on_game_start();
    wait_scan(list);
    QCOMPARE(list.proj_list().size(), 1);
    // Guarded: a new card may take the address of a discarded one.
    QPointer<Project> first = list.proj_list().constFirst();
    // Moves off the first tab, so that the check below can tell that returning to the start menu
    // selects "mine" again.
    list.select_tab(u"down"_s);
    list._on_game_start();
    wait_scan(list);
    QCOMPARE(list.proj_list().constFirst(), first.data()); // not rebuilt
    QCOMPARE(list.current_tab(), u"mine"_s);        // but back on "mine"
    QVERIFY(!list.visible());

    // A new folder makes the next return scan again, and that scan replaces the old cards instead
    // of adding to them.
    make_package(dir, u"two"_s, level(u"Two"_s));
    list._on_game_start();
    wait_scan(list);
    QCOMPARE(card_names(list), (QStringList{u"One"_s, u"Two"_s}));
    // Holds also when the old card is already deleted: the guarded pointer is then null, and null
    // is not in the list.
    QVERIFY(!list.proj_list().contains(first.data()));
}

void TestProjList::first_start_examples_data()
{
    // The names stand in the order they must be shown, and the test relies on the third being the
    // long level.
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("zh_hans") << u"zh_hans"_s << QStringList{u"一路平坦"_s, u"全部机关"_s, u"长途旅行"_s};
    QTest::newRow("zh_hant") << u"zh_hant"_s << QStringList{u"一路平坦"_s, u"全部機關"_s, u"長途旅行"_s};
    QTest::newRow("en") << u"en"_s << QStringList{u"A Gentle Start"_s, u"Every Piece"_s, u"The Long Way"_s};
}

void TestProjList::first_start_examples()
{
    // No projects/ folder: a first start, which gets the example levels,
    // written once as the user's own and never brought back.
    QFETCH(QString, lang);
    QFETCH(QStringList, names);
    TempDataDir dir;
    // The folder has to be missing altogether. With an empty projects/ the list stays empty, as
    // create_level() shows.
    QDir(dir.file(u"projects"_s)).removeRecursively();
    // A stored choice: without one, a first start speaks the system's language.
    QVERIFY(dir.context().prefs().set_lang(lang).ok);
    {
        ProjList list(dir.context());
        list.enter_proj_list();
        wait_scan(list);
        QStringList shown = card_names(list);
        shown.sort();
        // card_names() sorts, so the expected names are sorted as well; the order on screen is
        // checked separately.
        QStringList want = names;
        want.sort();
        QCOMPARE(shown, want);
        QCOMPARE(shown_names(list), names); // in the order made: the gentle one first
        QVERIFY(list.has_visible_cards()); // the "mine" tab
        for (const QString &name : names) {
            const QString folder = dir.file(u"projects/"_s + name);
            const std::optional<LevelData> level = LevelData::from_package(folder + u"/data.zip"_s);
            QVERIFY2(level, qPrintable(name));
            QVERIFY(level->map.is_all_valid());
            QVERIFY(level->map.size() >= 200);
            QVERIFY(QFileInfo(folder + LevelData::MUSIC_PATH).size() > 0);
            // A level counts as the user's own both without an origin file and with one that says
            // so.
            QVERIFY(!QFileInfo::exists(folder + u"/origin.txt"_s)
                    || LevelPackage::read_origin(folder) == LevelData::ORIGIN_MINE);
        }
        const std::optional<LevelData> long_one
            = LevelData::from_package(dir.file(u"projects/"_s + names.at(2) + u"/data.zip"_s));
        QVERIFY(long_one->map.size() >= 1000);
        QVERIFY(long_one->events.size() >= 5);
        // Making the examples must leave no loose file beside the level folders.
        QVERIFY(QDir(dir.file(u"projects"_s)).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // Removed once, gone for good: the folder is there, so no second round.
    QVERIFY(QDir(dir.file(u"projects/"_s + names.at(0))).removeRecursively());
    ProjList again(dir.context());
    again.enter_proj_list();
    wait_scan(again);
    // Three examples less the one removed: the deleted one has not been written again.
    QCOMPARE(card_names(again).size(), 2);
}

void TestProjList::tabs_follow_origin()
{
    TempDataDir dir;
    make_package(dir, u"a"_s, level(u"A"_s));
    make_package(dir, u"b"_s, level(u"B"_s));
    make_package(dir, u"c"_s, level(u"C"_s));
    // Space around the mark is ignored, so this one is a download. The capitals in the next one
    // are not accepted, and an unknown mark puts the level under "mine", as does a missing one.
    dir.write(u"projects/b/origin.txt"_s, " down\n");
    dir.write(u"projects/c/origin.txt"_s, "DOWN");
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    auto names = [&] {
        QStringList n;
        for (QObject *o : list.visible_cards())
            n.append(static_cast<Project *>(o)->level_name());
        n.sort();
        return n;
    };
    QCOMPARE(names(), (QStringList{u"A"_s, u"C"_s}));
    list.select_tab(u"down"_s);
    QCOMPARE(names(), QStringList{u"B"_s});
    list.select_tab(u"online"_s); // not a tab that can be selected
    QCOMPARE(list.current_tab(), u"down"_s);
    // The mark is read by the scan, not at every return to the list.
    dir.write(u"projects/b/origin.txt"_s, "mine");
    ProjList again(dir.context());
    again.enter_proj_list();
    wait_scan(again);
    again.select_tab(u"down"_s);
    // B was the only download, so with its mark changed the tab is empty.
    QVERIFY(!again.has_visible_cards());
}

void TestProjList::open_level_rules()
{
    TempDataDir dir;
    make_package(dir, u"a"_s, level(u"A"_s));
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    Project *p = list.proj_list().constFirst();
    QSignalSpy editor(&list, &ProjList::open_editor);
    QSignalSpy play(&list, &ProjList::open_play);
    QSignalSpy back(&list, &ProjList::to_proj_list);

    // Empties the map in memory only; the package still holds its row.
    p->set_map(QString());
    // An empty map that was set stops play, while content that is merely not loaded does not:
    // scanned_cards_read_their_level_on_opening() opens play straight after drop_content().
    emit p->enter_play(p);
    QCOMPARE(play.count(), 0); // empty map: nothing happens
    QVERIFY(list.visible());
    emit p->enter_editor(p);
    QCOMPARE(editor.count(), 1);
    QVERIFY(list.is_open_proj());
    QVERIFY(!list.visible());
    // Clearing the flag is the way back from the editor: it sends to_proj_list and shows the list
    // again.
    list.set_is_open_proj(false);
    QCOMPARE(back.count(), 1);
    QVERIFY(list.visible());
    QVERIFY(!p->map().isEmpty()); // re-read from the package on entering
    emit p->enter_play(p);
    QCOMPARE(play.count(), 1);
}

void TestProjList::remove_asks_then_undoes()
{
    TempDataDir dir;
    make_package(dir, u"a"_s, level(u"A"_s));
    make_package(dir, u"b"_s, level(u"B"_s));
    // A gets the later time, so it is the first card, which the test then removes.
    set_changed_ms(dir.file(u"projects/a/data.zip"_s), 2000000000000);
    set_changed_ms(dir.file(u"projects/b/data.zip"_s), 1000000000000);
    dir.write(u"projects/a/music/music.mp3"_s, "mp3");
    dir.write(u"projects/a/origin.txt"_s, "mine");
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    // Taken after the scan, because the scan may have rewritten the package.
    const QMap<QString, QByteArray> files_before = tree(dir.file(u"projects/a"_s));
    QSignalSpy removed(&list, &ProjList::_has_project_remove);
    Project *p = list.proj_list().constFirst();
    QCOMPARE(p->level_name(), u"A"_s);

    // Asked first, by name; "取消" leaves everything as it was.
    emit p->remove(p);
    QVERIFY(list.remove_dialog_open());
    QCOMPARE(list.remove_dialog_title(), u"删除「A」？"_s);
    list._cancel_remove();
    QVERIFY(!list.remove_dialog_open());
    QCOMPARE(removed.count(), 0);
    QCOMPARE(list.proj_list().size(), 2);

    emit p->remove(p);
    list._confirm_remove();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(card_names(list), QStringList{u"B"_s});
    QCOMPARE(list.visible_cards().size(), 1);
    QVERIFY(!QFileInfo::exists(dir.file(u"projects/a"_s)));
    QCOMPARE(list.undo_notice(), u"已删除「A」"_s);
    // The trash holds one folder per removal, with the level's folder inside under its own name:
    // trash/<removal>/a.
    const QStringList in_trash = QDir(dir.file(u"trash"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(in_trash.size(), 1);
    QCOMPARE(tree(dir.file(u"trash/"_s + in_trash.constFirst() + u"/a"_s)), files_before);

    // A later scan of this run (a folder added by hand) keeps the trash.
    make_package(dir, u"hand"_s, level(u"Hand"_s));
    list._on_game_start();
    wait_scan(list);
    QCOMPARE(QDir(dir.file(u"trash"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    // Taken away again so that the list goes back to B alone; the change causes one more scan
    // while A waits in the trash.
    QVERIFY(QDir(dir.file(u"projects/hand"_s)).removeRecursively());
    list._on_game_start();
    wait_scan(list);
    for (Project *card : list.proj_list())
        QVERIFY(card->level_name() != u"A"_s);
    QVERIFY(!list.undo_notice().isEmpty());

    // "撤销": the same card, in its place, over the same files.
    list.undo_remove();
    QVERIFY(list.undo_notice().isEmpty());
    // The removed card is kept aside: it is the same object even after two scans in between.
    QCOMPARE(list.proj_list().constFirst(), p);
    QCOMPARE(list.visible_cards().constFirst(), p);
    QCOMPARE(tree(dir.file(u"projects/a"_s)), files_before);
    QVERIFY(QDir(dir.file(u"trash"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // Once the notice is gone the removal is final, and the next start
    // empties the trash.
    emit p->remove(p);
    list._confirm_remove();
    // Guarded, because the card is to be deleted; the check retries since that may take a turn of
    // the event loop.
    QPointer<Project> gone = p;
    list._forget_removed();
    QVERIFY(list.undo_notice().isEmpty());
    QTRY_VERIFY(!gone);
    list.undo_remove(); // nothing left to take back
    QCOMPARE(card_names(list), QStringList{u"B"_s});
    // Giving up the undo frees the card, but the files stay in the trash until the next start.
    QCOMPARE(QDir(dir.file(u"trash"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    ProjList next_start(dir.context());
    next_start.enter_proj_list();
    wait_scan(next_start);
    // B alone: a start does not pick up levels lying in the trash.
    QCOMPARE(card_names(next_start), QStringList{u"B"_s});
    QVERIFY(QDir(dir.file(u"trash"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void TestProjList::second_remove_makes_the_first_final()
{
    TempDataDir dir;
    make_package(dir, u"a"_s, level(u"A"_s));
    make_package(dir, u"b"_s, level(u"B"_s));
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    for (Project *p : list.proj_list()) {
        if (p->level_name() == u"A"_s) {
            emit p->remove(p);
            list._confirm_remove();
            // The removal has just changed the list being walked, so the loop must not go on.
            break;
        }
    }
    Project *b = list.proj_list().constFirst();
    emit b->remove(b);
    list._confirm_remove();
    QCOMPARE(list.undo_notice(), u"已删除「B」"_s);
    // Only the latest removal can be undone: B comes back and A stays away.
    list.undo_remove();
    QCOMPARE(card_names(list), QStringList{u"B"_s});
    QVERIFY(!QFileInfo::exists(dir.file(u"projects/a"_s)));
    // A level made meanwhile under the removed one's name is never replaced.
    emit b->remove(b);
    list._confirm_remove();
    QDir().mkpath(dir.file(u"projects/b"_s));
    // The empty folder now holds the name, so the undo must give way: no card returns, and nothing
    // is put into the folder.
    list.undo_remove();
    QVERIFY(list.proj_list().isEmpty());
    QVERIFY(QDir(dir.file(u"projects/b"_s)).isEmpty());
}

void TestProjList::removal_texts_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("notice");
    // Each language has its own quotation marks as well as its own words, so the whole sentence is
    // compared.
    QTest::newRow("simplified") << u"zh"_s << u"删除「Sky」？"_s << u"已删除「Sky」"_s;
    QTest::newRow("traditional") << u"zh_hant"_s << u"刪除「Sky」？"_s << u"已刪除「Sky」"_s;
    QTest::newRow("english") << u"en"_s << u"Delete “Sky”?"_s << u"Deleted “Sky”"_s;
}

void TestProjList::removal_texts()
{
    QFETCH(QString, lang);
    TempDataDir dir;
    make_package(dir, u"sky"_s, level(u"Sky"_s));
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    // The language is global to the process; it is put back because other tests compare Chinese
    // texts.
    const QString before = I18n::lang();
    I18n::set_lang(lang);
    Project *p = list.proj_list().constFirst();
    emit p->remove(p);
    QTEST(list.remove_dialog_title(), "title");
    QVERIFY(!list.remove_dialog_text().isEmpty());
    list._confirm_remove();
    QTEST(list.undo_notice(), "notice");
    I18n::set_lang(before);
}

void TestProjList::create_level()
{
    TempDataDir dir;
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    // Starts from the other tab, to show that confirming a new level moves to "mine", where its
    // card is.
    list.select_tab(u"down"_s);
    // A null card opens the dialog for a new level; renaming hands over the card to be renamed.
    list._open_name_dialog(nullptr);
    QVERIFY(list.name_dialog_open());
    QCOMPARE(list.name_dialog_title(), u"新建关卡"_s);
    // The slash is removed and the outer spaces are trimmed: "  new/one " becomes "newone", for
    // the folder and the level alike.
    list._on_name_confirm(u"  new/one "_s);
    QVERIFY(!list.name_dialog_open());
    QCOMPARE(list.current_tab(), u"mine"_s);
    QCOMPARE(card_names(list), QStringList{u"newone"_s});

    const QString folder = dir.file(u"projects/newone"_s);
    QFile origin(folder + u"/origin.txt"_s);
    QVERIFY(origin.open(QIODevice::ReadOnly));
    QCOMPARE(origin.readAll(), QByteArray("mine"));
    const QString map = LevelPackage::read_entry(folder + u"/data.zip"_s, u"map.ove"_s).toString();
    const QStringList rows = map.split(u'\n');
    // A new level starts with a ready map of 300 rows with seven cells each.
    QCOMPARE(rows.size(), 300);
    QCOMPARE(rows.constFirst().split(u' ').size(), 7);
    QVERIFY(rows.constFirst().split(u' ').constFirst() == u"00000000+01000000"_s);
    const QJsonObject info =
        LevelPackage::read_entry(folder + u"/data.zip"_s, u"info.ovei"_s).toJsonObject().value(u"info"_s).toObject();
    QCOMPARE(info.value(u"name"_s).toString(), u"newone"_s);
    QCOMPARE(info.value(u"speed"_s).toDouble(), 14.0);
    QCOMPARE(info.value(u"has_tee_box"_s).toBool(), false);
    QCOMPARE(info.value(u"music_name"_s).toString(), u""_s);
}

void TestProjList::names_logged_escaped()
{
    // A name stored in a package reaches the console through the scan; a
    // typed one through the name dialog (which cleans it first).
    TempDataDir dir;
    // Holds terminal control sequences, a line break that could fake a log line, and a character
    // that turns the text direction.
    make_package(dir, u"pkg"_s, level(u"\u001b[2J\u001b]0;x\u0007\nfake line\u202e"_s));
    LogCapture log;
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    // A level that was there already was not created by this start.
    QVERIFY2(!log.contains(u"Created a project: "_s), qPrintable(log.lines().join(u'|')));
    Project *stored = list.proj_list().constFirst();
    stored->play_pressed();
    QVERIFY2(log.contains(u"Open Project(play): \\u001b[2J\\u001b]0;x\\u0007\\u000afake line\\u202e"_s),
             qPrintable(log.lines().join(u'|')));
    list.set_is_open_proj(false);
    list._open_name_dialog(nullptr);
    list._on_name_confirm(u"typed\u001b[31m"_s);
    // Here the escape character is gone instead of spelled out, since the dialog cleans the name
    // before the level is made; the printable "[31m" stays.
    QVERIFY(log.contains(u"Created a project: typed[31m"_s));
    for (const QString &line : log.lines()) {
        // Covers all the lines captured by the test, not just the two looked up above.
        for (QChar c : line)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x202e, qPrintable(line));
    }
}

void TestProjList::name_dialog_refusals()
{
    TempDataDir dir;
    make_package(dir, u"taken"_s, level(u"taken"_s));
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    list._open_name_dialog(nullptr);
    // Nothing is left once the forbidden characters and spaces are gone, so this counts as an
    // empty name.
    list._on_name_confirm(u" *?* "_s);
    QCOMPARE(list.name_hint(), u"名字不能为空"_s);
    // A reserved device name on Windows, refused although its letters are all allowed.
    list._on_name_confirm(u"aux"_s);
    QCOMPARE(list.name_hint(), u"这个名字不能用（最多 30 字，不能是系统保留名）"_s);
    list._on_name_confirm(u"taken"_s);
    QCOMPARE(list.name_hint(), u"已经有同名的关卡了"_s);
    // A refusal leaves the dialog open with its hint and creates nothing; closing the dialog
    // clears the hint.
    QVERIFY(list.name_dialog_open());
    QCOMPARE(list.proj_list().size(), 1);
    list._close_name_dialog();
    QVERIFY(list.name_hint().isEmpty());
}

void TestProjList::rename_level()
{
    TempDataDir dir;
    make_package(dir, u"old"_s, level(u"Old"_s));
    make_package(dir, u"other"_s, level(u"Other"_s));
    dir.write(u"projects/old/music/music.mp3"_s, "mp3");
    dir.write(u"projects/old/origin.txt"_s, "mine");
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    Project *p = nullptr;
    // Found by name, as the order of two packages written one after the other depends on their
    // times.
    for (Project *c : list.proj_list())
        if (c->level_name() == u"Old"_s)
            p = c;
    QVERIFY(p);

    emit p->set_name(p);
    QCOMPARE(list.name_dialog_title(), u"修改名称"_s);
    QCOMPARE(list.name_dialog_initial(), u"Old"_s);
    // Read after the scan, which may itself have rewritten the package; a later difference can
    // then only come from the rename.
    const QByteArray before = [&] { QFile f(p->path() + u"/data.zip"_s); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    list._on_name_confirm(u"Old"_s); // its own name: nothing on disk changes
    QVERIFY(!list.name_dialog_open());
    QFile same(dir.file(u"projects/old/data.zip"_s));
    QVERIFY(same.open(QIODevice::ReadOnly));
    QCOMPARE(same.readAll(), before);

    emit p->set_name(p);
    // Clashes with the folder projects/other, although the level inside is called "Other".
    list._on_name_confirm(u"other"_s);
    QCOMPARE(list.name_hint(), u"已经有同名的关卡了"_s);
    list._on_name_confirm(u"New Name"_s);
    QVERIFY(!list.name_dialog_open());
    QCOMPARE(p->level_name(), u"New Name"_s);
    // The whole folder moves, so the music and the origin go along, and the same card follows to
    // the new path.
    QCOMPARE(p->path(), dir.file(u"projects/New Name"_s));
    QVERIFY(!QFileInfo::exists(dir.file(u"projects/old"_s)));
    QVERIFY(QFileInfo::exists(dir.file(u"projects/New Name/music/music.mp3"_s)));
    QVERIFY(QFileInfo::exists(dir.file(u"projects/New Name/origin.txt"_s)));
    const QJsonObject info = LevelPackage::read_entry(dir.file(u"projects/New Name/data.zip"_s), u"info.ovei"_s)
                                 .toJsonObject().value(u"info"_s).toObject();
    // Renaming changes the name in two places, the folder and the info inside the package.
    QCOMPARE(info.value(u"name"_s).toString(), u"New Name"_s);
}

void TestProjList::import_downloads()
{
    TempDataDir dir;
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    // Two downloads share a title, and the third has a blank title and no stored name, which
    // covers both fallbacks for naming a folder.
    for (int i = 0; i < 3; ++i) {
        const QString zip = dir.file(u"download/%1.zip"_s.arg(i));
        QDir().mkpath(dir.file(u"download"_s));
        QVERIFY(LevelPackage::write_entries(zip, level(i == 2 ? QString() : u"Stored %1"_s.arg(i))));
        list._on_online_import(zip, i == 2 ? u"   "_s : u"Same Title"_s);
    }
    // All three in flight at once: they are taken in turn, in order.
    QTRY_VERIFY(!list.imports_running());
    for (int i = 0; i < 3; ++i)
        QVERIFY(!QFileInfo::exists(dir.file(u"download/%1.zip"_s.arg(i)))); // moved, not copied
    // The folder comes from the title: the second "Same Title" gets "_2", and the blank one
    // becomes "online_level".
    QVERIFY(QFileInfo::exists(dir.file(u"projects/Same Title/data.zip"_s)));
    QVERIFY(QFileInfo::exists(dir.file(u"projects/Same Title_2/data.zip"_s)));
    QVERIFY(QFileInfo::exists(dir.file(u"projects/online_level/data.zip"_s)));
    QCOMPARE(list.current_tab(), u"down"_s);
    // The stored name stays; an empty one takes the folder's name.
    QCOMPARE(card_names(list), (QStringList{u"Stored 0"_s, u"Stored 1"_s, u"online_level"_s}));
    // All three show on the tab the import switched to, so they were listed as downloads.
    QCOMPARE(list.visible_cards().size(), 3);
    QFile origin(dir.file(u"projects/Same Title_2/origin.txt"_s));
    QVERIFY(origin.open(QIODevice::ReadOnly));
    QCOMPARE(origin.readAll(), QByteArray("down"));
}

void TestProjList::import_keeps_the_sites_number()
{
    TempDataDir dir;
    {
        ProjList list(dir.context());
        list.enter_proj_list();
        wait_scan(list);
        QDir().mkpath(dir.file(u"download"_s));
        QVERIFY(LevelPackage::write_entries(dir.file(u"download/1.zip"_s), level(u"From the site"_s)));
        QVERIFY(LevelPackage::write_entries(dir.file(u"download/2.zip"_s), level(u"Older download"_s)));
        // The third argument is the level's number on the site; the next call leaves it out, which
        // must give no site_id.txt and a number of 0.
        list._on_online_import(dir.file(u"download/1.zip"_s), u"From the site"_s, 31);
        list._on_online_import(dir.file(u"download/2.zip"_s), u"Older download"_s);
        QTRY_VERIFY(!list.imports_running());
        QCOMPARE(list.proj_list().size(), 2);
        // The number is stored as decimal digits and a newline.
        QCOMPARE(file_bytes(dir.file(u"projects/From the site/site_id.txt"_s)), QByteArray("31\n"));
        QVERIFY(!QFileInfo::exists(dir.file(u"projects/Older download/site_id.txt"_s)));
        for (const Project *p : list.proj_list())
            QCOMPARE(p->level().site_id, qint64(p->level_name() == u"From the site"_s ? 31 : 0));
    }
    // The next start reads it with the origin; a level of the player's own
    // never takes one, whatever file its folder holds.
    QVERIFY(LevelPackage::write_site_id(dir.file(u"projects/Older download"_s), 8));
    // With the origin turned to "mine", the 8 just written has to be ignored: the check below
    // still expects 0 for this level.
    QVERIFY(LevelPackage::write_origin(dir.file(u"projects/Older download"_s), LevelData::ORIGIN_MINE));
    ProjList again(dir.context());
    again.enter_proj_list();
    wait_scan(again);
    QCOMPARE(again.proj_list().size(), 2);
    for (const Project *p : again.proj_list())
        QCOMPARE(p->level().site_id, qint64(p->level_name() == u"From the site"_s ? 31 : 0));
}

void TestProjList::import_bad_package_leaves_nothing()
{
    TempDataDir dir;
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    // A web page saved in place of a package.
    dir.write(u"download/7.zip"_s, "<html>not a level</html>");
    LogCapture log;
    list._on_online_import(dir.file(u"download/7.zip"_s), u"Broken"_s);
    QTRY_VERIFY(!list.imports_running());
    QVERIFY(log.contains(u"导入失败：关卡文件格式不对"_s));
    // No folder may be left behind, or the next scan would report it as a broken level.
    QVERIFY(!QFileInfo::exists(dir.file(u"projects/Broken"_s)));
    QVERIFY(list.proj_list().isEmpty());
}

void TestProjList::import_from_another_file_system_keeps_download()
{
    // A download on another file system cannot be renamed into place; the
    // copy taken instead must leave the download where it was.
    TempDataDir dir;
    QTemporaryDir other(u"/dev/shm/nimbrel-import-XXXXXX"_s);
    struct stat a, b;
    // Differing device numbers prove that the two folders lie on different file systems; on the
    // same one a plain rename would work and the copy would go untested.
    if (!other.isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &a) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        QSKIP("needs /dev/shm on another file system than the temp folder; "
              "tst_level_library covers the copy with a failing move instead");
    const QString zip = other.filePath(u"5.zip"_s);
    QVERIFY(LevelPackage::write_entries(zip, level(u"Far"_s)));
    // The bytes before the import, to show afterwards that the download is unchanged and not just
    // still there.
    const QByteArray download = [&] { QFile f(zip); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    list._on_online_import(zip, u"Far Away"_s);
    QTRY_VERIFY(!list.imports_running());
    // The card carries the name stored in the package, while the folder takes the title given with
    // the download.
    QCOMPARE(card_names(list), QStringList{u"Far"_s});
    QVERIFY(QFileInfo::exists(dir.file(u"projects/Far Away/data.zip"_s)));
    QFile kept(zip);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), download);
}

void TestProjList::name_limit_for_the_dialog()
{
    TempDataDir dir;
    ProjList list(dir.context());
    const int limit = list.property("name_max_len").toInt(); // as the dialog reads it
    // Tests the exact edge: a name of the limit's length passes, and one character more is
    // refused.
    QVERIFY(LevelLibrary::validate_project_name(QString(limit, u'x')));
    QVERIFY(!LevelLibrary::validate_project_name(QString(limit + 1, u'x')));
}

void TestProjList::second_start_rewrites_nothing()
{
    TempDataDir dir;
    make_package(dir, u"odd"_s, level(u"Odd"_s)); // indented JSON: not as we write it
    const QString odd = dir.file(u"projects/odd/data.zip"_s);
    // Taken before a list has seen the package, to show that the first start does rewrite it.
    const auto written = stamp(odd);
    {
        ProjList first_start(dir.context());
        first_start._on_game_start();
        wait_scan(first_start);
        QCOMPARE(first_start.proj_list().size(), 1);
    }
    // The first start replaced the package, so the second one meets it in the form the list
    // writes.
    QVERIFY(stamp(odd) != written); // made canonical once
    const auto canonical = stamp(odd);
    QByteArray bytes = [&] { QFile f(odd); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    ProjList second_start(dir.context());
    second_start._on_game_start();
    wait_scan(second_start);
    QCOMPARE(card_names(second_start), QStringList{u"Odd"_s});
    // Comparing bytes alone would miss a rewrite with equal content; the inode and the time would
    // give it away.
    QCOMPARE(stamp(odd), canonical);
    QFile again(odd);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), bytes);
}

void TestProjList::own_changes_keep_other_cards_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("names");
    // Sorted as card_names() sorts, hence "fresh" after the capitals.
    QTest::newRow("create") << u"create"_s << QStringList{u"A"_s, u"B"_s, u"C"_s, u"fresh"_s};
    QTest::newRow("rename") << u"rename"_s << QStringList{u"A"_s, u"C"_s, u"Renamed"_s};
    QTest::newRow("remove") << u"remove"_s << QStringList{u"A"_s, u"C"_s};
    QTest::newRow("import") << u"import"_s << QStringList{u"A"_s, u"B"_s, u"C"_s, u"Got"_s};
}

void TestProjList::own_changes_keep_other_cards()
{
    // One level changed through the list must not make the next return to
    // the start menu rebuild every card.
    QFETCH(QString, change);
    QFETCH(QStringList, names);
    TempDataDir dir;
    for (const QString &n : {u"a"_s, u"b"_s, u"c"_s})
        make_package(dir, n, level(n.toUpper()));
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    // Guarded, so that a card deleted by a rebuild turns up as null instead of a dangling pointer.
    QList<QPointer<Project>> kept;
    Project *target = nullptr;
    for (Project *p : list.proj_list()) {
        if (p->level_name() == u"B"_s)
            target = p;
        else
            kept.append(p);
    }
    QVERIFY(target);
    if (change == u"create"_s) {
        list._create_project(u"fresh"_s);
    } else if (change == u"rename"_s) {
        // A renamed level keeps its card, so B joins the cards that must survive.
        kept.append(target);
        list._rename_project(target, u"Renamed"_s);
    } else if (change == u"remove"_s) {
        emit target->remove(target);
        list._confirm_remove();
    } else {
        const QString zip = dir.file(u"download/1.zip"_s);
        QDir().mkpath(dir.file(u"download"_s));
        QVERIFY(LevelPackage::write_entries(zip, level(u"Got"_s)));
        list._on_online_import(zip, u"Got it"_s);
        QTRY_VERIFY(!list.imports_running());
    }
    QCOMPARE(card_names(list), names);

    list.back();
    list._on_game_start();
    // The list has taken its own change into account, so the folders do not look changed and no
    // scan begins.
    QVERIFY(!list.scanning());
    list.enter_proj_list();
    wait_scan(list);
    QCOMPARE(card_names(list), names);
    // The same objects must still be alive and listed; equal names alone would also pass after a
    // rebuild.
    for (const QPointer<Project> &p : std::as_const(kept)) {
        QVERIFY(p);
        QVERIFY(list.proj_list().contains(p.data()));
    }
    // A folder added by hand still shows at the next return.
    make_package(dir, u"hand"_s, level(u"Hand"_s));
    list._on_game_start();
    // In contrast to the list's own changes, a folder it did not make does start a scan.
    QVERIFY(list.scanning());
    wait_scan(list);
    QVERIFY(card_names(list).contains(u"Hand"_s));
}

void TestProjList::scan_hands_cards_over_later()
{
    TempDataDir dir;
    // Made in the order c, a, b, so the order of creation cannot pass for the expected one.
    for (const QString &n : {u"c"_s, u"a"_s, u"b"_s})
        make_package(dir, n, level(n.toUpper()));
    // Equal times leave only the folder name to decide the order.
    for (const QString &n : {u"a"_s, u"b"_s, u"c"_s})
        set_changed_ms(dir.file(u"projects/"_s + n + u"/data.zip"_s), 1000000000000);
    ProjList list(dir.context());
    QSignalSpy finished(&list, &ProjList::scan_finished);
    QSignalSpy grid(&list, &ProjList::grid_changed);
    list._on_game_start();
    // The packages are read off this thread: nothing is in the list until
    // the event loop takes the results.
    QVERIFY(list.scanning());
    QVERIFY(list.proj_list().isEmpty());
    list.enter_proj_list(); // while scanning: no second scan, the list shows
    QVERIFY(list.visible());
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!list.scanning());
    QStringList order;
    for (Project *p : list.proj_list()) {
        order.append(p->level_name());
        // Read on another thread, yet the cards must live on this one and belong to the list,
        // because the interface uses them here.
        QCOMPARE(p->thread(), QThread::currentThread());
        QCOMPARE(p->parent(), &list);
    }
    QCOMPARE(order, (QStringList{u"A"_s, u"B"_s, u"C"_s})); // one time: folder order
    QCOMPARE(list.visible_cards().size(), 3);
}

void TestProjList::newest_scan_wins()
{
    TempDataDir dir;
    // Two digits with a leading zero, from l00 to l19; enough packages that the scan has work left
    // when it is dropped or replaced.
    for (int i = 0; i < 20; ++i)
        make_package(dir, u"l%1"_s.arg(i, 2, 10, QChar(u'0')), level(u"L%1"_s.arg(i)));
    {
        // A list dropped in the middle of a scan waits for it and leaves
        // every package readable.
        ProjList dropped(dir.context());
        dropped._on_game_start();
    }
    ProjList list(dir.context());
    QSignalSpy finished(&list, &ProjList::scan_finished);
    list._on_game_start();
    make_package(dir, u"late"_s, level(u"Late"_s));
    list._on_game_start(); // the folders changed: this scan replaces the first
    QVERIFY(finished.wait(30000));
    QTest::qWait(50); // the first scan's results, had they counted, would be in by now
    // Two scans were started, but only the one that counts may report its end.
    QCOMPARE(finished.count(), 1);
    // The 20 levels and the late one. If both scans had handed over their cards, there would be
    // about twice as many.
    QCOMPARE(list.proj_list().size(), 21);
    QVERIFY(card_names(list).contains(u"Late"_s));
    // removeDuplicates() returns how many entries it took out, so 0 means that no name occurs
    // twice.
    QCOMPARE(card_names(list).removeDuplicates(), 0);
}

void TestProjList::level_made_while_scanning_listed_once()
{
    TempDataDir dir;
    make_package(dir, u"a"_s, level(u"A"_s));
    ProjList list(dir.context());
    list._on_game_start();
    QVERIFY(list.scanning());
    list._create_project(u"made"_s); // the scan may or may not find it
    wait_scan(list);
    // A card made during the scan has to survive its end, and must not be joined by a second one
    // if the scan read the same folder.
    QCOMPARE(card_names(list), (QStringList{u"A"_s, u"made"_s}));
}

void TestProjList::scanned_cards_read_their_level_on_opening()
{
    TempDataDir dir;
    const QString map = ROW + u'\n' + ROW;
    const QJsonArray events{QJsonObject{{u"row"_s, 1}, {u"type"_s, u"shake"_s}, {u"value"_s, u"0.5"_s}}};
    LevelPackage::EntryList entries = level(u"Big"_s, map);
    // Index 2 is the events entry in the list that level() returns.
    entries[2].second = json(QJsonObject{{u"events"_s, events}});
    make_package(dir, u"big"_s, entries);
    dir.write(u"projects/big/music/music.mp3"_s, "mp3 bytes");
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    QCOMPARE(list.proj_list().size(), 1);
    Project *p = list.proj_list().constFirst();
    // The card shows its name and summary without the map, the events or
    // the music in memory.
    QVERIFY(!p->content_loaded());
    QVERIFY(p->level().map.is_empty());
    QVERIFY(p->level().events.isEmpty());
    QVERIFY(!p->music_player()->has_music());
    QCOMPARE(p->level_name(), u"Big"_s);
    QVERIFY(p->meta_text().contains(u"7.00"_s));

    // Renaming rewrites the package with the map it had.
    list._rename_project(p, u"Bigger"_s);
    const QString zip = dir.file(u"projects/Bigger/data.zip"_s);
    // The card had no map in memory when it was renamed. Writing the card as it stood would have
    // emptied the level, so the content has to come from the package.
    QCOMPARE(LevelPackage::read_entry(zip, u"map.ove"_s).toString(), map);
    QCOMPARE(LevelPackage::read_entry(zip, u"events.ovei"_s).toJsonObject().value(u"events"_s).toArray(), events);

    // Puts the card back to the unloaded state, whatever the rename left in memory.
    p->drop_content();
    QSignalSpy play(&list, &ProjList::open_play);
    emit p->enter_play(p);
    // Play opens although the map is not loaded yet; whoever opens it has to call load_content()
    // before reading the map.
    QCOMPARE(play.count(), 1);
    // Play mode's opening reads it, off the interface thread.
    QVERIFY(p->load_content());
    QCOMPARE(p->map(), map);
    QCOMPARE(p->events().size(), 1);
    QCOMPARE(p->get_grids_info().text(), map);
    QVERIFY(p->update_file()); // as play mode does on opening: the music comes in
    QVERIFY(p->music_player()->has_music());
}

void TestProjList::name_note_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("note");
    // The name that confirming must really produce, checked against what the note promised.
    QTest::addColumn<QString>("made");
    const QString forty = QString(40, u'x');
    const QString thirty = QString(30, u'x');
    QTest::newRow("plain") << u"Sky run"_s << u""_s << u"Sky run"_s;
    QTest::newRow("spaces around") << u"  Sky  "_s << u""_s << u"Sky"_s;
    // The note lists the removed characters in the order typed and ends with the resulting name.
    QTest::newRow("slash colon question") << u"a/b:c?"_s << u"不能用的字符 / : ? 会被去掉，名字将是「abc」"_s
                                          << u"abc"_s;
    QTest::newRow("each once") << u"a/b/c"_s << u"不能用的字符 / 会被去掉，名字将是「abc」"_s << u"abc"_s;
    // The character cannot be seen, so the note gives its code.
    QTest::newRow("invisible by code") << u"a\u202eb"_s << u"不能用的字符 U+202E 会被去掉，名字将是「ab」"_s
                                       << u"ab"_s;
    QTest::newRow("forty cut to thirty") << forty << u"名字最多 30 个字，将截短为「%1」"_s.arg(thirty) << thirty;
    QTest::newRow("thirty kept") << thirty << u""_s << thirty;
    // Removal comes before the cut: "a*" and 40 x become 41 characters, then the first 30, an "a"
    // and 29 x.
    QTest::newRow("both") << (u"a*"_s + forty) << u"不能用的字符 * 会被去掉，名字最多 30 个字，将是「a%1」"_s.arg(QString(29, u'x'))
                          << (u"a"_s + QString(29, u'x'));
    // The emoji takes two UTF-16 units, which makes 31 in all. A cut at 30 would split it in half,
    // so it goes whole and 29 characters remain.
    QTest::newRow("emoji not split") << (QString(29, u'x') + u"\U0001F600"_s)
                                     << u"名字最多 30 个字，将截短为「%1」"_s.arg(QString(29, u'x'))
                                     << QString(29, u'x');
}

void TestProjList::name_note()
{
    QFETCH(QString, typed);
    QFETCH(QString, made);
    TempDataDir dir;
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    list._open_name_dialog(nullptr);
    // Created after the dialog opened, so it counts only what the edit causes.
    QSignalSpy changed(&list, &ProjList::name_note_changed);
    list._on_name_edited(typed);
    QTEST(list.name_note(), "note");
    // A name that needs no note leaves the note empty as before, and then no change may be
    // signalled.
    QCOMPARE(changed.count(), list.name_note().isEmpty() ? 0 : 1);
    // What the note says is what confirming makes.
    list._on_name_confirm(typed);
    QCOMPARE(card_names(list), QStringList{made});
    QVERIFY(list.name_note().isEmpty()); // the dialog closed
}

void TestProjList::order_is_kept_across_starts()
{
    TempDataDir dir;
    // Newest change first; one time shared by two: by folder name.
    const QList<QPair<QString, qint64>> levels = {
        {u"old"_s, 1000000000000}, {u"b_same"_s, 1200000000000}, {u"a_same"_s, 1200000000000}, {u"new"_s, 1400000000000}};
    // b_same is written before a_same, so the expected order of the two cannot come from the order
    // of creation.
    for (const auto &[name, ms] : levels) {
        make_package(dir, name, level(name));
        set_changed_ms(dir.file(u"projects/"_s + name + u"/data.zip"_s), ms);
    }
    const QStringList expected{u"new"_s, u"a_same"_s, u"b_same"_s, u"old"_s};
    // The first start rewrites these packages, whose JSON is indented. The later rounds show that
    // this keeps their modification times; otherwise the order would follow the rewriting.
    for (int start = 0; start < 3; ++start) {
        ProjList list(dir.context());
        list.enter_proj_list();
        wait_scan(list);
        QCOMPARE(shown_names(list), expected);
    }
    // A level saved (here renamed) is the newest change: it moves to the
    // front now, where the next start shows it too.
    ProjList list(dir.context());
    list.enter_proj_list();
    wait_scan(list);
    // The oldest change is last, so its move to the front after the rename is easy to tell.
    Project *old = list.proj_list().constLast();
    list._rename_project(old, u"old2"_s);
    const QStringList after{u"old2"_s, u"new"_s, u"a_same"_s, u"b_same"_s};
    // Compared without a scan in between: the list moves the card itself, and the other three keep
    // their order.
    QCOMPARE(shown_names(list), after);
    ProjList next(dir.context());
    next.enter_proj_list();
    wait_scan(next);
    QCOMPARE(shown_names(next), after);
}

void TestProjList::scan_shows_cards_as_it_reads()
{
    TempDataDir dir;
    // Enough levels for the cards to arrive in several steps, which the last checks need.
    constexpr int n = 300;
    QStringList expected;
    for (int i = 0; i < n; ++i) {
        const QString name = u"l%1"_s.arg(i, 3, 10, QChar(u'0'));
        make_package(dir, name, level(name));
        // Each level is one second newer than the one before, so l299 is the newest. Prepending
        // the names therefore builds the order from newest to oldest.
        set_changed_ms(dir.file(u"projects/"_s + name + u"/data.zip"_s), 1000000000000 + i * 1000);
        expected.prepend(name);
    }
    ProjList list(dir.context());
    // Every time rows come in, the rows shown are the start of the final
    // order: nothing is inserted above a card already shown.
    QList<int> shown_while_scanning;
    bool always_a_prefix = true;
    // Connected before the scan begins, so that the first rows are seen too.
    connect(list.cards(), &QAbstractItemModel::rowsInserted, &list, [&] {
        const QStringList now = shown_names(list);
        // After two rows, for example, the list must read l299, l298. The flag stays false after
        // one mismatch, even if later rows put the order right.
        always_a_prefix = always_a_prefix && expected.mid(0, now.size()) == now;
        // Rows that come in once the scan has ended do not count as shown while scanning.
        if (list.scanning())
            shown_while_scanning.append(int(now.size()));
    });
    list.enter_proj_list();
    wait_scan(list);
    QVERIFY(always_a_prefix);
    QCOMPARE(shown_names(list), expected);
    // Cards showed before the scan had read every level, in several steps.
    QVERIFY(shown_while_scanning.size() > 1);
    // The first step showed fewer than the 300 levels, so the user did not have to wait for the
    // whole scan.
    QVERIFY(shown_while_scanning.constFirst() < n);
}

QTEST_GUILESS_MAIN(TestProjList)
#include "tst_proj_list.moc"
